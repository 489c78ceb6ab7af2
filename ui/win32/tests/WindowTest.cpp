// lumaris-convertor.exe as its user meets it: started as a process, driven
// through its windows' messages (clicks, the open dialog, drops, close) and
// read back through the Win32 API (texts, rectangles, pixels on the screen,
// the files it writes). Runs on Windows and under Wine.
#include "ProgramDriver.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FormLayout.h"
#include "Slots.h"
#include "SystemText.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;

// The colours the tests look for behind the edits' text: silver as a designed colour, lime for a
// row the run has passed, yellow for the row it failed on.
constexpr COLORREF Silver = RGB(192, 192, 192);
constexpr COLORREF Yellow = RGB(255, 255, 0);
constexpr COLORREF Lime = RGB(0, 255, 0);
constexpr COLORREF PreviewGrey = RGB(170, 170, 170);

// Rows 1 to 3 are silver, the others have the system's window colour. That one is asked for at run
// time, so the tests hold under any colour scheme.
COLORREF DesignedColour(int order) {
    return order <= 3 ? Silver : GetSysColor(COLOR_WINDOW);
}

// The colour an edit shows behind its text: its client area's top row at the
// right end, where no glyph reaches.
COLORREF EditColour(HWND edit) {
    RECT client{};
    GetClientRect(edit, &client);
    return PixelAt(edit, client.right - 3, 1);
}

// Waits until the edit shows the colour, for the repaint to reach the screen.
COLORREF EditColourOnceItIs(HWND edit, COLORREF expected) {
    // The outcome of the wait is dropped on purpose. The colour is read once more, so that after a
    // timeout the caller's EXPECT_EQ prints what the edit really shows.
    WaitUntil([&] { return EditColour(edit) == expected; }, std::chrono::milliseconds(3000));
    return EditColour(edit);
}

// Points all over the preview control: its corners, edges and centre.
std::vector<COLORREF> PreviewPixels(HWND img) {
    // Three columns by three rows give nine points. The client rectangle's right and bottom lie
    // just outside the control, so the last pixel is at right - 1 and bottom - 1.
    RECT client{};
    GetClientRect(img, &client);
    std::vector<COLORREF> pixels;
    for (int x : {0, int(client.right) / 2, int(client.right) - 1}) {
        for (int y : {0, int(client.bottom) / 2, int(client.bottom) - 1}) pixels.push_back(PixelAt(img, x, y));
    }
    return pixels;
}

// One point of another colour is enough for false. Painting reaches the screen with a delay, so
// the callers poll this through WaitUntil.
bool PreviewIsGrey(HWND img) {
    const std::vector<COLORREF> pixels = PreviewPixels(img);
    return std::all_of(pixels.begin(), pixels.end(), [](COLORREF pixel) { return pixel == PreviewGrey; });
}

// For failure messages.
std::string Utf8(const std::wstring& text) {
    return DisplayPath(fs::path(text));
}

// Orders count from 1 and the table from 0: order 1 reads SlotLabels[0], order 22 reads
// SlotLabels[21].
std::wstring Label(int order) {
    return Wide(std::string(SlotLabels[std::size_t(order - 1)]));
}

// PBM_GETPOS carries no pointer, so it can be sent to a window of another process and the position
// comes back as the result.
int ProgressPosition(const Program& program) {
    return int(SendMessageW(program.Control("ProgressBar"), PBM_GETPOS, 0, 0));
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderContents(const fs::path& folder) {
    // Keyed by file name, so the unspecified order in which a directory is listed does not matter
    // to a comparison.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[DisplayPath(entry.path().filename())] = ReadBytes(entry.path());
    return files;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits a step: "424d" gives 0x42 and 0x4d. The bound i + 1 leaves out a single
    // digit at the end instead of reading past it.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What `lumaris-convert 1=<file>` writes on Linux for SixteenFrameGif(): each
// BMP's 54 header bytes, then its pixels, and the frame list.
const std::map<std::string, std::string> LinuxBmps = {
    {"0_0.bmp",
     "424d5600000000000000360000002800000002000000fcffffff01002000000000002000000000000000000000000000000000000000"
     "687f80ff000000ff000000ff000000ff000000ff000000ff000000ff080808ff"},
    {"0_1.bmp",
     "424d3a00000000000000360000002800000001000000ffffffff01002000000000000400000000000000000000000000000000000000"
     "706f90ff"},
    {"1_0.bmp",
     "424d8600000000000000360000002800000005000000fcffffff01002000000000005000000000000000000000000000000000000000"
     "28ff00ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff080808ff"},
    {"1_1.bmp",
     "424d3a00000000000000360000002800000001000000ffffffff01002000000000000400000000000000000000000000000000000000"
     "30ef10ff"},
    {"2_0.bmp",
     "424d5e00000000000000360000002800000005000000feffffff01002000000000002800000000000000000000000000000000000000"
     "785fa0ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff080808ff"},
    {"2_1.bmp",
     "424d3a00000000000000360000002800000001000000ffffffff01002000000000000400000000000000000000000000000000000000"
     "804fb0ff"},
    {"3_0.bmp",
     "424d4e00000000000000360000002800000003000000feffffff01002000000000001800000000000000000000000000000000000000"
     "38df20ff000000ff000000ff000000ff000000ff080808ff"},
    {"3_1.bmp",
     "424d3a00000000000000360000002800000001000000ffffffff01002000000000000400000000000000000000000000000000000000"
     "40cf30ff"},
    {"4_0.bmp",
     "424d6600000000000000360000002800000003000000fcffffff01002000000000003000000000000000000000000000000000000000"
     "883fc0ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff000000ff080808ff"},
    {"4_1.bmp",
     "424d3a00000000000000360000002800000001000000ffffffff01002000000000000400000000000000000000000000000000000000"
     "902fd0ff"},
};
// Three lines to a frame: block and frame number, then its centre. "2:1" belongs to 2_1.bmp above,
// so the ten BMPs and the ten entries here have to be changed together.
const char* const LinuxList =
    "0:0\r\nCenterX:1\r\nCenterY:0\r\n"
    "0:1\r\nCenterX:0\r\nCenterY:0\r\n"
    "1:0\r\nCenterX:2\r\nCenterY:0\r\n"
    "1:1\r\nCenterX:0\r\nCenterY:0\r\n"
    "2:0\r\nCenterX:2\r\nCenterY:0\r\n"
    "2:1\r\nCenterX:0\r\nCenterY:0\r\n"
    "3:0\r\nCenterX:1\r\nCenterY:0\r\n"
    "3:1\r\nCenterX:0\r\nCenterY:0\r\n"
    "4:0\r\nCenterX:1\r\nCenterY:0\r\n"
    "4:1\r\nCenterX:0\r\nCenterY:0\r\n";

// Each test starts the program from a folder of its own; the program ends
// before the folder goes.
class WindowTest : public testing::Test {
protected:
    // The program is started here and not in a constructor, so a fatal failure can end the test
    // before its body. TearDown has to expect a null program_ for the same reason.
    void SetUp() override { program_ = std::make_unique<Program>(dir_.Path()); }
    // A box or dialog the test left open would hold the program; it is closed,
    // and fails the test.
    void TearDown() override {
        if (program_ == nullptr) return;  // it did not start
        // ADD_FAILURE does not stop the loop, so a test that left several windows open gets each
        // of them named.
        for (const std::wstring& window : program_->CloseLeftOpen()) {
            ADD_FAILURE() << "left open, closed: " << Utf8(window);
        }
    }

    Program& App() { return *program_; }
    fs::path Folder() const { return dir_.Path(); }

    // Writes a file into the test's folder (folders on its way made) and gives its path.
    fs::path Put(const std::wstring& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = dir_.Path() / name;
        fs::create_directories(path.parent_path());
        WriteBytes(path, bytes);
        return path;
    }

    // Waits until a run has ended: Convert enabled again after it was clicked.
    void ConvertAndWaitForTheEnd() {
        App().Click(App().Convert());
        // Convert is also enabled before the run begins, so its state alone could end the wait too
        // early; the list shows that a run has got to its end. This needs an export folder without
        // a list at the start. A failed ASSERT leaves this helper only, and the calling test goes
        // on.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(App().ExportDir() / "liste.txt") && IsWindowEnabled(App().Convert()); }))
            << "the run did not end with a frame list";
        App().Settle();
    }

    // Members are destroyed in reverse order of declaration. With dir_ declared first, program_ is
    // gone before the folder is removed; swapping the two would delete the folder under a running
    // program.
    TempDir dir_;
    std::unique_ptr<Program> program_;
};

// Start-up.

int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM count) {
    // Called by Windows for each face found. The count arrives as a pointer in the LPARAM, and a
    // result other than zero keeps the enumeration going.
    if (type & TRUETYPE_FONTTYPE) ++*reinterpret_cast<int*>(count);
    return 1;
}

// The form's font is the system's Tahoma; without it every caption would be
// measured in a stand-in.
TEST(WindowFontTest, TahomaIsATrueTypeFontOfTheSystem) {
    LOGFONTW wanted{};
    // With this character set and a face name, the enumeration reports the font once for each
    // character set it covers. The count can therefore be well above 1, and the test asks just for
    // more than none.
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcscpy(wanted.lfFaceName, L"Tahoma");
    int faces = 0;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, CountFace, reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, screen);
    EXPECT_GT(faces, 0);
}

