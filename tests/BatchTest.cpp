// RunBatch, the Convert command: which slots are converted, the calls on the
// window in their order, liste.txt, and the state a failing slot leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "Slots.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// The frames built in these tests all have this one colour, so they are told apart by their size
// or their number, not by their pixels.
constexpr Rgb Content{50, 60, 70};

// Each slot's first output index, in table order.
constexpr int SlotBases[SlotCount] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50,
                                      55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 105};

// Gives each test its own temporary folder and a view whose executable path lies in it, so that a
// run exports to the Export folder beside that path. The helpers build an eight-frame GIF and the
// full list of calls a successful run is expected to make on the view.
class Batch : public ::testing::Test {
protected:
    Batch() : view(dir / "conv") {}

    // An animation of eight frames (one each pass); frame i is i + 1 pixels wide.
    std::filesystem::path EightFrames(const std::string& name) {
        std::vector<FramePixels> frames;
        // The growing width identifies a frame later on: a preview 7 pixels wide last held frame
        // 6, and the CenterX values in liste.txt follow from the widths as well.
        for (int i = 0; i < 8; ++i) frames.push_back(Filled(i + 1, 2, Content));
        const std::filesystem::path path = dir / name;
        WriteBytes(path, SimpleAnimation(frames));
        return path;
    }

    // The calls one picked slot of eight frames makes while it is converted.
    static std::vector<std::string> ExportCalls(int slotIndex) {
        // One colour change and five passes of four calls make 21 calls. This holds for eight
        // frames only, where each pass has a single frame.
        std::vector<std::string> calls = {"SetSlotColor " + std::to_string(slotIndex) + " clYellow"};
        for (int k = 0; k < 5; ++k) {
            calls.insert(calls.end(), {"PreviewChanged", "RemoveTransparency", "ProcessMessages",
                                       "SetProgressPosition " + std::to_string(SlotBases[slotIndex] + k)});
        }
        return calls;
    }

    // The calls of a completed run in which the slots in picked are converted.
    std::vector<std::string> CompletedRunCalls(const std::set<int>& picked, bool previewChanged) const {
        // With no slot picked and no preview this comes to 71 calls: 2 to begin, 2 for each of the
        // 22 slots, 1 to enable Convert, 22 colour resets and 2 for the progress bar. Each picked
        // slot adds 21, and a preview to repaint adds 1.
        std::vector<std::string> calls = {"ExeName", "SetConvertEnabled false"};
        for (int slot = 0; slot < SlotCount; ++slot) {
            // The text is expected right before its own slot is handled, not for all slots up
            // front. A slot that is not picked still turns lime.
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
        // progressMax is read from the view when this list is built, so a test that wants another
        // maximum sets it before the run.
        calls.insert(calls.end(), {"ProgressMax", "SetProgressPosition " + std::to_string(view.progressMax)});
        return calls;
    }

    // Declared first because exportDir and view are initialised from it; it is also destroyed
    // last, after both of them.
    TempDir dir;
    std::filesystem::path exportDir = dir / "Export";
    RecordingView view;
};

TEST_F(Batch, CompletedRun) {
    // Index 1 is the slot users know as 2. Its first output index is 5, hence the files 5_0.bmp to
    // 9_0.bmp.
    view.Pick(1, EightFrames("idle.gif"));
    RunBatch(view);

    // CenterX is half the frame's width, rounded down: frame 4 is 5 pixels wide and gives 2, frame
    // 5 is 6 wide and gives 3.
    EXPECT_EQ(view.calls, CompletedRunCalls({1}, true));
    // Slot 2's five output indices, one frame each: frames 4, 0, 5, 1, 6.
    EXPECT_EQ(ReadText(exportDir / "liste.txt"),
              "5:0\r\nCenterX:2\r\nCenterY:0\r\n6:0\r\nCenterX:0\r\nCenterY:0\r\n7:0\r\nCenterX:3\r\nCenterY:0\r\n"
              "8:0\r\nCenterX:1\r\nCenterY:0\r\n9:0\r\nCenterX:3\r\nCenterY:0\r\n");
    for (const char* file : {"5_0.bmp", "6_0.bmp", "7_0.bmp", "8_0.bmp", "9_0.bmp"}) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / file)) << file;
    }
    // The preview keeps the size of the last frame (position 6) and is grey.
    ASSERT_EQ(view.preview.Width(), 7);
    ASSERT_EQ(view.preview.Height(), 2);
    // The end of the run fills the preview with the background colour but does not resize it, so
    // the size still tells which frame came last.
    for (std::size_t i = 0; i < view.preview.PixelCount(); ++i) EXPECT_EQ(view.preview.Bits()[i], BackgroundColor);
    // The bar finishes at the view's own maximum, which this test leaves at its initial value, and
    // not at 9, the slot's last output index.
    EXPECT_EQ(view.progressPosition, 65);
    EXPECT_TRUE(view.convertEnabled);
}

