// The figure kept whole across starts: the picks, the option and the export
// folder remembered in the settings file under APPDATA, a dropped folder that
// sets every slot, and the export folder under the preview with Open and
// Change. lumaris-convertor.exe as a process, under Wine or on Windows.
#include "ProgramDriver.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FormSettings.h"
#include "SystemText.h"
#include "Slots.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;

std::wstring Label(int order) {
    return Wide(std::string(SlotLabels[std::size_t(order - 1)]));
}

bool OptionChecked(const Program& program) {
    return SendMessageW(program.Control("CheckBox"), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<std::wstring> SlotTexts(const Program& program) {
    std::vector<std::wstring> texts;
    for (int order = 1; order <= SlotCount; ++order) texts.push_back(WindowText(program.Edit(order)));
    return texts;
}

std::vector<std::wstring> Labels() {
    std::vector<std::wstring> labels;
    for (int order = 1; order <= SlotCount; ++order) labels.push_back(Label(order));
    return labels;
}

// The file's text, read sharing it for every access, deletion included: the
// program replaces the settings file while the test watches it, and a reader
// that shares less would make that replacement fail.
std::string ReadLettingItBeReplaced(const fs::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(handle);
    return text;
}

// The text a settings file holds once the program has written it.
bool SettingsHold(const Program& program, const std::string& text) {
    return WaitUntil([&] { return ReadLettingItBeReplaced(program.SettingsFile()).find(text) != std::string::npos; });
}

TEST(FigureTest, PicksTheOptionAndTheFolderAreRememberedAcrossTwoStarts) {
    TempDir dir;
    const fs::path walk = dir / L"Animace" / L"Ch\u016Fze.gif";
    fs::create_directories(walk.parent_path());
    WriteBytes(walk, SixteenFrameGif());
    fs::create_directories(dir / L"Sk\u0159et");
    {
        Program program(dir.Path());
        program.PickThroughDialog(1, walk.native());
        ASSERT_TRUE(WaitUntil([&] { return WindowText(program.Edit(1)) == walk.native(); }));
        EXPECT_EQ(program.ChooseFolderThroughDialog((dir / L"Sk\u0159et").native()),
                  L"Vyberte slo\u017Eku pro export");
        ASSERT_TRUE(WaitUntil([&] { return WindowText(program.Control("Edit23")) == (dir / L"Sk\u0159et").native(); }))
            << DisplayPath(fs::path(WindowText(program.Control("Edit23"))));
        // Last, so that the box's click alone has to save it.
        program.Click(program.Control("CheckBox"));
        ASSERT_TRUE(SettingsHold(program, "RemoveTransparency=false"));
        EXPECT_EQ(program.Close(), 0u);
    }
    {
        Program program(dir.Path());
        std::vector<std::wstring> expected = Labels();
        expected[0] = walk.native();
        EXPECT_EQ(SlotTexts(program), expected);
        EXPECT_FALSE(OptionChecked(program));
        EXPECT_EQ(WindowText(program.Control("Edit23")), (dir / L"Sk\u0159et").native());
        // The run converts into the folder remembered.
        program.Click(program.Convert());
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir / L"Sk\u0159et" / "liste.txt"); }));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.Convert()) != FALSE; }));
        EXPECT_TRUE(fs::exists(dir / L"Sk\u0159et" / "4_1.bmp"));
        EXPECT_FALSE(fs::exists(program.ExportDir()));
        // Reset unpicks every slot, for the next start too.
        program.ClickAndWait(program.Reset());
        ASSERT_TRUE(SettingsHold(program, "Slot1=\n"));
    }
    Program program(dir.Path());
    EXPECT_EQ(SlotTexts(program), Labels());
    EXPECT_FALSE(OptionChecked(program));
}

// Settings that cannot be read or make no sense start the window as on a
// first start, with no box.
TEST(FigureTest, SettingsThatMakeNoSenseStartAsAFirstStart) {
    TFormSettings climbing;
    climbing.ExportFolder = "C:\\Users\\..\\Windows";
    for (const std::string& text : {std::string("[Lumaris Convertor]\nSlot1=walk.gif\nRemoveTransparency=false\n"),
                                    FormatSettings(climbing), std::string("\xFF\xFE\x01\x02", 4)}) {
        TempDir dir;
        fs::create_directories(SettingsFileFor(dir.Path()).parent_path());
        WriteText(SettingsFileFor(dir.Path()), text);
        Program program(dir.Path());
        EXPECT_EQ(SlotTexts(program), Labels());
        EXPECT_TRUE(OptionChecked(program));
        EXPECT_EQ(WindowText(program.Control("Edit23")), program.ExportDir().native());
        program.Settle();
        EXPECT_TRUE(IsWindowEnabled(program.Main())) << "a box shows";
    }
}

