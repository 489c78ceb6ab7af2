// lumaris-convert: the Convert command without the window, for scripts.
//
//   lumaris-convert [--export-dir DIR] [--no-remove-transparency] [--keep-others] [--remove-stale] [--quiet]
//                   FILE|FOLDER|SLOT=FILE...
//
// It writes exactly the files the window writes for the same picks and check box.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#include "Batch.h"
#include "Errors.h"
#include "Folders.h"
#include "InputFile.h"
#include "Interrupts.h"
#include "Slots.h"
#include "SystemText.h"

namespace {

using namespace lumaris;

constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: lumaris-convert [--export-dir DIR] [--no-remove-transparency]\n"
    "                       [--keep-others] [--remove-stale] [--quiet]\n"
    "                       FILE|FOLDER|SLOT=FILE...\n"
    "       lumaris-convert --list-slots | --help | --version\n"
    "\n"
    "Converts each FILE (an animated GIF) for its slot into cropped 32-bit BMP\n"
    "frames and liste.txt, as the window's Convert command does. Every FILE and\n"
    "FOLDER is checked before anything is written.\n"
    "\n"
    "  FILE                      a GIF for the slot its name names: the slot's\n"
    "                            order or a name --list-slots shows, without .gif,\n"
    "                            letter case, Czech accents, blanks and _ - . ( ):\n"
    "                            walk.gif, 01.gif, idle_1.gif, attack-bow.gif,\n"
    "                            L\u00E9t\u00E1n\u00ED.gif\n"
    "  FOLDER                    each of its *.gif files (not its subfolders) as a\n"
    "                            FILE\n"
    "  SLOT=FILE                 FILE for SLOT, whatever FILE's name; SLOT is a\n"
    "                            name as above or the slot's label: walk=anim.gif,\n"
    "                            \"Idle 1=idle.gif\", 14=cast.gif,\n"
    "                            \"Walk / Ch\u016Fze=walk.gif\"\n"
    "  --export-dir DIR          write into DIR instead of Export beside this\n"
    "                            program\n"
    "  --no-remove-transparency  leave near-black and near-white pixels as they are\n"
    "  --keep-others             keep in liste.txt the frames it lists of the slots\n"
    "                            not converted now, as long as their files are there\n"
    "  --remove-stale            remove the frame files (<index>_<n>.bmp) that the\n"
    "                            new liste.txt does not name; exit 1 when one stays\n"
    "  --quiet                   no progress on the terminal\n"
    "  --list-slots              print the 22 slots' orders, labels and names\n";

// Everything wrong with the arguments, one line each: all of it is found
// before anything is written.
using Problems = std::vector<std::string>;

struct UsageErrors {
    Problems lines;
};

// A relative path given while the working folder cannot be read (it was
// deleted, or is not accessible): nothing can be found from it.
struct WorkingFolderError {
    std::string path;
    std::string reason;
};

// The argument's path made absolute against the working folder.
std::filesystem::path FullPath(const std::string& text) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(text), error);
    if (error) throw WorkingFolderError{text, SystemErrorText(error.value())};
    return path;
}

// The slot SLOT in SLOT=FILE names: its whole label, or a name by the rule a
// file's name picks its slot; -1, with the problem, for none.
int FindSlot(const std::string& name, Problems& problems) {
    if (const int slot = SlotLabelled(name); slot >= 0) return slot;
    const std::vector<int> slots = SlotsNamedBy(name);
    if (slots.size() == 1) return slots.front();
    if (slots.empty()) {
        problems.push_back("unknown slot \"" + name + "\" (see --list-slots)");
    } else {
        problems.push_back("slot \"" + name + "\" fits slots " + SlotOrders(slots) + " (see --list-slots)");
    }
    return -1;
}

// A GIF file named on the command line, or one of a folder's.
struct GivenFile {
    std::string AsGiven;  // as the user wrote it, for messages
    std::filesystem::path Path;
};

// The reason in the engine's message for a file or folder it could not open
// ("Cannot open file "%s". %s"): the message without what comes before.
std::string ReasonIn(const std::string& message, const std::string& before) {
    return message.rfind(before, 0) == 0 ? message.substr(before.size()) : message;
}

// Why the run could not read the file as a GIF, found as the run will open
// it: not there, no regular file, held by a writer, too large; "" when it
// opens.
std::string WhyNotReadable(const GivenFile& file) {
    try {
        InputFile opened(file.Path, MaxInputFileSize);
    } catch (const EFOpenError& error) {
        const std::string before = "Cannot open file \"" + OneLine(DisplayPath(file.Path)) + "\". ";
        return file.AsGiven + ": " + ReasonIn(error.what(), before);
    }
    return "";
}

