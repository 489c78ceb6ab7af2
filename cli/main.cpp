// lumaris-convert: the Convert command without the window, for scripts.
//
//   lumaris-convert [--export-dir DIR] [--no-remove-transparency] [--keep-others] [--remove-stale] [--quiet]
//                   FILE|FOLDER|SLOT=FILE...
//
// It writes exactly the files the window writes for the same picks and check box.
#include <algorithm>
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
#include <unistd.h>
#endif

#include "Batch.h"
#include "Errors.h"
#include "Interrupts.h"
#include "Slots.h"
#include "SystemText.h"

namespace {

using namespace lumaris;

constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: lumaris-convert [--export-dir DIR] [--no-remove-transparency] [--keep-others]\n"
    "                       [--remove-stale] [--quiet] FILE|FOLDER|SLOT=FILE...\n"
    "       lumaris-convert --list-slots | --help | --version\n"
    "\n"
    "Converts each FILE (an animated GIF) for its slot into cropped 32-bit BMP frames\n"
    "and liste.txt, as the window's Convert command does.\n"
    "\n"
    "  FILE                      a GIF for the slot its name names: the slot's order or\n"
    "                            a name --list-slots shows, without .gif, letter case,\n"
    "                            Czech accents, blanks and _ - . ( ): walk.gif, 01.gif,\n"
    "                            idle_1.gif, attack-bow.gif, L\u00E9t\u00E1n\u00ED.gif\n"
    "  FOLDER                    each of its *.gif files (not its subfolders) as a FILE\n"
    "  SLOT=FILE                 FILE for SLOT, whatever FILE's name; SLOT is a name as\n"
    "                            above: walk=anim.gif, \"Idle 1=idle.gif\", 14=cast.gif\n"
    "  --export-dir DIR          write into DIR instead of Export beside this program\n"
    "  --no-remove-transparency  leave near-black and near-white pixels as they are\n"
    "  --keep-others             keep in liste.txt the frames it lists of the slots not\n"
    "                            converted now, as long as their files are there\n"
    "  --remove-stale            remove the frame files (<index>_<n>.bmp) that the new\n"
    "                            liste.txt does not name; exit 1 when one stays\n"
    "  --quiet                   no progress on the terminal\n"
    "  --list-slots              print the 22 slots' orders, labels and names\n";

struct UsageError {
    std::string message;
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

// The slot SLOT in SLOT=FILE names, by the rule a file's name picks its slot.
int FindSlot(const std::string& name) {
    const std::vector<int> slots = SlotsNamedBy(name);
    if (slots.empty()) throw UsageError{"unknown slot \"" + name + "\" (see --list-slots)"};
    if (slots.size() > 1) {
        throw UsageError{"slot \"" + name + "\" fits slots " + SlotOrders(slots) + " (see --list-slots)"};
    }
    return slots.front();
}

// A GIF file named on the command line, or one of a folder's.
struct GivenFile {
    std::string AsGiven;  // as the user wrote it, for messages
    std::filesystem::path Path;
};

// A folder stands for its GIF files; one without any is a mistake.
std::vector<GivenFile> GifsInFolder(const std::string& asGiven, const std::filesystem::path& folder) {
    std::vector<GivenFile> gifs;
    for (const std::filesystem::path& path : GifFilesInFolder(folder)) {
        gifs.push_back({DisplayPath(PathFromUtf8(asGiven) / path.filename()), path});
    }
    if (gifs.empty()) throw UsageError{asGiven + " holds no GIF files"};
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
// argument; i is moved to the last argument taken.
std::filesystem::path ExportDirArgument(const std::vector<std::string>& args, std::size_t& i) {
    std::string folder;
    if (args[i] != "--export-dir") {
        folder = args[i].substr(std::string_view("--export-dir=").size());
    } else if (i + 1 < args.size()) {
        folder = args[++i];
    }
    if (folder.empty()) throw UsageError{"--export-dir needs a folder"};
    return FullPath(folder);
}

// Takes the option at args[i] into options, moving i to the last argument
// it takes; false when args[i] is no option.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, Options& options) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) return false;
    if (arg == "--export-dir" || arg.rfind("--export-dir=", 0) == 0) {
        options.exportDir = ExportDirArgument(args, i);
    } else if (arg == "--no-remove-transparency") {
        options.removeTransparency = false;
    } else if (arg == "--quiet") {
        options.quiet = true;
    } else if (arg == "--keep-others") {
        options.keepOthers = true;
    } else if (arg == "--remove-stale") {
        options.removeStale = true;
    } else {
        throw UsageError{"unknown option " + arg};
    }
    return true;
}

// The picks the arguments make, one argument at a time, into the options'
// slot texts and files.
class Picks {
public:
    explicit Picks(Options& options) : options_(options), named_(SlotCount, false) {}

    // FILE goes to the slot its name names; FOLDER stands for its GIF files.
    void AddFileOrFolder(const std::string& arg) {
        const std::filesystem::path path = FullPath(arg);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const GivenFile& gif : GifsInFolder(arg, path)) AddByName(gif);
        } else {
            AddByName({arg, path});
        }
    }

