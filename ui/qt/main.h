// The main window on Qt: 22 slot rows, Convert, Reset, the option, the
// progress bar and the preview, every control from main.ui. What the window
// does lives in TFormView; this class binds its primitives to the controls.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Anchors.h"
#include "FormView.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, public TFormView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // What the run reads from the window.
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

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Centres the window's frame once the window is shown (see CentreFrame).
    void showEvent(QShowEvent* event) override;
    // Drops onto a slot's edit or "..." button.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Drops anywhere else on the window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Moves the window so that its frame, the window manager's included, is
    // centred on its screen.
    void CentreFrame();
    // A drag is taken, as a copy, when it carries a GIF file or a folder; a
    // drop onto slotIndex (-1 for no slot's row) goes to FilesDropped.
    void DragOver(QDragMoveEvent* drag);
    void Dropped(int slotIndex, QDropEvent* drop);
    // The form's control of that name; raises EReadError when it has none.
    template <class Control>
    Control* Named(const char* name) const;
    QLineEdit* SlotEdit(int slotIndex) const;
    QPushButton* SlotButton(int slotIndex) const;
    int SlotOf(const QObject* control) const;

    std::unique_ptr<Ui::TForm1> ui;
    TAnchors anchors_;
    // Where QSettings keeps this user's INI file, taken when the window is made.
    std::filesystem::path settingsFile_;
    // Set once the first showing has asked for the frame to be centred.
    bool frameCentring_ = false;
};