// A folder stands for its GIF files; one that cannot be listed or holds none
// is a problem.
std::vector<GivenFile> GifsInFolder(const std::string& asGiven, const std::filesystem::path& folder,
                                    Problems& problems) {
    std::vector<GivenFile> gifs;
    try {
        for (const std::filesystem::path& path : GifFilesInFolder(folder)) {
            gifs.push_back({DisplayPath(PathFromUtf8(asGiven) / path.filename()), path});
        }
    } catch (const Exception& error) {
        const std::string before = "Cannot read folder \"" + OneLine(DisplayPath(folder)) + "\". ";
        problems.push_back(asGiven + ": " + ReasonIn(error.what(), before));
        return {};
    }
    if (gifs.empty()) problems.push_back(asGiven + " holds no GIF files");
    return gifs;
}

struct Options {
    std::optional<std::filesystem::path> exportDir;
    bool removeTransparency = true;
    bool quiet = false;
    bool keepOthers = false;
    bool removeStale = false;
    std::vector<std::string> slotTexts;  // the label where nothing is picked
    std::vector<std::string> slotFiles;  // each pick's FILE as given, for messages
};

// Options with every slot unpicked: each slot's text is its label.
Options NothingPicked() {
    Options options;
    for (int slot = 0; slot < SlotCount; ++slot) options.slotTexts.emplace_back(SlotLabels[std::size_t(slot)]);
    options.slotFiles.resize(SlotCount);
    return options;
}

// The folder --export-dir at args[i] names, after "=" or as the next
// argument; i is moved to the last argument taken. None, with the problem,
// when it names none.
std::optional<std::filesystem::path> ExportDirArgument(const std::vector<std::string>& args, std::size_t& i,
                                                       Problems& problems) {
    std::string folder;
    if (args[i] != "--export-dir") {
        folder = args[i].substr(std::string_view("--export-dir=").size());
    } else if (i + 1 < args.size()) {
        folder = args[++i];
    }
    if (folder.empty()) {
        problems.push_back("--export-dir needs a folder");
        return std::nullopt;
    }
    return FullPath(folder);
}

// Takes the option at args[i] into options, moving i to the last argument
// it takes; false when args[i] is no option.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, Options& options, Problems& problems) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) return false;
    if (arg == "--export-dir" || arg.rfind("--export-dir=", 0) == 0) {
        options.exportDir = ExportDirArgument(args, i, problems);
    } else if (arg == "--no-remove-transparency") {
        options.removeTransparency = false;
    } else if (arg == "--quiet") {
        options.quiet = true;
    } else if (arg == "--keep-others") {
        options.keepOthers = true;
    } else if (arg == "--remove-stale") {
        options.removeStale = true;
    } else {
        problems.push_back("unknown option " + arg);
    }
    return true;
}

// The picks the arguments make, one argument at a time: each file is checked
// as it comes, the files for each slot once all are in.
class Picks {
public:
    explicit Picks(Problems& problems) : problems_(problems), named_(SlotCount, false), files_(SlotCount) {}

    // FILE goes to the slot its name names; FOLDER stands for its GIF files.
    void AddFileOrFolder(const std::string& arg) {
        const std::filesystem::path path = FullPath(arg);
        std::error_code error;
        // IsFolder asks the system in the form that reaches past MAX_PATH on Windows.
        if (IsFolder(path)) {
            for (const GivenFile& gif : GifsInFolder(arg, path, problems_)) AddByName(gif);
        } else if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found &&
                   !IsGifFileName(arg)) {
            // Meant as a folder or as a file: neither is there.
            problems_.push_back(arg + ": No such file or folder");
        } else {
            AddByName({arg, path});
        }
    }

    // SLOT=FILE: FILE for SLOT, whatever FILE's name.
    void AddSlotFile(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::string file = arg.substr(equals + 1);
        const int slot = FindSlot(name, problems_);
        if (slot < 0) return;
        if (named_[std::size_t(slot)]) {
            problems_.push_back("slot \"" + name + "\" is named twice");
        } else if (file.empty()) {
            problems_.push_back("no file given for slot \"" + name + "\"");
        } else {
            named_[std::size_t(slot)] = true;
            Add(slot, {file, FullPath(file)});
        }
    }

    // Every slot given one file takes it; two or more for a slot are a
    // problem. False when no argument picked anything.
    bool PickInto(Options& options) {
        bool any = false;
        for (int slot = 0; slot < SlotCount; ++slot) {
            const std::vector<GivenFile>& files = files_[std::size_t(slot)];
            if (files.size() > 1) {
                std::vector<std::string> given;
                for (const GivenFile& file : files) given.push_back(file.AsGiven);
                problems_.push_back(FilesForOneSlot(given, slot));
            } else if (files.size() == 1) {
                options.slotTexts[std::size_t(slot)] = DisplayPath(files.front().Path);
                options.slotFiles[std::size_t(slot)] = files.front().AsGiven;
            }
            any = any || !files.empty();
        }
        return any;
    }