    // SLOT=FILE: FILE for SLOT, whatever FILE's name.
    void AddSlotFile(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::string file = arg.substr(equals + 1);
        const int slot = FindSlot(name);
        if (named_[std::size_t(slot)]) throw UsageError{"slot \"" + name + "\" is named twice"};
        if (file.empty()) throw UsageError{"no file given for slot \"" + name + "\""};
        named_[std::size_t(slot)] = true;
        Add(slot, file, FullPath(file));
    }

    bool Any() const { return any_; }

private:
    void AddByName(const GivenFile& file) {
        const std::vector<int> slots = SlotsNamedBy(DisplayPath(file.Path.filename()));
        if (slots.size() != 1) throw UsageError{RefusedFileName(file.AsGiven, slots)};
        Add(slots.front(), file.AsGiven, file.Path);
    }

    // One file for a slot: a second one for the same slot refuses both.
    void Add(int slot, const std::string& asGiven, const std::filesystem::path& path) {
        const std::string& earlier = options_.slotFiles[std::size_t(slot)];
        if (!earlier.empty()) throw UsageError{FilesForOneSlot({earlier, asGiven}, slot)};
        any_ = true;
        options_.slotTexts[std::size_t(slot)] = DisplayPath(path);
        options_.slotFiles[std::size_t(slot)] = asGiven;
    }

    Options& options_;
    std::vector<bool> named_;  // by SLOT=FILE
    bool any_ = false;
};

// The options and picks the arguments give, in their order; the first
// mistake ends it.
Options ParseArguments(const std::vector<std::string>& args) {
    Options options = NothingPicked();
    Picks picks(options);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (TakeOption(args, i, options)) continue;
        if (args[i].find('=') == std::string::npos) {
            picks.AddFileOrFolder(args[i]);
        } else {
            picks.AddSlotFile(args[i]);
        }
    }
    if (!picks.Any()) throw UsageError{"no FILE, FOLDER or SLOT=FILE given"};
    return options;
}

// A name for a context line: a line break, a tab or another control
// character in it is written as an escape (\n, \t, \x1b), so that the line
// stays one line and shows nothing to the terminal.
std::string OnOneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (code < 0x20 || code == 0x7F) {
            constexpr char Hex[] = "0123456789abcdef";
            line += "\\x";
            line += Hex[code >> 4];
            line += Hex[code & 15];
        } else {
            line += c;
        }
    }
    return line;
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
            std::fprintf(stderr, " into \"%s\", with liste.txt", DisplayPath(exportDir).c_str());
        }
        std::fputs("\n", stderr);
    }

private:
    // A line of its own above the progress line, escaped to stay one line.
    void Note(const std::string& text) {
        if (showProgress_ && place_) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "lumaris-convert: %s\n", OnOneLine(text).c_str());
        if (showProgress_ && place_) Show();
    }

    void Show() {
        if (!showProgress_) return;
        std::fprintf(stderr, "\r\033[Kslot %d (%s), pass %d of %d, %d frames written", place_->SlotIndex + 1,
                     std::string(EnglishName(place_->SlotIndex)).c_str(), place_->Pass + 1, OutputsPerSlot,
                     framesLoaded_);
        std::fflush(stderr);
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

// --help, --version and --list-slots answer at once, wherever they stand;
// the exit code when one is given.
std::optional<int> AnswerQuery(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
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
// for a failed write the file written and the system's reason, and for a
// file that could not be created in a folder that could not be made the
// folder and its reason; "" when there is none. Names are escaped to keep it
// one line.
std::string ErrorContext(const std::exception& error, std::optional<int> slot, const Options& options) {
    std::string context;
    const auto append = [&](const std::string& part) {
        if (!context.empty()) context += ": ";
        context += part;
    };
    if (slot) {
        append("slot " + std::to_string(*slot + 1) + " (" + std::string(EnglishName(*slot)) +
               "): " + OnOneLine(options.slotFiles[std::size_t(*slot)]));
    }
    const auto* write = dynamic_cast<const EWriteError*>(&error);
    if (write != nullptr && !write->FileName().empty()) {
        append("writing \"" + OnOneLine(write->FileName()) + "\": " + write->Reason());
    }
    const auto* create = dynamic_cast<const EFCreateError*>(&error);
    if (create != nullptr && !create->FolderNotMade().empty()) {
        append("creating folder \"" + OnOneLine(create->FolderNotMade()) + "\": " + create->FolderReason());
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
        if (!context.empty()) std::fprintf(stderr, "lumaris-convert: %s\n", context.c_str());
        std::fprintf(stderr, "%s\n", MessageWithFullStop(MessageOf(error)).c_str());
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
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lumaris-convert: %s\nTry 'lumaris-convert --help'.\n", error.message.c_str());
        return ExitUsage;
    } catch (const WorkingFolderError& error) {
        std::fprintf(stderr, "lumaris-convert: cannot find \"%s\": the working folder cannot be read (%s).\n",
                     error.path.c_str(), error.reason.c_str());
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
        std::fprintf(stderr, "lumaris-convert: %s\n", MessageWithFullStop(MessageOf(error)).c_str());
    } catch (...) {
        std::fputs("lumaris-convert: an unknown error ended the run.\n", stderr);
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
    std::fputs("\nlumaris-convert is run from a command prompt (cmd or PowerShell) with the slots to\n"
               "convert; the window, lumaris-convertor.exe, needs none.\n\nPress Enter to close this window.",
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
