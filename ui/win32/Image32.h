// The preview surface: a window of class "TImage32" that shows its 32-bit
// bitmap unscaled and centred on a background colour.
#pragma once

#include <windows.h>

#include "Bitmap32.h"

class TImage32 {
public:
    static constexpr const wchar_t* ClassName = L"TImage32";
    // Registers the window class; the control's state lives with its window.
    static void Register(HINSTANCE instance);
    // The control behind a window of the class.
    static TImage32& Of(HWND window);

    // The bitmap the control owns for its whole life.
    lumaris::TBitmap32& Bitmap() { return bitmap_; }
    // Repaints once the window next processes its messages.
    void Changed();

    COLORREF Color() const { return color_; }
    void SetColor(COLORREF color);

    // Where the bitmap's top-left pixel lands: half the difference of the
    // sizes, each division truncated toward zero.
    POINT BitmapOrigin() const;

private:
    explicit TImage32(HWND window) : window_(window) {}
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint(HWND window);

    HWND window_;
    lumaris::TBitmap32 bitmap_;
    COLORREF color_ = RGB(128, 128, 128);
};
