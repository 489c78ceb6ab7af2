/*
 * Builds the main window's native controls from a stored form description, keeps them placed as
 * size and DPI change, and turns window messages into calls on the form's handlers. The
 * constructor creates the window; WM_CREATE makes font, icons, controls and tooltips inside that
 * call, and FormCreate runs once the frame has its final place. Clicks and drops then reach their
 * handlers through Guarded, while small accessors read and set controls found by name. Creation,
 * resizing and DPI changes share dpi_, font_ and anchored_, so a change to one must be carried
 * through to the others.
 */
#include "main.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <utility>

#include "Application.h"
#include "Errors.h"
#include "Image32.h"
#include "Slots.h"
#include "SystemText.h"
#include "Text.h"

namespace {

COLORREF ColorRef(const TFormColor& color) {
    return RGB(color.Red, color.Green, color.Blue);
}

std::wstring WindowText(HWND window) {
    // One character more than the reported length leaves room for the terminator GetWindowTextW
    // writes. That length may exceed the real one, so the string is then cut to the count actually
    // copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// An edit's background colour, kept with the edit as a window property: a
// COLORREF, or CLR_DEFAULT for clWindow, the system's window colour.
constexpr const wchar_t* ColorProperty = L"TForm1.Color";

// Stores the colour without painting anything. The invalidation makes a read-only edit ask its
// parent for a background again, and OnCtlColorStatic then reads the property back.
void SetEditColor(HWND edit, COLORREF color) {
    SetPropW(edit, ColorProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(color)));
    InvalidateRect(edit, nullptr, TRUE);
}

COLORREF EditColor(HWND edit) {
    HANDLE color = GetPropW(edit, ColorProperty);
    return color == nullptr ? CLR_DEFAULT : COLORREF(reinterpret_cast<UINT_PTR>(color));
}

// The files and folders a drop carries, with their full paths.
std::vector<std::filesystem::path> DroppedPaths(HDROP drop) {
    std::vector<std::filesystem::path> paths;
    // The index 0xFFFFFFFF asks for the number of dropped items instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call gives the length without the terminator, hence the one extra
        // character; the resize below drops it again.
        std::wstring file(std::size_t(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        file.resize(DragQueryFileW(drop, i, file.data(), UINT(file.size())));
        if (!file.empty()) paths.emplace_back(file);
    }
    return paths;
}

// The form's font at the window's DPI: its height in pixels at 96 pixels per
// inch, scaled as the form is.
HFONT CreateFormFont(const TFormDescription& form, int dpi) {
    // Points become pixels at 96 per inch: 9 points give 9 * 96 / 72 = 12. The minus sign makes
    // CreateFontW match the height of the characters rather than of the whole cell with its
    // leading.
    const int height = ScaleForDpi(-MulDiv(form.FontPointSize, 96, 72), dpi);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       Widen(form.FontFamily).c_str());
}

// This user's settings file: Kestrune\Lumaris Convertor\settings.ini in
// %APPDATA%, the roaming application data, which the system's known folder
// gives where the variable is not set; none when neither names a folder.
std::filesystem::path UserSettingsFile() {
    std::wstring appData(MAX_PATH, L'\0');
    // On success the result is the length without the terminator, so below the buffer size; for a
    // short buffer it is the size needed, terminator included. A value of 299 characters thus
    // gives 300 here, the buffer grows to 300, and the second call gives 299.
    DWORD length = GetEnvironmentVariableW(L"APPDATA", appData.data(), DWORD(appData.size()));
    if (length >= appData.size()) {
        appData.resize(length);
        length = GetEnvironmentVariableW(L"APPDATA", appData.data(), DWORD(appData.size()));
    }
    // An unset variable gives 0, and a value that grew between the two calls no longer fits; both
    // leave the string empty, which leads to the known folder below.
    appData.resize(length < appData.size() ? length : 0);
    if (appData.empty()) {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) appData = known;
        CoTaskMemFree(known);
    }
    if (appData.empty()) return {};
    return std::filesystem::path(appData) / L"Kestrune" / L"Lumaris Convertor" / L"settings.ini";
}

