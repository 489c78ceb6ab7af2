// The last resort at a window program's start-up, shared by both windows: the
// text of the "Application Error" box and the exit codes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Errors.h"
#include "StartUp.h"
#include "SystemText.h"

namespace {

// One error thrown at start-up and the box text expected for it; Name also becomes the test's
// suffix, so it must be unique and a valid test name.
struct EscapeRow {
    const char* Name;
    std::function<void()> Raise;
    // The box's text after "Exception "; empty for an error of no class.
    std::string ClassName;
    std::string Message;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
// instead of the struct's raw bytes.
void PrintTo(const EscapeRow& row, std::ostream* os) { *os << row.Name; }

class StartUpEscapeTest : public testing::TestWithParam<EscapeRow> {};

TEST_P(StartUpEscapeTest, ShowsTheErrorOnceAndEndsWithCodeOne) {
    std::vector<std::string> shown;
    // The lambda needs no capture because GetParam is static. Its return 0 only gives it an int
    // result: each row throws first, so the 1 checked below comes from RunGuarded.
    const int exitCode = RunGuarded(
        [] {
            GetParam().Raise();
            return 0;
        },
        [&shown](const std::string& text) { shown.push_back(text); });
    EXPECT_EQ(exitCode, 1);
    // Taken from the running test program, so the expected text does not depend on what the
    // executable is called.
    const std::string module = lumaris::DisplayPath(lumaris::ExecutablePath().filename());
    const std::string expected = GetParam().ClassName.empty()
                                     ? GetParam().Message
                                     : "Exception " + GetParam().ClassName + " in module " + module + ".\n" +
                                           GetParam().Message;
    // Comparing the whole vector checks the wording and that the box was shown exactly once.
    EXPECT_EQ(shown, std::vector<std::string>{expected});
}

// The first two rows cover the closing stop: "Invalid GIF signature" gains one, while a message
// that already ends in a stop gets no second. The last throws an int, which has no class or
// message to report.
INSTANTIATE_TEST_SUITE_P(
    Errors, StartUpEscapeTest,
    testing::Values(
        EscapeRow{"EngineError", [] { throw lumaris::EGIFException("Invalid GIF signature"); }, "EGIFException",
                  "Invalid GIF signature."},
        EscapeRow{"EngineErrorWithItsStop", [] { throw lumaris::EFOpenError("Cannot open file \"x\"."); },
                  "EFOpenError", "Cannot open file \"x\"."},
        // The engine's base class gives its own name.
        EscapeRow{"EngineBase", [] { throw lumaris::Exception("No form"); }, "Exception", "No form."},
        EscapeRow{"LibraryError", [] { throw std::runtime_error("out of handles"); }, "std::runtime_error",
                  "out of handles."},
        EscapeRow{"NoException", [] { throw 42; }, "", "An error of unknown type escaped the start-up."}),
    [](const testing::TestParamInfo<EscapeRow>& info) { return std::string(info.param.Name); });

TEST(StartUpTest, GivesTheStartUpsOwnExitCodeAndShowsNothing) {
    int shown = 0;
    const auto count = [&shown](const std::string&) { ++shown; };
    EXPECT_EQ(RunGuarded([] { return 0; }, count), 0);
    // A non-zero code must come back unchanged, and without a box, since nothing was thrown.
    EXPECT_EQ(RunGuarded([] { return 3; }, count), 3);
    EXPECT_EQ(shown, 0);
}

}  // namespace
