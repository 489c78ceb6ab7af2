// lumaris-convert: the Convert command without the window, for scripts.
//
//   lumaris-convert [--export-dir DIR] [--no-remove-transparency] [--quiet] SLOT=FILE...
//
// It writes exactly the files the window writes for the same picks and check box.
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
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
#include "Platform.h"
#include "Slots.h"

namespace {

using namespace lumaris;

constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: lumaris-convert [--export-dir DIR] [--no-remove-transparency] [--quiet] SLOT=FILE...\n"
    "       lumaris-convert --list-slots | --help | --version\n"
    "\n"
    "Converts each FILE (an animated GIF) for its SLOT into cropped 32-bit BMP frames\n"
    "and liste.txt, as the window's Convert command does.\n"
    "\n"
    "  SLOT                      a slot's order (1 to 22) or the English half of its\n"
    "                            label, letter case ignored: walk=walk.gif, \"Idle 1=idle.gif\"\n"
    "  --export-dir DIR          write into DIR instead of Export beside this program\n"
    "  --no-remove-transparency  leave near-black and near-white pixels as they are\n"
    "  --quiet                   no progress on the terminal\n"
    "  --list-slots              print the 22 slots' orders and labels\n";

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

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// A slot's order (1 to 22) or its English name, letter case ignored.
std::optional<int> FindSlot(const std::string& name) {
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 2) {
        int order = std::stoi(name);
        if (order >= 1 && order <= SlotCount) return order - 1;
        return std::nullopt;
    }
    const std::string wanted = AsciiLower(name);
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (AsciiLower(std::string(EnglishName(slot))) == wanted) return slot;
    }
    return std::nullopt;
}

struct Options {
    std::optional<std::filesystem::path> exportDir;
    bool removeTransparency = true;
    bool quiet = false;
    std::vector<std::string> slotTexts;  // the label where nothing is picked
    std::vector<std::string> slotFiles;  // each pick's FILE as given, for messages
};

Options ParseArguments(const std::vector<std::string>& args) {
    Options options;
    for (int slot = 0; slot < SlotCount; ++slot) options.slotTexts.emplace_back(SlotLabels[std::size_t(slot)]);
    options.slotFiles.resize(SlotCount);
    std::vector<bool> named(SlotCount, false);
    bool anyPick = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--export-dir") {
            if (i + 1 == args.size() || args[i + 1].empty()) throw UsageError{"--export-dir needs a folder"};
            options.exportDir = FullPath(args[++i]);
        } else if (arg.rfind("--export-dir=", 0) == 0) {
            if (arg.size() == 13) throw UsageError{"--export-dir needs a folder"};
            options.exportDir = FullPath(arg.substr(13));
        } else if (arg == "--no-remove-transparency") {
            options.removeTransparency = false;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg.rfind("--", 0) == 0) {
            throw UsageError{"unknown option " + arg};
        } else {
            const std::size_t equals = arg.find('=');
            if (equals == std::string::npos) throw UsageError{"expected SLOT=FILE, got \"" + arg + "\""};
            const std::string name = arg.substr(0, equals);
            const std::string file = arg.substr(equals + 1);
            std::optional<int> slot = FindSlot(name);
            if (!slot) throw UsageError{"unknown slot \"" + name + "\" (see --list-slots)"};
            if (named[std::size_t(*slot)]) throw UsageError{"slot \"" + name + "\" is named twice"};
            if (file.empty()) throw UsageError{"no file given for slot \"" + name + "\""};
            named[std::size_t(*slot)] = true;
            anyPick = true;
            options.slotTexts[std::size_t(*slot)] = DisplayPath(FullPath(file));
            options.slotFiles[std::size_t(*slot)] = file;
        }
    }
    if (!anyPick) throw UsageError{"no SLOT=FILE given"};
    return options;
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
            if (showProgress_) std::fputs("\r\033[K", stderr);
            std::fprintf(stderr, "lumaris-convert: slot %d (%s): %s: %s\n", slotIndex + 1,
                         std::string(EnglishName(slotIndex)).c_str(),
                         options_.slotFiles[std::size_t(slotIndex)].c_str(), FrameUseReport(*use_).c_str());
            if (showProgress_) Show();
        }
        slotInProgress_.reset();
    }
    // A frame is loaded only once the one before it is written.
    void FrameLoaded(const FramePlace& place) override {
        place_ = place;
        Show();
        ++framesLoaded_;
    }

    // The picked slot being converted; none between slots and while liste.txt is written.
    std::optional<int> SlotInProgress() const { return slotInProgress_; }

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

int Run(const std::vector<std::string>& args) {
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
            for (int slot = 0; slot < SlotCount; ++slot) {
                std::printf("%2d  %s\n", slot + 1, std::string(SlotLabels[std::size_t(slot)]).c_str());
            }
            return 0;
        }
    }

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

    CommandLineView view(options, !options.quiet && StderrIsTerminal());
    try {
        RunBatch(view);
    } catch (const std::exception& error) {
        view.EndProgressLine(false, {});
        // One line of context before the message: the slot and its file, and
        // for a failed write the file written and the system's reason.
        std::string context;
        if (const std::optional<int> slot = view.SlotInProgress()) {
            context = "slot " + std::to_string(*slot + 1) + " (" + std::string(EnglishName(*slot)) +
                      "): " + options.slotFiles[std::size_t(*slot)];
        }
        const auto* write = dynamic_cast<const EWriteError*>(&error);
        if (write != nullptr && !write->FileName().empty()) {
            if (!context.empty()) context += ": ";
            context += "writing \"" + write->FileName() + "\": " + write->Reason();
        }
        if (!context.empty()) std::fprintf(stderr, "lumaris-convert: %s\n", context.c_str());
        std::fprintf(stderr, "%s\n", MessageWithFullStop(error.what()).c_str());
        return 1;
    }
    view.EndProgressLine(true, view.ExportDir());
    return 0;
}

// Whatever escapes the run (memory exhausted, a system error outside the
// engine's own) ends with its message and exit 1, never an abort.
int RunGuarded(int argc, char** argv) {
    try {
        return Run(Utf8Arguments(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumaris-convert: %s\n", MessageWithFullStop(error.what()).c_str());
    } catch (...) {
        std::fputs("lumaris-convert: an unknown error ended the run.\n", stderr);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    lumaris::InstallInterruptHandlers();
#ifdef _WIN32
    // The texts are UTF-8; the console's code page is set back on leaving,
    // since it outlives the program.
    const UINT consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int exitCode = RunGuarded(argc, argv);
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
    return exitCode;
#else
    return RunGuarded(argc, argv);
#endif
}