// COM for one call on the window's thread, as the shell's dialogs need it.
class ComForCall {
public:
    // S_FALSE, for a thread already initialised in the same mode, counts as success too and needs
    // its own CoUninitialize. A failed call, as on a thread with another threading model, must not
    // be balanced, so the outcome is kept.
    ComForCall() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForCall() {
        if (initialised_) CoUninitialize();
    }
    // A copy would uninitialise COM a second time for one initialisation.
    ComForCall(const ComForCall&) = delete;
    ComForCall& operator=(const ComForCall&) = delete;

private:
    bool initialised_;
};

// A resizable frame with system menu and minimise box, no maximise box.
constexpr DWORD FormStyle = (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX) | WS_CLIPCHILDREN;

}  // namespace

// Must run before a TForm1 is constructed, because CreateWindowExW finds the window class by this
// name.
void TForm1::Register(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
}

TForm1::TForm1(TFormDescription form) : form_(std::move(form)), settingsFile_(UserSettingsFile()) {
    if (form_.ClassName != "TForm1") {
        throw lumaris::EReadError("The form description is of class " + form_.ClassName + ", not TForm1");
    }
    // Made on the primary screen at the stored size; WM_CREATE lays the form
    // out at the window's DPI, then the frame takes the scaled client area,
    // centred on the screen.
    CreateWindowExW(0, ClassName, Widen(form_.Caption).c_str(), FormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    form_.ClientBounds.Width, form_.ClientBounds.Height, nullptr, nullptr, GetModuleHandleW(nullptr),
                    this);
    // WM_NCCREATE sets window_ and WM_NCDESTROY clears it, both while CreateWindowExW is still
    // running. Null therefore means that creation failed, even if the window existed for a moment.
    if (window_ == nullptr) {
        // Read first, since the calls that follow may overwrite the thread's last error.
        const DWORD error = GetLastError();
        // A constructor that throws gets no destructor call, so a font made in OnCreate has to be
        // freed here.
        if (font_ != nullptr) DeleteObject(font_);
        if (createError_) std::rethrow_exception(createError_);
        throw lumaris::Exception("The main window cannot be created. " + lumaris::SystemErrorText(int(error)));
    }
    RECT frame{0, 0, ScaleForDpi(form_.ClientBounds.Width, dpi_), ScaleForDpi(form_.ClientBounds.Height, dpi_)};
    // Extends the rectangle outwards from the client area to the whole frame. Its left and top
    // become negative, so the size is taken from differences, not from right and bottom.
    AdjustWindowRectExForDpi(&frame, FormStyle, FALSE, 0, UINT(dpi_));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // On a screen 1920 wide, a frame 800 wide starts (1920 - 800) / 2 = 560 from the screen's left
    // edge. A frame larger than the screen gets a negative offset and overhangs equally on both
    // sides. The new size also sends WM_SIZE, so OnSize places the controls.
    SetWindowPos(window_, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes last, so that FormCreate finds the controls made and the window at its final size.
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // After a normal close WM_NCDESTROY has already cleared window_, and nothing is destroyed
    // twice. The window goes before the font, because its controls use the font without owning it.
    if (window_ != nullptr) DestroyWindow(window_);
    if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::Show(int showCommand) {
    // UpdateWindow below paints at once instead of waiting for the message loop to run.
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

// Connects the system's window to its TForm1. The pointer handed to CreateWindowExW arrives with
// WM_NCCREATE and is kept in the window's user data, where later messages find it. Messages before
// that one, and WM_NCDESTROY itself, go to DefWindowProcW because no form is attached.
LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here rather than from CreateWindowExW's result, because WM_CREATE and its handlers
        // need window_ before that call returns.
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && form != nullptr) {
        form->window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    if (form == nullptr || form->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = window_;
    // Each HANDLE_MSG expands to a case that unpacks wParam and lParam, calls the handler and
    // returns its result, so no break is needed. The system's default handling of these messages
    // is skipped unless the handler asks for it.
    switch (message) {
        HANDLE_MSG(hwnd, WM_CREATE, OnCreate);
        HANDLE_MSG(hwnd, WM_SIZE, OnSize);
        HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
        HANDLE_MSG(hwnd, WM_CTLCOLORSTATIC, OnCtlColorStatic);
        HANDLE_MSG(hwnd, WM_ACTIVATE, OnActivate);
        HANDLE_MSG(hwnd, WM_CLOSE, OnClose);
        HANDLE_MSG(hwnd, WM_DROPFILES, OnDropFiles);
        HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    case DM_GETDEFID:
        return OnGetDefId();
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL TForm1::OnCreate(HWND, LPCREATESTRUCTW) {
    // An error must not unwind through the system's code that sent WM_CREATE:
    // it fails the creation and is raised again once that has returned.
    try {
        // The order matters: the font and icons are sized by dpi_, and each control is given font_
        // as it is made.
        dpi_ = WindowDpi();
        font_ = CreateFormFont(form_, dpi_);
        SetIcons();
        CreateControls();
        // Files dropped where no control takes them come to the window.
        DragAcceptFiles(window_, form_.AcceptDrops);
        return TRUE;
    } catch (...) {
        // HANDLE_MSG turns FALSE into -1, on which the system destroys the window and
        // CreateWindowExW returns null. The constructor then finds the exception kept here;
        // OnDestroy also looks at it, to leave out the quit message.
        createError_ = std::current_exception();
        return FALSE;
    }
}

int TForm1::WindowDpi() const {
    const UINT dpi = GetDpiForWindow(window_);
    // GetDpiForWindow gives 0 on failure; 96 then keeps the later scaling from collapsing all
    // sizes to nothing.
    return dpi != 0 ? int(dpi) : USER_DEFAULT_SCREEN_DPI;
}

void TForm1::SetIcons() {
    // The application's icon in the title bar and on the taskbar button, the
    // icon file's image of the size the DPI asks for.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const auto& [which, width, height] : {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON},
                                              std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
        // LR_SHARED leaves the icon with the system, so it must not be destroyed here, and loading
        // again after a DPI change needs no clean-up.
        HANDLE icon = LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetricsForDpi(width, UINT(dpi_)),
                                 GetSystemMetricsForDpi(height, UINT(dpi_)), LR_SHARED);
        SendMessageW(window_, WM_SETICON, WPARAM(which), reinterpret_cast<LPARAM>(icon));
    }
}

void TForm1::OnDpiChanged(int dpi, const RECT& suggested) {
    // The form laid out again at the new DPI, in the frame the system suggests.
    dpi_ = dpi;
    HFONT font = CreateFormFont(form_, dpi_);
    // Controls keep the font's handle without owning it, so they all get the new font before the
    // old one is deleted.
    for (const Anchored& anchored : anchored_) SetWindowFont(anchored.Control, font, FALSE);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    SetIcons();
    if (toolTip_ != nullptr) {
        SetWindowFont(toolTip_, font_, FALSE);
        // The tooltip's width limit is in pixels and has to follow the DPI: at 144 it is 600 * 144
        // / 96 = 900.
        SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(600, dpi_, USER_DEFAULT_SCREEN_DPI));
    }
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window_, &client);
    // Called directly because SetWindowPos sends no WM_SIZE when the client size stays the same,
    // yet the controls still need their places at the new DPI.
    OnSize(window_, SIZE_RESTORED, client.right, client.bottom);
    // The edits have a new width and font, so the end of each path is scrolled into view again.
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) ShowTextEnd(SlotEdit(slot));
    ShowTextEnd(Control(ExportDirEdit));
    InvalidateRect(window_, nullptr, TRUE);
}