TEST_F(Batch, NoSlotPickedWritesAnEmptyList) {
    std::filesystem::create_directory(exportDir);
    // A list from an earlier run must be replaced even when there is nothing to list; the result
    // is a file of zero bytes.
    WriteText(exportDir / "liste.txt", "0:0\r\nCenterX:3\r\nCenterY:0\r\n");
    WriteText(exportDir / "0_0.bmp", "an earlier frame");
    view.progressMax = 109;
    RunBatch(view);

    // False, because the preview is still empty and there is nothing to fill or repaint.
    EXPECT_EQ(view.calls, CompletedRunCalls({}, false));
    EXPECT_EQ(ReadBytes(exportDir / "liste.txt").size(), 0u);
    EXPECT_EQ(ReadText(exportDir / "0_0.bmp"), "an earlier frame");  // nothing is deleted
    EXPECT_TRUE(view.preview.Empty());
    EXPECT_EQ(view.progressPosition, 109);
}

TEST_F(Batch, CreatesTheExportFolderWithItsParents) {
    // Neither tools nor bin exists yet. No slot is picked, so writing the list alone has to create
    // the whole chain of folders.
    view.exeName = dir / "tools" / "bin" / "conv";
    RunBatch(view);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tools" / "bin" / "Export" / "liste.txt"));
}

TEST_F(Batch, PreviewOfAnEarlierRunIsFilledGrey) {
    view.preview.SetSize(3, 2);
    // The starting colour has to differ from BackgroundColor, or the check at the end would pass
    // without any fill.
    view.preview.Clear(0xFF123456);
    RunBatch(view);
    // The repaint depends on the preview having pixels, not on a slot having been converted in
    // this run.
    EXPECT_EQ(view.calls, CompletedRunCalls({}, true));
    ASSERT_EQ(view.preview.Width(), 3);
    for (std::size_t i = 0; i < view.preview.PixelCount(); ++i) EXPECT_EQ(view.preview.Bits()[i], BackgroundColor);
}

TEST_F(Batch, EverySlotPicked) {
    const std::filesystem::path gif = EightFrames("all.gif");
    std::set<int> all;
    for (int slot = 0; slot < SlotCount; ++slot) {
        view.Pick(slot, gif);
        all.insert(slot);
    }
    RunBatch(view);
    // All slots share one GIF, so their calls differ only in slot index and progress position.
    EXPECT_EQ(view.calls, CompletedRunCalls(all, true));
    std::string text = ReadText(exportDir / "liste.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 330);  // three lines for each of the 110 files
    // 22 slots with five passes each give indices 0 to 109. The _0 is the frame's number within
    // its pass, and eight frames put just one in each.
    for (int index = 0; index < 110; ++index) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / (std::to_string(index) + "_0.bmp"))) << index;
    }
}

