// The picture-open dialog: the system's open dialog, one for every slot,
// opening on the file that was last confirmed, whichever slot it was for, with
// a pane that previews the selected GIF.
#pragma once

#include <windows.h>

#include <string>

#include "Bitmap32.h"

class TOpenPictureDialog {
public:
    // nameFilter as the form stores it: "GIF Image (*.gif)", its pattern in
    // the parentheses.
    TOpenPictureDialog(HWND owner, const std::wstring& nameFilter);

    void SetTitle(const std::wstring& title) { title_ = title; }

    // Shows the dialog modally on FileName; true when the user confirmed a
    // file, which then becomes FileName. A name of a missing file is accepted.
    bool Execute();

    const std::wstring& FileName() const { return fileName_; }
    void SetFileName(const std::wstring& fileName) { fileName_ = fileName; }

    // The preview of a file: its first frame scaled down to fit width x height
    // and its text (PickPreviewOf), its lines separated by CR LF.
    struct Preview {
        lumaris::TBitmap32 Picture;
        std::wstring Text;
    };
    static Preview PreviewOf(const std::wstring& path, int width, int height);

    // Where the dialog opens before any file is confirmed: the user's
    // Pictures folder, else the profile folder; empty when neither exists.
    static std::wstring StartFolder();

private:
    bool Show(const std::wstring& initialFile, bool withPreview);
    static UINT_PTR CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
    static void ShowPreview(HWND pane);
    static void FocusFileName(HWND dialog);

    HWND owner_;
    std::wstring filter_;  // pairs of description and pattern, each ending in a null
    std::wstring title_;
    std::wstring fileName_;
};