void TForm1::CreateControls() {
    // The window's tab order is the order its controls are made in: the
    // stored tab order first, then any control that is not in it.
    std::vector<const TFormControl*> order;
    // The list holds pointers that are compared by address below. form_.Control must therefore
    // return the element of form_.Controls itself; a copy would not be recognised and its control
    // would be made twice.
    for (const std::string& name : form_.TabOrder) order.push_back(&form_.Control(name));
    for (const TFormControl& control : form_.Controls) {
        if (std::find(order.begin(), order.end(), &control) == order.end()) order.push_back(&control);
    }
    for (const TFormControl* control : order) CreateControl(*control);
    // CreateControl fills dialog_ when it meets the dialog among the controls, so its absence can
    // be told only after the loop.
    if (!dialog_) throw lumaris::EReadError("The form has no TOpenPictureDialog");
    // Tooltips come last because they attach to the finished edits, and Control throws for an edit
    // that is missing.
    CreateToolTips();
}

namespace {

// The window class and styles that stand for a control of the form.
struct ControlWindowKind {
    const wchar_t* WindowClass;
    DWORD Style;
    DWORD ExtendedStyle;
    bool AcceptsDrops;
};

// Maps a class name of the form description to a system window class and styles. Only the edits,
// push buttons and check boxes get WS_TABSTOP, so Tab passes over the rest. An unknown class
// throws, which fails the creation of the whole window.
ControlWindowKind WindowKindOf(const TFormControl& control) {
    constexpr DWORD shown = WS_CHILD | WS_VISIBLE;
    const bool drops = control.AcceptDrops.value_or(false);
    if (control.ClassName == "QLineEdit") {
        // An edit takes drops unless the form says otherwise; the other kinds take them only when
        // the form asks for it. ES_AUTOHSCROLL lets the text run longer than the box.
        return {WC_EDITW, shown | WS_TABSTOP | ES_AUTOHSCROLL | (control.ReadOnly ? ES_READONLY : 0),
                WS_EX_CLIENTEDGE, control.AcceptDrops.value_or(true)};
    }
    if (control.ClassName == "QPushButton") return {WC_BUTTONW, shown | WS_TABSTOP | BS_PUSHBUTTON, 0, drops};
    if (control.ClassName == "QCheckBox") return {WC_BUTTONW, shown | WS_TABSTOP | BS_AUTOCHECKBOX, 0, drops};
    // SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    if (control.ClassName == "QLabel") return {WC_STATICW, shown | SS_LEFT | SS_NOPREFIX, 0, drops};
    if (control.ClassName == "QProgressBar") return {PROGRESS_CLASSW, shown | PBS_SMOOTH, 0, drops};
    if (control.ClassName == "TImage32") return {TImage32::ClassName, shown, 0, drops};
    throw EClassNotFound("Class " + control.ClassName + " not found");
}

// What the form sets on a control beyond its place and caption.
void SetDesignedState(HWND window, const TFormControl& control) {
    if (control.ClassName == "QLineEdit") {
        // Zero lifts the edit's default length limit to the largest the system allows.
        Edit_LimitText(window, 0);
        SetEditColor(window, control.BaseColor ? ColorRef(*control.BaseColor) : CLR_DEFAULT);
    } else if (control.ClassName == "QCheckBox") {
        Button_SetCheck(window, control.Checked ? BST_CHECKED : BST_UNCHECKED);
    } else if (control.ClassName == "QProgressBar") {
        // The 32-bit range message, since Maximum need not fit the 16 bits of the older
        // PBM_SETRANGE.
        SendMessageW(window, PBM_SETRANGE32, 0, control.Maximum);
        SendMessageW(window, PBM_SETSTEP, 1, 0);
        SendMessageW(window, PBM_SETPOS, 0, 0);
    } else if (control.ClassName == "TImage32" && control.Color) {
        TImage32::Of(window).SetColor(ColorRef(*control.Color));
    }
}

}  // namespace