TEST_F(Batch, SlotTextIsReadWhenTheBatchReachesIt) {
    // While slot 1 is converted the user picks a file for slot 6 and resets
    // slot 1; the first change is in this run, the second is too late.
    const std::filesystem::path gif = EightFrames("walk.gif");
    view.Pick(0, gif);
    // The hook stands in for a user acting while the window handles its messages. It runs in each
    // pass, but repeating the same two changes has no further effect.
    view.onProcessMessages = [&](RecordingView& v) {
        v.Pick(5, gif);
        v.slotTexts[0] = std::string(SlotLabels[0]);
    };
    RunBatch(view);
    // Index 0 belongs to the first slot, whose text had been read before it was reset; 25 is the
    // first index of slot 6 (5 times 5).
    EXPECT_TRUE(std::filesystem::exists(exportDir / "0_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(exportDir / "25_0.bmp"));
    EXPECT_EQ(view.calls, CompletedRunCalls({0, 5}, true));
}

// Combines the Batch fixture with a text parameter, so each value runs with a fresh folder and
// view.
class LabelComparison : public Batch, public ::testing::WithParamInterface<const char*> {};

TEST_P(LabelComparison, AnyOtherTextIsAPath) {
    view.slotTexts[0] = GetParam();
    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + std::string(GetParam()) + "\". " + MissingFolderText())));
    // The slot turns yellow before its file is opened, so a failed open leaves it yellow.
    EXPECT_EQ(view.slotColors[0], "clYellow");
}

// Each value misses the first label by a small step: letter case, a blank at either end, a
// decomposed accent, no blanks round the slash, or no text at all. Only a byte for byte match
// counts as "nothing picked", which is stricter than the way file names are compared.
INSTANTIATE_TEST_SUITE_P(Batch, LabelComparison,
                         ::testing::Values("walk / Chůze", "Walk / Chůze ", " Walk / Chůze", "Walk / CHŮZE",
                                           "Walk / Chu\xCC\x8A" "ze",  // u and a combining ring
                                           "Walk/Chůze", ""));

TEST_F(Batch, FailingSlotEndsTheRun) {
    // Slots 1, 5 and 9 are picked; slot 5's file does not exist.
    view.Pick(0, EightFrames("walk.gif"));
    const std::filesystem::path missing = dir / "attack.gif";
    view.Pick(4, missing);
    view.Pick(8, EightFrames("crossbow.gif"));
    std::filesystem::create_directory(exportDir);
    WriteText(exportDir / "liste.txt", "old list");

    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + missing.string() + "\". " + MissingFileText())));
    // The colours record how far the run got: lime for the four slots before the failure, yellow
    // for the failing one, and unset for those it did not reach. The reset to the designed colours
    // belongs to a completed run.
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(view.slotColors[std::size_t(slot)], "clLime") << slot;
    EXPECT_EQ(view.slotColors[4], "clYellow");
    for (int slot = 5; slot < SlotCount; ++slot) EXPECT_EQ(view.slotColors[std::size_t(slot)], "") << slot;
    // The list is written after the last slot, so a failure midway leaves the old one in place,
    // while the frames of slot 1 are already on disk.
    EXPECT_EQ(ReadText(exportDir / "liste.txt"), "old list");
    for (int index = 0; index < 5; ++index) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / (std::to_string(index) + "_0.bmp"))) << index;
    }
    // 40 is the first index of slot 9 (5 times 8), which was picked but comes after the failure.
    EXPECT_FALSE(std::filesystem::exists(exportDir / "40_0.bmp"));
    // Convert is enabled again; nothing else of the end of a run happens.
    ASSERT_FALSE(view.calls.empty());
    EXPECT_EQ(view.calls.back(), "SetConvertEnabled true");
    // The slot right after the failing one is not even asked for its text.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "SlotText 5"), 0);
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "ProgressMax"), 0);
    // The bar stays at the last finished pass: slot 1, base 0, pass 4.
    EXPECT_EQ(view.progressPosition, 4);
}