// A folder dropped is the whole figure: its GIFs pick their slots and every
// other slot is emptied; files change only the slots they name.
TEST(FigureTest, AFolderDroppedIsTheWholeFigure) {
    TempDir dir;
    for (const wchar_t* name : {L"attack1.gif", L"walk.gif", L"fly.gif", L"Ryt\u00ED\u0159\\walk.gif",
                                L"Ryt\u00ED\u0159\\TakeOff.gif"}) {
        fs::create_directories((dir / name).parent_path());
        WriteBytes(dir / name, SixteenFrameGif());
    }
    Program program(dir.Path());
    program.Drop(program.Edit(5), {(dir / L"attack1.gif").native()});
    program.Drop(program.Edit(14), {(dir / L"walk.gif").native()});
    ASSERT_EQ(WindowText(program.Edit(5)), (dir / L"attack1.gif").native());
    program.Drop(program.Main(), {(dir / L"Ryt\u00ED\u0159").native()});
    std::vector<std::wstring> expected = Labels();
    expected[0] = (dir / L"Ryt\u00ED\u0159\\walk.gif").native();
    expected[20] = (dir / L"Ryt\u00ED\u0159\\TakeOff.gif").native();
    EXPECT_EQ(SlotTexts(program), expected);

    program.Drop(program.Main(), {(dir / L"walk.gif").native(), (dir / L"fly.gif").native()});
    expected[0] = (dir / L"walk.gif").native();
    expected[19] = (dir / L"fly.gif").native();
    EXPECT_EQ(SlotTexts(program), expected);
    program.Settle();
    EXPECT_TRUE(IsWindowEnabled(program.Main())) << "a box shows";
}

// The export folder under the preview: its caption, the whole path in a
// read-only edit that shows its end, Open and Change in the form's places.
TEST(FigureTest, TheExportFolderIsShownUnderThePreview) {
    TempDir dir;
    Program program(dir.Path());
    EXPECT_EQ(WindowText(program.Control("Label1")), L"Export folder | Slo\u017Eka pro export:");
    HWND folder = program.Control("Edit23");
    EXPECT_EQ(WindowText(folder), program.ExportDir().native());
    EXPECT_TRUE(GetWindowLongW(folder, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(WindowText(program.Control("Button25")), L"Open | Otev\u0159\u00EDt");
    EXPECT_EQ(WindowText(program.Control("Button26")), L"Change\u2026 | Zm\u011Bnit\u2026");
    // The edit's caret at the end of the path: its end is what shows.
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(folder, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(end, DWORD(WindowText(folder).size()));
    // The preview's bottom edge is above the caption, the buttons' above Reset.
    const RECT img = RectInParent(program.Control("img"));
    const RECT caption = RectInParent(program.Control("Label1"));
    const RECT open = RectInParent(program.Control("Button25"));
    const RECT reset = RectInParent(program.Reset());
    EXPECT_LT(img.bottom, caption.top);
    EXPECT_LT(open.bottom, reset.top);
}

// A visible top-level window of another process whose caption holds text:
// the file manager's window on a folder.
HWND OtherProcessWindowShowing(const Program& program, const std::wstring& text) {
    struct Search {
        DWORD Own;
        const std::wstring* Text;
        HWND Found = nullptr;
    } search{0, &text};
    GetWindowThreadProcessId(program.Main(), &search.Own);
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == search->Own || !IsWindowVisible(window)) return TRUE;
            if (WindowText(window).find(*search->Text) == std::wstring::npos) return TRUE;
            search->Found = window;
            return FALSE;
        },
        LPARAM(&search));
    return search.Found;
}

// Open makes the folder when it is not there yet and hands it to the file
// manager; a folder that cannot be made is named in the error box.
TEST(FigureTest, OpenMakesTheFolderOrNamesWhyNot) {
    TempDir dir;
    {
        Program program(dir.Path());
        program.Click(program.Control("Button25"));
        EXPECT_TRUE(WaitUntil([&] { return fs::is_directory(program.ExportDir()); }));
        HWND manager = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (manager = OtherProcessWindowShowing(program, L"Export")) != nullptr; }))
            << "no file manager showed the folder";
        if (manager != nullptr) PostMessageW(manager, WM_CLOSE, 0, 0);
        program.Settle();
        EXPECT_TRUE(IsWindowEnabled(program.Main())) << "a box shows";
    }
    WriteText(dir / "blocker", "a file where a folder goes");
    const fs::path blocked = dir / "blocker" / "Export";
    fs::create_directories(SettingsFileFor(dir.Path()).parent_path());
    TFormSettings settings;
    settings.ExportFolder = DisplayPath(blocked);
    WriteText(SettingsFileFor(dir.Path()), FormatSettings(settings));
    Program program(dir.Path());
    program.Click(program.Control("Button25"));
    HWND box = program.WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no error box";
    const std::wstring text = StaticTexts(box);
    EXPECT_NE(text.find(L"Cannot create folder \"" + blocked.native() + L"\". "), std::wstring::npos) << DisplayPath(fs::path(text));
    program.Click(GetDlgItem(box, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
}


HWND FocusOf(const Program& program) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    return GetGUIThreadInfo(program.ThreadId(), &thread) ? thread.hwndFocus : nullptr;
}