void TForm1::CreateControl(const TFormControl& control) {
    // The dialog is no child window: it needs no ID, place or font, so it is handled before those
    // are looked up.
    if (control.ClassName == "TOpenPictureDialog") {
        dialog_ = std::make_unique<TOpenPictureDialog>(window_, Widen(control.NameFilter));
        return;
    }
    const ControlWindowKind kind = WindowKindOf(control);
    const int id = ControlId(control.Name);
    // Control, SlotOf and OnCommand find a control again by its ID, so one whose name has no ID
    // would be out of their reach.
    if (id == 0) throw lumaris::EReadError("The control " + control.Name + " has no place on this form");

    const TFormRect bounds = ScaleForDpi(control.Bounds, dpi_);
    HWND window = CreateWindowExW(kind.ExtendedStyle, kind.WindowClass, Widen(control.Text).c_str(), kind.Style,
                                  bounds.Left, bounds.Top, bounds.Width, bounds.Height, window_,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        throw lumaris::Exception("The control " + control.Name + " cannot be created. " +
                                 lumaris::SystemErrorText(int(GetLastError())));
    }
    SetWindowFont(window, font_, FALSE);
    // The designed bounds are stored unscaled. OnSize starts from them on each layout, so rounding
    // does not add up over repeated resizes and DPI changes.
    anchored_.push_back({window, control.Bounds, ParseAnchors(control.Anchors)});
    SetDesignedState(window, control);
    if (kind.AcceptsDrops) {
        // WM_DROPFILES goes to the control under the pointer, not to its parent, so the control is
        // subclassed to hand the drop to this form.
        DragAcceptFiles(window, TRUE);
        SetWindowSubclass(window, DropTargetProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
}

void TForm1::OnSize(HWND, UINT state, int width, int height) {
    // A minimised window reports an empty client area, which would squeeze the controls that
    // follow its size.
    if (state == SIZE_MINIMIZED) return;
    // The designed places at the window's DPI, moved by the anchors as far as
    // the client area differs from the designed one at that DPI.
    const int growX = width - ScaleForDpi(form_.ClientBounds.Width, dpi_);
    // With a designed height of 400 and a client area 460 high at 96 DPI, growY is 60; a smaller
    // window gives a negative value.
    const int growY = height - ScaleForDpi(form_.ClientBounds.Height, dpi_);
    // The moves are collected and carried out in one step, which spares the repainting of every
    // intermediate state.
    HDWP positions = BeginDeferWindowPos(int(anchored_.size()));
    for (const Anchored& anchored : anchored_) {
        const TFormRect designed = ScaleForDpi(anchored.Designed, dpi_);
        int x = designed.Left;
        int y = designed.Top;
        int controlWidth = designed.Width;
        int controlHeight = designed.Height;
        FollowAnchors(x, controlWidth, growX, anchored.Edges.Left, anchored.Edges.Right);
        FollowAnchors(y, controlHeight, growY, anchored.Edges.Top, anchored.Edges.Bottom);
        // DeferWindowPos may return a different handle, so its result replaces the old one. Null
        // means the system has given up the batch: it must then be neither used nor ended, and the
        // remaining controls are skipped.
        if (positions != nullptr) {
            positions = DeferWindowPos(positions, anchored.Control, nullptr, x, y, controlWidth, controlHeight,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (positions != nullptr) EndDeferWindowPos(positions);
}

void TForm1::OnCommand(HWND, int id, HWND control, UINT code) {
    // A menu command has a null control and code 0, the same value as BN_CLICKED, so the code
    // alone would not tell the two apart. Other notifications, such as an edit's text changes, end
    // here as well.
    if (control == nullptr || code != BN_CLICKED) return;
    if (id == ControlId(OptionCheckBox)) return Guarded([this] { CheckBoxClick(); });
    // The tables pair a button's name with the member function to call, so a button gets its
    // action from its row there and not from code here.
    for (const TCommandControls& command : CommandControls) {
        if (ControlId(command.Button) == id) return Guarded([this, &command] { (this->*command.Click)(); });
    }
    for (const TSlotControls& row : SlotControls) {
        if (ControlId(row.Button) == id) return Guarded([this, &row] { (this->*row.Click)(); });
    }
}

HBRUSH TForm1::OnCtlColorStatic(HWND, HDC dc, HWND control, int) {
    const int slot = SlotOf(control);
    // SlotOf accepts a row's button as well as its edit, hence the second test. Labels and the
    // other controls that ask here get the system's default colours.
    if (slot < 0 || GetDlgCtrlID(control) != ControlId(SlotControls[std::size_t(slot)].Edit)) {
        return FORWARD_WM_CTLCOLORSTATIC(window_, dc, control, DefWindowProcW);
    }
    // Read-only edits ask here for their background: the status colour.
    const COLORREF stored = EditColor(control);
    // The window colour is looked up at each painting, so an edit without a status colour follows
    // a change of the system's colours.
    const COLORREF color = stored == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : stored;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, color);
    // The stock DC_BRUSH paints in the colour set on the device context, so no brush has to be
    // created, kept or freed for each status colour.
    SetDCBrushColor(dc, color);
    return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
}

void TForm1::OnActivate(HWND, UINT state, HWND, BOOL) {
    // The focus comes back to where it was when the window is active again;
    // the first time to the first control of the tab order.
    if (state == WA_INACTIVE) {
        HWND focus = GetFocus();
        // IsChild rules out the window itself and a null focus, so just a control is remembered.
        focusBeforeDeactivation_ = IsChild(window_, focus) ? focus : nullptr;
        return;
    }
    HWND focus = focusBeforeDeactivation_;
    // The remembered control may have been disabled or destroyed in the meantime, for example by
    // SetConvertEnabled; the first tab stop then takes its place.
    if (focus == nullptr || !IsWindow(focus) || !IsWindowEnabled(focus)) {
        focus = GetNextDlgTabItem(window_, nullptr, FALSE);
    }
    if (focus != nullptr) SetFocus(focus);
}

void TForm1::OnClose(HWND) {
    // A false result leaves the window open, because this handler replaces the default one that
    // would destroy it.
    if (CloseRequested()) DestroyWindow(window_);
}

void TForm1::OnDestroy(HWND) {
    for (const TSlotControls& row : SlotControls) {
        // WM_DESTROY reaches the parent while its children still exist, which makes this the time
        // to remove their properties. GetDlgItem is used instead of Control, which would throw if
        // creation failed before all edits were made.
        if (HWND edit = GetDlgItem(window_, ControlId(row.Edit))) RemovePropW(edit, ColorProperty);
    }
    // A window whose creation failed ends nothing: the start-up reports it.
    if (!createError_) PostQuitMessage(0);
}

LRESULT TForm1::OnGetDefId() {
    // With no default button of its own, the window lets Enter click the
    // push button that has the focus, as Space does.
    HWND focus = GetFocus();
    if (!IsChild(window_, focus)) return 0;
    const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
    // A push button reports one of these two codes, while a check box does not, so Enter leaves a
    // check box unchanged.
    if (!(code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON))) return 0;
    // The low word names the button to click; DC_HASDEFID in the high word tells the dialog
    // manager that the ID is valid.
    return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
}

// Receives the messages of each control that takes drops, ahead of the control's own procedure.
// The last parameter is the TForm1 pointer given to SetWindowSubclass; apart from drops everything
// is passed on.
LRESULT CALLBACK TForm1::DropTargetProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR form) {
    if (message == WM_DROPFILES) {
        reinterpret_cast<TForm1*>(form)->OnDropFiles(control, reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    // The subclass has to be removed before its window is gone, and this is the window's last
    // message.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, DropTargetProc, 0);
    return DefSubclassProc(control, message, wParam, lParam);
}

void TForm1::OnDropFiles(HWND control, HDROP drop) {
    // Gives -1 when the drop landed on the window itself or on a control outside the slot rows.
    const int slot = SlotOf(control);
    // The paths are copied out first, because DragFinish frees the memory behind the handle.
    const std::vector<std::filesystem::path> paths = DroppedPaths(drop);
    DragFinish(drop);
    Guarded([this, slot, &paths] { FilesDropped(slot, paths); });
}

void TForm1::SetSlotText(int slotIndex, const std::string& text) {
    HWND edit = SlotEdit(slotIndex);
    SetWindowTextW(edit, Widen(text).c_str());
    ShowTextEnd(edit);
    SetToolTip(edit, SlotToolTip(slotIndex, text));
}

void TForm1::SetToolTip(HWND edit, const std::string& text) {
    // An empty text shows no tooltip.
    std::wstring tip = WidenLines(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Window and ID together identify the tool, so both must match what CreateToolTips registered
    // for this edit.
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(edit);
    tool.lpszText = tip.data();
    SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::ShowTextEnd(HWND edit) {
    // The caret at the end, scrolled into view: a path longer than the edit
    // shows its end, the file's name.
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void TForm1::CreateToolTips() {
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (toolTip_ == nullptr) return;  // the window works without tooltips
    SetWindowFont(toolTip_, font_, FALSE);
    // Wide enough for a long path, broken where it must be.
    SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(600, dpi_, USER_DEFAULT_SCREEN_DPI));
    // A tooltip stays as long as the system lets one stay: a path takes time to read.
    SendMessageW(toolTip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(32767, 0));
    std::vector<HWND> edits;
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) edits.push_back(SlotEdit(slot));
    edits.push_back(Control(ExportDirEdit));
    for (HWND edit : edits) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND declares uId to be a window handle, and TTF_SUBCLASS lets the tooltip watch
        // the edit's mouse messages itself, so the message loop need not relay them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(edit);
        // Each tool starts with an empty text and shows nothing until SetToolTip gives it one.
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

std::string TForm1::SlotText(int slotIndex) {
    return Narrow(WindowText(SlotEdit(slotIndex)));
}

void TForm1::SetSlotColor(int slotIndex, lumaris::SlotColor color) {
    // Stored as CLR_DEFAULT, not as today's colour value, so that OnCtlColorStatic looks the
    // system colour up when it paints.
    if (color == lumaris::SlotColor::clWindow) return SetEditColor(SlotEdit(slotIndex), CLR_DEFAULT);
    const TRgb rgb = FixedColor(color);
    SetEditColor(SlotEdit(slotIndex), RGB(rgb.Red, rgb.Green, rgb.Blue));
}

void TForm1::SetConvertEnabled(bool enabled) {
    HWND convert = Control("Button1");
    // A disabled control cannot keep the focus: the window itself takes it,
    // so that Tab still moves into the controls.
    if (!enabled && GetFocus() == convert) SetFocus(window_);
    EnableWindow(convert, enabled);
}

bool TForm1::RemoveTransparency() {
    return Button_GetCheck(Control("CheckBox")) == BST_CHECKED;
}

void TForm1::SetProgressPosition(int position) {
    SendMessageW(Control("ProgressBar"), PBM_SETPOS, WPARAM(position), 0);
}

int TForm1::ProgressMin() {
    // TRUE asks for the lower limit of the range, FALSE in ProgressMax for the upper one.
    return int(SendMessageW(Control("ProgressBar"), PBM_GETRANGE, TRUE, 0));
}

int TForm1::ProgressMax() {
    return int(SendMessageW(Control("ProgressBar"), PBM_GETRANGE, FALSE, 0));
}

lumaris::TBitmap32& TForm1::Preview() {
    return TImage32::Of(Control("img")).Bitmap();
}

void TForm1::PreviewChanged() {
    TImage32::Of(Control("img")).Changed();
}

void TForm1::ProcessMessages() {
    // The leading colons reach the free function, whose name this member hides.
    if (MessagesDue()) ::ProcessMessages(window_);
}

std::filesystem::path TForm1::ExeName() {
    return lumaris::ExecutablePath();
}

HWND TForm1::Control(const std::string& name) const {
    // Callers use the result unchecked: a name without a window throws here instead of sending
    // messages to a null handle.
    HWND control = GetDlgItem(window_, ControlId(name));
    if (control == nullptr) throw lumaris::EReadError("The form has no control " + name);
    return control;
}

HWND TForm1::SlotEdit(int slotIndex) const {
    // The checked access throws std::out_of_range for a slot outside the table, including a
    // negative one, which becomes a huge index.
    return Control(SlotControls.at(std::size_t(slotIndex)).Edit);
}

int TForm1::SlotOf(HWND control) const {
    // IDs are compared below, and they tell controls apart only among this window's own children.
    if (GetParent(control) != window_) return -1;
    const int id = GetDlgCtrlID(control);
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const TSlotControls& row = SlotControls[std::size_t(slot)];
        if (id == ControlId(row.Edit) || id == ControlId(row.Button)) return slot;
    }
    return -1;
}

bool TForm1::ConvertEnabled() {
    return IsWindowEnabled(Control("Button1")) != FALSE;
}

void TForm1::SetPreviewColor(TRgb color) {
    TImage32::Of(Control("img")).SetColor(RGB(color.Red, color.Green, color.Blue));
}

std::string TForm1::Caption() {
    return Narrow(WindowText(window_));
}

void TForm1::SetCaption(const std::string& caption) {
    SetWindowTextW(window_, Widen(caption).c_str());
}

// The path is fixed at construction and empty when UserSettingsFile found no folder, so callers
// have to allow for that.
std::filesystem::path TForm1::SettingsFile() {
    return settingsFile_;
}

void TForm1::SetRemoveTransparency(bool checked) {
    // Setting the check by message sends no BN_CLICKED, so CheckBoxClick does not run.
    Button_SetCheck(Control(OptionCheckBox), checked ? BST_CHECKED : BST_UNCHECKED);
}

void TForm1::SetExportDirText(const std::string& path) {
    HWND edit = Control(ExportDirEdit);
    SetWindowTextW(edit, Widen(path).c_str());
    ShowTextEnd(edit);
    SetToolTip(edit, path);
}

std::optional<std::string> TForm1::ChooseFolder(const std::string& title, const std::string& start) {
    // The system's own folder dialog: the common item dialog picking folders.
    const ComForCall com;
    IFileOpenDialog* dialog = nullptr;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(result)) {
        throw lumaris::Exception("The folder dialog cannot be opened. " + lumaris::SystemErrorText(int(result)));
    }
    const auto release = [](IUnknown* object) {
        if (object != nullptr) object->Release();
    };
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog's own options are kept and extended. FOS_FORCEFILESYSTEM limits the choice to
    // items with a file system path, which SIGDN_FILESYSPATH below relies on.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(Widen(title).c_str());
    IShellItem* startItem = nullptr;
    // A start folder that is empty or no longer exists fails here, and the dialog then opens where
    // the system chooses.
    if (SUCCEEDED(SHCreateItemFromParsingName(Widen(start).c_str(), nullptr, IID_PPV_ARGS(&startItem)))) {
        dialog->SetFolder(startItem);
    }
    release(startItem);
    std::optional<std::string> chosen;
    // Cancelling also returns a failure code, so chosen stays without a value and no error is
    // raised.
    result = dialog->Show(window_);
    IShellItem* item = nullptr;
    if (SUCCEEDED(result) && SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = Narrow(path);
        // The path was allocated by COM for the caller, who frees it once Narrow has made its
        // copy; null is accepted too.
        CoTaskMemFree(path);
    }
    release(item);
    release(dialog);
    return chosen;
}

void TForm1::OpenFolder(const std::filesystem::path& folder) {
    const ComForCall com;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window_, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW gives a value above 32 when it started the file manager.
    if (result <= 32) {
        throw lumaris::Exception("The file manager cannot open the folder \"" + lumaris::DisplayPath(folder) + "\". " +
                                 lumaris::SystemErrorText(int(GetLastError())));
    }
}

bool TForm1::ConvertHasFocus() {
    return GetFocus() == Control("Button1");
}

bool TForm1::FormHasFocus() {
    return GetFocus() == window_;
}

void TForm1::FocusForm() {
    SetFocus(window_);
}

void TForm1::FocusConvert() {
    SetFocus(Control("Button1"));
}

void TForm1::SetDialogTitle(const std::string& title) {
    // dialog_ needs no test here or in the methods below, since CreateControls fails the window's
    // creation when the form has no dialog.
    dialog_->SetTitle(Widen(title));
}

bool TForm1::ExecuteDialog() {
    return dialog_->Execute();
}

std::string TForm1::DialogFileName() {
    return Narrow(dialog_->FileName());
}

void TForm1::SetDialogFileName(const std::string& fileName) {
    dialog_->SetFileName(Widen(fileName));
}

void TForm1::ShowBox(TBoxIcon icon, const std::string& text) {
    ShowMessageBox(window_, text, icon == TBoxIcon::Error ? MB_ICONERROR : MB_ICONWARNING);
}

bool TForm1::AskYesNo(const std::string& text, TAnswer byDefault) {
    return AskQuestion(window_, text, byDefault == TAnswer::Yes);
}

void TForm1::CloseWindow() {
    // Destroys the window without asking CloseRequested, unlike WM_CLOSE. OnDestroy then posts the
    // quit message.
    DestroyWindow(window_);
}
