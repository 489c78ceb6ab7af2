// The window layer both windows share, driven through a recording fake window:
// the pacing of messages during a run, the handlers, the error boundary, the
// held-back close, the focus after a run, and what a run tells the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "FormView.h"
#include "RecordingView.h"
#include "Slots.h"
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
    const std::string slot = std::to_string(order - 1);
    const std::string title = "SetDialogTitle Vyberte obr\u00E1zek pro " +
                              std::string(lumaris::SlotLabels[std::size_t(order - 1)]);
    lumaris::test::RecordingView view("lumaris-convertor");
    view.dialogAnswer = "/gifs/walk.gif";
    (view.*GetParam().Handler)();
    EXPECT_EQ(view.calls, (std::vector<std::string>{title, "ExecuteDialog", "SetSlotText " + slot + " /gifs/walk.gif"}));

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

using lumaris::test::DamagedAnimation;
using lumaris::test::DamageKind;
using lumaris::test::RecordingView;
using lumaris::test::StrayByteOffset;
using lumaris::test::TempDir;

// The other ends of a pick: a cancelled dialog and an empty name change
// nothing; a file confirmed by a drop also becomes the dialog's next file.
TEST(Pick, CancelOrAnEmptyNameLeavesTheSlot) {
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        RecordingView view("lumaris-convertor");
        view.dialogAnswer = answer;
        view.Button7Click();
        EXPECT_EQ(view.calls.back(), "ExecuteDialog");
        EXPECT_EQ(view.slotTexts[5], lumaris::SlotLabels[5]);
    }
}

TEST(Pick, ADropFillsTheSlotAndTheDialog) {
    RecordingView view("lumaris-convertor");
    view.ConfirmPick(3, "/gifs/die.gif");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"SetDialogFileName /gifs/die.gif", "SetSlotText 3 /gifs/die.gif"}));
}

TEST(FormCreate, CaptionGreyAndLabels) {
    RecordingView view("lumaris-convertor");
    view.slotTexts[4] = "/gifs/old.gif";
    view.FormCreate();
    EXPECT_EQ(view.caption, "Kestrune Lumaris Convertor (x64)");
    // With no settings file: the labels, the box ticked, Export beside the program.
    ASSERT_EQ(view.calls.size(), std::size_t(2 + lumaris::SlotCount + 3));
    EXPECT_EQ(view.calls[1], "SetPreviewColor 170 170 170");
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        EXPECT_EQ(view.slotTexts[std::size_t(slot)], lumaris::SlotLabels[std::size_t(slot)]);
    }
    EXPECT_EQ(view.calls[2 + lumaris::SlotCount], "SetRemoveTransparency true");
    EXPECT_EQ(view.calls.back(), "SetExportDirText Export");
}

// The boundary: an error becomes a box with its full stop, and nothing leaves.
TEST(Guarded, ShowsTheErrorInABox) {
    RecordingView view("lumaris-convertor");
    view.Guarded([] { throw lumaris::EFOpenError("Cannot open file \"a.gif\". No such file"); });
    view.Guarded([] { throw 42; });
    view.Guarded([] {});
    EXPECT_EQ(view.boxes, (std::vector<std::string>{"Error: Cannot open file \"a.gif\". No such file.",
                                                    "Error: Unknown error."}));
}

// A run over the given slots' GIFs (order - 1 and frame count) beside the view's program.
class FormRun : public ::testing::Test {
protected:
    FormRun() : view(dir / "conv") {}

    void PickAnimation(int slotIndex, const std::string& name, int frames) {
        std::vector<lumaris::test::FramePixels> pixels;
        for (int i = 0; i < frames; ++i) pixels.push_back(lumaris::test::Filled(2, 2, {10, 20, 30}));
        lumaris::test::WriteBytes(dir / name, lumaris::test::SimpleAnimation(pixels));
        view.Pick(slotIndex, dir / name);
    }
    std::filesystem::path ListFile() const { return dir / "Export" / "liste.txt"; }

    TempDir dir;
    RecordingView view;
};

TEST_F(FormRun, ACleanRunShowsNoBox) {
    PickAnimation(0, "walk.gif", 16);
    PickAnimation(1, "idle.gif", 8);
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(view.boxes, std::vector<std::string>());
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "0_1.bmp"));
}