private:
    // A file goes to the slot its name names, a .gif name of exactly one.
    void AddByName(const GivenFile& file) {
        if (!Readable(file)) return;
        const std::string name = DisplayPath(file.Path.filename());
        if (!IsGifFileName(name)) {
            problems_.push_back(file.AsGiven + ": not a .gif file; give it as SLOT=" + file.AsGiven);
            return;
        }
        const std::vector<int> slots = SlotsNamedBy(name);
        if (slots.size() != 1) {
            problems_.push_back(RefusedFileName(file.AsGiven, slots));
            return;
        }
        files_[std::size_t(slots.front())].push_back(file);
    }

    void Add(int slot, const GivenFile& file) {
        if (Readable(file)) files_[std::size_t(slot)].push_back(file);
    }

    // Whether the file opens; else its problem is told.
    bool Readable(const GivenFile& file) {
        const std::string why = WhyNotReadable(file);
        if (!why.empty()) problems_.push_back(why);
        return why.empty();
    }

    Problems& problems_;
    std::vector<bool> named_;                     // by SLOT=FILE
    std::vector<std::vector<GivenFile>> files_;  // each slot's, in the order given
};

// The options and picks the arguments give. Raises UsageErrors with every
// problem they have, in the order of the arguments and then of the slots.
Options ParseArguments(const std::vector<std::string>& args) {
    Options options = NothingPicked();
    Problems problems;
    Picks picks(problems);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (TakeOption(args, i, options, problems)) continue;
        if (args[i].find('=') == std::string::npos) {
            picks.AddFileOrFolder(args[i]);
        } else {
            picks.AddSlotFile(args[i]);
        }
    }
    const bool picked = picks.PickInto(options);
    if (!picked && problems.empty()) problems.push_back("no FILE, FOLDER or SLOT=FILE given");
    if (!problems.empty()) throw UsageErrors{problems};
    return options;
}

