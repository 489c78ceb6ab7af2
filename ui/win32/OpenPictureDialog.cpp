#include "OpenPictureDialog.h"

#include <commdlg.h>
#include <dlgs.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Image32.h"
#include "PickPreview.h"
#include "Text.h"

namespace {

// The pane's controls: the picture and its size below it.
constexpr int PreviewPictureId = 3101;
constexpr int PreviewTextId = 3102;

// GCC 12 warns (-Wstringop-overflow) in the std::vector::insert that the class
// below inlines: it loses the capacity check before the copy and takes the
// copy for a write past the buffer. Every word goes in through push_back and
// insert, which grow the vector first, so the warning is a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// The pane as an in-memory dialog template: the placeholder stc32, which the
// system replaces with its own controls, and to its right the picture and its
// text, in dialog units.
class PaneTemplate {
public:
    PaneTemplate() {
        // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy; then
        // no menu, the default class, no title, and the dialogs' usual font.
        Dword(DS_3DLOOK | DS_CONTROL | DS_SETFONT | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
        Dword(0);
        words_.push_back(3);
        Words({0, 0, 120, 140});
        Words({0, 0, 0});
        words_.push_back(8);
        for (const wchar_t* c = L"MS Shell Dlg"; *c != L'\0'; ++c) words_.push_back(WORD(*c));
        words_.push_back(0);
        // As tall as the pane, so that the pane lies beside the system's
        // controls, not below them.
        Item(SS_LEFT, stc32, {0, 0, 1, 140}, 0x0082);
        // Room under the picture for six lines: the size and frames, a
        // damaged file's line and the outlook, each of them broken once.
        Item(0, PreviewPictureId, {4, 4, 110, 84}, TImage32::ClassName);
        Item(SS_CENTER, PreviewTextId, {4, 90, 110, 48}, 0x0082);
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD value) {
        words_.push_back(WORD(value & 0xFFFF));
        words_.push_back(WORD(value >> 16));
    }
    void Words(std::initializer_list<WORD> values) { words_.insert(words_.end(), values); }
    void Align() {
        if (words_.size() % 2 != 0) words_.push_back(0);
    }
    // DLGITEMTEMPLATE: style, extended style, x, y, cx, cy, ID; then the class
    // (a predefined atom or a name), no title and no creation data.
    void ItemHead(DWORD style, int id, std::initializer_list<WORD> box) {
        Align();
        Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(0);
        Words(box);
        words_.push_back(WORD(id));
    }
    void Item(DWORD style, int id, std::initializer_list<WORD> box, WORD classAtom) {
        ItemHead(style, id, box);
        Words({0xFFFF, classAtom, 0, 0});
    }
    void Item(DWORD style, int id, std::initializer_list<WORD> box, const wchar_t* className) {
        ItemHead(style, id, box);
        for (const wchar_t* c = className; *c != L'\0'; ++c) words_.push_back(WORD(*c));
        Words({0, 0, 0});
    }

    std::vector<WORD> words_;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The frame, scaled down by nearest neighbour when it is larger than the box,
// keeping its shape.
lumaris::TBitmap32 ScaledToFit(const lumaris::TBitmap32& frame, int width, int height) {
    const double scale = std::min({1.0, double(width) / frame.Width(), double(height) / frame.Height()});
    lumaris::TBitmap32 scaled;
    scaled.SetSize(std::max(1, int(frame.Width() * scale)), std::max(1, int(frame.Height() * scale)));
    for (int y = 0; y < scaled.Height(); ++y) {
        const int sourceY = int(std::int64_t(y) * frame.Height() / scaled.Height());
        for (int x = 0; x < scaled.Width(); ++x) {
            const int sourceX = int(std::int64_t(x) * frame.Width() / scaled.Width());
            scaled.SetPixelS(x, y, frame.PixelS(sourceX, sourceY));
        }
    }
    return scaled;
}

// A known folder's path when it is a folder that exists; else empty.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return folder;
}

}  // namespace

std::wstring TOpenPictureDialog::StartFolder() {
    std::wstring folder = KnownFolder(FOLDERID_Pictures);
    return folder.empty() ? KnownFolder(FOLDERID_Profile) : folder;
}

TOpenPictureDialog::TOpenPictureDialog(HWND owner, const std::wstring& nameFilter) : owner_(owner) {
    const std::size_t open = nameFilter.rfind(L'(');
    const std::size_t close = nameFilter.rfind(L')');
    const std::wstring pattern = open != std::wstring::npos && close > open
                                     ? nameFilter.substr(open + 1, close - open - 1)
                                     : std::wstring(L"*.*");
    filter_ = nameFilter + L'\0' + pattern + L'\0';
}

bool TOpenPictureDialog::Execute() {
    if (Show(fileName_, true)) return true;
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return false;  // cancelled
    // A remembered name the dialog refuses to start on (too long, or not a
    // valid name) must not keep it from opening at all, nor may a pane the
    // system cannot build.
    if (error == FNERR_INVALIDFILENAME || error == FNERR_BUFFERTOOSMALL) return Show(std::wstring(), true);
    return Show(fileName_, false);
}

bool TOpenPictureDialog::Show(const std::wstring& initialFile, bool withPreview) {
    // Room for the longest path the system knows.
    std::wstring buffer(32768, L'\0');
    initialFile.copy(buffer.data(), buffer.size() - 1);
    static const PaneTemplate pane;

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter_.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrTitle = title_.c_str();
    // The user's pictures until a file has been confirmed; then the dialog
    // opens on that file's folder.
    const std::wstring startFolder = initialFile.empty() ? StartFolder() : std::wstring();
    if (!startFolder.empty()) dialog.lpstrInitialDir = startFolder.c_str();
    // The read-only box hidden and the dialog resizable; nothing else, so a
    // typed name of a file that does not exist is accepted.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    if (withPreview) {
        dialog.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
        dialog.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(pane.Get()));
        dialog.lpfnHook = PaneProc;
    }
    if (!GetOpenFileNameW(&dialog)) return false;
    fileName_ = buffer.c_str();
    return true;
}