// Waits for the program's question, checks it says each of the parts, and
// answers it: "Yes" or "No" clicked, or "Enter" or "Esc" typed.
void Answer(Program& program, const std::vector<std::wstring>& parts, const std::string& answer) {
    HWND box = program.WaitForWindow(L"#32770", L"Kestrune Lumaris Convertor");
    ASSERT_NE(box, nullptr) << "no question";
    const std::wstring text = StaticTexts(box);
    for (const std::wstring& part : parts) EXPECT_NE(text.find(part), std::wstring::npos) << DisplayPath(fs::path(text));
    if (answer == "Yes" || answer == "No") {
        HWND button = GetDlgItem(box, answer == "Yes" ? IDYES : IDNO);
        ASSERT_NE(button, nullptr);
        program.Click(button);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return IsChild(box, FocusOf(program)) != FALSE; })) << "nothing in the box has the focus";
        program.Type(FocusOf(program), answer == "Enter" ? VK_RETURN : VK_ESCAPE);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << "the question did not close";
}

// Converts and waits until the run, its questions included, has ended: the
// bar, set back to 0 first, stands at its maximum, which a completed run sets
// at its end, and no box holds the window.
void ConvertAndWait(Program& program, const std::function<void()>& whileRunning = {}) {
    HWND bar = program.Control("ProgressBar");
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    const auto maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    program.Click(program.Convert());
    if (whileRunning) whileRunning();
    ASSERT_TRUE(WaitUntil([&] {
        return SendMessageW(bar, PBM_GETPOS, 0, 0) == maximum && IsWindowEnabled(program.Convert()) &&
               IsWindowEnabled(program.Main());
    })) << "the run did not end";
    program.Settle();
}

struct KeepRow {
    const char* name;
    const char* answer;
    bool kept;
};

void PrintTo(const KeepRow& row, std::ostream* os) { *os << row.name; }

class KeepOthersTest : public testing::TestWithParam<KeepRow> {};

// A run of one slot over the list of a run of two asks whether the other
// slot's frames stay listed: Yes, also Enter's and Esc's answer, keeps the
// list of the run of both; No drops them, and then asks about their files.
TEST_P(KeepOthersTest, AsksBeforeTheListIsWritten) {
    TempDir dir;
    const fs::path gif = dir / "walk.gif";
    WriteBytes(gif, SixteenFrameGif());
    Program program(dir.Path());
    program.Drop(program.Edit(1), {gif.native()});
    program.Drop(program.Edit(2), {gif.native()});
    ConvertAndWait(program);
    const std::string whole = ReadText(program.ExportDir() / "liste.txt");
    program.ClickAndWait(program.Reset());
    program.Drop(program.Edit(1), {gif.native()});
    ConvertAndWait(program, [&] {
        Answer(program, {L"This run converts 1 slot (Walk). Export\\liste.txt also lists 1 other slot (10 frames), "
                         L"whose files stay. Keep them in the list?"},
               GetParam().answer);
        if (!GetParam().kept) {
            Answer(program, {L"Export holds 10 frame files that liste.txt does not name (5_0.bmp \u2026 9_1.bmp).",
                             L"Remove them?"},
                   "No");
        }
    });
    const std::string list = ReadText(program.ExportDir() / "liste.txt");
    if (GetParam().kept) {
        EXPECT_EQ(list, whole);
    } else {
        EXPECT_EQ(list.find("5:0\r\n"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(program.ExportDir() / "9_1.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Answers, KeepOthersTest,
                         testing::Values(KeepRow{"Yes", "Yes", true}, KeepRow{"Enter", "Enter", true},
                                         KeepRow{"Esc", "Esc", true}, KeepRow{"No", "No", false}),
                         [](const testing::TestParamInfo<KeepRow>& info) { return std::string(info.param.name); });

class StaleFramesTest : public testing::TestWithParam<KeepRow> {};

// The frame files the new list does not name: named in the box after the
// run, which asks to remove them, No the default of Enter and Esc.
TEST_P(StaleFramesTest, AreNamedAndRemovedOnYes) {
    TempDir dir;
    WriteBytes(dir / "sixteen.gif", SixteenFrameGif());
    WriteBytes(dir / "eight.gif", LongGif(8, 4));
    Program program(dir.Path());
    program.Drop(program.Edit(1), {(dir / "sixteen.gif").native()});
    ConvertAndWait(program);
    program.Drop(program.Edit(1), {(dir / "eight.gif").native()});
    ConvertAndWait(program, [&] {
        Answer(program, {L"Export holds 5 frame files that liste.txt does not name (0_1.bmp \u2026 4_1.bmp).",
                         L"Remove them?"},
               GetParam().answer);
    });
    const bool removed = !GetParam().kept;
    for (const char* name : {"0_1.bmp", "2_1.bmp", "4_1.bmp"}) {
        EXPECT_EQ(fs::exists(program.ExportDir() / name), !removed) << name;
    }
    EXPECT_TRUE(fs::exists(program.ExportDir() / "4_0.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Answers, StaleFramesTest,
                         testing::Values(KeepRow{"Yes", "Yes", false}, KeepRow{"No", "No", true},
                                         KeepRow{"Enter", "Enter", true}, KeepRow{"Esc", "Esc", true}),
                         [](const testing::TestParamInfo<KeepRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumaris::test
