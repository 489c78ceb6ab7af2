/*
 * Starts a program with its standard output and error directed into files of a temporary folder,
 * and reads them back once the process has ended. The Windows and POSIX halves each supply the
 * constructor, Started and WaitForTheEnd; the move, the destructor and Wait are shared. A failed
 * start throws nothing here: the constructor leaves process_ empty and the reason in startError_,
 * which Wait hands out as Err. On POSIX, standard error can go to a pseudo-terminal instead, which
 * is drained before the process is waited for.
 */
#include "RunProgram.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

#include <utility>

#include "Files.h"
#include "TempDir.h"

namespace lumaris::test {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here. Otherwise the
    // first call only measures and the second converts.
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

// One argument quoted so that the C run-time's parser gives it back as it is:
// backslashes are literal except before a quote, where each is doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The run of backslashes held back is written once the next character is known. Before a
        // quote, one backslash becomes three (two for itself, one to escape the quote); before a
        // letter it stays one.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so a trailing run is doubled too: an argument ending in one
    // backslash gets two, and the quote still closes it.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A file the child writes one of its outputs into.
HANDLE InheritedFile(const std::filesystem::path& path, SECURITY_ATTRIBUTES& inherit) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : capture_(std::make_unique<TempDir>()) {
    if (options.Errors == ErrorOutput::Terminal) {
        startError_ = "no pseudo-terminal on Windows";
        return;
    }
    // TRUE makes the handles opened with it inheritable, which the child needs in order to use
    // them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out = InheritedFile(*capture_ / "out", inherit);
    HANDLE err = InheritedFile(*capture_ / "err", inherit);

    // The program shares this one's console, if any: a console's Ctrl+C reaches both.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The program's path goes first, as the child's argv[0]. The text is kept in a string of its
    // own because CreateProcessW may write into the buffer it is given.
    std::wstring commandLine = Quoted(program.native());
    for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));
    const wchar_t* folder = options.WorkingFolder.empty() ? nullptr : options.WorkingFolder.c_str();
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder, &startup, &process);
    // Taken before the CloseHandle calls, which could replace the error code.
    const DWORD startError = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        startError_ = "CreateProcessW failed: " + std::to_string(startError);
        return;
    }
    CloseHandle(process.hThread);
    process_.Handle = process.hProcess;
}

bool StartedProgram::Started() const {
    return process_.Handle != nullptr;
}

RunOutcome StartedProgram::WaitForTheEnd() {
    RunOutcome outcome;
    WaitForSingleObject(process_.Handle, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process_.Handle, &exitCode);
    CloseHandle(process_.Handle);
    // Started is false from here on, so a second Wait reports that instead of using a closed
    // handle.
    process_.Handle = nullptr;
    outcome.ExitCode = int(exitCode);
    outcome.Out = ReadText(*capture_ / "out");
    outcome.Err = ReadText(*capture_ / "err");
    return outcome;
}

#else

namespace {

// A pseudo-terminal's two ends, both open; the child gets the slave, the
// parent reads the master. The slave is opened before the child starts, so
// that the master reports the end (EIO) only once the child has closed it.
struct Terminal {
    int Master = -1;  // the parent's end, -1 when none could be opened
    int Slave = -1;   // the child's end
};

Terminal OpenTerminal() {
    Terminal terminal;
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return terminal;
    // The slave can be opened only after grantpt and unlockpt have succeeded; a failure of either
    // counts as a failed open.
    const int slave = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::open(::ptsname(master), O_RDWR | O_NOCTTY)
                                                                        : -1;
    if (slave < 0) {
        ::close(master);
        return terminal;
    }
    terminal.Master = master;
    terminal.Slave = slave;
    return terminal;
}

// Everything written to the terminal until the child has gone and the
// terminal reports its end (EIO).
std::string ReadTerminal(int master) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, std::size_t(got));
            continue;
        }
        // A read interrupted by a signal is repeated; any other error, EIO included, ends the
        // text.
        if (got < 0 && errno == EINTR) continue;
        return text;
    }
}

}  // namespace

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : capture_(std::make_unique<TempDir>()) {
    const std::filesystem::path outPath = *capture_ / "out";
    const std::filesystem::path errPath = *capture_ / "err";
    Terminal terminal;
    if (options.Errors == ErrorOutput::Terminal) {
        terminal = OpenTerminal();
        if (terminal.Master < 0) {
            startError_ = "no pseudo-terminal";
            return;
        }
    }
    std::string name = program.string();
    // argv holds pointers into name and these copies, so both must stay alive and unchanged until
    // the execv. All of it is built before the fork.
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {name.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        if (terminal.Master >= 0) ::close(terminal.Master);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = terminal.Master >= 0 ? terminal.Slave
                                             : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // A failure after the fork can't reach startError_, so it shows as exit code 127 of a
        // program that counts as started. _exit leaves the parent's buffered output, copied by the
        // fork, unwritten.
        if (!options.WorkingFolder.empty() && ::chdir(options.WorkingFolder.c_str()) != 0) ::_exit(127);
        // Runs after the redirection and the folder change, so whatever it prints is captured as
        // well.
        if (options.InChild) options.InChild();
        ::execv(name.c_str(), argv.data());
        ::_exit(127);
    }
    // While the parent held the slave open, the master would never report its end and ReadTerminal
    // would not return.
    if (terminal.Master >= 0) ::close(terminal.Slave);
    if (child < 0) {
        if (terminal.Master >= 0) ::close(terminal.Master);
        startError_ = "the program could not be started";
        return;
    }
    process_.Pid = child;
    process_.Terminal = terminal.Master;
}

bool StartedProgram::Started() const {
    return process_.Pid >= 0;
}

RunOutcome StartedProgram::WaitForTheEnd() {
    RunOutcome outcome;
    const bool onTerminal = process_.Terminal >= 0;
    if (onTerminal) {
        // Read before waitpid: a child that writes more than the terminal buffers would block, and
        // waiting first would never end.
        outcome.Err = ReadTerminal(process_.Terminal);
        ::close(process_.Terminal);
        process_.Terminal = -1;
    }
    int status = 0;
    const bool ended = ::waitpid(process_.Pid, &status, 0) == process_.Pid;
    process_.Pid = -1;
    if (!ended) {
        outcome.Err = "the program was lost";
        return outcome;
    }
    // Only one of the two applies: after a signal, ExitCode keeps its -1.
    if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
    outcome.Out = ReadText(*capture_ / "out");
    if (!onTerminal) outcome.Err = ReadText(*capture_ / "err");
    return outcome;
}

#endif

// The source is left with no process and waited_ set, so its destructor does not wait and only the
// new object does.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : capture_(std::move(other.capture_)), process_(std::exchange(other.process_, Process{})),
      startError_(std::move(other.startError_)), waited_(std::exchange(other.waited_, true)) {}

StartedProgram::~StartedProgram() {
    // Blocks until the program ends. capture_ is destroyed after this body, so the folder outlives
    // the process that writes into it.
    if (!waited_) Wait();
}

RunOutcome StartedProgram::Wait() {
    // Set before anything else, so the destructor does not wait a second time.
    waited_ = true;
    if (!Started()) {
        RunOutcome outcome;
        outcome.Err = startError_.empty() ? "the program was waited for already" : startError_;
        return outcome;
    }
    return WaitForTheEnd();
}

RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    // The outcome holds its own copies of the texts, so it stays valid when the temporary object
    // removes its folder.
    return StartedProgram(program, args, options).Wait();
}

}  // namespace lumaris::test
