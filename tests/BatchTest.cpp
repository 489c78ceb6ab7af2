// RunBatch, the Convert command: which slots are converted, the calls on its
// view in their order, liste.txt, and the state a failing slot leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "FolderLock.h"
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

class Batch : public ::testing::Test {
protected:
    Batch() : view(exportDir) {}

    std::filesystem::path EightFrames(const std::string& name) { return WriteEightFrames(dir / name, Content); }

    // The calls one picked slot of eight frames makes while it is converted.
    static std::vector<std::string> ExportCalls(int slotIndex) {
        const std::string slot = std::to_string(slotIndex);
        std::vector<std::string> calls = {"SlotStarted " + slot, "SlotLoaded " + slot + ": 8 frames, 1 a block, 0 left over"};
        for (int k = 0; k < 5; ++k) {
            const std::string pass = std::to_string(k);
            const std::string index = std::to_string(SlotBases[slotIndex] + k);
            calls.insert(calls.end(), {"FrameLoaded slot " + slot + " pass " + pass + " index " + index + " frame 0",
                                       "RemoveTransparency", "ProcessMessages", "PassDone " + slot + " " + pass + " " + index});
        }
        return calls;
    }

    // The calls of a completed run in which the slots in picked are converted.
    static std::vector<std::string> CompletedRunCalls(const std::set<int>& picked) {
        std::vector<std::string> calls = {"ExportDir", "RunStarted"};
        for (int slot = 0; slot < SlotCount; ++slot) {
            calls.push_back("SlotText " + std::to_string(slot));
            if (picked.count(slot)) {
                const std::vector<std::string> exporting = ExportCalls(slot);
                calls.insert(calls.end(), exporting.begin(), exporting.end());
            }
            calls.push_back("SlotPassed " + std::to_string(slot));
        }
        calls.push_back("RunEnded completed");
        return calls;
    }

    // The run's reports without what it reads, and of the slots passed only
    // the first three and the last, to keep the lists short.
    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        for (const std::string& call : view.calls) {
            if (call == "ExportDir" || call == "RemoveTransparency" || call == "ProcessMessages") continue;
            if (call.rfind("SlotText ", 0) == 0) continue;
            if (call.rfind("SlotPassed ", 0) == 0) {
                const int slot = std::stoi(call.substr(11));
                if (slot >= 3 && slot != SlotCount - 1) continue;
            }
            reports.push_back(call);
        }
        return reports;
    }

    bool Called(const std::string& call) const {
        return std::find(view.calls.begin(), view.calls.end(), call) != view.calls.end();
    }

    TempDir dir;
    std::filesystem::path exportDir = dir / "Export";
    RecordingBatchView view;
};

TEST_F(Batch, CompletedRun) {
    view.Pick(1, EightFrames("idle.gif"));
    RunBatch(view);

    EXPECT_EQ(view.calls, CompletedRunCalls({1}));
    // Slot 2's five output indices, one frame each: frames 4, 0, 5, 1, 6.
    EXPECT_EQ(ReadText(exportDir / "liste.txt"),
              "5:0\r\nCenterX:2\r\nCenterY:0\r\n6:0\r\nCenterX:0\r\nCenterY:0\r\n7:0\r\nCenterX:3\r\nCenterY:0\r\n"
              "8:0\r\nCenterX:1\r\nCenterY:0\r\n9:0\r\nCenterX:3\r\nCenterY:0\r\n");
    for (const char* file : {"5_0.bmp", "6_0.bmp", "7_0.bmp", "8_0.bmp", "9_0.bmp"}) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / file)) << file;
    }
    // The preview keeps the last frame loaded (position 6).
    EXPECT_EQ(view.Preview().Width(), 7);
    EXPECT_EQ(view.Preview().Height(), 2);
}

TEST_F(Batch, NoSlotPickedWritesAnEmptyList) {
    std::filesystem::create_directory(exportDir);
    WriteText(exportDir / "liste.txt", "0:0\r\nCenterX:3\r\nCenterY:0\r\n");
    WriteText(exportDir / "0_0.bmp", "an earlier frame");
    RunBatch(view);

    std::vector<std::string> expected = CompletedRunCalls({});
    expected.push_back("StaleFramesFound: Export holds 1 frame file that liste.txt does not name (0_0.bmp).");
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(ReadBytes(exportDir / "liste.txt").size(), 0u);
    EXPECT_EQ(ReadText(exportDir / "0_0.bmp"), "an earlier frame");  // nothing is deleted
    EXPECT_TRUE(view.Preview().Empty());
}