TEST_F(FormRun, SlotsThatLoseFramesAreListedInOneBox) {
    PickAnimation(0, "walk.gif", 7);
    PickAnimation(1, "idle.gif", 16);
    PickAnimation(13, "cast.gif", 19);
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(view.boxes, (std::vector<std::string>{
                              "Warning: Walk / Ch\u016Fze: walk.gif: 7 frames, fewer than 8: nothing exported\n"
                              "Cast 1 / Kouzlen\u00ED: cast.gif: 19 frames: 5 blocks of 2 exported, the last 3 "
                              "frames not used"}));
    // The box comes after the run has ended.
    EXPECT_EQ(view.calls.back(), "ShowBox");
    EXPECT_TRUE(view.convertEnabled);
}

// A damaged file the load got past is listed even when every frame it gave
// was used; the files are those the frames give, as for any file.
TEST_F(FormRun, ADamagedFileIsListedEvenWhenEveryFrameIsUsed) {
    lumaris::test::WriteBytes(dir / "walk.gif", DamagedAnimation(16, 16, DamageKind::StrayByte));
    view.Pick(0, dir / "walk.gif");
    lumaris::test::WriteBytes(dir / "idle.gif", DamagedAnimation(24, 12, DamageKind::CutInPixelData));
    view.Pick(1, dir / "idle.gif");
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(view.boxes, (std::vector<std::string>{
                              "Warning: Walk / Ch\u016Fze: walk.gif: 16 frames: 5 blocks of 2 exported; damaged: byte "
                              "0x00 at " + std::to_string(StrayByteOffset(16)) + ", after frame 16, read as the end\n"
                              "Idle 1 / St\u00E1n\u00ED na m\u00EDst\u011B: idle.gif: 12 frames: 5 blocks of 1 exported, "
                              "the last 4 frames not used; damaged: the file ends inside frame 12's pixel data"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "4_1.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "9_0.bmp"));
    EXPECT_EQ(lumaris::test::ReadText(ListFile()).size(), std::string("0:0\r\nCenterX:1\r\nCenterY:0\r\n").size() * 15);
}

TEST_F(FormRun, AnErrorBoxNamesTheSlotAndItsFile) {
    PickAnimation(0, "walk.gif", 7);
    view.Pick(4, dir / "missing.gif");
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].rfind("Error: Attack 1 / \u00DAtok: missing.gif\nCannot open file \"", 0), 0u)
        << view.boxes[0];
    EXPECT_EQ(view.boxes[0].back(), '.');
}

TEST_F(FormRun, ANameWithALineBreakStaysOnItsLine) {
    PickAnimation(0, "walk.gif", 8);
    view.Pick(4, dir / "a\nb.gif");
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_EQ(view.boxes.size(), 1u);
    const std::string& box = view.boxes[0];
    // The slot's line and the message, each a line of its own, the name escaped in both.
    EXPECT_EQ(box.rfind("Error: Attack 1 / \u00DAtok: a\\nb.gif\nCannot open file \"", 0), 0u) << box;
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 1) << box;
    EXPECT_NE(box.find("a\\nb.gif\". "), std::string::npos) << box;
}

TEST_F(FormRun, AnErrorOutsideAnySlotShowsTheMessageAlone) {
    PickAnimation(0, "walk.gif", 8);
    std::filesystem::create_directories(ListFile());  // a folder where liste.txt goes
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].rfind("Error: Cannot create file \"", 0), 0u) << view.boxes[0];
}

// After a failed run its colours and its last frame show where it stopped,
// until the user acts: then the window looks at rest again, the designed
// colours back and the preview grey.
struct AfterFailureCase {
    const char* Name;
    std::function<void(RecordingView&, const std::filesystem::path& walk)> Act;
    bool AtRest;
};

void PrintTo(const AfterFailureCase& row, std::ostream* os) { *os << row.Name; }

class AfterAFailedRun : public FormRun, public ::testing::WithParamInterface<AfterFailureCase> {
protected:
    bool ColoursAtRest() const {
        for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
            if (view.slotColors[std::size_t(slot)] != lumaris::test::ColorName(lumaris::DesignedColor(slot))) return false;
        }
        return true;
    }
    bool PreviewGrey() const {
        const lumaris::TBitmap32& preview = view.preview;
        return !preview.Empty() && std::all_of(preview.Bits(), preview.Bits() + preview.PixelCount(),
                                               [](lumaris::TColor32 c) { return c == lumaris::BackgroundColor; });
    }
};

