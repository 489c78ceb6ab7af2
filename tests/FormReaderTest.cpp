// The Win32 window's reader of the stored form description: the project's own
// main.ui read into the places, captions and colours the window is built
// from, and texts that are no form refused with a message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Errors.h"
#include "FormReader.h"
#include "FormView.h"
#include "RecordingView.h"
#include "TestSupport.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// Parses form descriptions with ReadForm and compares the resulting TFormDescription with expected
// values, first for the real main.ui and then for short texts held in the tests. The tests of the
// real form call this helper, which reads and parses the file afresh, so they share no state. If
// the file can't be opened, the text stays empty and ReadForm refuses it with the message expected
// below for an empty text. Other tests tie the form to the SlotControls and CommandControls tables
// the window is wired from, and check how rectangles and font heights scale with the DPI.
TFormDescription MainForm() {
    std::ifstream file(LUMARIS_MAIN_UI, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return ReadForm(text.str());
}

TEST(FormReader, ReadsTheWindowOfMainUi) {
    const TFormDescription form = MainForm();
    EXPECT_EQ(form.ClassName, "TForm1");
    EXPECT_EQ(form.Caption, "Kestrune Lumaris Convertor 1.3.0 (ORLE Edition)");
    EXPECT_EQ(form.ClientBounds.Width, 624);
    EXPECT_EQ(form.ClientBounds.Height, 586);
    EXPECT_EQ(form.FontFamily, "Tahoma");
    EXPECT_EQ(form.FontPointSize, 8);
    // 22 edits, 24 buttons, the check box, the bar, the preview and the
    // dialog; under the preview the export folder's caption, edit and two buttons.
    EXPECT_EQ(form.Controls.size(), 54u);
    // An ASSERT, because the fixed indexes below would read past the end of a shorter list. With
    // 52 entries the last index is 51, so two entries lie between Button24 at 48 and Button26.
    ASSERT_EQ(form.TabOrder.size(), 52u);
    EXPECT_EQ(form.TabOrder.front(), "Button1");
    EXPECT_EQ(form.TabOrder[27], "ProgressBar");
    EXPECT_EQ(form.TabOrder[48], "Button24");
    EXPECT_EQ(form.TabOrder.back(), "Button26");
}

// Bounds lists left, top, width and height. Anchors is compared as one text, so the order of the
// names in it counts.
struct ControlRow {
    const char* Name;
    const char* ClassName;
    TFormRect Bounds;
    const char* Text;
    const char* Anchors;
};

class MainUiControl : public ::testing::TestWithParam<ControlRow> {};

// Control throws for a name the form lacks, so a misspelt row fails with that name in the message.
TEST_P(MainUiControl, HasItsPlaceCaptionAndAnchors) {
    const ControlRow& row = GetParam();
    const TFormDescription form = MainForm();
    const TFormControl& control = form.Control(row.Name);
    EXPECT_EQ(control.ClassName, row.ClassName);
    EXPECT_EQ(control.Bounds.Left, row.Bounds.Left);
    EXPECT_EQ(control.Bounds.Top, row.Bounds.Top);
    EXPECT_EQ(control.Bounds.Width, row.Bounds.Width);
    EXPECT_EQ(control.Bounds.Height, row.Bounds.Height);
    EXPECT_EQ(control.Text, row.Text);
    EXPECT_EQ(control.Anchors, row.Anchors);
}

// The numbers can be checked against each other: the progress bar (8 + 608), the preview (351 +
// 265) and Convert (496 + 120) all end at 616, 8 short of the window's width of 624. A control
// moved in main.ui needs its row changed here too.
INSTANTIATE_TEST_SUITE_P(FormReader, MainUiControl, ::testing::Values(
    ControlRow{"Edit1", "QLineEdit", {8, 8, 314, 21}, "", "akLeft,akTop"},
    // The one row whose edit and button do not share their top.
    ControlRow{"Edit6", "QLineEdit", {8, 127, 314, 21}, "", "akLeft,akTop"},
    ControlRow{"Button7", "QPushButton", {322, 128, 25, 18}, "...", "akLeft,akTop"},
    ControlRow{"Button1", "QPushButton", {496, 537, 120, 25}, "Convert | Konvertovat", "akRight,akBottom"},
    ControlRow{"Button15", "QPushButton", {432, 537, 58, 25}, "Reset", "akRight,akBottom"},
    ControlRow{"CheckBox", "QCheckBox", {8, 541, 409, 17},
               "Remove transparency from animation | Odstranění průhledných oblastí z animace", "akLeft,akBottom"},
    ControlRow{"ProgressBar", "QProgressBar", {8, 564, 608, 17}, "", "akLeft,akRight,akBottom"},
    ControlRow{"img", "TImage32", {351, 8, 265, 306}, "", "akLeft,akTop"},
    // The export folder, in the free area under the preview.
    ControlRow{"Label1", "QLabel", {351, 322, 265, 13}, "Export folder | Složka pro export:", "akLeft,akTop"},
    ControlRow{"Edit23", "QLineEdit", {351, 337, 265, 21}, "", "akLeft,akTop"},
    ControlRow{"Button25", "QPushButton", {351, 362, 130, 25}, "Open | Otevřít", "akLeft,akTop"},
    ControlRow{"Button26", "QPushButton", {486, 362, 130, 25}, "Change… | Změnit…", "akLeft,akTop"}));

TEST(FormReader, ReadsTheSettingsTheWindowUses) {
    const TFormDescription form = MainForm();
    ASSERT_TRUE(form.Control("Edit1").BaseColor.has_value());
    EXPECT_EQ(form.Control("Edit3").BaseColor->Red, 192);
    EXPECT_FALSE(form.Control("Edit4").BaseColor.has_value());  // clWindow
    EXPECT_TRUE(form.Control("Edit22").ReadOnly);
    EXPECT_TRUE(form.Control("Edit23").ReadOnly);
    // AcceptDrops has three states: true, false and not stated. The fallback given to value_or is
    // the value that fails the check, so a missing setting can't pass for a stated one.
    EXPECT_FALSE(form.Control("Edit23").AcceptDrops.value_or(true));  // a drop on it is one on the window
    EXPECT_FALSE(form.Control("Edit22").AcceptDrops.has_value());
    EXPECT_TRUE(form.Control("Button24").AcceptDrops.value_or(false));
    EXPECT_TRUE(form.AcceptDrops);  // several files or a folder, anywhere on the window
    EXPECT_TRUE(form.Control("CheckBox").Checked);
    EXPECT_EQ(form.Control("ProgressBar").Maximum, 109);
    ASSERT_TRUE(form.Control("img").Color.has_value());
    EXPECT_EQ(form.Control("img").Color->Green, 128);
    EXPECT_EQ(form.Control("OpenPictureDialog").NameFilter, "GIF Image (*.gif)");
}

// Covers named, hexadecimal and decimal references: 0x16F is ů and 250 is ú. The XML declaration
// and the comment before the root must be skipped, and a form that says nothing of drops doesn't
// accept them.
TEST(FormReader, ReplacesEntities) {
    const TFormDescription form = ReadForm(
        "<?xml version=\"1.0\"?><!-- a form --><ui><widget class=\"QWidget\" name=\"TForm1\">"
        "<property name=\"windowTitle\"><string>A &amp; B &lt;&#x16F;&#250;&gt;</string></property>"
        "</widget></ui>");
    EXPECT_EQ(form.Caption, "A & B <ůú>");
    EXPECT_FALSE(form.AcceptDrops);
}

struct BrokenForm {
    const char* Text;
    const char* Message;
};

class BrokenForms : public ::testing::TestWithParam<BrokenForm> {};

TEST_P(BrokenForms, AreRefusedWithWhatIsWrong) {
    // GetParam is static, so the lambda needs no capture. AllOf has no using declaration and is
    // found through its arguments' namespace.
    EXPECT_THAT([] { ReadForm(GetParam().Text); },
                ThrowsMessage<lumaris::EReadError>(
                    AllOf(StartsWith("Invalid form description: "), HasSubstr(GetParam().Message))));
}

INSTANTIATE_TEST_SUITE_P(FormReader, BrokenForms, ::testing::Values(
    BrokenForm{"", "no root element"},
    BrokenForm{"<ui><widget name=\"TForm1\">", "not closed"},
    BrokenForm{"<ui></form>", "closed by another name"},
    BrokenForm{"<form/>", "the root element is not ui"},
    BrokenForm{"<ui/>", "no form widget"},
    BrokenForm{"<ui>&nbsp;</ui>", "unknown entity &nbsp;"},
    BrokenForm{"<ui><widget name=\"TForm1\"><property name=\"geometry\"><rect><x>8</x><y>eight</y>"
               "<width>1</width><height>1</height></rect></property></widget></ui>", "y is not a number"},
    BrokenForm{"<ui><widget name=\"TForm1\"><widget class=\"QLineEdit\"/></widget></ui>", "a QLineEdit without a name"}));

TEST(FormReader, RefusesElementsNestedBeyondAnyForm) {
    std::string text;
    // No element is closed and the root is not ui, yet the depth message is expected. The limit
    // must therefore act while elements are still being opened, before either of those faults is
    // reported.
    for (int i = 0; i < 100000; ++i) text += "<a>";
    EXPECT_THAT([&] { ReadForm(text); },
                ThrowsMessage<lumaris::EReadError>(HasSubstr("nested more than 64 deep")));
}

// Every push button of the form but the commands (Convert, Reset, the export
// folder's Open and Change) is a row's pick button,
// and its click picks the slot of the edit beside it; every row's edit and
// button are on the form.
TEST(FormReader, EveryPickButtonOfMainUiPicksTheSlotOfTheEditBesideIt) {
    const TFormDescription form = MainForm();
    int pickButtons = 0;
    for (const TFormControl& button : form.Controls) {
        if (button.ClassName != "QPushButton") continue;
        const auto command = [&button](const TCommandControls& c) { return button.Name == c.Button; };
        if (std::any_of(CommandControls.begin(), CommandControls.end(), command)) continue;
        ++pickButtons;
        const TFormControl* beside = nullptr;
        for (const TFormControl& edit : form.Controls) {
            // Edits without a slot, such as the export folder's Edit23, are left out, since only
            // heights are compared and one in another column could come out nearest.
            if (edit.ClassName != "QLineEdit" || SlotOfControl(edit.Name) < 0) continue;
            // The nearest top is taken rather than an equal one, because Edit6 lies at 127 and its
            // Button7 at 128.
            if (beside == nullptr ||
                std::abs(edit.Bounds.Top - button.Bounds.Top) < std::abs(beside->Bounds.Top - button.Bounds.Top)) {
                beside = &edit;
            }
        }
        ASSERT_NE(beside, nullptr);
        // The edit must end exactly where the button begins, as with Edit6: 8 + 314 = 322.
        EXPECT_EQ(beside->Bounds.Left + beside->Bounds.Width, button.Bounds.Left) << button.Name;

        int slotOfButton = -1;
        int slotOfEdit = -1;
        for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
            if (button.Name == SlotControls[std::size_t(slot)].Button) slotOfButton = slot;
            if (beside->Name == SlotControls[std::size_t(slot)].Edit) slotOfEdit = slot;
        }
        // Without this check a button and an edit both absent from the table would agree at -1. It
        // also keeps the index used for the click below in range.
        ASSERT_GE(slotOfButton, 0) << button.Name << " is no row's pick button";
        EXPECT_EQ(slotOfButton, slotOfEdit) << button.Name << " is beside " << beside->Name;

        // Its click picks a file into the edit beside it.
        lumaris::test::RecordingView view("lumaris-convertor");
        view.dialogAnswer = "/gifs/walk.gif";
        (view.*SlotControls[std::size_t(slotOfButton)].Click)();
        ASSERT_FALSE(view.calls.empty());
        // Only the last call is compared, so the click may make others before it. Button7, in the
        // sixth row, must give "SetSlotText 5 /gifs/walk.gif".
        EXPECT_EQ(view.calls.back(), "SetSlotText " + std::to_string(slotOfEdit) + " /gifs/walk.gif") << button.Name;
    }
    // Of 26 push buttons four are commands, which leaves 22. The count also fails if the loop
    // skipped buttons it should have checked.
    EXPECT_EQ(pickButtons, lumaris::SlotCount);
    // The opposite direction: the loop above starts from the form's buttons, this one from the
    // table, and Control throws if a row names a control the form lacks.
    for (const TSlotControls& row : SlotControls) {
        EXPECT_EQ(form.Control(row.Edit).ClassName, "QLineEdit");
        EXPECT_EQ(form.Control(row.Button).ClassName, "QPushButton");
    }
}