// Writes text to stderr as it is. A reader that has gone (a closed pipe:
// 2>&1 | head -n1) must not end the conversion: on POSIX systems the write's
// SIGPIPE is held back and taken away again, and what cannot be written is
// dropped; the run goes on and ends as it would have. (Windows has no such
// signal: the write fails.)
void WriteToStderr(const std::string& text) {
#ifdef _WIN32
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
#else
    static bool readerGone = false;
    if (readerGone) return;
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (std::ferror(stderr) && errno == EPIPE) {
        readerGone = true;
        sigpending(&pending);
        const timespec now{};
        if (!pendingBefore && sigismember(&pending, SIGPIPE) == 1) sigtimedwait(&pipe, nullptr, &now);
    }
    std::clearerr(stderr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
#endif
}

// A line of stderr, escaped: "lumaris-convert: " and the text.
void SayLine(const std::string& text) {
    WriteToStderr("lumaris-convert: " + OneLine(text) + "\n");
}

bool StderrIsTerminal() {
#ifdef _WIN32
    // _isatty also says yes for NUL; only a console has a console mode. The
    // progress line's escape sequence needs the console's terminal processing,
    // which consoles before Windows 10 lack: they show no progress.
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The run as the command line sees it: the picks and the option from the
// arguments, and, when shown, the progress on one line of stderr that is
// rewritten for every frame.
class CommandLineView : public BatchView {
public:
    CommandLineView(const Options& options, bool showProgress)
        : options_(options), showProgress_(showProgress) {}

    std::filesystem::path ExportDir() override {
        return options_.exportDir ? *options_.exportDir : ExportDirFor(ExecutablePath());
    }
    std::string SlotText(int slotIndex) override { return options_.slotTexts[std::size_t(slotIndex)]; }
    bool RemoveTransparency() override { return options_.removeTransparency; }

    void SlotStarted(int slotIndex, const std::string&) override {
        place_ = FramePlace{slotIndex, 0, SlotBase(slotIndex), 0};
        slotInProgress_ = slotIndex;
        use_.reset();
        Show();
    }
    void SlotLoaded(int, const FrameUse& use) override { use_ = use; }
    // A slot that exported nothing or left frames unused says so once it is
    // done, on a line of its own above the progress line.
    void SlotPassed(int slotIndex) override {
        if (slotInProgress_ == slotIndex && use_ && use_->Notable()) {
            Note("slot " + std::to_string(slotIndex + 1) + " (" + std::string(EnglishName(slotIndex)) +
                 "): " + options_.slotFiles[std::size_t(slotIndex)] + ": " + FrameUseReport(*use_));
        }
        slotInProgress_.reset();
    }
    // The other slots' frames stay in liste.txt only when asked for.
    bool KeepOtherSlots(const OtherSlots& others) override {
        if (!options_.keepOthers) Note(OtherSlotsDroppedText(others) + "; --keep-others keeps them");
        return options_.keepOthers;
    }
    void EarlierListUnread(const std::string& reason) override {
        Note(EarlierListUnreadText(ExportDir() / "liste.txt", reason));
    }
    // Removed only when asked for; each file that stays is named.
    void StaleFramesFound(const StaleFrames& stale) override {
        if (!options_.removeStale) {
            Note(StaleFramesText(stale) + "; --remove-stale removes them");
            return;
        }
        const StaleRemoval removal = RemoveStaleFrames(stale);
        Note(StaleFramesText(stale) + "; " + GroupedCount(removal.Removed) + " removed");
        for (const StaleRemoval::Left& left : removal.Stayed) {
            Note(DisplayPath(stale.Folder / left.File.Name()) + " was not removed: " + left.Reason);
        }
        staleStayed_ = !removal.Stayed.empty();
    }
    // A frame is loaded only once the one before it is written.
    void FrameLoaded(const FramePlace& place) override {
        place_ = place;
        Show();
        ++framesLoaded_;
    }

    // The picked slot being converted; none between slots and while liste.txt is written.
    std::optional<int> SlotInProgress() const { return slotInProgress_; }
    // --remove-stale left a stale frame file in place.
    bool StaleFrameStayed() const { return staleStayed_; }

    // After a completed run the line says how many files went where; after
    // an error it names the frames written before it.
    void EndProgressLine(bool completed, const std::filesystem::path& exportDir) {
        if (!showProgress_ || !place_) return;
        if (completed) {
            Show();
            WriteToStderr(" into \"" + OneLine(DisplayPath(exportDir)) + "\", with liste.txt");
        }
        WriteToStderr("\n");
    }

private:
    // A line of its own above the progress line, escaped to stay one line.
    void Note(const std::string& text) {
        if (showProgress_ && place_) WriteToStderr("\r\033[K");
        SayLine(text);
        if (showProgress_ && place_) Show();
    }

    void Show() {
        if (!showProgress_) return;
        WriteToStderr("\r\033[Kslot " + std::to_string(place_->SlotIndex + 1) + " (" +
                      std::string(EnglishName(place_->SlotIndex)) + "), pass " + std::to_string(place_->Pass + 1) +
                      " of " + std::to_string(OutputsPerSlot) + ", " + std::to_string(framesLoaded_) +
                      " frames written");
    }

    const Options& options_;
    bool showProgress_;
    std::optional<FramePlace> place_;  // none before the first picked slot
    std::optional<int> slotInProgress_;
    std::optional<FrameUse> use_;  // the slot in progress's, once its GIF is loaded
    int framesLoaded_ = 0;
    bool staleStayed_ = false;
};

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    // argv is in the ANSI code page, which cannot hold every file name: the
    // UTF-16 command line is split again and each argument made UTF-8.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(std::size_t(length > 0 ? length : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), length, nullptr, nullptr);
        arg.pop_back();  // the terminating zero
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

// The characters of a UTF-8 text: its bytes that do not continue a character.
std::size_t CharacterCount(std::string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Each slot's order, label and the names that pick it, in columns.
void ListSlots() {
    std::size_t labelWidth = 0;
    for (std::string_view label : SlotLabels) labelWidth = std::max(labelWidth, CharacterCount(label));
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::string_view label = SlotLabels[std::size_t(slot)];
        std::string names;
        for (const std::string& name : SlotNames(slot)) names += (names.empty() ? "" : ", ") + name;
        std::printf("%2d  %s%s  %s\n", slot + 1, std::string(label).c_str(),
                    std::string(labelWidth - CharacterCount(label), ' ').c_str(), names.c_str());
    }
}

// "/?", the help switch of Windows programs; on other systems it is a path.
bool IsWindowsHelpSwitch(const std::string& arg) {
#ifdef _WIN32
    return arg == "/?";
#else
    (void)arg;
    return false;
#endif
}

// --help, --version and --list-slots answer at once, wherever they stand;
// the exit code when one is given.
std::optional<int> AnswerQuery(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || IsWindowsHelpSwitch(arg)) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("lumaris-convert %s\n", LUMARIS_VERSION);
            return 0;
        }
        if (arg == "--list-slots") {
            ListSlots();
            return 0;
        }
    }
    return std::nullopt;
}

