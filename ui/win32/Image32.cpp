/*
 * Ties a C++ object to each preview window and paints it. WindowProc creates the object when the
 * window is created, keeps its pointer in the window's user data and deletes it with the window's
 * last message. Painting draws the bitmap first and then fills the background around it, so no
 * pixel is painted twice and the preview does not flicker.
 */
#include "Image32.h"

#include <windowsx.h>

#include "CentredImage.h"

void TImage32::Register(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Global to the process: the open dialog's preview pane, which the system
    // builds from a template, finds the class by name alone.
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
}

TImage32& TImage32::Of(HWND window) {
    // Valid only between WM_NCCREATE and WM_NCDESTROY; outside that span the user data is null.
    return *reinterpret_cast<TImage32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TImage32::Changed() {
    InvalidateRect(window_, nullptr, FALSE);
}

void TImage32::SetColor(COLORREF color) {
    color_ = color;
    Changed();
}

POINT TImage32::BitmapOrigin() const {
    RECT client;
    GetClientRect(window_, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    const TImageOrigin origin = CentredImageOrigin(int(client.right), int(client.bottom), bitmap_);
    return {origin.X, origin.Y};
}

LRESULT CALLBACK TImage32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TImage32(window)));
        // Goes on to DefWindowProcW, whose result lets the creation continue.
        break;
    case WM_NCDESTROY:
        delete &Of(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    // The macro expands to a case label that returns, so painting never reaches DefWindowProcW.
    HANDLE_MSG(window, WM_PAINT, Of(window).OnPaint);
    case WM_ERASEBKGND:
        return 1;  // every pixel is painted in WM_PAINT
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TImage32::OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    if (!bitmap_.Empty()) {
        // The pixels are 0xAARRGGBB words, row by row from the top: a top-down
        // 32-bit DIB, shown one to one.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = bitmap_.Width();
        // A negative height marks the rows as top-down; a positive one would show the picture
        // upside down.
        info.bmiHeader.biHeight = -bitmap_.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const POINT origin = BitmapOrigin();
        StretchDIBits(dc, origin.x, origin.y, bitmap_.Width(), bitmap_.Height(), 0, 0, bitmap_.Width(),
                      bitmap_.Height(), bitmap_.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
        // Keeps the fill below off the picture: a 30 x 40 bitmap at (10, 20) excludes (10, 20) to
        // (40, 60).
        ExcludeClipRect(dc, origin.x, origin.y, origin.x + bitmap_.Width(), origin.y + bitmap_.Height());
    }
    SetDCBrushColor(dc, color_);
    // DC_BRUSH takes the colour set just above; as a stock object it needs no deleting.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    EndPaint(window, &paint);
}
