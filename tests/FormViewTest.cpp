// The window's pacing of its messages during a run, and its pick commands.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "FormView.h"
#include "TestSupport.h"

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
// The interval, in the steps' milliseconds.
constexpr int I = int(std::chrono::duration_cast<milliseconds>(TMessagePacing::Interval).count());
static_assert(I > 4, "the rows below call Due() at 1 to 4 ms");

INSTANTIATE_TEST_SUITE_P(
    Rows, MessagePacingTest,
    testing::Values(
        PacingCase{"FirstCallHandsOver", {{!R, 0, true}}},
        // A burst of frames inside one interval hands over once; the interval
        // counts from the last hand-over, not from the last call.
        PacingCase{"BurstOfFrames", {{!R, 0, true}, {!R, 1, false}, {!R, I - 1, false}, {!R, I, true},
                                      {!R, 2 * I - 1, false}, {!R, 2 * I, true}}},
        // A frame slower than the interval hands over every time.
        PacingCase{"SlowFrames", {{!R, 0, true}, {!R, I + 1, true}, {!R, 3 * I + 6, true}, {!R, 12 * I + 4, true}}},
        // A new run hands over at its first frame, however soon it starts.
        PacingCase{"NextRunStartsAfresh", {{!R, 0, true}, {!R, 2, false}, {R, 0, false}, {!R, 3, true}, {!R, 4, false}}},
        PacingCase{"RestartBeforeAnyCall", {{R, 0, false}, {!R, 0, true}, {!R, 0, false}}}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.Name); });

// The pick commands: the handler named after row k's button picks slot k - 1
// and nothing else, and the table the windows wire their buttons from gives
// row k's edit and button that handler.
struct PickRow {
    int Order;
    void (TFormView::*Handler)();
};

void PrintTo(const PickRow& row, std::ostream* os) { *os << "row " << row.Order; }

class PickCommandTest : public testing::TestWithParam<PickRow> {};

TEST_P(PickCommandTest, PicksItsRowsSlotAndNothingElse) {
    const int order = GetParam().Order;
    lumaris::test::RecordingView view("lumaris-convertor");
    (view.*GetParam().Handler)();
    EXPECT_EQ(view.calls, std::vector<std::string>{"Pick " + std::to_string(order - 1)});

    // Button1 is Convert and Button15 Reset, so rows 14 to 22 skip one number.
    const TSlotControls& row = SlotControls.at(std::size_t(order - 1));
    EXPECT_EQ(std::string(row.Edit), "Edit" + std::to_string(order));
    EXPECT_EQ(std::string(row.Button), "Button" + std::to_string(order <= 13 ? order + 1 : order + 2));
    EXPECT_TRUE(row.Click == GetParam().Handler) << "row " << order << " is wired to another handler";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickCommandTest,
    testing::Values(PickRow{1, &TFormView::Button2Click},
                    PickRow{2, &TFormView::Button3Click},
                    PickRow{3, &TFormView::Button4Click},
                    PickRow{4, &TFormView::Button5Click},
                    PickRow{5, &TFormView::Button6Click},
                    PickRow{6, &TFormView::Button7Click},
                    PickRow{7, &TFormView::Button8Click},
                    PickRow{8, &TFormView::Button9Click},
                    PickRow{9, &TFormView::Button10Click},
                    PickRow{10, &TFormView::Button11Click},
                    PickRow{11, &TFormView::Button12Click},
                    PickRow{12, &TFormView::Button13Click},
                    PickRow{13, &TFormView::Button14Click},
                    PickRow{14, &TFormView::Button16Click},
                    PickRow{15, &TFormView::Button17Click},
                    PickRow{16, &TFormView::Button18Click},
                    PickRow{17, &TFormView::Button19Click},
                    PickRow{18, &TFormView::Button20Click},
                    PickRow{19, &TFormView::Button21Click},
                    PickRow{20, &TFormView::Button22Click},
                    PickRow{21, &TFormView::Button23Click},
                    PickRow{22, &TFormView::Button24Click}),
    [](const testing::TestParamInfo<PickRow>& info) { return "Row" + std::to_string(info.param.Order); });

}  // namespace