TEST_F(WindowTest, OpensWithItsCaptionSizeAndFrameCentredOnTheScreen) {
    HWND main = App().Main();
    EXPECT_EQ(ClassNameOf(main), L"TForm1");
    EXPECT_EQ(WindowText(main), L"Kestrune Lumaris Convertor 1.3.0 (ORLE Edition) (x64)");
    RECT client{};
    GetClientRect(main, &client);
    // The client area is measured, not the window, because the thickness of border and caption
    // depends on the system while the form's size does not.
    EXPECT_EQ(client.right, 624);
    EXPECT_EQ(client.bottom, 586);

    const LONG style = GetWindowLongW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_THICKFRAME) << "the border is resizable";
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "no maximise button";
    // The icon is the program's MAINICON, with an image of 64 x 64 among its
    // sizes (ResourcesTest has them all). (The window class that carries it
    // cannot be read from another process under Wine.)
    HMODULE exe = LoadLibraryExW((Folder() / "lumaris-convertor.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(exe, L"MAINICON", IMAGE_ICON, 64, 64, 0));
    EXPECT_NE(icon, nullptr);
    ICONINFO info{};
    BITMAP colour{};
    if (icon != nullptr && GetIconInfo(icon, &info) && GetObjectW(info.hbmColor, sizeof colour, &colour) != 0) {
        EXPECT_EQ(colour.bmWidth, 64);
        EXPECT_EQ(colour.bmHeight, 64);
    }
    FreeLibrary(exe);

    RECT window{};
    GetWindowRect(main, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // Compares the gap on the left with the gap on the right, and below the top with the bottom.
    // When the free space is odd, the two halves differ by a pixel: 383 free pixels split into 191
    // and 192. rcMonitor is the whole screen, so a taskbar does not shift the expected centre.
    EXPECT_NEAR(window.left - screen.left, screen.right - window.right, 1);
    EXPECT_NEAR(window.top - screen.top, screen.bottom - window.bottom, 1);
}

TEST_F(WindowTest, OpensWithLabelsDesignedColoursTheOptionCheckedAndTheFocusOnConvert) {
    for (int order = 1; order <= SlotCount; ++order) {
        SCOPED_TRACE("row " + std::to_string(order));
        HWND edit = App().Edit(order);
        EXPECT_EQ(WindowText(edit), Label(order));
        EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
        // The expected colour is passed twice: once to wait for, once to compare with.
        EXPECT_EQ(EditColourOnceItIs(edit, DesignedColour(order)), DesignedColour(order));
        EXPECT_EQ(WindowText(App().PickButton(order)), L"...");
    }
    EXPECT_TRUE(IsWindowEnabled(App().Convert()));
    EXPECT_EQ(SendMessageW(App().Control("CheckBox"), BM_GETCHECK, 0, 0), BST_CHECKED);

    HWND bar = App().Control("ProgressBar");
    // With TRUE the message returns the low end of the range, with FALSE the high end.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), LastOutputIndex);
    EXPECT_EQ(ProgressPosition(App()), 0);
    EXPECT_TRUE(GetWindowLongW(bar, GWL_STYLE) & PBS_SMOOTH);

    EXPECT_TRUE(WaitUntil([&] { return PreviewIsGrey(App().Control("img")); }, std::chrono::milliseconds(3000)))
        << "the preview is uniformly grey 170";

    GUITHREADINFO thread{};
    // GetGUIThreadInfo fails unless the structure's size is filled in first. It is used because
    // GetFocus sees the calling thread's windows alone, and the focus here lies in another
    // process.
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(App().ThreadId(), &thread));
    EXPECT_EQ(thread.hwndFocus, App().Convert()) << "focus on control " << GetDlgCtrlID(thread.hwndFocus);

    // An untouched window has to close at once and end the process with exit code 0.
    EXPECT_EQ(App().Close(), 0u);
}

// Enter and Space on the focused Convert click it, as on any focused button.
struct KeyRow {
    const char* name;
    WPARAM key;
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

// WithParamInterface adds the parameter without a second testing::Test base. TestWithParam would
// bring one along beside WindowTest's, and the fixture would not compile as a test.
class KeyTest : public WindowTest, public testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTest, OnTheFocusedConvertStartsARun) {
    // No slot is picked and the folder holds no list yet, so the run asks nothing and the new list
    // is proof enough that the key clicked the button.
    App().Type(App().Convert(), GetParam().key);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(App().ExportDir() / "liste.txt"); })) << "no run";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, testing::Values(KeyRow{"Enter", VK_RETURN}, KeyRow{"Space", VK_SPACE}),
                         [](const testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

// A form description the program cannot build from ends the start-up.
struct BrokenFormRow {
    const char* name;
    std::string form;
    const wchar_t* message;  // the box's text; "..." at the end stands for the reader's own words
};

void PrintTo(const BrokenFormRow& row, std::ostream* os) { *os << row.name; }

class BrokenFormTest : public testing::TestWithParam<BrokenFormRow> {};

// Works on a copy of the program in a folder of its own: its form is overwritten before the start,
// so the built program stays as it is for the other tests. It does not use WindowTest, whose SetUp
// would start a program with an intact form.
TEST_P(BrokenFormTest, ShowsApplicationErrorAndEndsWithCodeOne) {
    TempDir dir;
    const fs::path exe = CopyProgram(dir.Path());
    // FALSE keeps the other resources of the copy, so the form is the one thing that differs from
    // the built program.
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    ASSERT_NE(update, nullptr) << GetLastError();
    std::string form = GetParam().form;
    // The size leaves out the string's terminating zero; the resource holds just the text.
    ASSERT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(10) /* RT_RCDATA */, L"TFORM1",
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), form.data(), DWORD(form.size())));
    // The changes reach the file here, with FALSE meaning that they are kept. The program may be
    // started only after this call.
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE)) << GetLastError();

    Program program(dir.Path(), Program::Start::Only);
    HWND box = program.WaitForWindow(L"#32770", L"Application Error");
    ASSERT_NE(box, nullptr) << "no Application Error box";
    // The text of a message box is a static control with the ID 0xFFFF; the tests below read their
    // boxes the same way.
    const std::wstring text = WindowText(GetDlgItem(box, 0xFFFF));
    std::wstring expected = GetParam().message;
    // For a message that ends in "..." the three dots are cut off and the box's text is compared
    // up to that length. "Invalid form description: ..." then accepts whatever the XML reader says
    // after the colon, while a message without dots has to match to the last character.
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, L"...") == 0) {
        expected.resize(expected.size() - 3);
        EXPECT_EQ(text.substr(0, expected.size()), expected) << Utf8(text);
    } else {
        EXPECT_EQ(text, expected);
    }
    program.Click(GetDlgItem(box, IDOK));
    // The exit code arrives after OK has been clicked, since the box holds the program until then.
    EXPECT_EQ(program.WaitForExit(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BrokenFormTest,
    testing::Values(BrokenFormRow{"UnknownClass", "<ui><widget name=\"TForm1\"><widget class=\"QFrame\" name=\"x\"/></widget></ui>",
                                  L"Exception EClassNotFound in module lumaris-convertor.exe.\nClass QFrame not found."},
                    BrokenFormRow{"NotXml", "this is no form",
                                  L"Exception EReadError in module lumaris-convertor.exe.\nInvalid form description: ..."}),
    [](const testing::TestParamInfo<BrokenFormRow>& info) { return std::string(info.param.name); });

std::wstring ExpectedClass(const std::string& formClass) {
    if (formClass == "QLineEdit") return L"EDIT";
    if (formClass == "QPushButton" || formClass == "QCheckBox") return L"BUTTON";
    if (formClass == "QProgressBar") return L"MSCTLS_PROGRESS32";
    if (formClass == "QLabel") return L"STATIC";
    return Wide(formClass);
}

// Windows compares window class names without regard to case, so both sides are brought to upper
// case before they are compared. The text is taken by value and changed in place.
std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

TEST_F(WindowTest, EveryControlHasTheClassPlaceCaptionAndOrderOfTheForm) {
    const DesignedForm form = ReadDesignedForm(MainUiPath());
    ASSERT_EQ(form.Controls.size(), 53u) << "22 rows of two, Convert, Reset, the option, the bar, the preview "
                                            "and the export folder's caption, edit and two buttons";
    for (const DesignedControl& designed : form.Controls) {
        SCOPED_TRACE(designed.Name);
        HWND control = App().Control(designed.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Upper(ClassNameOf(control)), Upper(ExpectedClass(designed.ClassName)));
        const RECT rect = RectInParent(control);
        EXPECT_EQ(rect.left, designed.Left);
        EXPECT_EQ(rect.top, designed.Top);
        EXPECT_EQ(rect.right - rect.left, designed.Width);
        EXPECT_EQ(rect.bottom - rect.top, designed.Height);
        if (!designed.Text.empty()) {
            EXPECT_EQ(WindowText(control), Wide(designed.Text));
        }
    }

    // The controls lie in the tab order of the form, which is the order
    // Tab walks them in; the caption, which takes no focus, comes after them.
    std::vector<std::string> expectedOrder = form.TabStops;
    expectedOrder.push_back("Label1");
    std::vector<std::string> order;
    std::map<int, std::string> names;
    for (const DesignedControl& designed : form.Controls) names[ControlId(designed.Name)] = designed.Name;
    for (HWND child = GetWindow(App().Main(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        order.push_back(names[GetDlgCtrlID(child)]);
    }
    EXPECT_EQ(order, expectedOrder);
}

// Picks through the system's open dialog.

struct PickRow {
    const char* name;
    int order;
    const wchar_t* title;
    const wchar_t* file;
};

void PrintTo(const PickRow& row, std::ostream* os) { *os << row.name; }

class PickTest : public WindowTest, public testing::WithParamInterface<PickRow> {};

// The rows cover the first and the last slot and one between, with a folder, a space and letters
// outside ASCII in the paths. The dialog's title is checked on the way, as it tells the user which
// slot is being picked.
TEST_P(PickTest, TypedPathConfirmedGoesIntoTheRowsEditAndNowhereElse) {
    const fs::path gif = Put(GetParam().file, SixteenFrameGif());
    EXPECT_EQ(App().PickThroughDialog(GetParam().order, gif.native()), GetParam().title);
    // The dialog's result reaches the edit in the program's own time, so the text is waited for.
    // The other rows are read after that, when a path put into a wrong row would already show.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(App().Edit(GetParam().order)) == gif.native(); }))
        << "row " << GetParam().order << " shows " << Utf8(WindowText(App().Edit(GetParam().order)));
    for (int order = 1; order <= SlotCount; ++order) {
        if (order != GetParam().order) {
            EXPECT_EQ(WindowText(App().Edit(order)), Label(order)) << "row " << order;
        }
    }
    // A pick changes no colour.
    EXPECT_EQ(EditColourOnceItIs(App().Edit(GetParam().order), DesignedColour(GetParam().order)),
              DesignedColour(GetParam().order));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickTest,
    testing::Values(PickRow{"Walk", 1, L"Vyberte obr\u00E1zek pro Walk / Ch\u016Fze", L"Animace\\Ch\u016Fze.gif"},
                    PickRow{"Attack2", 6, L"Vyberte obr\u00E1zek pro Attack 2 / \u00DAtok", L"attack 2.gif"},
                    PickRow{"GetHitInAir", 22, L"Vyberte obr\u00E1zek pro GetHit In Air / Dostat z\u00E1sah ve vzduchu",
                            L"air.gif"}),
    [](const testing::TestParamInfo<PickRow>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, CancelKeepsTheSlotAndTheDialogOpensOnTheLastConfirmedFile) {
    const fs::path walk = Put(L"walk.gif", SixteenFrameGif());
    App().PickThroughDialog(1, walk.native());
    ASSERT_TRUE(WaitUntil([&] { return WindowText(App().Edit(1)) == walk.native(); }));

    // Row 2's dialog opens on row 1's file; cancelled, row 2 keeps its label.
    std::wstring initial;
    App().CancelPick(2, &initial);
    // What the dialog's name field shows depends on the system's dialog: the full path or the file
    // name alone. Either one proves that row 2 opened on row 1's file.
    EXPECT_TRUE(initial == walk.native() || initial == walk.filename().native()) << Utf8(initial);
    EXPECT_EQ(WindowText(App().Edit(2)), Label(2));

    // A picked path stays too.
    App().CancelPick(1);
    // The first cancel was on a row with its label, this one is on a row with a path: neither may
    // change the text.
    EXPECT_EQ(WindowText(App().Edit(1)), walk.native());
}

// Each of the 22 "..." buttons opens the dialog for its own row, and a cancel
// there leaves every slot as it was.
TEST_F(WindowTest, EveryPickButtonOpensItsRowsDialog) {
    for (int order = 1; order <= SlotCount; ++order) {
        // CancelPick returns the dialog's title, which contains the row's label. A button wired to
        // another row would show up here by the wrong label.
        EXPECT_EQ(App().CancelPick(order), L"Vyberte obr\u00E1zek pro " + Label(order)) << "row " << order;
    }
    for (int order = 1; order <= SlotCount; ++order) {
        EXPECT_EQ(WindowText(App().Edit(order)), Label(order)) << "row " << order;
    }
}

TEST_F(WindowTest, ADroppedFileIsWhereTheNextDialogOpens) {
    const fs::path idle = Put(L"IDLE.GIF", SixteenFrameGif());
    // Dropped on row 2, then looked for from row 7: the file the dialog opens on is shared by the
    // rows and set by a drop as well as by a confirmed dialog.
    App().Drop(App().PickButton(2), {idle.native()});
    ASSERT_EQ(WindowText(App().Edit(2)), idle.native());
    std::wstring initial;
    App().CancelPick(7, &initial);
    EXPECT_TRUE(initial == idle.native() || initial == idle.filename().native()) << Utf8(initial);
    EXPECT_EQ(WindowText(App().Edit(7)), Label(7));
}

TEST_F(WindowTest, ResetPutsEveryLabelBackAndNoColour) {
    const fs::path walk = Put(L"walk.gif", SixteenFrameGif());
    App().PickThroughDialog(1, walk.native());
    App().Drop(App().Edit(14), {walk.native()});
    App().Drop(App().Edit(22), {walk.native()});
    // Makes sure there is something to undo. If the picks had not arrived, the labels would be in
    // place anyway and a Reset that does nothing would pass.
    ASSERT_TRUE(WaitUntil([&] { return WindowText(App().Edit(1)) == walk.native(); }));
    ASSERT_EQ(WindowText(App().Edit(14)), walk.native());

    App().ClickAndWait(App().Reset());
    for (int order = 1; order <= SlotCount; ++order) {
        SCOPED_TRACE("row " + std::to_string(order));
        EXPECT_EQ(WindowText(App().Edit(order)), Label(order));
    }
    // Row 1 stands for the silver rows and row 14 for those in the window colour. Both are picked
    // rows, so a colour tied to the pick would show here.
    EXPECT_EQ(EditColourOnceItIs(App().Edit(1), Silver), Silver);
    EXPECT_EQ(EditColourOnceItIs(App().Edit(14), GetSysColor(COLOR_WINDOW)), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ProgressPosition(App()), 0);
}

// Drops of files from a file manager.

struct DropRow {
    const char* name;
    bool onButton;
    std::vector<const wchar_t*> files;  // in the test's folder; the first is what a pick takes
    bool picks;
};

void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

class DropTest : public WindowTest, public testing::WithParamInterface<DropRow> {};

// Each case starts with the same files in the folder and drops the ones its row names on row 3.
// One GIF dropped on a row goes into that row whatever its name says: walk.gif lands in row 3, not
// in Walk.
TEST_P(DropTest, OneGifPicksTheRowAndAnythingElseIsRefused) {
    Put(L"walk.gif", SixteenFrameGif());
    Put(L"IDLE.GIF", SixteenFrameGif());
    Put(L"picture.png", {0x89, 'P', 'N', 'G'});
    fs::create_directories(Folder() / L"folder.gif");
    std::vector<std::wstring> files;
    for (const wchar_t* file : GetParam().files) files.push_back((Folder() / file).native());

    const int order = 3;
    App().Drop(GetParam().onButton ? App().PickButton(order) : App().Edit(order), files);
    // A pick is waited for. A refusal has no event to wait for, so the label is read straight
    // after the drop.
    if (GetParam().picks) {
        EXPECT_TRUE(WaitUntil([&] { return WindowText(App().Edit(order)) == files.front(); }))
            << Utf8(WindowText(App().Edit(order)));
    } else {
        EXPECT_EQ(WindowText(App().Edit(order)), Label(order));
    }
    for (int other = 1; other <= SlotCount; ++other) {
        if (other != order) {
            EXPECT_EQ(WindowText(App().Edit(other)), Label(other)) << "row " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DropTest,
    testing::Values(DropRow{"GifOnTheEdit", false, {L"walk.gif"}, true},
                    DropRow{"GifOnTheButton", true, {L"walk.gif"}, true},
                    DropRow{"UpperCaseName", true, {L"IDLE.GIF"}, true},
                    DropRow{"AnotherKind", false, {L"picture.png"}, false}),
    [](const testing::TestParamInfo<DropRow>& info) { return std::string(info.param.name); });

// Runs.

TEST_F(WindowTest, ConvertWithNoSlotPickedWritesAnEmptyListBesideTheProgram) {
    ConvertAndWaitForTheEnd();
    const std::vector<std::uint8_t> list = ReadBytes(App().ExportDir() / "liste.txt");
    // On a system whose ANSI code page calls for a byte order mark, an empty list is three bytes
    // long and not zero.
    EXPECT_TRUE(list.empty() || (ListNeedsByteOrderMark(AnsiCodePage()) && list.size() == 3));
    // The list is the only file: a run without slots writes no BMP.
    EXPECT_EQ(FolderContents(App().ExportDir()).size(), 1u);
    // The bar ends full even though no slot moved it on the way.
    EXPECT_EQ(ProgressPosition(App()), LastOutputIndex);
}

// Compares the export folder byte for byte with the output recorded above. The source file lies in
// a folder with a non-ASCII name and is picked through the dialog, so the path takes the same way
// as a user's.
TEST_F(WindowTest, CompletedRunWritesTheLinuxBuildsBytesAndRestoresTheWindow) {
    const fs::path gif = Put(L"Animace\\Ch\u016Fze.gif", SixteenFrameGif());
    App().PickThroughDialog(1, gif.native());
    ASSERT_TRUE(WaitUntil([&] { return WindowText(App().Edit(1)) == gif.native(); }));
    ConvertAndWaitForTheEnd();

    std::map<std::string, std::vector<std::uint8_t>> expected;
    for (const auto& [name, hex] : LinuxBmps) expected[name] = FromHex(hex);
    std::string list = LinuxList;
    // Windows whose ANSI code page is UTF-8 marks the list as UTF-8.
    if (ListNeedsByteOrderMark(AnsiCodePage())) list = "\xEF\xBB\xBF" + list;
    expected["liste.txt"] = std::vector<std::uint8_t>(list.begin(), list.end());
    const auto written = FolderContents(App().ExportDir());
    // Goes through the expected names, so a missing file is reported by name. The ASSERT comes
    // before at(), which would throw for a name that is not there.
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(written.count(name)) << name << " is missing";
        EXPECT_EQ(written.at(name), bytes) << name;
    }
    // Catches files the run wrote beyond the expected ones, which the loop above does not see: ten
    // BMPs and the list make 11.
    EXPECT_EQ(written.size(), expected.size());

    // Afterwards every edit has its designed colour, the bar is full and the
    // preview shows no trace of the last frame.
    for (int order = 1; order <= SlotCount; ++order) {
        EXPECT_EQ(EditColourOnceItIs(App().Edit(order), DesignedColour(order)), DesignedColour(order)) << "row " << order;
    }
    EXPECT_EQ(ProgressPosition(App()), LastOutputIndex);
    EXPECT_TRUE(WaitUntil([&] { return PreviewIsGrey(App().Control("img")); }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(WindowText(App().Edit(1)), gif.native()) << "a run changes no slot's text";
}

struct FailureRow {
    const char* name;
    const wchar_t* file;
    std::string content;  // "" for a file that is not there
};

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class FailedRunTest : public WindowTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(FailedRunTest, StopsAtTheSlotWithItsMessageAndLeavesTheListAlone) {
    const fs::path good = Put(L"walk.gif", SixteenFrameGif());
    const fs::path bad = Folder() / GetParam().file;
    // A drop takes only GIF files: the file turns into another kind once picked.
    if (!GetParam().content.empty()) Put(GetParam().file, SixteenFrameGif());
    fs::create_directories(App().ExportDir());
    WriteText(App().ExportDir() / "liste.txt", "earlier\r\n");
    App().Drop(App().Edit(1), {good.native()});
    App().Drop(App().Edit(5), {bad.native()});
    App().Drop(App().Edit(9), {good.native()});
    ASSERT_EQ(WindowText(App().Edit(5)), bad.native());
    if (!GetParam().content.empty()) WriteText(bad, GetParam().content);

    App().Click(App().Convert());
    HWND box = App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no error box";
    const std::string message = GetParam().content.empty()
                                    ? "Cannot open file \"" + DisplayPath(bad) + "\". " + MissingFileText() + "."
                                    : "Invalid GIF signature.";
    // The failing slot's label and file on a line of their own, then the message.
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), Wide("Attack 1 / \u00DAtok: " + DisplayPath(bad.filename()) + "\n" + message));
    // Out of the way of the rows, to read their colours while the box is up.
    SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int order = 1; order <= 4; ++order) EXPECT_EQ(EditColourOnceItIs(App().Edit(order), Lime), Lime) << "row " << order;
    EXPECT_EQ(EditColourOnceItIs(App().Edit(5), Yellow), Yellow);
    for (int order = 6; order <= 8; ++order) {
        EXPECT_EQ(EditColourOnceItIs(App().Edit(order), DesignedColour(order)), DesignedColour(order)) << "row " << order;
    }
    App().Click(GetDlgItem(box, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the box did not close on OK";
    App().Settle();

    EXPECT_TRUE(IsWindowEnabled(App().Convert()));
    EXPECT_EQ(ReadText(App().ExportDir() / "liste.txt"), "earlier\r\n");
    EXPECT_TRUE(fs::exists(App().ExportDir() / "0_0.bmp")) << "row 1 was converted before";
    EXPECT_FALSE(fs::exists(App().ExportDir() / "40_0.bmp")) << "row 9 was not reached";
    EXPECT_EQ(ProgressPosition(App()), 4);
    // The colours and the preview stay as the run left them until the user
    // acts; Reset then puts the window at rest.
    EXPECT_EQ(EditColourOnceItIs(App().Edit(5), Yellow), Yellow);
    // The last frame loaded, row 1's thirteenth (5 x 4, centred), has its one
    // content pixel at (3, 1).
    RECT client{};
    GetClientRect(App().Control("img"), &client);
    const auto contentPixel = [&] {
        return PixelAt(App().Control("img"), (client.right - 5) / 2 + 3, (client.bottom - 4) / 2 + 1);
    };
    EXPECT_NE(contentPixel(), PreviewGrey);
    App().ClickAndWait(App().Reset());
    for (int order = 1; order <= 9; ++order) {
        EXPECT_EQ(EditColourOnceItIs(App().Edit(order), DesignedColour(order)), DesignedColour(order)) << "row " << order;
    }
    EXPECT_TRUE(WaitUntil([&] { return contentPixel() == PreviewGrey && PreviewIsGrey(App().Control("img")); },
                          std::chrono::milliseconds(3000)));
}

// A file where the export folder goes is the folder's error alone: the box
// names no row and no file, no row turns yellow, and the file stays.
TEST_F(WindowTest, AFileWhereTheExportFolderGoesIsTheFoldersErrorAlone) {
    const fs::path good = Put(L"walk.gif", SixteenFrameGif());
    WriteText(App().ExportDir(), "a file");
    App().Drop(App().Edit(1), {good.native()});
    App().Click(App().Convert());
    HWND box = App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no error box";
    const std::string text = Utf8(WindowText(GetDlgItem(box, 0xFFFF)));
    EXPECT_EQ(text.rfind("Cannot create folder \"" + DisplayPath(App().ExportDir()) + "\". ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(EditColourOnceItIs(App().Edit(1), DesignedColour(1)), DesignedColour(1));
    App().Click(GetDlgItem(box, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the box did not close on OK";
    App().Settle();
    EXPECT_TRUE(IsWindowEnabled(App().Convert()));
    EXPECT_EQ(ReadText(App().ExportDir()), "a file");
}

// What a test leaves open is closed and named, and the window goes on.
TEST_F(WindowTest, ABoxLeftOpenIsClosedAndNamed) {
    // Four bytes that begin like a GIF and then stop, so the run fails and puts up its error box.
    // The test leaves that box open for CloseLeftOpen to find.
    App().Drop(App().Edit(1), {Put(L"text.gif", std::vector<std::uint8_t>{'G', 'I', 'F', '0'}).native()});
    App().Click(App().Convert());
    ASSERT_NE(App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor"), nullptr) << "no error box";
    const std::vector<std::wstring> closed = App().CloseLeftOpen();
    ASSERT_EQ(closed.size(), 1u);
    // rfind with position 0 can match at the beginning alone, so this tests a prefix: class name,
    // quoted caption, then the bracket before the box's text.
    EXPECT_EQ(closed[0].rfind(L"#32770 \"Kestrune Lumaris Convertor\" (", 0), 0u) << Utf8(closed[0]);
    EXPECT_NE(closed[0].find(L"text.gif\nPremature end of data."), std::wstring::npos) << Utf8(closed[0]);
    // The run was held by the box. Once that is closed, Convert has to come back, and a second
    // call has nothing left to close, so TearDown adds no failure either.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(App().Convert()); }));
    EXPECT_TRUE(App().CloseLeftOpen().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRunTest,
    testing::Values(FailureRow{"NotAGif", L"text.gif", "This is plain text.\n"},
                    FailureRow{"MissingFile", L"missing.gif", ""}),
    [](const testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// A visible dialog-class window of the program's thread with the caption; nullptr when none.
HWND BoxOf(const Program& program) {
    struct Search {
        HWND Found = nullptr;
    } search;
    // The lambda captures nothing, so that it converts to the plain callback Windows expects; the
    // result travels through the LPARAM instead. FALSE ends the enumeration at the first match.
    EnumThreadWindows(
        program.ThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window) && ClassNameOf(window) == L"#32770" &&
                WindowText(window) == L"Kestrune Lumaris Convertor") {
                reinterpret_cast<Search*>(found)->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

struct ReportRow {
    const char* name;
    int frames;
    std::string text;  // "" for no box; {N} where the stray byte lies
    // A byte that starts no block in the trailer's place, read as the end.
    bool strayByte = false;
};

void PrintTo(const ReportRow& row, std::ostream* os) { *os << row.name; }

class RunReportTest : public WindowTest, public testing::WithParamInterface<ReportRow> {};

// After a completed run one warning box lists the slots that exported nothing
// or left frames unused; after a clean run there is none.
TEST_P(RunReportTest, ListsTheSlotsThatLostFrames) {
    std::vector<FramePixels> frames;
    for (int i = 0; i < GetParam().frames; ++i) frames.push_back(FramePixels{3, 2, std::vector<Rgb>(6, Rgb{9, 9, 9})});
    std::vector<std::uint8_t> bytes = SimpleAnimation(frames);
    std::string text = GetParam().text;
    if (GetParam().strayByte) {
        bytes.back() = 0x00;
        text.replace(text.find("{N}"), 3, std::to_string(bytes.size() - 1));
    }
    const fs::path gif = Put(L"anim.gif", bytes);
    App().Drop(App().Edit(1), {gif.native()});
    App().Click(App().Convert());
    if (text.empty()) {
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(App().ExportDir() / "liste.txt") && IsWindowEnabled(App().Convert()); }));
        App().Settle();
        // A box would be modal: the window disabled while it shows.
        EXPECT_TRUE(IsWindowEnabled(App().Main()));
        EXPECT_EQ(BoxOf(App()), nullptr);
        return;
    }
    HWND box = App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no box after the run";
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), Wide(text));
    // The run completed before the box: the list is written, Convert enabled.
    EXPECT_TRUE(fs::exists(App().ExportDir() / "liste.txt"));
    EXPECT_TRUE(IsWindowEnabled(App().Convert()));
    App().Click(GetDlgItem(box, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the box did not close on OK";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunReportTest,
    testing::Values(ReportRow{"SevenFrames", 7, "Walk / Ch\u016Fze: anim.gif: 7 frames, fewer than 8: nothing exported"},
                    ReportRow{"NineteenFrames", 19,
                              "Walk / Ch\u016Fze: anim.gif: 19 frames: 5 blocks of 2 exported, the last 3 frames not used"},
                    ReportRow{"SixteenFramesNoBox", 16, ""},
                    ReportRow{"SixteenFramesDamaged", 16,
                              "Walk / Ch\u016Fze: anim.gif: 16 frames: 5 blocks of 2 exported; damaged: byte 0x00 at {N}, "
                              "after frame 16, read as the end",
                              true}),
    [](const testing::TestParamInfo<ReportRow>& info) { return std::string(info.param.name); });

// Several files, a folder, or one file off the rows: each GIF goes to the
// slot its name names, and the names of no slot are listed in one box.
// Four folders of 70 characters: past MAX_PATH in any test's folder.
const std::wstring LongFolder = std::wstring(70, L'a') + L"\\" + std::wstring(70, L'b') + L"\\" +
                                std::wstring(70, L'c') + L"\\" + std::wstring(70, L'd');
const std::wstring LongFolderWalk = LongFolder + L"\\walk.gif";
const std::wstring LongFolderTakeOff = LongFolder + L"\\TakeOff.gif";

// Several files, a folder, or one file off the rows: each GIF goes to the
// slot its name names, and the names of no slot are listed in one box.
struct DropByNameRow {
    const char* name;
    const char* target;                                 // row 3's "edit" or "button", or the "window"
    std::vector<const wchar_t*> files;                  // in the test's folder
    std::vector<std::pair<int, const wchar_t*>> picks;  // order and file in the test's folder
    std::wstring box;                                   // the box's text, {D} the test's folder; "" for none
};

void PrintTo(const DropByNameRow& row, std::ostream* os) { *os << row.name; }

class DropByNameTest : public WindowTest, public testing::WithParamInterface<DropByNameRow> {};

TEST_P(DropByNameTest, PicksEachGifByItsNameAndListsTheRefusedInOneBox) {
    for (const wchar_t* name : {L"walk.gif", L"L\u00E9t\u00E1n\u00ED.GIF", L"unknown.gif", L"IDLE.GIF",
                                L"Ryt\u00ED\u0159\\walk.gif", L"Ryt\u00ED\u0159\\TakeOff.gif",
                                L"Ryt\u00ED\u0159\\old\\fly.gif"}) {
        Put(name, SixteenFrameGif());
    }
    Put(L"Ryt\u00ED\u0159\\notes.txt", {'x'});
    // A PNG named as a GIF.
    Put(L"png\\fly.gif", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    // A figure's folder whose path is past MAX_PATH.
    Put(LongFolderWalk, SixteenFrameGif());
    Put(LongFolderTakeOff, SixteenFrameGif());
    fs::create_directories(Folder() / L"folder.gif");
    std::vector<std::wstring> files;
    for (const wchar_t* file : GetParam().files) files.push_back((Folder() / file).native());
    const std::string target = GetParam().target;
    HWND receiver = target == "edit" ? App().Edit(3) : target == "button" ? App().PickButton(3) : App().Main();

    if (GetParam().box.empty()) {
        App().Drop(receiver, files);
        App().Settle();
        // A box would be modal: the window disabled while it shows.
        EXPECT_TRUE(IsWindowEnabled(App().Main()));
        EXPECT_EQ(BoxOf(App()), nullptr);
    } else {
        App().Drop(receiver, files, Program::DropWait::Posted);
        HWND box = App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
        ASSERT_NE(box, nullptr) << "no box after the drop";
        std::wstring text = GetParam().box;
        if (const std::size_t at = text.find(L"{D}"); at != std::wstring::npos) text.replace(at, 3, Folder().native());
        EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), text);
        App().Click(GetDlgItem(box, IDOK));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the box did not close on OK";
        App().Settle();
    }
    std::vector<std::wstring> expected;
    for (int order = 1; order <= SlotCount; ++order) expected.push_back(Label(order));
    for (const auto& [order, file] : GetParam().picks) expected[std::size_t(order - 1)] = (Folder() / file).native();
    for (int order = 1; order <= SlotCount; ++order) {
        EXPECT_EQ(WindowText(App().Edit(order)), expected[std::size_t(order - 1)]) << "row " << order;
    }
}

// The first line of the box; what was refused follows, with the reason after the name.
const std::wstring NotPicked = L"These dropped files were not picked:\n";

INSTANTIATE_TEST_SUITE_P(
    Drops, DropByNameTest,
    testing::Values(
        DropByNameRow{"FilesOnAnEdit", "edit", {L"walk.gif", L"L\u00E9t\u00E1n\u00ED.GIF", L"unknown.gif"},
                      {{1, L"walk.gif"}, {20, L"L\u00E9t\u00E1n\u00ED.GIF"}}, NotPicked + L"unknown.gif names no slot"},
        DropByNameRow{"TwoFilesOnAnEdit", "edit", {L"walk.gif", L"IDLE.GIF"}, {{1, L"walk.gif"}},
                      NotPicked + L"IDLE.GIF names no slot"},
        DropByNameRow{"AFolderOnAButton", "button", {L"Ryt\u00ED\u0159"},
                      {{1, L"Ryt\u00ED\u0159\\walk.gif"}, {21, L"Ryt\u00ED\u0159\\TakeOff.gif"}}, L""},
        DropByNameRow{"AFolderOnTheWindow", "window", {L"Ryt\u00ED\u0159"},
                      {{1, L"Ryt\u00ED\u0159\\walk.gif"}, {21, L"Ryt\u00ED\u0159\\TakeOff.gif"}}, L""},
        DropByNameRow{"AFolderWithoutGifs", "button", {L"folder.gif"}, {},
                      NotPicked + L"{D}\\folder.gif holds no GIF files"},
        DropByNameRow{"OneFileOnTheWindow", "window", {L"walk.gif"}, {{1, L"walk.gif"}}, L""},
        DropByNameRow{"OneFileOfNoSlotOnTheWindow", "window", {L"unknown.gif"}, {},
                      NotPicked + L"unknown.gif names no slot"},
        DropByNameRow{"APngNamedAsAGif", "window", {L"walk.gif", L"png\\fly.gif"}, {{1, L"walk.gif"}},
                      NotPicked + L"fly.gif: not a GIF file"},
        DropByNameRow{"APngNamedAsAGifOnAnEdit", "edit", {L"png\\fly.gif"}, {}, NotPicked + L"fly.gif: not a GIF file"},
        DropByNameRow{"AFolderPastMaxPath", "window", {LongFolder.c_str()},
                      {{1, LongFolderWalk.c_str()}, {21, LongFolderTakeOff.c_str()}}, L""}),
    [](const testing::TestParamInfo<DropByNameRow>& info) { return std::string(info.param.name); });

struct QuestionRow {
    const char* name;
    int answer;  // IDYES, IDNO, or IDCANCEL for Esc
    bool replaced;
};

void PrintTo(const QuestionRow& row, std::ostream* os) { *os << row.name; }

class EmptyRunTest : public WindowTest, public testing::WithParamInterface<QuestionRow> {};

// Convert with no slot picked over a list asks first; only Yes empties it.
TEST_P(EmptyRunTest, AsksBeforeEmptyingTheList) {
    // One entry of three lines, which is why the question speaks of 1 frame.
    const std::string list = "0:0\r\nCenterX:2\r\nCenterY:0\r\n";
    fs::create_directories(App().ExportDir());
    WriteText(App().ExportDir() / "liste.txt", list);
    App().Click(App().Convert());
    HWND box = App().WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no question";
    // Searched for and not compared whole, since the dialog may hold other static texts beside the
    // question.
    EXPECT_NE(StaticTexts(box).find(L"No slot is picked. Replace Export\\liste.txt (1 frame) with an empty list?"),
              std::wstring::npos)
        << StaticTexts(box);
    // Esc is sent as a key, because the point is what the key does and not a button. It goes to
    // the No button if the dialog has one under that ID, else to the dialog.
    if (GetParam().answer == IDCANCEL) {
        HWND focus = GetDlgItem(box, IDNO);
        App().Type(focus != nullptr ? focus : box, VK_ESCAPE);
    } else {
        HWND button = GetDlgItem(box, GetParam().answer);
        ASSERT_NE(button, nullptr);
        App().Click(button);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the question did not close";
    App().Settle();
    if (GetParam().replaced) {
        // After Yes the old list is still there until the run writes the new one, so its content
        // is polled. Empty means no bytes, or just the three of the byte order mark.
        const auto emptied = [&] {
            const std::vector<std::uint8_t> bytes = ReadBytes(App().ExportDir() / "liste.txt");
            return bytes.empty() || (ListNeedsByteOrderMark(AnsiCodePage()) && bytes.size() == 3);
        };
        ASSERT_TRUE(WaitUntil(emptied));
    } else {
        // No and Esc have to leave the list as it was, byte for byte. The Settle above gives a run
        // that was started by mistake time to show.
        EXPECT_EQ(ReadText(App().ExportDir() / "liste.txt"), list);
    }
    EXPECT_TRUE(IsWindowEnabled(App().Convert()));
}

INSTANTIATE_TEST_SUITE_P(Answers, EmptyRunTest,
                         testing::Values(QuestionRow{"Yes", IDYES, true}, QuestionRow{"No", IDNO, false},
                                         QuestionRow{"Esc", IDCANCEL, false}),
                         [](const testing::TestParamInfo<QuestionRow>& info) { return std::string(info.param.name); });

// How the user closes the window: its WM_CLOSE, or Alt+F4 typed on the
// keyboard, which reaches the window with the focus as the system's input.
struct CloseRow {
    const char* name;
    bool altF4;
};

void PrintTo(const CloseRow& row, std::ostream* os) { *os << row.name; }

class CloseDuringARunTest : public WindowTest, public testing::WithParamInterface<CloseRow> {};

TEST_P(CloseDuringARunTest, EndsTheProgramWithCodeZeroOnceTheRunHasEnded) {
    // 240 frames to a slot: five blocks of 30 frames each are written, in four slots.
    const fs::path gif = Put(L"long.gif", LongGif(240, 48));
    for (int order = 1; order <= 4; ++order) App().Drop(App().Edit(order), {gif.native()});
    ASSERT_EQ(WindowText(App().Edit(4)), gif.native());
    const std::wstring caption = WindowText(App().Main());

    App().Click(App().Convert());
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(App().Convert()); })) << "the run did not start";
    if (GetParam().altF4) {
        ASSERT_TRUE(SetForegroundWindow(App().Main()));
        INPUT keys[4] = {};
        for (INPUT& key : keys) key.type = INPUT_KEYBOARD;
        keys[0].ki.wVk = VK_MENU;
        keys[1].ki.wVk = VK_F4;
        keys[2].ki.wVk = VK_F4;
        keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
        keys[3].ki.wVk = VK_MENU;
        keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
        ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
    } else {
        PostMessageW(App().Main(), WM_CLOSE, 0, 0);
    }
    // The close is held back, not refused: the window answers, stays on the
    // screen with a caption that says why, and the run goes on.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(App().Main()) == caption + L" \u2014 closing after this run"; }))
        << Utf8(WindowText(App().Main()));
    EXPECT_TRUE(App().Settle());
    EXPECT_TRUE(IsWindowVisible(App().Main()));
    EXPECT_FALSE(fs::exists(App().ExportDir() / "liste.txt")) << "the run ended before the close reached it";

    EXPECT_EQ(App().WaitForExit(std::chrono::milliseconds(120000)), 0u);
    const std::string list = ReadText(App().ExportDir() / "liste.txt");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3 * 4 * 5 * 30) << "three lines for every frame";
    EXPECT_TRUE(fs::exists(App().ExportDir() / "19_29.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringARunTest,
                         testing::Values(CloseRow{"WmClose", false}, CloseRow{"AltF4", true}),
                         [](const testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ResetDuringARunLeavesTheSlotsNotYetReachedOut) {
    const fs::path gif = Put(L"long.gif", LongGif(240, 48));
    for (int order = 1; order <= 4; ++order) App().Drop(App().Edit(order), {gif.native()});

    App().Click(App().Convert());
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(App().Convert()); })) << "the run did not start";
    // Handled between two frames of row 1: rows 2 to 4 show their labels
    // when the batch reaches them, so it skips them.
    App().ClickAndWait(App().Reset());
    // The label is back while the run goes on, so Reset is handled during a run and not put off
    // until its end.
    EXPECT_EQ(WindowText(App().Edit(2)), Label(2));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(App().ExportDir() / "liste.txt") && IsWindowEnabled(App().Convert()); },
                          std::chrono::milliseconds(120000)));
    const std::string list = ReadText(App().ExportDir() / "liste.txt");
    // 3 * 5 * 30 = 450 line ends. Row 1 is exported in full although its text was reset as well,
    // as the run had already begun on it.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3 * 5 * 30) << "row 1's frames only";
    // 5_0.bmp would be the first file of row 2, whose output numbers start at (2 - 1) * 5 = 5.
    EXPECT_FALSE(fs::exists(App().ExportDir() / "5_0.bmp"));
}

// Anchors.

struct SizeRow {
    const char* name;
    int width;
    int height;
};

void PrintTo(const SizeRow& row, std::ostream* os) { *os << row.name; }

class ResizeTest : public WindowTest, public testing::WithParamInterface<SizeRow> {};

// Brings the client area to the given size. SetWindowPos takes the size of the whole window, so
// AdjustWindowRectEx first adds the border and caption that belong to the window's own styles. It
// moves left and top below zero, which is why the size is taken as a difference.
void ResizeClientArea(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_P(ResizeTest, ControlsKeepTheirDistancesToTheEdgesTheyAreAnchoredTo) {
    const DesignedForm form = ReadDesignedForm(MainUiPath());
    ResizeClientArea(App().Main(), GetParam().width, GetParam().height);
    RECT client{};
    // The rectangle lives outside the lambda, so that after a timeout the message shows the last
    // size that was read.
    ASSERT_TRUE(WaitUntil([&] {
        GetClientRect(App().Main(), &client);
        return client.right == GetParam().width && client.bottom == GetParam().height;
    })) << "client area " << client.right << " x " << client.bottom;
    App().Settle();

    // How far the client area has grown against the form; negative when it has shrunk. With the
    // designed 624 x 586, "Larger" gives 100 and 50, "Smaller" -200 and -100.
    const int dx = GetParam().width - form.ClientWidth;
    const int dy = GetParam().height - form.ClientHeight;
    for (const DesignedControl& designed : form.Controls) {
        SCOPED_TRACE(designed.Name + " (" + designed.Anchors + ")");
        const bool left = designed.Anchored("akLeft"), right = designed.Anchored("akRight");
        const bool top = designed.Anchored("akTop"), bottom = designed.Anchored("akBottom");
        const RECT rect = RectInParent(App().Control(designed.Name));
        // A control anchored to the right alone moves with that edge and keeps its width. Anchored
        // to both sides it stays where it is and takes up the difference in width; anchored to the
        // left alone it does neither. In "Larger" the first kind moves by 100 and the second grows
        // by 100. Top and bottom work the same way below.
        EXPECT_EQ(rect.left, designed.Left + (right && !left ? dx : 0));
        EXPECT_EQ(rect.right - rect.left, designed.Width + (right && left ? dx : 0));
        EXPECT_EQ(rect.top, designed.Top + (bottom && !top ? dy : 0));
        EXPECT_EQ(rect.bottom - rect.top, designed.Height + (bottom && top ? dy : 0));
    }

    // Back to the designed size, everything is where the form has it.
    ResizeClientArea(App().Main(), form.ClientWidth, form.ClientHeight);
    // Convert's designed place serves as the sign that the controls have been laid out again,
    // since the window's new size alone does not tell that.
    ASSERT_TRUE(WaitUntil([&] {
        const RECT convert = RectInParent(App().Convert());
        return convert.left == 496 && convert.top == 537;
    }));
    const RECT bar = RectInParent(App().Control("ProgressBar"));
    // The width has to come back exactly. If the controls were laid out from their last position
    // and not from the designed one, errors from the first resize could remain here.
    EXPECT_EQ(bar.right - bar.left, 608);
}

// One size above and one below the designed one in both directions, so that the differences are
// checked with either sign.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         testing::Values(SizeRow{"Larger", 724, 636}, SizeRow{"Smaller", 424, 486}),
                         [](const testing::TestParamInfo<SizeRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumaris::test
