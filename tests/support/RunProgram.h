// Runs a program as its own process and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumaris::test {

// How a program's run ended.
struct RunOutcome {
    int ExitCode = -1;  // its exit code; -1 when it did not start or was ended by a signal
    std::string Out;    // what it wrote to standard output
    std::string Err;    // what it wrote to standard error, or why it did not start
};

// Where a program's standard error goes.
enum class ErrorOutput {
    File,      // a file, read back afterwards: not a terminal
    Terminal,  // a pseudo-terminal, read while it runs (POSIX systems only)
};

// Runs program with args (UTF-8, each passed as one argument as it is) and
// waits for it. Standard input is empty; standard output goes to a file, so
// that it is not a terminal, and is read back afterwards.
RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      ErrorOutput errorOutput = ErrorOutput::File);

}  // namespace lumaris::test
