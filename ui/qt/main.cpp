#include "main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <QUrl>

#include "Application.h"
#include "Errors.h"
#include "FigureDrop.h"
#include "Slots.h"
#include "SystemText.h"
#include "ui_main.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The local files and folders that a drag carries, with their full paths.
std::vector<std::filesystem::path> DraggedPaths(const QMimeData* data) {
    std::vector<std::filesystem::path> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absoluteFilePath());
        paths.push_back(lumaris::PathFromUtf8(path.toStdString()));
    }
    return paths;
}

// The INI file QSettings keeps for this program and user: under Linux in the
// XDG config folder, Kestrune/Lumaris Convertor.ini. QSettings only names it;
// the window layer reads and writes it.
std::filesystem::path UserSettingsFile() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrune"),
                             QStringLiteral("Lumaris Convertor"));
    const QString file = settings.fileName();
    if (file.isEmpty()) return {};
    return lumaris::PathFromUtf8(QDir::toNativeSeparators(file).toStdString());
}

QWidget& SetUp(Ui::TForm1& ui, QWidget* form) {
    ui.setupUi(form);
    return *form;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), anchors_(SetUp(*ui, this)),
      settingsFile_(UserSettingsFile()) {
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

    const auto connectClick = [this](QPushButton* button, void (TFormView::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    for (const TCommandControls& command : CommandControls) connectClick(Named<QPushButton>(command.Button), command.Click);
    connect(ui->CheckBox, &QCheckBox::clicked, this, [this] { Guarded([this] { CheckBoxClick(); }); });
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        connectClick(SlotButton(slot), SlotControls[std::size_t(slot)].Click);
        SlotEdit(slot)->installEventFilter(this);
        SlotButton(slot)->installEventFilter(this);
    }

    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::SetSlotText(int slotIndex, const std::string& text) {
    QLineEdit* edit = SlotEdit(slotIndex);
    // setText puts the caret at the end, and the edit scrolls to it: a path
    // longer than the edit shows its end, the file's name.
    edit->setText(FromUtf8(text));
    edit->setToolTip(FromUtf8(SlotToolTip(slotIndex, text)));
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
    bar->setValue(position);
    bar->setUpdatesEnabled(true);
}

int TForm1::ProgressMin() {
    return ui->ProgressBar->minimum();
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
    if (!CloseRequested()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    anchors_.Apply();
    QWidget::resizeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    // The window has no maximise button; a window manager that offers one
    // anyway (openbox keeps it whatever the hints say) finds the window back
    // at its size.
    // The window manager may send the maximised size after the state, so
    // the size the window had before is set again with the state.
    constexpr Qt::WindowStates larger = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & larger)) {
        const QRect before = normalGeometry();
        QTimer::singleShot(0, this, [this, larger, before] {
            setWindowState(windowState() & ~larger);
            if (before.isValid()) setGeometry(before);
        });
    }
    QWidget::changeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    // The window manager's frame is known once the window is on the screen.
    // Only the first showing centres it: Qt shows the window again when it
    // is maximised, and moving a maximised window drops the maximised state
    // from the widget while the window manager keeps it, so changeEvent
    // would find nothing to undo.
    if (!event->spontaneous() && !frameCentring_ && windowHandle() != nullptr) {
        frameCentring_ = true;
        windowHandle()->installEventFilter(this);
    }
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
    const int slot = SlotOf(watched);
    if (slot < 0) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        DragOver(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        Dropped(slot, static_cast<QDropEvent*>(event));
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    DragOver(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    DragOver(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    Dropped(-1, event);
}

void TForm1::DragOver(QDragMoveEvent* drag) {
    // Copy only: a file manager must never take an accepted move as leave to delete.
    if (DropCarriesGifs(DraggedPaths(drag->mimeData())) && (drag->possibleActions() & Qt::CopyAction)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
    } else {
        drag->ignore();
    }
}

void TForm1::Dropped(int slotIndex, QDropEvent* drop) {
    const std::vector<std::filesystem::path> paths = DraggedPaths(drop->mimeData());
    if (!DropCarriesGifs(paths) || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    Guarded([this, slotIndex, &paths] { FilesDropped(slotIndex, paths); });
}

int TForm1::SlotOf(const QObject* control) const {
    if (control->parent() != this) return -1;
    return SlotOfControl(control->objectName().toStdString());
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

bool TForm1::ConvertEnabled() {
    return ui->Button1->isEnabled();
}

void TForm1::SetPreviewColor(TRgb color) {
    ui->img->SetColor(QColor(color.Red, color.Green, color.Blue));
}

std::string TForm1::Caption() {
    return windowTitle().toStdString();
}

void TForm1::SetCaption(const std::string& caption) {
    setWindowTitle(FromUtf8(caption));
}

std::filesystem::path TForm1::SettingsFile() {
    return settingsFile_;
}

void TForm1::SetRemoveTransparency(bool checked) {
    ui->CheckBox->setChecked(checked);
}

void TForm1::SetExportDirText(const std::string& path) {
    auto* edit = Named<QLineEdit>(ExportDirEdit);
    // As in a slot's edit, the caret at the end shows the path's end.
    edit->setText(FromUtf8(path));
    edit->setToolTip(FromUtf8(path));
}

std::optional<std::string> TForm1::ChooseFolder(const std::string& title, const std::string& start) {
    const QString folder = QFileDialog::getExistingDirectory(this, FromUtf8(title), FromUtf8(start));
    if (folder.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(folder).toStdString();
}

void TForm1::OpenFolder(const std::filesystem::path& folder) {
    const QString path = FromUtf8(lumaris::DisplayPath(folder));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        throw lumaris::Exception("The file manager cannot open the folder \"" + lumaris::DisplayPath(folder) + "\"");
    }
}

bool TForm1::ConvertHasFocus() {
    return ui->Button1->hasFocus();
}

bool TForm1::FormHasFocus() {
    return QApplication::focusWidget() == this;
}

void TForm1::FocusForm() {
    setFocus(Qt::OtherFocusReason);
}

void TForm1::FocusConvert() {
    ui->Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::SetDialogTitle(const std::string& title) {
    ui->OpenPictureDialog->setWindowTitle(FromUtf8(title));
}

bool TForm1::ExecuteDialog() {
    return ui->OpenPictureDialog->Execute();
}

std::string TForm1::DialogFileName() {
    return ui->OpenPictureDialog->FileName().toStdString();
}

void TForm1::SetDialogFileName(const std::string& fileName) {
    ui->OpenPictureDialog->SetFileName(FromUtf8(fileName));
}

void TForm1::ShowBox(TBoxIcon icon, const std::string& text) {
    ShowMessageBox(this, icon == TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                   QCoreApplication::applicationName(), FromUtf8(text));
}

bool TForm1::AskYesNo(const std::string& text, TAnswer byDefault) {
    return AskQuestion(this, QCoreApplication::applicationName(), FromUtf8(text), byDefault == TAnswer::Yes);
}

void TForm1::CloseWindow() {
    close();
}