TEST_P(AfterAFailedRun, TheRunsStateStaysUntilTheUserActs) {
    PickAnimation(0, "walk.gif", 8);
    view.Pick(4, dir / "missing.gif");
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_EQ(view.boxes.size(), 1u);
    ASSERT_EQ(view.slotColors[4], "clYellow");
    ASSERT_EQ(view.slotColors[0], "clLime");
    ASSERT_FALSE(PreviewGrey());

    view.Guarded([this] { GetParam().Act(view, dir / "walk.gif"); });
    EXPECT_EQ(ColoursAtRest(), GetParam().AtRest);
    EXPECT_EQ(PreviewGrey(), GetParam().AtRest);
    if (!GetParam().AtRest) {
        EXPECT_EQ(view.slotColors[4], "clYellow");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AfterAFailedRun,
    ::testing::Values(
        AfterFailureCase{"NothingYet", [](RecordingView&, const std::filesystem::path&) {}, false},
        AfterFailureCase{"Reset", [](RecordingView& v, const std::filesystem::path&) { v.Button15Click(); }, true},
        AfterFailureCase{"AConfirmedPick",
                         [](RecordingView& v, const std::filesystem::path& walk) {
                             v.dialogAnswer = lumaris::DisplayPath(walk);
                             v.Button6Click();
                         },
                         true},
        AfterFailureCase{"ACancelledPick",
                         [](RecordingView& v, const std::filesystem::path&) {
                             v.dialogAnswer.reset();
                             v.Button6Click();
                         },
                         false},
        AfterFailureCase{"ADrop", [](RecordingView& v, const std::filesystem::path& walk) { v.FilesDropped(4, {walk}); },
                         true},
        // The new run finds the window at rest: row 5 is no longer yellow
        // when the run's first frame shows, before the run reaches it.
        AfterFailureCase{"Convert",
                         [](RecordingView& v, const std::filesystem::path&) {
                             std::optional<std::string> row5AtFirstFrame;
                             v.onProcessMessages = [&](RecordingView& running) {
                                 if (!row5AtFirstFrame) row5AtFirstFrame = running.slotColors[4];
                             };
                             v.Pick(4, v.ExportDir().parent_path() / "walk.gif");
                             v.Button1Click();
                             v.onProcessMessages = nullptr;
                             EXPECT_EQ(row5AtFirstFrame, "clWindow");
                         },
                         true}),
    [](const ::testing::TestParamInfo<AfterFailureCase>& info) { return std::string(info.param.Name); });

// Reset during a run leaves the run's colours alone: the run is not over.
TEST_F(FormRun, ResetDuringARunKeepsItsColours) {
    PickAnimation(0, "walk.gif", 8);
    PickAnimation(1, "idle.gif", 8);
    std::vector<std::string> row1AfterReset;
    view.onProcessMessages = [&](RecordingView& v) {
        if (!row1AfterReset.empty() || v.slotColors[1] != "clYellow") return;
        v.Button15Click();
        row1AfterReset = {v.slotColors[0], v.slotColors[1]};
    };
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(row1AfterReset, (std::vector<std::string>{"clLime", "clYellow"}));
}

// A file where the export folder goes is the folder's error alone, before
// any slot starts: no slot or file is named, also when the run before
// failed in a slot, and no slot is yellow or lime.
class FolderNotMade : public FormRun, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderNotMade, TheBoxNamesTheFolderAlone) {
    const bool failedSlotBefore = GetParam();
    if (failedSlotBefore) {
        view.Pick(4, dir / "missing.gif");
        view.Guarded([this] { view.Button1Click(); });
        ASSERT_EQ(view.boxes.size(), 1u);
        std::filesystem::remove_all(dir / "Export");
    }
    PickAnimation(0, "walk.gif", 8);
    lumaris::test::WriteText(dir / "Export", "a file");
    view.boxes.clear();
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(view.boxes, std::vector<std::string>{"Error: Cannot create folder \"" +
                                                   lumaris::DisplayPath(dir / "Export") + "\". " +
                                                   lumaris::test::FileWhereAFolderIsMadeText() + "."});
    for (const std::string& color : view.slotColors) EXPECT_TRUE(color != "clYellow" && color != "clLime") << color;
    EXPECT_TRUE(view.convertEnabled);
}

INSTANTIATE_TEST_SUITE_P(Rows, FolderNotMade, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AfterAFailedSlot" : "FirstRun");
});

