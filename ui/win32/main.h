// The main window on the Win32 API: 22 slot rows, Convert, Reset, the option,
// the progress bar and the preview, every control from the stored form
// description. What the window does lives in TFormView; this class makes the
// controls, binds its primitives to them and answers the window's messages.
#pragma once

#include <windows.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AnchorRule.h"
#include "FormReader.h"
#include "FormView.h"
#include "OpenPictureDialog.h"

class TForm1 : public TFormView {
public:
    static constexpr const wchar_t* ClassName = L"TForm1";
    // Registers the window class.
    static void Register(HINSTANCE instance);

    // Creates the window and its controls from the form description, then
    // runs FormCreate. The window is not shown yet.
    explicit TForm1(TFormDescription form);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return window_; }
    // Shows the window, centred on the screen, with the focus on the first
    // control of the tab order.
    void Show(int showCommand);

    // The engine's view of the window.
    std::string SlotText(int slotIndex) override;
    bool RemoveTransparency() override;
    lumaris::TBitmap32& Preview() override;
    void ProcessMessages() override;

protected:
    void SetSlotText(int slotIndex, const std::string& text) override;
    void SetSlotColor(int slotIndex, lumaris::SlotColor color) override;
    bool ConvertEnabled() override;
    void SetConvertEnabled(bool enabled) override;
    void SetProgressPosition(int position) override;
    int ProgressMin() override;
    int ProgressMax() override;
    void PreviewChanged() override;
    void SetPreviewColor(TRgb color) override;
    std::string Caption() override;
    void SetCaption(const std::string& caption) override;
    std::filesystem::path ExeName() override;
    std::filesystem::path SettingsFile() override;
    void SetRemoveTransparency(bool checked) override;
    void SetExportDirText(const std::string& path) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
    void OpenFolder(const std::filesystem::path& folder) override;
    bool ConvertHasFocus() override;
    bool FormHasFocus() override;
    void FocusForm() override;
    void FocusConvert() override;
    void SetDialogTitle(const std::string& title) override;
    bool ExecuteDialog() override;
    std::string DialogFileName() override;
    void SetDialogFileName(const std::string& fileName) override;
    void ShowBox(TBoxIcon icon, const std::string& text) override;
    bool AskYesNo(const std::string& text, TAnswer byDefault) override;
    void CloseWindow() override;

private:
    // One window procedure that only dispatches to the handlers below.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnCreate(HWND window, LPCREATESTRUCTW create);
    void OnSize(HWND window, UINT state, int width, int height);
    void OnCommand(HWND window, int id, HWND control, UINT code);
    HBRUSH OnCtlColorStatic(HWND window, HDC dc, HWND control, int type);
    void OnActivate(HWND window, UINT state, HWND other, BOOL minimized);
    void OnClose(HWND window);
    void OnDestroy(HWND window);
    // The default button for Enter: the focused push button.
    LRESULT OnGetDefId();
    // The window moved to a screen of another DPI, or the DPI changed.
    void OnDpiChanged(int dpi, const RECT& suggested);
    // Files dropped on a slot's edit or "..." button, or on the window.
    void OnDropFiles(HWND control, HDROP drop);
    static LRESULT CALLBACK DropTargetProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR form);

    int WindowDpi() const;
    void SetIcons();
    void CreateControls();
    // One tooltip for the slot edits, each with its path.
    void CreateToolTips();
    // Scrolls the edit to the end of its text.
    static void ShowTextEnd(HWND edit);
    // The edit's tooltip: text, its lines ending in LF; none when empty.
    void SetToolTip(HWND edit, const std::string& text);
    void CreateControl(const TFormControl& control);

    HWND Control(const std::string& name) const;
    HWND SlotEdit(int slotIndex) const;
    // The slot whose edit or "..." button the control is; -1 for any other.
    int SlotOf(HWND control) const;

    struct Anchored {
        HWND Control;
        TFormRect Designed;
        TAnchorEdges Edges;
    };

    const TFormDescription form_;
    // Where this user's settings file lies, taken before the window is made.
    const std::filesystem::path settingsFile_;
    HWND window_ = nullptr;
    // The DPI the form is laid out at, and the form's font at it.
    int dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT font_ = nullptr;
    std::unique_ptr<TOpenPictureDialog> dialog_;
    std::vector<Anchored> anchored_;
    HWND focusBeforeDeactivation_ = nullptr;
    HWND toolTip_ = nullptr;
    std::exception_ptr createError_;
};
