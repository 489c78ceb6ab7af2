// Drives lumaris-convertor.exe from outside, as a user and the system would:
// the program runs as a process of its own, started from a copy in a folder
// of the test's choosing (so its Export folder is there, and with APPDATA its
// settings file), and is reached only
// through its windows' messages and the Win32 API.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FormView.h"

namespace lumaris::test {

// Wine answers a message to another process in milliseconds but opens a
// common dialog, with its folder listing, in up to several seconds under load.
constexpr std::chrono::milliseconds WaitLimit{30000};

// Polls condition until it holds or the limit passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = WaitLimit);

// The engine's UTF-8 texts (the slot labels) as the window shows them.
std::wstring Wide(const std::string& text);

// Row k's edit and "..." button: Button1 is Convert and Button15 Reset, so
// rows 14 to 22 skip one number.
std::string EditName(int order);
std::string PickButtonName(int order);

std::wstring WindowText(HWND window);
std::wstring ClassNameOf(HWND window);
// The window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);
// A pixel as the screen shows it, at a point in the window's client area.
// The screen is read, not the window's own DC: Wine gives another process's
// window DC no access to the pixels.
COLORREF PixelAt(HWND window, int x, int y);

// Copies lumaris-convertor.exe from beside this test program into folder;
// the copy's path.
std::filesystem::path CopyProgram(const std::filesystem::path& folder);

// The settings file of the program started from folder: its APPDATA is the
// folder's AppData.
inline std::filesystem::path SettingsFileFor(const std::filesystem::path& folder) {
    return folder / "AppData" / "Kestrune" / "Lumaris Convertor" / "settings.ini";
}

class Program {
public:
    enum class Start { WaitForMainWindow, Only };
    // Starts folder's lumaris-convertor.exe, copied there first unless it is
    // there already, and by default waits for its main window.
    explicit Program(const std::filesystem::path& folder, Start start = Start::WaitForMainWindow);
    // Closes the program when it still runs, or ends it when it does not close.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Main() const { return main_; }
    HWND Control(const std::string& name) const;
    HWND Edit(int order) const { return Control(EditName(order)); }
    HWND PickButton(int order) const { return Control(PickButtonName(order)); }
    HWND Convert() const { return Control("Button1"); }
    HWND Reset() const { return Control("Button15"); }
    DWORD ThreadId() const { return process_.dwThreadId; }
    std::filesystem::path ExportDir() const { return folder_ / "Export"; }
    std::filesystem::path SettingsFile() const { return SettingsFileFor(folder_); }

    // A top-level window of this program with the class and caption, once it
    // is visible; nullptr when none appeared within the limit.
    HWND WaitForWindow(const std::wstring& className, const std::wstring& caption) const;
    // Returns once the program has answered a message sent to it, so that
    // whatever it was doing when the message came is done; false when it did
    // not answer within the limit. Messages posted to it may still wait, as
    // a thread takes sent messages first.
    bool Settle() const;
    // A click as the button's own message does it, posted, so that a handler
    // that runs long (Convert) or modally (a pick) does not hold the test.
    void Click(HWND button) const;
    // The same click sent, for a handler that is quickly done (Reset).
    void ClickAndWait(HWND button) const;
    // Runs row order's pick: types path into the dialog's file-name box and
    // confirms, or cancels; waits until the dialog has gone. Returns the
    // dialog's title, or "" (and fails the test) when no dialog opened.
    std::wstring PickThroughDialog(int order, const std::wstring& path);
    std::wstring CancelPick(int order, std::wstring* initialFileName = nullptr);
    // Clicks Change under the preview and confirms folder typed into the
    // folder dialog; the dialog's title, or "" (and a failure) when none opened.
    std::wstring ChooseFolderThroughDialog(const std::wstring& folder);
    // Sends WM_DROPFILES with the files to the control, as the shell does
    // after a drag; the block lies in the program's own memory, where
    // DragQueryFileW reads it. Sent, the drop has been handled on return;
    // posted, the test goes on while the drop shows its box.
    enum class DropWait { Handled, Posted };
    void Drop(HWND control, const std::vector<std::wstring>& files, DropWait wait = DropWait::Handled) const;

    // Posts key down and key up to the control, as typing does.
    void Type(HWND control, WPARAM key) const;

    // Stops the program's thread where it is, and lets it go on, so that the
    // screen can be captured in the middle of a run.
    void Freeze() const { SuspendThread(process_.hThread); }
    void Thaw() const { ResumeThread(process_.hThread); }

    // Closes every visible box and dialog of the program, which a test left
    // open; what each was (see Describe), for the test to fail with.
    std::vector<std::wstring> CloseLeftOpen() const;

    // Posts WM_CLOSE and waits for the process to end; its exit code, or
    // STILL_ACTIVE when it did not end within the limit.
    DWORD Close();
    bool Running() const;
    DWORD WaitForExit(std::chrono::milliseconds limit = WaitLimit);

private:
    // Clicks a row's "..." and waits for its dialog; nullptr, with a failure, when none opens.
    HWND OpenPickDialog(int order);
    // Types path into the open dialog's file-name box and confirms it with
    // Open; waits until the dialog has gone and gives its title.
    std::wstring ConfirmInDialog(HWND dialog, const std::wstring& path);

    std::filesystem::path folder_;
    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
};

// The texts of a box's static controls, joined by "|": where a message box or
// a task dialog shows its text.
std::wstring StaticTexts(HWND box);

// A window as a failure names it: its class, caption and static texts.
std::wstring Describe(HWND window);

// The file-name box of an open dialog: the combo box's edit, or the plain edit
// of older dialogs.
HWND FileNameBox(HWND dialog);

}  // namespace lumaris::test