// Convert with no slot picked would replace a list with an empty one: it asks
// first, and only Yes runs.
struct EmptyRunCase {
    const char* Name;
    const char* List;  // liste.txt's bytes; nullptr for no file
    bool AnswerYes;
    const char* Question;  // "" for none
    bool Runs;
};

class EmptyRun : public FormRun, public ::testing::WithParamInterface<EmptyRunCase> {};

TEST_P(EmptyRun, AsksBeforeEmptyingAList) {
    const EmptyRunCase& row = GetParam();
    if (row.List != nullptr) {
        std::filesystem::create_directories(ListFile().parent_path());
        lumaris::test::WriteText(ListFile(), row.List);
    }
    view.answerYes = row.AnswerYes;
    view.Guarded([this] { view.Button1Click(); });
    const std::string sep(1, char(std::filesystem::path::preferred_separator));
    std::string question = row.Question;
    if (const std::size_t at = question.find('/'); at != std::string::npos) question.replace(at, 1, sep);
    EXPECT_EQ(view.questions, *row.Question ? std::vector<std::string>{question} : std::vector<std::string>());
    const bool ran = std::find(view.calls.begin(), view.calls.end(), "SetConvertEnabled false") != view.calls.end();
    EXPECT_EQ(ran, row.Runs);
    if (row.List != nullptr && !row.Runs) {
        EXPECT_EQ(lumaris::test::ReadText(ListFile()), row.List);
    }
    if (row.Runs) {
        EXPECT_LE(std::filesystem::file_size(ListFile()), 3u) << "an empty list, with at most a byte-order mark";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmptyRun,
    ::testing::Values(
        EmptyRunCase{"NoListNoQuestion", nullptr, false, "", true},
        EmptyRunCase{"EmptyListNoQuestion", "", false, "", true},
        EmptyRunCase{"AByteOrderMarkAloneIsEmpty", "\xEF\xBB\xBF", false, "", true},
        EmptyRunCase{"ALastLineWithoutItsBreak", "0:0\r\nCenterX:1\r\nCenterY:0", false,
                     "No slot is picked. Replace Export/liste.txt (1 frame) with an empty list?", false},
        EmptyRunCase{"NoKeepsTheList", "0:0\r\nCenterX:1\r\nCenterY:0\r\n0:1\r\nCenterX:1\r\nCenterY:0\r\n", false,
                     "No slot is picked. Replace Export/liste.txt (2 frames) with an empty list?", false},
        EmptyRunCase{"YesEmptiesIt", "0:0\r\nCenterX:1\r\nCenterY:0\r\n", true,
                     "No slot is picked. Replace Export/liste.txt (1 frame) with an empty list?", true}),
    [](const ::testing::TestParamInfo<EmptyRunCase>& info) { return std::string(info.param.Name); });

TEST_F(FormRun, APickedSlotRunsWithoutAQuestion) {
    std::filesystem::create_directories(ListFile().parent_path());
    lumaris::test::WriteText(ListFile(), "0:0\r\nCenterX:1\r\nCenterY:0\r\n");
    PickAnimation(2, "die.gif", 8);
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "10_0.bmp"));
}

// The focus goes back to Convert after a run, completed or not, unless the
// user moved it during the run.
struct FocusCase {
    const char* Name;
    bool Fails;
    bool MovedDuringRun;
    const char* FocusAfter;
};

class FocusAfterRun : public FormRun, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusAfterRun, GoesBackToConvert) {
    if (GetParam().Fails) {
        view.Pick(0, dir / "missing.gif");
    } else {
        PickAnimation(0, "walk.gif", 8);
    }
    std::optional<bool> parkedDuringRun;
    view.onProcessMessages = [&](RecordingView& v) {
        if (!parkedDuringRun) parkedDuringRun = v.focus == "Form";
        if (GetParam().MovedDuringRun) v.focus = "Elsewhere";
    };
    view.Guarded([this] { view.Button1Click(); });
    if (!GetParam().Fails) {
        EXPECT_EQ(parkedDuringRun, true);
    }
    EXPECT_EQ(view.focus, GetParam().FocusAfter);
}

INSTANTIATE_TEST_SUITE_P(Rows, FocusAfterRun,
                         ::testing::Values(FocusCase{"Completed", false, false, "Convert"},
                                           FocusCase{"Failed", true, false, "Convert"},
                                           FocusCase{"MovedByTheUser", false, true, "Elsewhere"}),
                         [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.Name); });

