#include "OpenPictureDialog.h"

#include <commdlg.h>

TOpenPictureDialog::TOpenPictureDialog(HWND owner, const std::wstring& nameFilter) : owner_(owner) {
    const std::size_t open = nameFilter.rfind(L'(');
    const std::size_t close = nameFilter.rfind(L')');
    const std::wstring pattern = open != std::wstring::npos && close > open
                                     ? nameFilter.substr(open + 1, close - open - 1)
                                     : std::wstring(L"*.*");
    filter_ = nameFilter + L'\0' + pattern + L'\0';
}

bool TOpenPictureDialog::Execute() {
    if (Show(fileName_)) return true;
    // A remembered name the dialog refuses to start on (too long, or not a
    // valid name) must not keep it from opening at all.
    const DWORD error = CommDlgExtendedError();
    if (error == FNERR_INVALIDFILENAME || error == FNERR_BUFFERTOOSMALL) return Show(std::wstring());
    return false;
}

bool TOpenPictureDialog::Show(const std::wstring& initialFile) {
    // Room for the longest path the system knows.
    std::wstring buffer(32768, L'\0');
    initialFile.copy(buffer.data(), buffer.size() - 1);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter_.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrTitle = title_.c_str();
    // The read-only box hidden and the dialog resizable; nothing else, so a
    // typed name of a file that does not exist is accepted.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog)) return false;
    fileName_ = buffer.c_str();
    return true;
}
