// lumaris-convert.exe started as Explorer starts it, in a console made for it
// alone and with no arguments: it shows its help and keeps the console until
// Enter. Its standard handles are pipes here, so that the test reads what it
// writes and types the Enter; the console it is given is still its own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr DWORD Limit = 30000;

fs::path Converter() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return fs::path(self).parent_path() / L"lumaris-convert.exe";
}

class Console {
public:
    // Starts lumaris-convert.exe with the arguments, in a new console of its
    // own (ownConsole) or with none at all.
    Console(const std::wstring& arguments, bool ownConsole) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        CreatePipe(&childIn, &input_, &inherit, 0);
        CreatePipe(&output_, &childOut, &inherit, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childOut;
        std::wstring commandLine = L"\"" + Converter().native() + L"\"" + arguments;
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                  ownConsole ? CREATE_NEW_CONSOLE : DETACHED_PROCESS, nullptr, nullptr, &startup,
                                  &process_) != FALSE;
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~Console() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(input_);
        CloseHandle(output_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool Started() const { return started_; }

    // Reads what the program writes until the text contains until, or the
    // program ends, or the limit passes.
    std::string ReadUntil(const std::string& until) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Limit);
        while (text_.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &waiting, nullptr)) break;  // ended, all read
            if (waiting == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::string chunk(waiting, '\0');
            DWORD read = 0;
            if (!ReadFile(output_, chunk.data(), waiting, &read, nullptr)) break;
            text_.append(chunk, 0, read);
        }
        return text_;
    }

    void Type(const std::string& text) {
        DWORD written = 0;
        WriteFile(input_, text.data(), DWORD(text.size()), &written, nullptr);
    }

    // The exit code, or STILL_ACTIVE when the program has not ended within milliseconds.
    DWORD ExitCode(DWORD milliseconds) {
        WaitForSingleObject(process_.hProcess, milliseconds);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::string text_;
};

TEST(ConsoleTest, StartedFromExplorerShowsTheHelpAndWaitsForEnter) {
    Console console(L"", true);
    ASSERT_TRUE(console.Started());
    const std::string text = console.ReadUntil("Press Enter to close this window.");
    EXPECT_NE(text.find("usage: lumaris-convert [--export-dir DIR]"), std::string::npos) << text;
    EXPECT_NE(text.find("Press Enter to close this window."), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "lines end in CR LF";
    // Still there, waiting; Enter ends it.
    EXPECT_EQ(console.ExitCode(500), STILL_ACTIVE);
    console.Type("\r\n");
    EXPECT_EQ(console.ExitCode(Limit), 0u);
}

struct NoWaitRow {
    const char* name;
    const wchar_t* arguments;
    bool ownConsole;
    DWORD exitCode;
};

void PrintTo(const NoWaitRow& row, std::ostream* os) { *os << row.name; }

class ConsoleNoWaitTest : public testing::TestWithParam<NoWaitRow> {};

// With arguments, or without a console of its own (started from a prompt, or
// with none), it runs as usual and ends at once: nothing waits for a key.
TEST_P(ConsoleNoWaitTest, EndsWithoutWaiting) {
    Console console(GetParam().arguments, GetParam().ownConsole);
    ASSERT_TRUE(console.Started());
    EXPECT_EQ(console.ExitCode(Limit), GetParam().exitCode);
    EXPECT_EQ(console.ReadUntil("\n").find("Press Enter"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Starts, ConsoleNoWaitTest,
                         testing::Values(NoWaitRow{"HelpInItsOwnConsole", L" --help", true, 0},
                                         NoWaitRow{"NoArgumentsWithoutAConsole", L"", false, 2}),
                         [](const testing::TestParamInfo<NoWaitRow>& info) { return std::string(info.param.name); });

}  // namespace