// A close asked for during a run waits for its end, the caption saying so;
// at rest it happens at once.
TEST_F(FormRun, CloseDuringARunWaitsForItsEnd) {
    PickAnimation(0, "walk.gif", 16);
    std::vector<bool> answers;
    std::vector<std::string> captions;
    view.onProcessMessages = [&](RecordingView& v) {
        // Asked twice: the caption says it once.
        if (answers.empty()) answers = {v.CloseRequested(), v.CloseRequested(), v.closed};
        captions.push_back(v.caption);
    };
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(captions.front(), "Kestrune Lumaris Convertor \u2014 closing after this run");
    EXPECT_EQ(captions.back(), captions.front());
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(view.calls.back(), "CloseWindow");
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "4_1.bmp"));

    RecordingView idle(dir / "conv");
    EXPECT_TRUE(idle.CloseRequested());
    EXPECT_FALSE(idle.closed);
}

// Another handler that runs during the run after the close was asked for
// (Reset, a pick the user cancels, Convert, which is disabled) goes through
// the same boundary and still does not close the window, whose controls the
// run goes on using: the close comes once the run is over.
struct HandlerDuringRun {
    const char* Name;
    void (TFormView::*Click)();
};

class CloseThenAHandlerDuringARun : public FormRun, public ::testing::WithParamInterface<HandlerDuringRun> {};

TEST_P(CloseThenAHandlerDuringARun, ClosesOnlyOnceTheRunIsOver) {
    PickAnimation(0, "walk.gif", 16);
    std::optional<bool> closedByTheHandler;
    view.onProcessMessages = [&](RecordingView& v) {
        if (closedByTheHandler) return;
        EXPECT_FALSE(v.CloseRequested());
        v.Guarded([&] { (v.*GetParam().Click)(); });
        closedByTheHandler = v.closed;
    };
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(closedByTheHandler, false);
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(view.calls.back(), "CloseWindow");
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "CloseWindow"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "4_1.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "liste.txt"));
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseThenAHandlerDuringARun,
                         ::testing::Values(HandlerDuringRun{"Reset", &TFormView::Button15Click},
                                           HandlerDuringRun{"CancelledPick", &TFormView::Button2Click},
                                           HandlerDuringRun{"Convert", &TFormView::Button1Click}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The rule of the controls' IDs and of a slot's controls by name.
TEST(Controls, IdsAndSlotsByName) {
    struct Row {
        const char* Name;
        int Id;
        int Slot;
    };
    for (const Row& row : {Row{"Edit1", 1001, 0}, Row{"Edit22", 1022, 21}, Row{"Button1", 2001, -1},
                           Row{"Button2", 2002, 0}, Row{"Button14", 2014, 12}, Row{"Button15", 2015, -1},
                           Row{"Button16", 2016, 13}, Row{"Button24", 2024, 21}, Row{"CheckBox", 3001, -1},
                           Row{"ProgressBar", 3002, -1}, Row{"img", 3003, -1}, Row{"Edit", 0, -1},
                           Row{"Edit0", 0, -1}, Row{"Edit1x", 0, -1}, Row{"Label1", 4001, -1}, Row{"Label", 0, -1},
                           Row{"Edit23", 1023, -1}, Row{"Button25", 2025, -1}}) {
        EXPECT_EQ(ControlId(row.Name), row.Id) << row.Name;
        EXPECT_EQ(SlotOfControl(row.Name), row.Slot) << row.Name;
    }
    EXPECT_STREQ(CommandControls[0].Button, "Button1");
    EXPECT_TRUE(CommandControls[0].Click == &TFormView::Button1Click);
    EXPECT_STREQ(CommandControls[1].Button, "Button15");
    EXPECT_TRUE(CommandControls[1].Click == &TFormView::Button15Click);
    EXPECT_STREQ(CommandControls[2].Button, "Button25");
    EXPECT_TRUE(CommandControls[2].Click == &TFormView::Button25Click);
    EXPECT_STREQ(CommandControls[3].Button, "Button26");
    EXPECT_TRUE(CommandControls[3].Click == &TFormView::Button26Click);
}

// A slot edit's tooltip: the label and the whole path on a line of its own;
// none while the edit shows its label.
TEST(SlotToolTip, TheLabelAndTheWholePathOrNothing) {
    const std::string path = "C:\\Animace\\" + std::string(300, 'g') + ".gif";
    EXPECT_EQ(SlotToolTip(0, path), "Walk / Ch\u016Fze\n" + path);
    EXPECT_EQ(SlotToolTip(21, "x.gif"), "GetHit In Air / Dostat z\u00E1sah ve vzduchu\nx.gif");
    EXPECT_EQ(SlotToolTip(0, "Walk / Ch\u016Fze"), "");
    // Another slot's label is a path like any other text.
    EXPECT_EQ(SlotToolTip(1, "Walk / Ch\u016Fze"), "Idle 1 / St\u00E1n\u00ED na m\u00EDst\u011B\nWalk / Ch\u016Fze");
}


// What the window remembers: each start reads the settings file that the
// last one wrote at every change.
class Remembered : public FormRun {
protected:
    // A window started anew with the same settings file.
    std::unique_ptr<RecordingView> Start() {
        auto started = std::make_unique<RecordingView>(dir / "conv");
        started->settingsFile = SettingsFile();
        started->FormCreate();
        return started;
    }
    std::filesystem::path SettingsFile() const { return dir / "config" / "Kestrune" / "Lumaris Convertor.ini"; }
    std::string Path(const std::string& name) const {
        return lumaris::DisplayPath((dir / lumaris::PathFromUtf8(name)).make_preferred());
    }
};

TEST_F(Remembered, PicksTheBoxAndTheFolderAcrossTwoStarts) {
    std::unique_ptr<RecordingView> first = Start();
    first->dialogAnswer = Path("walk.gif");
    first->Button2Click();
    first->dialogAnswer = Path("fly.gif");
    first->Button22Click();
    first->folderAnswer = Path("orc");
    first->Button26Click();
    // Last, so that the box's click alone has to save it.
    first->removeTransparency = false;
    first->CheckBoxClick();
    first.reset();

    std::unique_ptr<RecordingView> second = Start();
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const std::string expected = slot == 0 ? Path("walk.gif") : slot == 19 ? Path("fly.gif")
                                                                               : std::string(lumaris::SlotLabels[std::size_t(slot)]);
        EXPECT_EQ(second->slotTexts[std::size_t(slot)], expected) << "slot " << slot;
    }
    EXPECT_FALSE(second->removeTransparency);
    EXPECT_EQ(second->exportDirText, Path("orc"));
    EXPECT_EQ(second->ExportDir(), dir / "orc");

    // Reset unpicks every slot, and that too is remembered; the box and the folder stay.
    second->Button15Click();
    second.reset();
    std::unique_ptr<RecordingView> third = Start();
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        EXPECT_EQ(third->slotTexts[std::size_t(slot)], lumaris::SlotLabels[std::size_t(slot)]);
    }
    EXPECT_FALSE(third->removeTransparency);
    EXPECT_EQ(third->exportDirText, Path("orc"));
}