TEST_F(Batch, CreatesTheExportFolderWithItsParents) {
    view.exportDir = dir / "tools" / "bin" / "Export";
    RunBatch(view);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tools" / "bin" / "Export" / "liste.txt"));
}

TEST_F(Batch, EverySlotPicked) {
    const std::filesystem::path gif = EightFrames("all.gif");
    std::set<int> all;
    for (int slot = 0; slot < SlotCount; ++slot) {
        view.Pick(slot, gif);
        all.insert(slot);
    }
    RunBatch(view);
    EXPECT_EQ(view.calls, CompletedRunCalls(all));
    std::string text = ReadText(exportDir / "liste.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 330);  // three lines for each of the 110 files
    for (int index = 0; index < 110; ++index) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / (std::to_string(index) + "_0.bmp"))) << index;
    }
}

TEST_F(Batch, SlotTextIsReadWhenTheBatchReachesIt) {
    // While slot 1 is converted the user picks a file for slot 6 and resets
    // slot 1; the first change is in this run, the second is too late.
    const std::filesystem::path gif = EightFrames("walk.gif");
    view.Pick(0, gif);
    view.onProcessMessages = [&](RecordingBatchView& v) {
        v.Pick(5, gif);
        v.slotTexts[0] = std::string(SlotLabels[0]);
    };
    RunBatch(view);
    EXPECT_TRUE(std::filesystem::exists(exportDir / "0_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(exportDir / "25_0.bmp"));
    EXPECT_EQ(view.calls, CompletedRunCalls({0, 5}));
}

// Combines the Batch fixture with a text parameter, so each value runs with a fresh folder and
// view.
class LabelComparison : public Batch, public ::testing::WithParamInterface<const char*> {};

TEST_P(LabelComparison, AnyOtherTextIsAPath) {
    view.slotTexts[0] = GetParam();
    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + std::string(GetParam()) + "\". " + MissingFolderText())));
    // The slot was started and is not passed: the window shows it yellow.
    EXPECT_TRUE(Called("SlotStarted 0"));
    EXPECT_FALSE(Called("SlotPassed 0"));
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
    for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(Called("SlotPassed " + std::to_string(slot))) << slot;
    EXPECT_TRUE(Called("SlotStarted 4"));
    for (int slot = 4; slot < SlotCount; ++slot) EXPECT_FALSE(Called("SlotPassed " + std::to_string(slot))) << slot;
    EXPECT_EQ(ReadText(exportDir / "liste.txt"), "old list");
    for (int index = 0; index < 5; ++index) {
        EXPECT_TRUE(std::filesystem::exists(exportDir / (std::to_string(index) + "_0.bmp"))) << index;
    }
    EXPECT_FALSE(std::filesystem::exists(exportDir / "40_0.bmp"));
    // The run ends there, reported as failed; no later slot is read.
    ASSERT_FALSE(view.calls.empty());
    EXPECT_EQ(view.calls.back(), "RunEnded failed");
    EXPECT_FALSE(Called("SlotText 5"));
    EXPECT_EQ(view.CallsStartingWith("PassDone").back(), "PassDone 0 4 4");
}

// A file where the export folder goes is the folder's error, raised before
// any slot starts, whether or not a slot is picked: no slot is blamed, the
// run never starts and the file stays.
class ExportFolderThatIsAFile : public Batch, public ::testing::WithParamInterface<int> {};

TEST_P(ExportFolderThatIsAFile, IsTheFoldersErrorBeforeAnySlot) {
    const int slot = GetParam();
    if (slot >= 0) view.Pick(slot, EightFrames("anim.gif"));
    WriteText(exportDir, "not a folder");
    EXPECT_THAT([&] { RunBatch(view); },
                ThrowsMessage<Exception>(StrEq("Cannot create folder \"" + exportDir.string() + "\". " + FileWhereAFolderIsMadeText())));
    // The run never starts: no call but the folder's.
    EXPECT_EQ(view.calls, std::vector<std::string>{"ExportDir"});
    EXPECT_EQ(ReadText(exportDir), "not a folder");
}

