// A whole Convert run as the window layer shows it: the calls on the window's
// controls in their order, the slots' colours, the progress bar, Convert and
// the preview afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "RecordingView.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

constexpr Rgb Content{50, 60, 70};

class FormViewRun : public ::testing::Test {
protected:
    FormViewRun() : view(dir / "conv") {}

    std::filesystem::path EightFrames(const std::string& name) { return WriteEightFrames(dir / name, Content); }

    // The calls one picked slot of eight frames makes while it is converted:
    // each pass's output index on the bar, at most its maximum.
    std::vector<std::string> ExportCalls(int slotIndex) const {
        std::vector<std::string> calls = {"SetSlotColor " + std::to_string(slotIndex) + " clYellow"};
        for (int k = 0; k < 5; ++k) {
            const int position = std::min(SlotBase(slotIndex) + k, view.progressMax);
            calls.insert(calls.end(), {"PreviewChanged", "RemoveTransparency", "ProcessMessages", "ProgressMin",
                                       "ProgressMax", "SetProgressPosition " + std::to_string(position)});
        }
        return calls;
    }

    // The calls of a completed run in which the slots in picked are converted.
    std::vector<std::string> CompletedRunCalls(const std::set<int>& picked, bool previewChanged) const {
        std::vector<std::string> calls = {"ExeName", "SetConvertEnabled false"};
        for (int slot = 0; slot < SlotCount; ++slot) {
            calls.push_back("SlotText " + std::to_string(slot));
            if (picked.count(slot)) {
                const std::vector<std::string> exporting = ExportCalls(slot);
                calls.insert(calls.end(), exporting.begin(), exporting.end());
            }
            calls.push_back("SetSlotColor " + std::to_string(slot) + " clLime");
        }
        calls.push_back("SetConvertEnabled true");
        for (int slot = 0; slot < SlotCount; ++slot) {
            calls.push_back("SetSlotColor " + std::to_string(slot) + (slot < 3 ? " clSilver" : " clWindow"));
        }
        if (previewChanged) calls.push_back("PreviewChanged");
        calls.insert(calls.end(), {"ProgressMax", "SetProgressPosition " + std::to_string(view.progressMax)});
        return calls;
    }

    TempDir dir;
    RecordingView view;
};

TEST_F(FormViewRun, CompletedRun) {
    view.Pick(1, EightFrames("idle.gif"));
    RunBatch(view);

    EXPECT_EQ(view.calls, CompletedRunCalls({1}, true));
    // The preview keeps the size of the last frame (position 6) and is grey.
    ASSERT_EQ(view.preview.Width(), 7);
    ASSERT_EQ(view.preview.Height(), 2);
    for (std::size_t i = 0; i < view.preview.PixelCount(); ++i) EXPECT_EQ(view.preview.Bits()[i], BackgroundColor);
    EXPECT_EQ(view.progressPosition, 65);
    EXPECT_TRUE(view.convertEnabled);
}

TEST_F(FormViewRun, NoSlotPickedLeavesAnEmptyPreviewAlone) {
    view.progressMax = 109;
    RunBatch(view);

    EXPECT_EQ(view.calls, CompletedRunCalls({}, false));
    EXPECT_TRUE(view.preview.Empty());
    EXPECT_EQ(view.progressPosition, 109);
}

TEST_F(FormViewRun, PreviewOfAnEarlierRunIsFilledGrey) {
    view.preview.SetSize(3, 2);
    view.preview.Clear(0xFF123456);
    RunBatch(view);
    EXPECT_EQ(view.calls, CompletedRunCalls({}, true));
    ASSERT_EQ(view.preview.Width(), 3);
    for (std::size_t i = 0; i < view.preview.PixelCount(); ++i) EXPECT_EQ(view.preview.Bits()[i], BackgroundColor);
}

TEST_F(FormViewRun, EverySlotPicked) {
    std::set<int> all;
    for (int slot = 0; slot < SlotCount; ++slot) all.insert(slot);
    const std::filesystem::path gif = EightFrames("all.gif");
    for (int slot : all) view.Pick(slot, gif);
    RunBatch(view);
    EXPECT_EQ(view.calls, CompletedRunCalls(all, true));
}

TEST_F(FormViewRun, FailingSlotEndsTheRun) {
    // Slots 1, 5 and 9 are picked; slot 5's file does not exist.
    view.Pick(0, EightFrames("walk.gif"));
    view.Pick(4, dir / "attack.gif");
    view.Pick(8, EightFrames("crossbow.gif"));

    EXPECT_THROW(RunBatch(view), EFOpenError);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(view.slotColors[std::size_t(slot)], "clLime") << slot;
    EXPECT_EQ(view.slotColors[4], "clYellow");
    for (int slot = 5; slot < SlotCount; ++slot) EXPECT_EQ(view.slotColors[std::size_t(slot)], "") << slot;
    // Convert is enabled again; nothing else of the end of a run happens.
    ASSERT_FALSE(view.calls.empty());
    EXPECT_EQ(view.calls.back(), "SetConvertEnabled true");
    // The bar's range is read for slot 1's five passes only: the bar is not
    // set to its maximum as after a completed run.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "ProgressMax"), 5);
    EXPECT_EQ(view.progressPosition, 4);
    EXPECT_TRUE(view.convertEnabled);
}

// A pass's output index outside the bar's range shows as the nearer end.
struct ProgressCase {
    int OutputIndex;
    int Position;
};

class ProgressClamp : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressClamp, KeepsThePositionWithinTheBarsRange) {
    RecordingView view("conv");
    view.progressMin = 10;
    view.progressMax = 65;
    view.PassDone(0, 0, GetParam().OutputIndex);
    EXPECT_EQ(view.progressPosition, GetParam().Position);
}

INSTANTIATE_TEST_SUITE_P(FormViewRun, ProgressClamp,
                         ::testing::Values(ProgressCase{5, 10}, ProgressCase{10, 10}, ProgressCase{30, 30},
                                           ProgressCase{65, 65}, ProgressCase{109, 65}));

TEST(FormViewExportDir, IsExportBesideTheProgram) {
    RecordingView view("/usr/local/bin/lumaris");
    EXPECT_EQ(view.ExportDir(), std::filesystem::path("/usr/local/bin/Export"));
}

}  // namespace
}  // namespace lumaris::test