TEST_F(Remembered, APickWhoseFileIsGoneShowsAndTheRunReportsIt) {
    std::unique_ptr<RecordingView> first = Start();
    first->dialogAnswer = Path("gone.gif");
    first->Button6Click();
    first.reset();
    std::unique_ptr<RecordingView> second = Start();
    EXPECT_EQ(second->slotTexts[4], Path("gone.gif"));
    second->Guarded([&] { second->Button1Click(); });
    ASSERT_EQ(second->boxes.size(), 1u);
    EXPECT_EQ(second->boxes[0].rfind("Error: Attack 1 / \u00DAtok: gone.gif\nCannot open file \"", 0), 0u)
        << second->boxes[0];
}

// Settings that cannot be read or make no sense start the window as a first
// start does, and the next change writes them whole again.
TEST_F(Remembered, NonsenseStartsAsAFirstStart) {
    for (const std::string& text : {std::string("[Lumaris Convertor]\nSlot1=walk.gif\nRemoveTransparency=false\n"),
                                    std::string("\xFF\xFE[\0L", 5)}) {
        std::filesystem::create_directories(SettingsFile().parent_path());
        lumaris::test::WriteText(SettingsFile(), text);
        std::unique_ptr<RecordingView> started = Start();
        for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
            EXPECT_EQ(started->slotTexts[std::size_t(slot)], lumaris::SlotLabels[std::size_t(slot)]);
        }
        EXPECT_TRUE(started->removeTransparency);
        EXPECT_EQ(started->exportDirText, Path("Export"));
        EXPECT_TRUE(started->boxes.empty());
        started->dialogAnswer = Path("walk.gif");
        started->Button2Click();
        EXPECT_EQ(lumaris::test::ReadText(SettingsFile()).rfind("[Lumaris Convertor]\nRemoveTransparency=true\n", 0), 0u);
    }
}