INSTANTIATE_TEST_SUITE_P(Batch, ExportFolderThatIsAFile, ::testing::Values(-1, 0, 2),
                         [](const auto& info) { return info.param < 0 ? std::string("NoSlotPicked")
                                                                      : "Slot" + std::to_string(info.param + 1); });

TEST_F(Batch, ANameInTheMessageIsEscapedToOneLine) {
    view.Pick(0, (dir.Path() / "walk\nidle.gif").string());
    const std::string name = DisplayPath(dir.Path()) + char(std::filesystem::path::preferred_separator) + "walk\\nidle.gif";
    EXPECT_THAT([&] { RunBatch(view); }, ThrowsMessage<EFOpenError>(::testing::StartsWith("Cannot open file \"" + name + "\". ")));
}

TEST_F(Batch, FailedListWriteKeepsTheFrameFiles) {
    view.Pick(0, EightFrames("walk.gif"));
    std::filesystem::create_directories(exportDir / "liste.txt");
    EXPECT_THROW(RunBatch(view), EFCreateError);
    EXPECT_TRUE(std::filesystem::exists(exportDir / "4_0.bmp"));
    EXPECT_TRUE(Called("SlotPassed 21"));
    EXPECT_EQ(view.calls.back(), "RunEnded failed");
}

TEST_F(Batch, ReportsSlotPassAndFrameDirectly) {
    // Slot 2 (index 1) holds sixteen frames: two a block.
    std::vector<FramePixels> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(Filled(1, 1, Content));
    const std::filesystem::path gif = dir / "idle.gif";
    WriteBytes(gif, SimpleAnimation(frames));
    view.Pick(1, gif);
    RunBatch(view);

    const std::vector<std::string> expected = {
        "RunStarted", "SlotPassed 0", "SlotStarted 1", "SlotLoaded 1: 16 frames, 2 a block, 0 left over",
        "FrameLoaded slot 1 pass 0 index 5 frame 0", "FrameLoaded slot 1 pass 0 index 5 frame 1", "PassDone 1 0 5",
        "FrameLoaded slot 1 pass 1 index 6 frame 0", "FrameLoaded slot 1 pass 1 index 6 frame 1", "PassDone 1 1 6",
        "FrameLoaded slot 1 pass 2 index 7 frame 0", "FrameLoaded slot 1 pass 2 index 7 frame 1", "PassDone 1 2 7",
        "FrameLoaded slot 1 pass 3 index 8 frame 0", "FrameLoaded slot 1 pass 3 index 8 frame 1", "PassDone 1 3 8",
        "FrameLoaded slot 1 pass 4 index 9 frame 0", "FrameLoaded slot 1 pass 4 index 9 frame 1", "PassDone 1 4 9",
        "SlotPassed 1", "SlotPassed 2", "SlotPassed 21", "RunEnded completed"};
    EXPECT_EQ(Reports(), expected);
    // A view with no preview of its own gets the frames in the one the view base keeps.
    EXPECT_EQ(view.Preview().Width(), 1);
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
    view.slotTexts[0] = animation("walk.gif", 7);
    view.slotTexts[2] = animation("die.gif", 19);
    RunBatch(view);
    std::vector<std::string> loads;
    for (std::size_t i = 0; i < view.calls.size(); ++i) {
        if (view.calls[i].rfind("SlotLoaded", 0) == 0) loads.push_back(view.calls[i - 1] + " / " + view.calls[i]);
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"SlotStarted 0 / SlotLoaded 0: 7 frames, 0 a block, 7 left over",
                                               "SlotStarted 2 / SlotLoaded 2: 19 frames, 2 a block, 3 left over"}));
    // Nothing is written for a slot of fewer than eight frames.
    EXPECT_FALSE(std::filesystem::exists(exportDir / "0_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(exportDir / "14_1.bmp"));
}

TEST_F(Batch, ReportsTheEndOfAFailedRun) {
    view.Pick(3, dir / "missing.gif");
    EXPECT_THROW(RunBatch(view), EFOpenError);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"RunStarted", "SlotPassed 0", "SlotPassed 1", "SlotPassed 2",
                                                    "SlotStarted 3", "RunEnded failed"}));
}