UINT_PTR CALLBACK TOpenPictureDialog::PaneProc(HWND pane, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The pane's text in the dialog's own font.
        HWND dialog = GetParent(pane);
        SendDlgItemMessageW(pane, PreviewTextId, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
        TImage32::Of(GetDlgItem(pane, PreviewPictureId)).SetColor(GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_NOTIFY: {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == CDN_INITDONE) FocusFileName(GetParent(pane));
        if (code == CDN_INITDONE || code == CDN_SELCHANGE) ShowPreview(pane);
        return 0;
    }
    }
    return 0;
}

void TOpenPictureDialog::FocusFileName(HWND dialog) {
    // The keyboard focus in the File name box, where a typed path goes, also
    // where no window manager gives the dialog's first control the focus;
    // posted, so that it comes after the dialog's own start.
    HWND box = GetDlgItem(dialog, cmb13);
    if (box == nullptr) box = GetDlgItem(dialog, edt1);
    if (box != nullptr) PostMessageW(dialog, WM_NEXTDLGCTL, WPARAM(box), TRUE);
}

void TOpenPictureDialog::ShowPreview(HWND pane) {
    std::wstring path(32768, L'\0');
    const int length = CommDlg_OpenSave_GetFilePathW(GetParent(pane), path.data(), int(path.size()));
    path.resize(length > 0 ? std::size_t(length - 1) : 0);
    path.resize(wcslen(path.c_str()));

    HWND picture = GetDlgItem(pane, PreviewPictureId);
    RECT box;
    GetClientRect(picture, &box);
    Preview preview = PreviewOf(path, box.right, box.bottom);
    TImage32& image = TImage32::Of(picture);
    image.Bitmap() = std::move(preview.Picture);
    image.Changed();
    SetDlgItemTextW(pane, PreviewTextId, preview.Text.c_str());
}

TOpenPictureDialog::Preview TOpenPictureDialog::PreviewOf(const std::wstring& path, int width, int height) {
    TPickPreview preview = PickPreviewOf(std::filesystem::path(path));
    const std::wstring text = WidenLines(preview.Text);
    if (preview.Picture.Empty()) return {lumaris::TBitmap32(), text};
    return {ScaledToFit(preview.Picture, width, height), text};
}
