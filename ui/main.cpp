#include "main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QUrl>
#include <algorithm>

#include "Application.h"
#include "Errors.h"
#include "Platform.h"
#include "Slots.h"
#include "ui_main.h"

namespace {

QString Label(int slotIndex) {
    const std::string_view label = lumaris::SlotLabels[std::size_t(slotIndex)];
    return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

// The local GIF file that a drag carries, or an empty text when it carries
// anything else (no file, several files, a folder, another kind of file).
QString DraggedGif(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QFileInfo file(urls.first().toLocalFile());
    if (file.isDir() || file.suffix().compare(QStringLiteral("gif"), Qt::CaseInsensitive) != 0) return {};
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

QWidget& SetUp(Ui::TForm1& ui, QWidget* form) {
    ui.setupUi(form);
    return *form;
}

}  // namespace

template <class Handler>
void TForm1::Guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError("Unknown error");
    }
    // A close asked for during a run happens once the run is over.
    if (closeHeldBack_ && !RunUnderWay()) {
        closeHeldBack_ = false;
        close();
    }
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), anchors_(SetUp(*ui, this)) {
    // A resizable frame with system menu and minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Centred on the screen; once a window manager has framed the window,
    // the frame is centred instead (see eventFilter).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // As on the desktop this program comes from, Enter clicks the focused
    // push button as Space does.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);

    // A handler keeps its own class (TForm1's or TFormView's), so that it is
    // called on the object of that class.
    const auto connectClick = [this](QPushButton* button, auto handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    connectClick(ui->Button1, &TForm1::Button1Click);
    connectClick(ui->Button15, &TForm1::Button15Click);
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        connectClick(SlotButton(slot), SlotControls[std::size_t(slot)].Click);
        SlotEdit(slot)->installEventFilter(this);
        SlotButton(slot)->installEventFilter(this);
    }

    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    setWindowTitle(windowTitle() + QStringLiteral(" (x64)"));
    ui->img->SetColor(QColor(170, 170, 170));
    Button15Click();
}

void TForm1::Button1Click() {
    // Convert is disabled for the whole run; this also holds for a direct call.
    if (RunUnderWay()) return;
    // Disabled, Convert loses the focus, which Qt would hand to the next
    // control, Edit1, selecting its text. The window holds it for the run, as
    // on the desktop this program comes from, and unless the user moved it
    // meanwhile it goes back to Convert once the run is over, completed or
    // not, so that Enter runs the batch again.
    const bool hadFocus = ui->Button1->hasFocus();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    const auto focusBack = qScopeGuard([this, hadFocus] {
        if (hadFocus && QApplication::focusWidget() == this) ui->Button1->setFocus(Qt::OtherFocusReason);
    });
    lumaris::RunBatch(*this);
}

void TForm1::Button15Click() {
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) SlotEdit(slot)->setText(Label(slot));
}

void TForm1::Pick(int slotIndex) {
    TOpenPictureDialog& dialog = *ui->OpenPictureDialog;
    dialog.setWindowTitle(QStringLiteral("Vyberte obrázek pro ") + Label(slotIndex));
    if (dialog.Execute() && !dialog.FileName().isEmpty()) {
        SlotEdit(slotIndex)->setText(dialog.FileName());
    }
}

void TForm1::ConfirmPick(int slotIndex, const QString& fileName) {
    ui->OpenPictureDialog->SetFileName(fileName);
    SlotEdit(slotIndex)->setText(fileName);
}

std::string TForm1::SlotText(int slotIndex) {
    return SlotEdit(slotIndex)->text().toStdString();
}

void TForm1::SetSlotColor(int slotIndex, lumaris::SlotColor color) {
    QLineEdit* edit = SlotEdit(slotIndex);
    const TRgb rgb = FixedColor(color);
    const QColor base = color == lumaris::SlotColor::clWindow ? QApplication::palette(edit).color(QPalette::Base)
                                                              : QColor(rgb.Red, rgb.Green, rgb.Blue);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, base);
    edit->setPalette(palette);
}

void TForm1::SetConvertEnabled(bool enabled) {
    ui->Button1->setEnabled(enabled);
}

bool TForm1::RemoveTransparency() {
    return ui->CheckBox->isChecked();
}

void TForm1::SetProgressPosition(int position) {
    // QProgressBar repaints itself at once when its value changes, and each
    // such paint waits for the display; with updates held back while the
    // value is set, the bar is painted with the rest of the window the next
    // time the run lets the window handle its messages.
    QProgressBar* bar = ui->ProgressBar;
    bar->setUpdatesEnabled(false);
    // A progress bar ignores values outside its range; the bar shows them as its ends.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    bar->setUpdatesEnabled(true);
}

int TForm1::ProgressMax() {
    return ui->ProgressBar->maximum();
}

lumaris::TBitmap32& TForm1::Preview() {
    return ui->img->Bitmap();
}

void TForm1::PreviewChanged() {
    ui->img->Changed();
}

void TForm1::ProcessMessages() {
    if (MessagesDue()) QCoreApplication::processEvents();
}

std::filesystem::path TForm1::ExeName() {
    return lumaris::PathFromUtf8(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The run uses this window's controls and preview: let it finish first.
    if (RunUnderWay()) {
        closeHeldBack_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    anchors_.Apply();
    QWidget::resizeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    // The window manager's frame is known once the window is on the screen.
    if (!event->spontaneous() && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
    QWidget::showEvent(event);
}

void TForm1::CentreFrame() {
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && windowHandle()->isExposed()) {
            windowHandle()->removeEventFilter(this);
            CentreFrame();
        }
        return QWidget::eventFilter(watched, event);
    }
    const int slot = SlotOfControl(watched);
    if (slot < 0) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Copy only: a file manager must never take an accepted move as leave to delete.
        if (!DraggedGif(drag->mimeData()).isEmpty() && (drag->possibleActions() & Qt::CopyAction)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = DraggedGif(drop->mimeData());
        if (file.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        Guarded([this, slot, &file] { ConfirmPick(slot, file); });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TForm1::ShowError(const std::string& message) {
    ShowErrorBox(this, QCoreApplication::applicationName(), QString::fromStdString(lumaris::MessageWithFullStop(message)));
}

int TForm1::SlotOfControl(const QObject* control) const {
    if (control->parent() != this) return -1;
    const QString name = control->objectName();
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const TSlotControls& row = SlotControls[std::size_t(slot)];
        if (name == QLatin1String(row.Edit) || name == QLatin1String(row.Button)) return slot;
    }
    return -1;
}

template <class Control>
Control* TForm1::Named(const char* name) const {
    auto* control = findChild<Control*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (control == nullptr) throw lumaris::EReadError(std::string("The form has no control ") + name);
    return control;
}

QLineEdit* TForm1::SlotEdit(int slotIndex) const {
    return Named<QLineEdit>(SlotControls.at(std::size_t(slotIndex)).Edit);
}

QPushButton* TForm1::SlotButton(int slotIndex) const {
    return Named<QPushButton>(SlotControls.at(std::size_t(slotIndex)).Button);
}

bool TForm1::RunUnderWay() const {
    return !ui->Button1->isEnabled();
}