// A figure converted whole, then in part: what the earlier liste.txt keeps,
// what the view is asked and told, and the frame files left unnamed.
class Figure : public Batch {
protected:
    // count frames; their widths differ from slot to slot, so that each
    // slot's CenterX lines are its own.
    std::filesystem::path Animation(const std::string& name, int count, int seed = 0) {
        std::vector<FramePixels> frames;
        for (int i = 0; i < count; ++i) frames.push_back(Filled(1 + (seed + i) % 9, 2, Content));
        const std::filesystem::path path = dir / name;
        WriteBytes(path, SimpleAnimation(frames));
        return path;
    }
    std::filesystem::path SlotGif(int slot) { return Animation("slot" + std::to_string(slot) + ".gif", 16, slot); }

    // Every slot converted: two frames an output index, 220 frames.
    std::string ConvertAll() {
        RecordingBatchView all(exportDir);
        for (int slot = 0; slot < SlotCount; ++slot) all.slotTexts[std::size_t(slot)] = DisplayPath(SlotGif(slot));
        RunBatch(all);
        return ReadText(exportDir / "liste.txt");
    }

    // The lines of EightFrames for slot 1.
    const std::string EightFramesWalkLines =
        "0:0\r\nCenterX:2\r\nCenterY:0\r\n1:0\r\nCenterX:0\r\nCenterY:0\r\n2:0\r\nCenterX:3\r\nCenterY:0\r\n"
        "3:0\r\nCenterX:1\r\nCenterY:0\r\n4:0\r\nCenterX:3\r\nCenterY:0\r\n";

