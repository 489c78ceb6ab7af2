// The pick dialog's first opening (the Pictures folder, the focus in the File
// name box) and a slot holding a path longer than its edit and than MAX_PATH:
// the edit shows the path's end, its tooltip the slot's label and the whole
// path, and the run converts the file.
#include "ProgramDriver.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Slots.h"
#include "SystemText.h"
#include "TestSupport.h"
#include "WindowFixtures.h"

namespace lumaris::test {
namespace {

namespace fs = std::filesystem;

std::wstring Label(int order) {
    return Wide(std::string(SlotLabels[std::size_t(order - 1)]));
}

fs::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

HWND FocusOf(const Program& program) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    return GetGUIThreadInfo(program.ThreadId(), &thread) ? thread.hwndFocus : nullptr;
}

TEST(PickDialogTest, OpensInPicturesWithTheFocusInTheFileNameBox) {
    fs::path pictures = KnownFolder(FOLDERID_Pictures);
    if (!fs::is_directory(pictures)) pictures = KnownFolder(FOLDERID_Profile);
    ASSERT_TRUE(fs::is_directory(pictures));
    TempDir dir;
    Program program(dir.Path());

    program.Click(program.PickButton(1));
    HWND dialog = program.WaitForWindow(L"#32770", L"Vyberte obr\u00E1zek pro " + Label(1));
    ASSERT_NE(dialog, nullptr) << "no dialog";
    HWND name = FileNameBox(dialog);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(program) == name; }))
        << "the focus is on a " << DisplayPath(fs::path(ClassNameOf(FocusOf(program))));
    program.Click(GetDlgItem(dialog, IDCANCEL));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));

    // A bare name is a file in the folder the dialog shows.
    program.PickThroughDialog(1, L"pick.gif");
    EXPECT_EQ(fs::path(WindowText(program.Edit(1))), pictures / L"pick.gif");
}

// The edit's text from the character at index on, as the edit draws it: the
// x of the character's left edge in the edit's client area.
int CharacterX(HWND edit, int index) {
    return short(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, WPARAM(index), 0)));
}

TEST(LongPathTest, PathOf300CharactersShowsItsEndAndItsTooltipAndConverts) {
    TempDir dir;
    // Folders of 60 characters each until the path is 300 long.
    fs::path gif = dir.Path();
    while (gif.native().size() < 300 - 70) gif /= std::wstring(60, L'f') + std::to_wstring(gif.native().size() % 10);
    gif /= std::wstring(300 - gif.native().size() - 1 - 4, L'g') + L".gif";
    ASSERT_EQ(gif.native().size(), 300u);
    fs::create_directories(gif.parent_path());
    WriteBytes(gif, SixteenFrameGif());

    // Dropped, as Explorer hands it over: Wine's open dialog copies a typed
    // name into a buffer of MAX_PATH characters and crashes on a longer one.
    Program program(dir.Path());
    HWND edit = program.Edit(1);
    program.Drop(edit, {gif.native()});
    ASSERT_EQ(WindowText(edit), gif.native());

    // The end in view, the start scrolled away to the left.
    RECT client{};
    GetClientRect(edit, &client);
    const int last = int(gif.native().size()) - 1;
    EXPECT_TRUE(WaitUntil([&] { return CharacterX(edit, last) > 0 && CharacterX(edit, last) < client.right; }))
        << "the last character is at x " << CharacterX(edit, last);
    EXPECT_LT(CharacterX(edit, 0), 0) << "the path's start is in view";

    // The tooltip: the pointer over the edit, the tooltip window's text.
    RECT place{};
    GetWindowRect(edit, &place);
    SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    const std::wstring expected = Label(1) + L"\r\n" + gif.native();
    HWND tip = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        SetCursorPos((place.left + place.right) / 2 + 1, (place.top + place.bottom) / 2);
        SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        tip = program.WaitForWindow(L"tooltips_class32", expected);
        return tip != nullptr;
    }, std::chrono::milliseconds(10000))) << "no tooltip with the label and the path";
    SetCursorPos(0, 0);

    program.Click(program.Convert());
    ASSERT_TRUE(WaitUntil(
        [&] { return fs::exists(program.ExportDir() / "liste.txt") && IsWindowEnabled(program.Convert()); }));
    EXPECT_TRUE(fs::exists(program.ExportDir() / "0_0.bmp"));
    EXPECT_TRUE(fs::exists(program.ExportDir() / "4_1.bmp"));
    EXPECT_EQ(program.Close(), 0u);
}

}  // namespace
}  // namespace lumaris::test