// A settings file that cannot be written is reported once, not at every click.
TEST_F(Remembered, AFileThatCannotBeWrittenIsReportedOnce) {
    lumaris::test::WriteText(dir / "config", "a file where the settings folder goes");
    std::unique_ptr<RecordingView> started = Start();
    started->dialogAnswer = Path("walk.gif");
    started->Button2Click();
    started->Button3Click();
    started->Button15Click();
    ASSERT_EQ(started->boxes.size(), 1u);
    EXPECT_EQ(started->boxes[0].rfind("Warning: The picks cannot be remembered for the next start.\nCannot create file \"", 0), 0u)
        << started->boxes[0];
    EXPECT_EQ(started->slotTexts[0], lumaris::SlotLabels[0]);  // Reset still worked
}

// The export folder: Change picks it, the run writes there, Open shows it.
TEST_F(Remembered, TheRunConvertsIntoTheChosenFolder) {
    std::unique_ptr<RecordingView> started = Start();
    EXPECT_EQ(started->exportDirText, Path("Export"));
    started->folderAnswer = Path("figures/orc");
    started->Button26Click();
    // The dialog opens where the folder would be while it is not there yet.
    const std::string opened = "ChooseFolder Vyberte slo\u017Eku pro export at " + lumaris::DisplayPath(dir.Path());
    EXPECT_EQ(std::count(started->calls.begin(), started->calls.end(), opened), 1);
    EXPECT_EQ(started->exportDirText, Path("figures/orc"));
    std::vector<lumaris::test::FramePixels> pixels(8, lumaris::test::Filled(2, 2, {10, 20, 30}));
    lumaris::test::WriteBytes(dir / "walk.gif", lumaris::test::SimpleAnimation(pixels));
    started->Pick(0, dir / "walk.gif");
    started->Guarded([&] { started->Button1Click(); });
    EXPECT_TRUE(started->boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "figures" / "orc" / "liste.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Export"));

    // A cancelled dialog changes nothing; it opens where the folder is.
    started->folderAnswer.reset();
    started->Button26Click();
    EXPECT_EQ(started->calls.back(), "ChooseFolder Vyberte slo\u017Eku pro export at " + Path("figures/orc"));
    EXPECT_EQ(started->ExportDir(), dir / "figures" / "orc");

    // Export beside the program, chosen again, is remembered as the default.
    started->folderAnswer = Path("Export");
    started->Button26Click();
    EXPECT_NE(lumaris::test::ReadText(SettingsFile()).find("\nExportFolder=\n"), std::string::npos);
}

TEST_F(Remembered, OpenMakesTheFolderAndShowsIt) {
    std::unique_ptr<RecordingView> started = Start();
    started->Guarded([&] { started->Button25Click(); });
    EXPECT_EQ(started->foldersOpened, std::vector<std::string>{Path("Export")});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Export"));
}

// A folder that cannot be made: Open and Convert say so and name it.
TEST_F(Remembered, AFolderThatCannotBeMadeIsNamed) {
    lumaris::test::WriteText(dir / "blocker", "a file where a folder should be");
    std::unique_ptr<RecordingView> started = Start();
    started->folderAnswer = Path("blocker/Export");
    started->Button26Click();
    const std::string folder = lumaris::DisplayPath(dir / "blocker" / "Export");
    started->Guarded([&] { started->Button25Click(); });
    started->Guarded([&] { started->Button1Click(); });
    ASSERT_EQ(started->boxes.size(), 2u);
    for (const std::string& box : started->boxes) {
        EXPECT_EQ(box.rfind("Error: Cannot create folder \"" + folder + "\". ", 0), 0u) << box;
    }
    EXPECT_TRUE(started->foldersOpened.empty());
}


// A run of some slots over the list of a run of more: the window asks whether
// the other slots' frames stay in the list, Yes the default; Yes gives the
// list the run of all would write.
struct KeepCase {
    const char* Name;
    bool AnswerYes;
    bool KeepsTheOthers;
};

