/*
 * Drives the converter as a separate process, the way a user would: it starts a copy of the exe,
 * finds its windows by process, class and caption, and clicks, types, drops files and reads texts
 * through window messages. Since the program runs on its own schedule, nearly every step that
 * depends on it polls through WaitUntil instead of assuming a result. The constructor stores the
 * process handles and the main window, and the methods work from these. Pick and folder dialogs
 * share one path: a posted click, a wait for the dialog, then an answer and a wait until the
 * dialog is gone.
 */
#include "ProgramDriver.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <thread>
#include <utility>

#include "FormView.h"
#include "SystemText.h"

namespace lumaris::test {

namespace fs = std::filesystem;

// Polls about every 20 ms. The condition is tested at least once, even with a limit of zero, and
// once more after the deadline, so a change during the last sleep still counts. The limit does not
// interrupt a condition that itself blocks.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Takes any UTF-8 text, not only paths; the path type serves merely as the converter.
std::wstring Wide(const std::string& text) {
    return PathFromUtf8(text).native();
}

// The window's own rule for its controls' IDs.
int ControlIdOf(const std::string& name) {
    // Zero stands for an unknown name. Throwing reports the misspelt name at once, where
    // GetDlgItem would be left searching for ID 0.
    const int id = ControlId(name);
    if (id == 0) throw std::invalid_argument("no control " + name);
    return id;
}

std::string EditName(int order) {
    return "Edit" + std::to_string(order);
}

// The numbering skips Button15: row 13 has Button14, row 14 has Button16.
std::string PickButtonName(int order) {
    return "Button" + std::to_string(order <= 13 ? order + 1 : order + 2);
}

std::wstring WindowText(HWND window) {
    // One WM_GETTEXT, which crosses processes, with room for any path: asking
    // for the length first could race with a change between the two.
    std::wstring text(32768, L'\0');
    // WM_GETTEXT returns the number of characters copied without the terminating zero, so the
    // resize cuts the buffer to exactly the text.
    text.resize(std::size_t(SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
    return text;
}

std::wstring ClassNameOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

RECT RectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Two points: the RECT is converted as its top-left and bottom-right corners, from screen to
    // the parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Reads the screen itself, not the window's own drawing, so another window lying over the point
// gives its colour instead.
COLORREF PixelAt(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

namespace {

struct FindRequest {
    DWORD processId;
    std::wstring className;
    // Null accepts any caption. The string is borrowed and must outlive the enumeration.
    const std::wstring* caption;
    HWND found;
};

// Returning TRUE goes on to the next window, FALSE ends the search. The process is checked first
// because reading a caption sends a message: windows of other programs are never asked and cannot
// stall the search.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto& request = *reinterpret_cast<FindRequest*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != request.processId || !IsWindowVisible(window)) return TRUE;
    if (ClassNameOf(window) != request.className) return TRUE;
    if (request.caption != nullptr && WindowText(window) != *request.caption) return TRUE;
    request.found = window;
    return FALSE;
}

HWND FindWindowOf(DWORD processId, const std::wstring& className, const std::wstring* caption) {
    FindRequest request{processId, className, caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

// EnumChildWindows also visits children of children, so this finds an edit nested at any depth.
// Stopping at the first keeps a later one from overwriting it.
BOOL CALLBACK FirstEdit(HWND window, LPARAM parameter) {
    if (ClassNameOf(window) == L"Edit" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

// The pair holds the window to leave out and the list to fill. Windows are only collected here and
// closed afterwards, so the enumeration does not run while its windows disappear.
BOOL CALLBACK CollectOtherWindows(HWND window, LPARAM parameter) {
    auto& request = *reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(parameter);
    if (window != request.first && IsWindowVisible(window) && ClassNameOf(window) == L"#32770") {
        request.second.push_back(window);
    }
    return TRUE;
}

}  // namespace

// Each non-empty text is followed by a bar: labels "A" and "B" give "A|B|".
std::wstring StaticTexts(HWND box) {
    std::wstring texts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) -> BOOL {
            const std::wstring text = WindowText(child);
            if (ClassNameOf(child) == L"Static" && !text.empty()) *reinterpret_cast<std::wstring*>(out) += text + L"|";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::wstring Describe(HWND window) {
    return ClassNameOf(window) + L" \"" + WindowText(window) + L"\" (" + StaticTexts(window) + L")";
}

HWND FileNameBox(HWND dialog) {
    constexpr int FileNameCombo = 0x47C;  // cmb13
    constexpr int FileNameEdit = 0x480;   // edt1
    HWND found = nullptr;
    // The combo is tried first, since the edit to type into lies inside it; the plain edit is the
    // fallback for dialogs without that combo. The result is null when neither exists.
    if (HWND combo = GetDlgItem(dialog, FileNameCombo)) EnumChildWindows(combo, FirstEdit, LPARAM(&found));
    if (found == nullptr) found = GetDlgItem(dialog, FileNameEdit);
    return found;
}

fs::path CopyProgram(const fs::path& folder) {
    const fs::path exe = folder / "lumaris-convertor.exe";
    fs::copy_file(ExecutablePath().parent_path() / "lumaris-convertor.exe", exe, fs::copy_options::overwrite_existing);
    return exe;
}

namespace {

// This process's environment block with one variable set to value: for the
// program's, whose APPDATA is a folder of the test's.
std::wstring EnvironmentWith(const std::wstring& name, const std::wstring& value) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring variable(entry);
        // Compares the name together with its "=", ignoring case. For APPDATA that is 8
        // characters, so "AppData=..." is dropped, while "APPDATA2=..." and "LOCALAPPDATA=..."
        // stay. The min keeps the comparison inside entries shorter than that.
        if (CompareStringOrdinal(variable.c_str(), int(std::min(variable.size(), name.size() + 1)),
                                 (name + L"=").c_str(), int(name.size() + 1), TRUE) == CSTR_EQUAL) {
            continue;
        }
        block += variable;
        block += L'\0';
    }
    if (strings != nullptr) FreeEnvironmentStringsW(strings);
    block += name + L"=" + value;
    block += L'\0';
    // The first zero ends the last entry, this second one ends the whole block.
    block += L'\0';
    return block;
}

}  // namespace

Program::Program(const fs::path& folder, Start start) : folder_(folder) {
    // A copy already in the folder is reused, so a test can start the program again from the same
    // place.
    const fs::path exe = fs::exists(folder / "lumaris-convertor.exe") ? folder / "lumaris-convertor.exe" : CopyProgram(folder);
    std::wstring commandLine = L"\"" + exe.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The program keeps its settings under the test's folder, never in the
    // user's own application data.
    std::wstring environment = EnvironmentWith(L"APPDATA", (folder / "AppData").native());
    // CreateProcessW may write to the command line, hence the modifiable buffer. The flag is
    // needed because the environment block is UTF-16.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), folder.c_str(), &startup, &process_)) {
        throw std::runtime_error("cannot start lumaris-convertor.exe: " + std::to_string(GetLastError()));
    }
    // With Start::Only main_ stays null, so methods that address the main window have nothing to
    // work on, and Close does not ask the program to end.
    if (start == Start::Only) return;
    WaitForInputIdle(process_.hProcess, DWORD(WaitLimit.count()));
    WaitUntil([&] {
        main_ = FindWindowOf(process_.dwProcessId, L"TForm1", nullptr);
        // Also stops when the process has ended, so that an early exit does not use up the whole
        // limit.
        return main_ != nullptr || !Running();
    });
    if (main_ == nullptr) throw std::runtime_error("lumaris-convertor.exe showed no window");
    // The window has painted once it answers after showing.
    Settle();
}

Program::~Program() {
    // Close asks politely and waits; only a program still running after that is terminated. After
    // Start::Only, Close does not wait, so a program still running is terminated straight away.
    if (Running() && Close() == STILL_ACTIVE) TerminateProcess(process_.hProcess, 99);
    // TerminateProcess returns before the process is gone, and a running exe cannot be deleted, so
    // wait before the test's folder is cleaned up.
    WaitForSingleObject(process_.hProcess, DWORD(WaitLimit.count()));
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND Program::Control(const std::string& name) const {
    return GetDlgItem(main_, ControlIdOf(name));
}

// The caption must match exactly. Returns null when the limit passes or the program ends first.
HWND Program::WaitForWindow(const std::wstring& className, const std::wstring& caption) const {
    HWND found = nullptr;
    WaitUntil([&] {
        found = FindWindowOf(process_.dwProcessId, className, &caption);
        return found != nullptr || !Running();
    });
    return found;
}

// The reply comes only once the window's thread handles messages again; false means it did not
// within the limit. Sent messages go ahead of posted ones, so a reply does not prove that a posted
// click or key has been handled.
bool Program::Settle() const {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, UINT(WaitLimit.count()), &ignored) != 0;
}

// Posted, so the call returns at once. A sent click that opens a modal dialog would not return
// until that dialog closed.
void Program::Click(HWND button) const {
    PostMessageW(button, BM_CLICK, 0, 0);
}

void Program::ClickAndWait(HWND button) const {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, UINT(WaitLimit.count()), &ignored);
}

// Takes any visible dialog of the program whatever its caption, so no other dialog may be open
// beforehand. A missing one is recorded as a test failure and returned as null.
HWND Program::OpenPickDialog(int order) {
    Click(PickButton(order));
    HWND dialog = nullptr;
    WaitUntil([&] {
        dialog = FindWindowOf(process_.dwProcessId, L"#32770", nullptr);
        return dialog != nullptr;
    });
    if (dialog == nullptr) ADD_FAILURE() << "no dialog opened for row " << order;
    return dialog;
}

std::wstring Program::PickThroughDialog(int order, const std::wstring& path) {
    HWND dialog = OpenPickDialog(order);
    if (dialog == nullptr) return L"";
    return ConfirmInDialog(dialog, path);
}

std::wstring Program::ChooseFolderThroughDialog(const std::wstring& folder) {
    Click(Control("Button26"));
    HWND dialog = WaitForWindow(L"#32770", L"Vyberte slo\u017Eku pro export");
    if (dialog == nullptr) {
        ADD_FAILURE() << "no folder dialog opened";
        return L"";
    }
    return ConfirmInDialog(dialog, folder);
}

std::wstring Program::ConfirmInDialog(HWND dialog, const std::wstring& path) {
    // Read now, because the window no longer exists once the dialog is confirmed.
    const std::wstring title = WindowText(dialog);
    HWND name = FileNameBox(dialog);
    EXPECT_NE(name, nullptr) << "the dialog has no file-name box";
    // The dialog fills the box itself while it lists its folder; the typed
    // name must be what the box holds when Open is pressed.
    EXPECT_TRUE(WaitUntil([&] {
        // Writes only when the text differs, then looks again 100 ms later: success means the path
        // survived that pause, not just that it was set.
        if (WindowText(name) != path) SendMessageW(name, WM_SETTEXT, 0, LPARAM(path.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return WindowText(name) == path;
    })) << "the file-name box does not keep the typed path";
    Click(GetDlgItem(dialog, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "the dialog did not close on Open";
    Settle();
    return title;
}

std::wstring Program::CancelPick(int order, std::wstring* initialFileName) {
    HWND dialog = OpenPickDialog(order);
    if (dialog == nullptr) return L"";
    const std::wstring title = WindowText(dialog);
    // The name has to be read before Cancel destroys the box; passing null skips this.
    if (initialFileName != nullptr) {
        Settle();
        *initialFileName = WindowText(FileNameBox(dialog));
    }
    Click(GetDlgItem(dialog, IDCANCEL));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "the dialog did not close on Cancel";
    Settle();
    return title;
}

void Program::Drop(HWND control, const std::vector<std::wstring>& files, DropWait wait) const {
    // DROPFILES, then each name with its terminating zero, then one more zero.
    std::vector<char> block(sizeof(DROPFILES), '\0');
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    // The header is filled in before this loop because each insert may move the block and leave
    // the header pointer dangling. For one name of 8 characters the block grows by 18 bytes, then
    // by 2 for the closing zero.
    for (const std::wstring& file : files) {
        const char* bytes = reinterpret_cast<const char*>(file.c_str());
        block.insert(block.end(), bytes, bytes + (file.size() + 1) * sizeof(wchar_t));
    }
    block.insert(block.end(), sizeof(wchar_t), '\0');
    // A memory block of the program's own: a handle of this process means
    // nothing there. The program frees it with DragFinish.
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr) << GetLastError();
    SIZE_T written = 0;
    ASSERT_TRUE(WriteProcessMemory(process_.hProcess, remote, block.data(), block.size(), &written));
    ASSERT_EQ(written, block.size());
    // Posted returns before the drop is handled, which suits a drop that opens a modal box;
    // otherwise the call returns after the handler has finished. The ASSERT macros leave only this
    // method, so the calling test goes on after a failure.
    if (wait == DropWait::Posted) {
        ASSERT_TRUE(PostMessageW(control, WM_DROPFILES, WPARAM(remote), 0)) << GetLastError();
        return;
    }
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutW(control, WM_DROPFILES, WPARAM(remote), 0, SMTO_NORMAL, UINT(WaitLimit.count()),
                                    &ignored));
}

void Program::Type(HWND control, WPARAM key) const {
    const UINT scanCode = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
    // Bit 0 is a repeat count of 1 and the scan code starts at bit 16. The key-up also sets bits
    // 30 and 31, for a key that was down and is now released. Tab, scan code 0x0F, gives
    // 0x000F0001 and 0xC00F0001.
    PostMessageW(control, WM_KEYDOWN, key, LPARAM(1 | scanCode << 16));
    PostMessageW(control, WM_KEYUP, key, LPARAM(1 | scanCode << 16 | 3u << 30));
}

std::vector<std::wstring> Program::CloseLeftOpen() const {
    if (!Running()) return {};
    std::pair<HWND, std::vector<HWND>> request{main_, {}};
    EnumThreadWindows(process_.dwThreadId, CollectOtherWindows, reinterpret_cast<LPARAM>(&request));
    std::vector<std::wstring> closed;
    for (HWND window : request.second) {
        // Described before closing, while its texts can still be read, so the caller can report
        // what was left open.
        closed.push_back(Describe(window));
        // Cancel where there is one, else the close a box takes as its answer;
        // what still stays open ends with the program.
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        if (!WaitUntil([&] { return !IsWindowVisible(window); }, std::chrono::milliseconds(5000))) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            WaitUntil([&] { return !IsWindowVisible(window); }, std::chrono::milliseconds(5000));
        }
    }
    return closed;
}

// Returns the exit code, or STILL_ACTIVE when the program has not ended within the limit. Without
// a main window it only looks, without waiting.
DWORD Program::Close() {
    if (main_ == nullptr) return WaitForExit(std::chrono::milliseconds(0));
    if (Running()) PostMessageW(main_, WM_CLOSE, 0, 0);
    return WaitForExit();
}

bool Program::Running() const {
    // A wait of zero only polls the handle. It is signalled once the process ends, so a timeout
    // means it still runs, whatever the exit code says.
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD Program::WaitForExit(std::chrono::milliseconds limit) {
    WaitForSingleObject(process_.hProcess, DWORD(limit.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace lumaris::test
