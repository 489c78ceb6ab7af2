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

// Runs program with args (UTF-8, each passed as one argument as it is) and
// waits for it. Standard input is empty; standard output and error go to
// files, so that neither is a terminal, and are read back afterwards.
RunOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace lumaris::test