// A file where the export folder goes fails the run's first write: the list
// when no slot is picked, else the first frame's file.
struct ExportFolderCase {
    // Becomes the last part of the test's name, so it may hold only characters that GoogleTest
    // accepts there.
    const char* Name;
    int PickedSlot;         // -1: none
    const char* FirstFile;  // the file that cannot be created
};

// Runs the same check for both ways to reach a first write, with the picked slot and the expected
// file as the parameter.
class ExportFolderThatIsAFile : public Batch, public ::testing::WithParamInterface<ExportFolderCase> {};

TEST_P(ExportFolderThatIsAFile, FailsTheFirstWrite) {
    const int slot = GetParam().PickedSlot;
    if (slot >= 0) view.Pick(slot, EightFrames("anim.gif"));
    // A regular file takes the place of the export folder, so nothing can be created below it.
    WriteText(exportDir, "not a folder");
    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<EFCreateError>(StrEq("Cannot create file \"" + (exportDir / GetParam().FirstFile).string() +
                                                   "\". " + FileAsFolderText())));
    // With no slot picked the failure comes from the list, after the slots, so there is no yellow
    // slot to check.
    if (slot >= 0) {
        EXPECT_EQ(view.slotColors[std::size_t(slot)], "clYellow");
    }
    EXPECT_TRUE(view.convertEnabled);
    EXPECT_EQ(view.calls.back(), "SetConvertEnabled true");
    EXPECT_EQ(ReadText(exportDir), "not a folder");
}

