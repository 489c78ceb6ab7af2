#include "Application.h"

#include <commctrl.h>

#include "Image32.h"
#include "Text.h"

namespace {

// Tab, Enter and Space move between and press the controls, as in a dialog.
void Dispatch(HWND mainWindow, MSG& message) {
    if (IsWindow(mainWindow) && IsDialogMessageW(mainWindow, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

void InitialiseApplication(HINSTANCE instance) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    TImage32::Register(instance);
}

std::string_view ResourceText(HINSTANCE instance, const wchar_t* name) {
    HRSRC resource = FindResourceW(instance, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = resource != nullptr ? LoadResource(instance, resource) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) throw EResNotFound("Resource " + Narrow(name) + " not found");
    return {static_cast<const char*>(bytes), SizeofResource(instance, resource)};
}

int RunMessageLoop(HWND mainWindow) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(mainWindow, message);
    return int(message.wParam);
}

void ProcessMessages(HWND mainWindow) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the message loop, which ends the program after the run.
            PostQuitMessage(int(message.wParam));
            return;
        }
        Dispatch(mainWindow, message);
    }
}

void ShowMessageBox(HWND owner, const std::string& text, UINT icon) {
    MessageBoxW(owner, Widen(text).c_str(), ApplicationTitle, icon | MB_OK);
}

namespace {

// A cancel of the question (Esc, Alt+F4, the close box) is answered as No.
// Not every task dialog does so by itself for a dialog without a Cancel
// button, so the command is turned into a click on No.
// Esc answers as Enter does: the default button, kept as the subclass's data.
LRESULT CALLBACK CancelAsDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR byDefault) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        SendMessageW(dialog, TDM_CLICK_BUTTON, WPARAM(byDefault), 0);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, CancelAsDefault, 0);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

HRESULT CALLBACK QuestionEvents(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR byDefault) {
    if (notification == TDN_CREATED) SetWindowSubclass(dialog, CancelAsDefault, 0, DWORD_PTR(byDefault));
    return S_OK;
}

}  // namespace

bool AskQuestion(HWND owner, const std::string& text, bool yesByDefault) {
    // A message box with Yes and No cannot be cancelled, so Esc would do
    // nothing there; in a task dialog a cancel gives the default answer.
    const int byDefault = yesByDefault ? IDYES : IDNO;
    const std::wstring content = Widen(text);
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hwndParent = owner;
    dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    dialog.pfCallback = QuestionEvents;
    dialog.lpCallbackData = LONG_PTR(byDefault);
    dialog.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
    dialog.pszWindowTitle = ApplicationTitle;
    dialog.pszMainIcon = TD_WARNING_ICON;
    dialog.pszContent = content.c_str();
    dialog.nDefaultButton = byDefault;
    int button = byDefault;
    if (SUCCEEDED(TaskDialogIndirect(&dialog, &button, nullptr, nullptr))) return button == IDYES;
    return MessageBoxW(owner, content.c_str(), ApplicationTitle,
                       MB_ICONWARNING | MB_YESNO | (yesByDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}

void ShowApplicationError(const std::string& text) {
    MessageBoxW(nullptr, Widen(text).c_str(), L"Application Error", MB_ICONERROR | MB_OK);
}
