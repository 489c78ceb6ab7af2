// The picture-open dialog: the system's open dialog, one for every slot,
// opening on the file that was last confirmed, whichever slot it was for.
#pragma once

#include <windows.h>

#include <string>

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

private:
    bool Show(const std::wstring& initialFile);

    HWND owner_;
    std::wstring filter_;  // pairs of description and pattern, each ending in a null
    std::wstring title_;
    std::wstring fileName_;
};
