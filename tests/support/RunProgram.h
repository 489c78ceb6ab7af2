// Runs a program as its own process and collects what it printed: to its end
// (RunProgram), or started now and waited for later (StartedProgram), for
// tests that act on it while it runs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumaris::test {

class TempDir;

// How a program's run ended.
struct RunOutcome {
    int ExitCode = -1;  // its exit code; -1 when it did not start or was ended by a signal
    int Signal = 0;     // the signal that ended it (POSIX systems), else 0
    std::string Out;    // what it wrote to standard output
    std::string Err;    // what it wrote to standard error, or why it did not start
};

// Where a program's standard error goes.
enum class ErrorOutput {
    File,      // a file, read back afterwards: not a terminal
    Terminal,  // a pseudo-terminal, read while it runs (POSIX systems only)
};

// How a program is started.
struct RunOptions {
    ErrorOutput Errors = ErrorOutput::File;  // where its standard error goes
    // Runs in the new process just before the program replaces it, e.g. to
    // set limits or signal dispositions (POSIX systems only; ignored elsewhere).
    std::function<void()> InChild;
    // The folder it starts in; empty for this program's working folder.
    std::filesystem::path WorkingFolder;
};

// A program started with args (UTF-8, each passed as one argument as it is).
// Standard input is empty; standard output goes to a file, so that it is not
// a terminal. Waited for when it goes, if Wait was not called.
class StartedProgram {
public:
    StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const RunOptions& options = {});
    ~StartedProgram();
    StartedProgram(StartedProgram&& other) noexcept;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    StartedProgram& operator=(StartedProgram&&) = delete;

#ifdef _WIN32
    void* Handle() const { return process_.Handle; }  // the process handle, null when it did not start
#else
    int Pid() const { return process_.Pid; }  // the process id, -1 when it did not start
#endif
    // Waits for the end and collects its outputs; once only.
    RunOutcome Wait();

private:
    // The process as the system names it.
    struct Process {
#ifdef _WIN32
        void* Handle = nullptr;  // its handle, null when none
#else
        int Pid = -1;       // its id, -1 when none
        int Terminal = -1;  // the pseudo-terminal's master end its standard error goes to, or -1
#endif
    };
    bool Started() const;
    RunOutcome WaitForTheEnd();  // once it has started

    std::unique_ptr<TempDir> capture_;  // the folder of the files its outputs go to
    Process process_;                   // the running program
    std::string startError_;            // why it did not start, or ""
    bool waited_ = false;               // Wait has run
};

// Starts the program and waits for it.
RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

}  // namespace lumaris::test