// The line of context before a failed run's message: the slot and its file,
// and for a failed write the file written and the system's reason; "" when
// there is none.
std::string ErrorContext(const std::exception& error, std::optional<int> slot, const Options& options) {
    std::string context;
    const auto append = [&](const std::string& part) {
        if (!context.empty()) context += ": ";
        context += part;
    };
    if (slot) {
        append("slot " + std::to_string(*slot + 1) + " (" + std::string(EnglishName(*slot)) +
               "): " + options.slotFiles[std::size_t(*slot)]);
    }
    const auto* write = dynamic_cast<const EWriteError*>(&error);
    if (write != nullptr && !write->FileName().empty()) {
        append("writing \"" + write->FileName() + "\": " + write->Reason());
    }
    return context;
}

// Runs the batch over the picks: exit 0 when it completed, else 1 with the
// context line and the message the window would show; 1 also when a stale
// frame file --remove-stale should remove stays.
int Convert(const Options& options) {
    CommandLineView view(options, !options.quiet && StderrIsTerminal());
    try {
        RunBatch(view);
    } catch (const std::exception& error) {
        view.EndProgressLine(false, {});
        const std::string context = ErrorContext(error, view.SlotInProgress(), options);
        if (!context.empty()) SayLine(context);
        WriteToStderr(OneLine(MessageWithFullStop(MessageOf(error))) + "\n");
        return 1;
    }
    view.EndProgressLine(true, view.ExportDir());
    return view.StaleFrameStayed() ? 1 : 0;
}

int Run(const std::vector<std::string>& args) {
    if (const std::optional<int> exitCode = AnswerQuery(args)) return *exitCode;
    Options options;
    try {
        options = ParseArguments(args);
    } catch (const UsageErrors& errors) {
        for (const std::string& line : errors.lines) SayLine(line);
        WriteToStderr("Try 'lumaris-convert --help'.\n");
        return ExitUsage;
    } catch (const WorkingFolderError& error) {
        SayLine("cannot find \"" + error.path + "\": the working folder cannot be read (" + error.reason + ").");
        return 1;
    }
    return Convert(options);
}

// Whatever escapes the run (memory exhausted, a system error outside the
// engine's own) ends with its message and exit 1, never an abort.
int RunToExitCode(int argc, char** argv) {
    try {
        return Run(Utf8Arguments(argc, argv));
    } catch (const std::exception& error) {
        SayLine(MessageWithFullStop(MessageOf(error)));
    } catch (...) {
        SayLine("an unknown error ended the run.");
    }
    return 1;
}

#ifdef _WIN32
// Started with no arguments in a console made for this program alone, as
// Explorer starts it: the help, and the console kept until Enter is pressed,
// since it closes with the program.
bool StartedInAConsoleOfItsOwn(int argc) {
    DWORD processes[2];
    return argc == 1 && GetConsoleProcessList(processes, 2) == 1;
}

int ShowHelpUntilEnter() {
    std::fputs(Usage, stdout);
    std::fputs("\nlumaris-convert is run from a command prompt (cmd or PowerShell) with the\n"
               "slots to convert; the window, lumaris-convertor.exe, needs none.\n\n"
               "Press Enter to close this window.",
               stdout);
    std::fflush(stdout);
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    lumaris::InstallInterruptHandlers();
#ifdef _WIN32
    // The texts are UTF-8; the console's code page is set back on leaving,
    // since it outlives the program.
    const UINT consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int exitCode = StartedInAConsoleOfItsOwn(argc) ? ShowHelpUntilEnter() : RunToExitCode(argc, argv);
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
    return exitCode;
#else
    return RunToExitCode(argc, argv);
#endif
}