    static bool Has(const RecordingBatchView& log, const std::string& start) {
        return std::any_of(log.calls.begin(), log.calls.end(), [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    }
};

class KeptFigure : public Figure, public ::testing::WithParamInterface<int> {};

TEST_P(KeptFigure, OneSlotAfterTheWholeFigureGivesTheWholeList) {
    const int slot = GetParam();
    const std::string whole = ConvertAll();
    RecordingBatchView one(exportDir);
    one.slotTexts[std::size_t(slot)] = DisplayPath(SlotGif(slot));
    one.keepOthers = true;
    RunBatch(one);

    EXPECT_EQ(ReadText(exportDir / "liste.txt"), whole);
    ASSERT_TRUE(one.asked.has_value());
    EXPECT_EQ(one.asked->List, exportDir / "liste.txt");
    EXPECT_EQ(one.asked->ConvertedSlots, std::vector<int>{slot});
    std::vector<int> others;
    for (int other = 0; other < SlotCount; ++other) {
        if (other != slot) others.push_back(other);
    }
    EXPECT_EQ(one.asked->ListedSlots, others);
    EXPECT_EQ(one.asked->FrameCount, 210u);
    EXPECT_FALSE(Has(one, "StaleFramesFound"));
}

INSTANTIATE_TEST_SUITE_P(Batch, KeptFigure, ::testing::Values(0, 13, 21));

TEST_F(Figure, NotKeptTheListHoldsTheRunsSlotsAloneAndTheRestIsStale) {
    const std::string whole = ConvertAll();
    RecordingBatchView walk(exportDir);
    walk.slotTexts[0] = DisplayPath(SlotGif(0));
    RunBatch(walk);

    const std::string list = ReadText(exportDir / "liste.txt");
    EXPECT_EQ(list, whole.substr(0, list.size()));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 30);
    // Asked before the list is written; the stale frames come after the run.
    const auto at = [&](const std::string& start) {
        return std::find_if(walk.calls.begin(), walk.calls.end(),
                            [&](const std::string& e) { return e.rfind(start, 0) == 0; }) - walk.calls.begin();
    };
    EXPECT_LT(at("SlotPassed 21"), at("KeepOtherSlots"));
    EXPECT_LT(at("KeepOtherSlots"), at("RunEnded completed"));
    EXPECT_EQ(at("StaleFramesFound"), at("RunEnded completed") + 1);
    EXPECT_EQ(walk.calls[std::size_t(at("KeepOtherSlots"))],
              "KeepOtherSlots: This run converts 1 slot (Walk). " + DisplayPath(std::filesystem::path("Export") / "liste.txt") +
                  " also lists 21 other slots (210 frames), whose files stay. Keep them in the list?");
    ASSERT_TRUE(walk.found.has_value());
    EXPECT_EQ(walk.found->Folder, exportDir);
    EXPECT_EQ(walk.found->Files.size(), 210u);
    EXPECT_EQ(StaleFrameNames(*walk.found), "5_0.bmp \u2026 109_1.bmp");
    EXPECT_TRUE(std::filesystem::exists(exportDir / "109_1.bmp"));  // nothing is removed unasked
}

TEST_F(Figure, KeepsOnlyFramesWhoseFilesAreThereInTheTablesOrder) {
    std::filesystem::create_directory(exportDir);
    // By hand: slot 3 before slot 2, line feeds alone, a tuned centre, and
    // a frame of slot 1, which this run converts again.
    WriteText(exportDir / "liste.txt",
              "10:0\nCenterX:7\nCenterY:3\n10:1\nCenterX:1\nCenterY:0\n5:0\nCenterX:-2\nCenterY:0\n"
              "0:5\nCenterX:1\nCenterY:0\n");
    for (const char* file : {"10_0.bmp", "5_0.bmp", "0_5.bmp"}) WriteText(exportDir / file, "earlier");  // 10_1.bmp is gone
    RecordingBatchView walk(exportDir);
    walk.slotTexts[0] = DisplayPath(EightFrames("walk.gif"));
    walk.keepOthers = true;
    RunBatch(walk);

    EXPECT_EQ(ReadText(exportDir / "liste.txt"),
              EightFramesWalkLines + "5:0\r\nCenterX:-2\r\nCenterY:0\r\n10:0\r\nCenterX:7\r\nCenterY:3\r\n");
    ASSERT_TRUE(walk.asked.has_value());
    EXPECT_EQ(walk.asked->ListedSlots, (std::vector<int>{1, 2}));
    EXPECT_EQ(walk.asked->FrameCount, 2u);
    // The old frame of slot 1 is no longer listed.
    ASSERT_TRUE(walk.found.has_value());
    EXPECT_EQ(walk.found->Files, (std::vector<FrameFile>{{0, 5}}));
}

// Runs in which nothing of the earlier list could be kept ask nothing.
struct NoQuestionCase {
    const char* Name;
    const char* List;                // the earlier liste.txt; nullptr for none
    std::vector<const char*> Files;  // frame files there
    bool Picked;                     // slot 1 picked, else none
};

class NothingToKeep : public Figure, public ::testing::WithParamInterface<NoQuestionCase> {};

TEST_P(NothingToKeep, AsksNothing) {
    std::filesystem::create_directory(exportDir);
    if (GetParam().List) WriteText(exportDir / "liste.txt", GetParam().List);
    for (const char* file : GetParam().Files) WriteText(exportDir / file, "earlier");
    RecordingBatchView log(exportDir);
    if (GetParam().Picked) log.slotTexts[0] = DisplayPath(EightFrames("walk.gif"));
    log.keepOthers = true;
    RunBatch(log);
    EXPECT_FALSE(Has(log, "KeepOtherSlots"));
    EXPECT_FALSE(Has(log, "EarlierListUnread"));
    EXPECT_EQ(ReadText(exportDir / "liste.txt"), GetParam().Picked ? EightFramesWalkLines : "");
}

INSTANTIATE_TEST_SUITE_P(
    Batch, NothingToKeep,
    ::testing::Values(NoQuestionCase{"NoEarlierList", nullptr, {"5_0.bmp"}, true},
                      NoQuestionCase{"OnlyThisRunsSlots", "4:1\r\nCenterX:1\r\nCenterY:0\r\n", {"4_1.bmp"}, true},
                      NoQuestionCase{"TheOtherFilesAreGone", "5:0\r\nCenterX:1\r\nCenterY:0\r\n", {}, true},
                      NoQuestionCase{"NoSlotPicked", "5:0\r\nCenterX:1\r\nCenterY:0\r\n", {"5_0.bmp"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Figure, AListThatIsNoFrameListIsReplacedAndTheViewToldWhy) {
    std::filesystem::create_directory(exportDir);
    WriteText(exportDir / "liste.txt", "5:0\r\nCenterX:1\r\nCenterY:0\r\nnotes\r\n");
    WriteText(exportDir / "5_0.bmp", "earlier");
    RecordingBatchView walk(exportDir);
    walk.slotTexts[0] = DisplayPath(EightFrames("walk.gif"));
    walk.keepOthers = true;
    RunBatch(walk);
    EXPECT_TRUE(Has(walk, "EarlierListUnread: line 4 is not \"<index>:<frame>\""));
    EXPECT_FALSE(Has(walk, "KeepOtherSlots"));
    EXPECT_EQ(ReadText(exportDir / "liste.txt").rfind("0:0\r\n", 0), 0u);
    EXPECT_EQ(ReadText(exportDir / "liste.txt").find("5:0"), std::string::npos);
}

TEST_F(Figure, FewerFramesLeaveStaleFilesWhichTheViewMayRemove) {
    RecordingBatchView first(exportDir);
    first.slotTexts[0] = DisplayPath(Animation("walk40.gif", 40));
    RunBatch(first);
    EXPECT_FALSE(first.found.has_value());
    // What else lies in the folder is the user's, named as it may be.
    for (const char* name : {"0_4.bmp.bak", "200_0.bmp", "notes.txt", "0_04.bmp"}) WriteText(exportDir / name, name);
    std::filesystem::create_directory(exportDir / "2_9.bmp");
#ifndef _WIN32
    std::filesystem::create_symlink(dir / "walk40.gif", exportDir / "3_9.bmp");
#endif
    std::vector<std::string> kept = FolderNames(exportDir);

    RecordingBatchView second(exportDir);
    second.slotTexts[0] = DisplayPath(Animation("walk16.gif", 16));
    StaleRemoval removal;
    second.onStale = [&](const StaleFrames& stale) { removal = RemoveStaleFrames(stale); };
    RunBatch(second);

    ASSERT_TRUE(second.found.has_value());
    std::vector<FrameFile> fifteen;
    for (int index = 0; index < 5; ++index) {
        for (int frame = 2; frame < 5; ++frame) fifteen.push_back({index, frame});
    }
    EXPECT_EQ(second.found->Files, fifteen);
    EXPECT_TRUE(Has(second, "StaleFramesFound: Export holds 15 frame files that liste.txt does not name "
                            "(0_2.bmp \u2026 4_4.bmp)."));
    EXPECT_EQ(removal.Removed, 15u);
    EXPECT_TRUE(removal.Stayed.empty());
    for (const FrameFile& file : fifteen) std::erase(kept, file.Name());
    EXPECT_EQ(FolderNames(exportDir), kept);
}

TEST_F(Figure, StaleFramesAreReportedWhileTheRunHoldsTheFolder) {
    RecordingBatchView first(exportDir);
    first.slotTexts[0] = DisplayPath(Animation("walk16.gif", 16));
    RunBatch(first);
    WriteText(exportDir / "0_7.bmp", "stale");
    RecordingBatchView second(exportDir);
    second.slotTexts[0] = DisplayPath(Animation("walk16.gif", 16));
    bool held = false;
    second.onStale = [&](const StaleFrames&) {
        EXPECT_THAT([&] { ExportFolderLock other(exportDir); },
                    ThrowsMessage<Exception>(StrEq(FolderInUseMessage(exportDir))));
        held = true;
    };
    RunBatch(second);
    EXPECT_TRUE(held);
    ExportFolderLock afterwards(exportDir);  // let go once the run is over
}

TEST_F(Figure, AFailedRunAsksAndReportsNothing) {
    const std::string whole = ConvertAll();
    WriteText(exportDir / "0_7.bmp", "stale");
    RecordingBatchView log(exportDir);
    log.slotTexts[0] = DisplayPath(SlotGif(0));
    log.slotTexts[4] = DisplayPath(dir / "missing.gif");
    log.keepOthers = true;
    EXPECT_THROW(RunBatch(log), EFOpenError);
    EXPECT_FALSE(Has(log, "KeepOtherSlots"));
    EXPECT_FALSE(Has(log, "StaleFramesFound"));
    EXPECT_EQ(ReadText(exportDir / "liste.txt"), whole);
}

TEST(ExportDir, IsExportBesideTheExecutable) {
    EXPECT_EQ(ExportDirFor("/conv"), std::filesystem::path("/Export"));
    EXPECT_EQ(ExportDirFor("/opt/tools/conv"), std::filesystem::path("/opt/tools/Export"));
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