class KeepOthers : public FormRun, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepOthers, AsksAndKeepsOrDrops) {
    PickAnimation(0, "walk.gif", 16);
    PickAnimation(1, "idle.gif", 8);
    view.Guarded([this] { view.Button1Click(); });
    const std::string whole = lumaris::test::ReadText(ListFile());
    ASSERT_TRUE(view.questions.empty());
    view.slotTexts[1] = lumaris::SlotLabels[1];
    view.answerYes = GetParam().AnswerYes;
    view.Guarded([this] { view.Button1Click(); });
    const std::string sep(1, char(std::filesystem::path::preferred_separator));
    ASSERT_FALSE(view.questions.empty());
    EXPECT_EQ(view.questions[0], "This run converts 1 slot (Walk). Export" + sep +
                                     "liste.txt also lists 1 other slot (5 frames), whose files stay. Keep them in the list?");
    EXPECT_EQ(view.questionDefaults[0], TAnswer::Yes);
    // Dropped from the list, slot 2's frames are then stale: the next question.
    if (GetParam().KeepsTheOthers) {
        EXPECT_EQ(view.questions.size(), 1u);
    } else {
        EXPECT_EQ(view.questions, (std::vector<std::string>{view.questions[0],
                                                            "Export holds 5 frame files that liste.txt does not name "
                                                            "(5_0.bmp \u2026 9_0.bmp).\nRemove them?"}));
    }
    const std::string list = lumaris::test::ReadText(ListFile());
    if (GetParam().KeepsTheOthers) {
        EXPECT_EQ(list, whole);
    } else {
        EXPECT_EQ(list.find("5:0\r\n"), std::string::npos) << list;
        EXPECT_EQ(list.rfind("0:0\r\n", 0), 0u) << list;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "Export" / "5_0.bmp"));  // the files stay either way
    EXPECT_TRUE(view.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, KeepOthers,
                         ::testing::Values(KeepCase{"YesKeeps", true, true}, KeepCase{"NoDrops", false, false}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.Name); });

// Frame files the new list does not name: one question after the run, with
// the run's report above it, No the default; Yes removes them and nothing else.
struct StaleCase {
    const char* Name;
    bool AnswerYes;
};

class StaleFrames : public FormRun, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleFrames, AreNamedAndRemovedOnlyOnYes) {
    PickAnimation(0, "walk.gif", 16);
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_TRUE(view.questions.empty());
    const std::filesystem::path exportDir = dir / "Export";
    lumaris::test::WriteText(exportDir / "0_1.bmp.bak", "a user's file");
    PickAnimation(0, "walk.gif", 9);  // one frame a block now, the last frame left over
    view.answerYes = GetParam().AnswerYes;
    view.Guarded([this] { view.Button1Click(); });
    EXPECT_EQ(view.questions,
              std::vector<std::string>{"Walk / Ch\u016Fze: walk.gif: 9 frames: 5 blocks of 1 exported, the last frame "
                                       "not used\nExport holds 5 frame files that liste.txt does not name (0_1.bmp "
                                       "\u2026 4_1.bmp).\nRemove them?"});
    EXPECT_EQ(view.questionDefaults, std::vector<TAnswer>{TAnswer::No});
    EXPECT_TRUE(view.boxes.empty()) << "the report is shown once, with the question";
    for (const char* name : {"0_1.bmp", "2_1.bmp", "4_1.bmp"}) {
        EXPECT_EQ(std::filesystem::exists(exportDir / name), !GetParam().AnswerYes) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(exportDir / "0_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(exportDir / "0_1.bmp.bak"));
}

INSTANTIATE_TEST_SUITE_P(Rows, StaleFrames, ::testing::Values(StaleCase{"YesRemoves", true}, StaleCase{"NoKeeps", false}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.Name); });

// An earlier list that is no frame list is replaced, and the box says why.
TEST_F(FormRun, AnUnreadableEarlierListIsNamedInTheBox) {
    std::filesystem::create_directories(ListFile().parent_path());
    lumaris::test::WriteText(ListFile(), "notes of mine\r\n");
    PickAnimation(0, "walk.gif", 8);
    view.Guarded([this] { view.Button1Click(); });
    ASSERT_EQ(view.boxes.size(), 1u);
    const std::string sep(1, char(std::filesystem::path::preferred_separator));
    EXPECT_EQ(view.boxes[0].rfind("Warning: Export" + sep + "liste.txt could not be read (", 0), 0u) << view.boxes[0];
    EXPECT_NE(view.boxes[0].find("), so it now lists this run's slots alone."), std::string::npos) << view.boxes[0];
}

}  // namespace