// For the picked index 2 the first frame's file is 10_0.bmp, from 5 times 2. The lambda makes the
// tests show up under their case names instead of numbers.
INSTANTIATE_TEST_SUITE_P(Batch, ExportFolderThatIsAFile,
                         ::testing::Values(ExportFolderCase{"ListWrite", -1, "liste.txt"},
                                           ExportFolderCase{"FirstFrame", 2, "10_0.bmp"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Batch, FailedListWriteKeepsTheFrameFiles) {
    view.Pick(0, EightFrames("walk.gif"));
    // A folder named liste.txt blocks only the list. The slots are converted first, so their frame
    // files exist by the time the run fails.
    std::filesystem::create_directories(exportDir / "liste.txt");
    EXPECT_THROW(RunBatch(view), EFCreateError);
    EXPECT_TRUE(std::filesystem::exists(exportDir / "4_0.bmp"));
    // The last slot was passed, but the colours stay lime because the reset comes only after the
    // list has been written.
    EXPECT_EQ(view.slotColors[21], "clLime");
    EXPECT_EQ(view.calls.back(), "SetConvertEnabled true");
}

// The run's own events, as a view without a window (the command line) gets them.
class EventLog : public BatchView {
public:
    // Each text starts as the slot's own label, which means nothing is picked; a test then
    // replaces the texts of the slots it wants converted.
    explicit EventLog(std::filesystem::path exportDir) : exportDir_(std::move(exportDir)) {
        for (std::string_view label : SlotLabels) texts.emplace_back(label);
    }
    std::filesystem::path ExportDir() override { return exportDir_; }
    std::string SlotText(int slotIndex) override { return texts.at(std::size_t(slotIndex)); }
    bool RemoveTransparency() override { return true; }

    void RunStarted() override { events.push_back("RunStarted"); }
    void SlotStarted(int slotIndex, const std::string&) override {
        events.push_back("SlotStarted " + std::to_string(slotIndex));
    }
    void SlotLoaded(int slotIndex, const FrameUse& use) override {
        events.push_back("SlotLoaded " + std::to_string(slotIndex) + ": " + std::to_string(use.FrameCount) +
                         " frames, " + std::to_string(use.FramesPerBlock) + " a block, " +
                         std::to_string(use.LeftOver) + " left over");
    }
    void FrameLoaded(const FramePlace& place) override {
        events.push_back("FrameLoaded slot " + std::to_string(place.SlotIndex) + " pass " + std::to_string(place.Pass) +
                         " index " + std::to_string(place.OutputIndex) + " frame " + std::to_string(place.FrameNumber));
    }
    void PassDone(int slotIndex, int pass, int outputIndex) override {
        events.push_back("PassDone " + std::to_string(slotIndex) + " " + std::to_string(pass) + " " +
                         std::to_string(outputIndex));
    }
    void SlotPassed(int slotIndex) override {
        // Keeps the expected lists short: the first three slots show the order and the last one
        // shows that the run went through the whole table.
        if (slotIndex < 3 || slotIndex == SlotCount - 1) events.push_back("SlotPassed " + std::to_string(slotIndex));
    }
    void RunEnded(bool completed) override { events.push_back(completed ? "RunEnded completed" : "RunEnded failed"); }

    std::vector<std::string> texts;
    std::vector<std::string> events;

private:
    std::filesystem::path exportDir_;
};

TEST_F(Batch, ReportsSlotPassAndFrameDirectly) {
    // Slot 2 (index 1) holds sixteen frames: two a block.
    std::vector<FramePixels> frames;
    // Sixteen frames over blocks of eight give two a block, so each pass reports two frames and
    // leaves none over.
    for (int i = 0; i < 16; ++i) frames.push_back(Filled(1, 1, Content));
    const std::filesystem::path gif = dir / "idle.gif";
    WriteBytes(gif, SimpleAnimation(frames));
    EventLog log(exportDir);
    log.texts[1] = DisplayPath(gif);
    RunBatch(log);

    // The frame number starts again at 0 in each pass: it counts within the pass and is not the
    // frame's position in the GIF. The output index is 5 plus the pass.
    const std::vector<std::string> expected = {
        "RunStarted", "SlotPassed 0", "SlotStarted 1", "SlotLoaded 1: 16 frames, 2 a block, 0 left over",
        "FrameLoaded slot 1 pass 0 index 5 frame 0", "FrameLoaded slot 1 pass 0 index 5 frame 1", "PassDone 1 0 5",
        "FrameLoaded slot 1 pass 1 index 6 frame 0", "FrameLoaded slot 1 pass 1 index 6 frame 1", "PassDone 1 1 6",
        "FrameLoaded slot 1 pass 2 index 7 frame 0", "FrameLoaded slot 1 pass 2 index 7 frame 1", "PassDone 1 2 7",
        "FrameLoaded slot 1 pass 3 index 8 frame 0", "FrameLoaded slot 1 pass 3 index 8 frame 1", "PassDone 1 3 8",
        "FrameLoaded slot 1 pass 4 index 9 frame 0", "FrameLoaded slot 1 pass 4 index 9 frame 1", "PassDone 1 4 9",
        "SlotPassed 1", "SlotPassed 2", "SlotPassed 21", "RunEnded completed"};
    EXPECT_EQ(log.events, expected);
    // A view with no preview of its own gets the frames in the one the view base keeps.
    EXPECT_EQ(log.Preview().Width(), 1);
}

// Each picked slot's use of its frames comes once its GIF is loaded, before
// any frame: also for a slot that exports nothing and for frames left over.
TEST_F(Batch, ReportsEachSlotsUseOfItsFrames) {
    const auto animation = [this](const std::string& name, int count) {
        std::vector<FramePixels> frames;
        for (int i = 0; i < count; ++i) frames.push_back(Filled(1, 1, Content));
        WriteBytes(dir / name, SimpleAnimation(frames));
        return DisplayPath(dir / name);
    };
    EventLog log(exportDir);
    // Seven frames do not fill a single block of eight, so all are left over; nineteen fill two
    // and leave 19 - 16 = 3.
    log.texts[0] = animation("walk.gif", 7);
    log.texts[2] = animation("die.gif", 19);
    RunBatch(log);
    std::vector<std::string> loads;
    for (std::size_t i = 0; i < log.events.size(); ++i) {
        // Joining each load with the event before it proves that nothing comes between SlotStarted
        // and SlotLoaded. Reading i - 1 is in range because RunStarted is the first event.
        if (log.events[i].rfind("SlotLoaded", 0) == 0) loads.push_back(log.events[i - 1] + " / " + log.events[i]);
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"SlotStarted 0 / SlotLoaded 0: 7 frames, 0 a block, 7 left over",
                                               "SlotStarted 2 / SlotLoaded 2: 19 frames, 2 a block, 3 left over"}));
    // Nothing is written for a slot of fewer than eight frames.
    EXPECT_FALSE(std::filesystem::exists(exportDir / "0_0.bmp"));
    // Index 14 is the last pass of the slot at index 2 (10 + 4), and _1 is the second of its two
    // frames.
    EXPECT_TRUE(std::filesystem::exists(exportDir / "14_1.bmp"));
}