TEST(FormReader, NamesAControlItDoesNotHave) {
    const TFormDescription form = MainForm();
    EXPECT_THAT([&] { form.Control("Edit24"); },
                ThrowsMessage<lumaris::EReadError>(HasSubstr("no control named Edit24")));
}


// The form at another DPI, as MulDiv rounds: halves away from zero, and a
// rectangle's size the distance between its scaled edges.
struct DpiCase {
    // The designed rectangle is in 96 DPI units, so the factor is dpi / 96.
    int dpi;
    TFormRect designed;
    TFormRect scaled;
};

TEST(FormReader, ScalesTheFormForTheDpiAsMulDivRounds) {
    // The second row tells the two ways of scaling a width apart: 265 * 1.5 = 397.5 would round to
    // 398, while the distance between the scaled edges, 924 - 527, is 397.
    const DpiCase cases[] = {
        {96, {351, 8, 265, 306}, {351, 8, 265, 306}},
        {144, {351, 8, 265, 306}, {527, 12, 397, 459}},  // 526.5 -> 527, 924 - 527
        {120, {0, 0, 624, 586}, {0, 0, 780, 733}},        // 732.5 -> 733
        {144, {0, 0, 624, 586}, {0, 0, 936, 879}},
        {120, {322, 8, 25, 18}, {403, 10, 31, 23}},       // 402.5 -> 403, 433.75 -> 434
        {192, {8, 564, 608, 17}, {16, 1128, 1216, 34}},
    };
    for (const DpiCase& c : cases) {
        SCOPED_TRACE("dpi " + std::to_string(c.dpi) + " at " + std::to_string(c.designed.Left));
        const TFormRect scaled = ScaleForDpi(c.designed, c.dpi);
        EXPECT_EQ(scaled.Left, c.scaled.Left);
        EXPECT_EQ(scaled.Top, c.scaled.Top);
        EXPECT_EQ(scaled.Width, c.scaled.Width);
        EXPECT_EQ(scaled.Height, c.scaled.Height);
    }
    // The font's height, -11 at 96: -16.5 rounds away from zero to -17.
    EXPECT_EQ(ScaleForDpi(-11, 144), -17);
    EXPECT_EQ(ScaleForDpi(-11, 120), -14);
    // Mirrors the negative case: 16.5 goes to 17 as -16.5 goes to -17, so the sign doesn't change
    // the size.
    EXPECT_EQ(ScaleForDpi(11, 144), 17);
}

}  // namespace
