// The main window: 22 slot rows, Convert, Reset, the option, the progress bar
// and the preview. Every control comes from main.ui; the window implements the
// engine's view over them, so the batch reads and drives the controls.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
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

    // Convert: runs the batch over the slots.
    void Button1Click();
    // Reset: every slot shows its label again.
    void Button15Click();
    void FormCreate();
    // Button2Click to Button14Click and Button16Click to Button24Click, the
    // pick commands, come from TFormView.

    // What the run reads from the window.
    std::string SlotText(int slotIndex) override;
    bool RemoveTransparency() override;
    lumaris::TBitmap32& Preview() override;
    void ProcessMessages() override;

protected:
    // The controls the run drives.
    void SetSlotColor(int slotIndex, lumaris::SlotColor color) override;
    void SetConvertEnabled(bool enabled) override;
    void SetProgressPosition(int position) override;
    int ProgressMax() override;
    void PreviewChanged() override;
    std::filesystem::path ExeName() override;


    // During a run a close is held back until the run has ended.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Centres the window's frame once the window is shown (see CentreFrame).
    void showEvent(QShowEvent* event) override;
    // Drops of a GIF file onto a slot's edit or "..." button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one boundary every handler runs through: an error it raises is shown
    // in a box and goes no further, so none crosses Qt's event loop.
    template <class Handler>
    void Guarded(Handler handler);
    void ShowError(const std::string& message);
    // Moves the window so that its frame, the window manager's included, is
    // centred on its screen.
    void CentreFrame();

    // A pick through the dialog, and a confirmed file however it was chosen.
    void Pick(int slotIndex) override;
    void ConfirmPick(int slotIndex, const QString& fileName);
    // The form's control of that name; raises EReadError when it has none.
    template <class Control>
    Control* Named(const char* name) const;
    QLineEdit* SlotEdit(int slotIndex) const;
    QPushButton* SlotButton(int slotIndex) const;
    int SlotOfControl(const QObject* control) const;
    bool RunUnderWay() const;

    std::unique_ptr<Ui::TForm1> ui;
    TAnchors anchors_;
    bool closeHeldBack_ = false;
};