TEST_F(Batch, ReportsTheEndOfAFailedRun) {
    EventLog log(exportDir);
    log.texts[3] = DisplayPath(dir / "missing.gif");
    EXPECT_THROW(RunBatch(log), EFOpenError);
    // A file that cannot be opened gives SlotStarted but no SlotLoaded, and the missing
    // "SlotPassed 21" shows that the run stopped there. RunEnded is still reported although the
    // exception leaves RunBatch.
    EXPECT_EQ(log.events, (std::vector<std::string>{"RunStarted", "SlotPassed 0", "SlotPassed 1", "SlotPassed 2",
                                                    "SlotStarted 3", "RunEnded failed"}));
}

TEST(ExportDir, IsExportBesideTheExecutable) {
    // The last part of the path is replaced by Export, also when the executable lies directly in
    // the root.
    EXPECT_EQ(ExportDirFor("/conv"), std::filesystem::path("/Export"));
    EXPECT_EQ(ExportDirFor("/opt/tools/conv"), std::filesystem::path("/opt/tools/Export"));
    RecordingView view("/usr/local/bin/lumaris");
    EXPECT_EQ(view.ExportDir(), std::filesystem::path("/usr/local/bin/Export"));
}

TEST(Slots, TableOrderBasesAndColours) {
    // Escapes spell out the precomposed letters, so a label retyped with combining accents would
    // fail here even though it looks the same.
    EXPECT_EQ(SlotLabels[0], "Walk / Ch\u016Fze");
    EXPECT_EQ(SlotLabels[4], "Attack 1 / \u00DAtok");
    EXPECT_EQ(SlotLabels[13], "Cast 1 / Kouzlen\u00ED");
    EXPECT_EQ(SlotLabels[21], "GetHit In Air / Dostat z\u00E1sah ve vzduchu");
    // A set drops duplicates, so its size proves that the whole labels are distinct even though
    // some Czech halves repeat.
    EXPECT_EQ(std::set<std::string_view>(SlotLabels.begin(), SlotLabels.end()).size(), std::size_t(SlotCount));
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::string_view label = SlotLabels[std::size_t(slot)];
        // EnglishName and CzechName cut at this separator and do not check for it, so the table
        // has to guarantee it.
        EXPECT_NE(label.find(" / "), std::string_view::npos) << label;
        EXPECT_NE(label.front(), ' ');
        EXPECT_NE(label.back(), ' ');
        EXPECT_EQ(DesignedColor(slot), slot < 3 ? SlotColor::clSilver : SlotColor::clWindow);
    }
    // The computed bases are compared with the numbers written out above, so a change to
    // OutputsPerSlot cannot go unnoticed.
    for (int slot = 0; slot < SlotCount; ++slot) EXPECT_EQ(SlotBase(slot), SlotBases[slot]) << slot;
    EXPECT_EQ(EnglishName(1), "Idle 1");
    EXPECT_EQ(EnglishName(11), "Pillage");
}

}  // namespace
}  // namespace lumaris::test
