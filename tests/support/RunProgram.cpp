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
#endif


#include "Files.h"
#include "TempDir.h"

namespace lumaris::test {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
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
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A file the child writes one of its outputs into.
HANDLE InheritedFile(const std::filesystem::path& path, SECURITY_ATTRIBUTES& inherit) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
    TempDir capture;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out = InheritedFile(capture / "out", inherit);
    HANDLE err = InheritedFile(capture / "err", inherit);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = Quoted(program.native());
    for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    RunOutcome outcome;
    if (!started) {
        outcome.Err = "CreateProcessW failed: " + std::to_string(startError);
        return outcome;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    outcome.ExitCode = int(exitCode);
    outcome.Out = ReadText(capture / "out");
    outcome.Err = ReadText(capture / "err");
    return outcome;
}

#else

RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
    TempDir capture;
    const std::filesystem::path outPath = capture / "out";
    const std::filesystem::path errPath = capture / "err";
    std::string name = program.string();
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {name.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(name.c_str(), argv.data());
        ::_exit(127);
    }
    RunOutcome outcome;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        outcome.Err = "the program could not be started";
        return outcome;
    }
    if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
    outcome.Out = ReadText(outPath);
    outcome.Err = ReadText(errPath);
    return outcome;
}

#endif

}  // namespace lumaris::test
