// The window's pacing of its messages during a run.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "FormView.h"

namespace {

using std::chrono::milliseconds;

// One call: Restart() (a run starting), or Due() at a time after the first call.
struct PacingStep {
    bool Restart;
    int AtMs;
    bool Due;
};

struct PacingCase {
    const char* Name;
    std::vector<PacingStep> Steps;
};

class MessagePacingTest : public testing::TestWithParam<PacingCase> {};

TEST_P(MessagePacingTest, HandsOverOnceAnInterval) {
    TMessagePacing pacing;
    const TMessagePacing::Clock::time_point start{milliseconds(1000)};
    for (std::size_t i = 0; i < GetParam().Steps.size(); ++i) {
        const PacingStep& step = GetParam().Steps[i];
        if (step.Restart) {
            pacing.Restart();
            continue;
        }
        EXPECT_EQ(pacing.Due(start + milliseconds(step.AtMs)), step.Due) << "step " << i << " at " << step.AtMs;
    }
}

constexpr bool R = true;  // a Restart step

INSTANTIATE_TEST_SUITE_P(
    Rows, MessagePacingTest,
    testing::Values(
        PacingCase{"FirstCallHandsOver", {{!R, 0, true}}},
        // A burst of frames inside one interval hands over once; the interval
        // counts from the last hand-over, not from the last call.
        PacingCase{"BurstOfFrames", {{!R, 0, true}, {!R, 1, false}, {!R, 7, false}, {!R, 8, true}, {!R, 15, false},
                                      {!R, 16, true}}},
        // A frame slower than the interval hands over every time.
        PacingCase{"SlowFrames", {{!R, 0, true}, {!R, 9, true}, {!R, 30, true}, {!R, 100, true}}},
        // A new run hands over at its first frame, however soon it starts.
        PacingCase{"NextRunStartsAfresh", {{!R, 0, true}, {!R, 2, false}, {R, 0, false}, {!R, 3, true}, {!R, 4, false}}},
        PacingCase{"RestartBeforeAnyCall", {{R, 0, false}, {!R, 0, true}, {!R, 0, false}}}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.Name); });

}  // namespace
