#include "OpenPictureDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringList>
#include <QTreeView>
#include <QVBoxLayout>

#include "Bitmap32.h"
#include "PickPreview.h"
#include "SystemText.h"

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
    // Qt's own dialog, the same on every desktop, which also holds the preview.
    setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile lets a typed name through even when no such file exists.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    AddPreview();
    FollowTheSelection();
    FitTheListColumns();
    // Wide enough for the list's columns beside the places and the preview.
    resize(900, 480);
}

void TOpenPictureDialog::AddPreview() {
    // The picture above its size and number of frames, to the right of the
    // file list.
    auto* preview = new QWidget(this);
    preview->setObjectName(QStringLiteral("preview"));
    auto* column = new QVBoxLayout(preview);
    previewPicture_ = new QLabel(preview);
    previewPicture_->setObjectName(QStringLiteral("previewPicture"));
    previewPicture_->setAlignment(Qt::AlignCenter);
    previewPicture_->setFixedSize(PreviewBox, PreviewBox);
    previewText_ = new QLabel(preview);
    previewText_->setObjectName(QStringLiteral("previewText"));
    previewText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Its two lines, or a reason that may be longer, within the picture's width.
    previewText_->setWordWrap(true);
    previewText_->setFixedWidth(PreviewBox);
    column->addWidget(previewPicture_);
    column->addWidget(previewText_);
    column->addStretch();
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"))) {
        splitter->addWidget(preview);
        splitter->setCollapsible(splitter->indexOf(preview), false);
        splitter->setStretchFactor(splitter->indexOf(preview), 0);
        // Room for the places' names ("Computer"), the list, and the preview.
        splitter->setSizes({130, 560, PreviewBox + 30});
    } else {
        preview->hide();
    }
}

void TOpenPictureDialog::FollowTheSelection() {
    // The preview follows the file the dialog would answer with, whether it was
    // clicked, selected with the keys or typed; once the events of a change are
    // through, so that a change that comes in several steps decodes once.
    previewDue_.setSingleShot(true);
    previewDue_.setInterval(0);
    connect(&previewDue_, &QTimer::timeout, this, [this] {
        const QString path = selectedFiles().value(0);
        if (path != previewPath_) ShowPreview(path);
    });
    const auto previewSoon = [this] { previewDue_.start(); };
    connect(this, &QFileDialog::currentChanged, this, previewSoon);
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel()) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, previewSoon);
    }
    if (auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(nameBox, &QLineEdit::textChanged, this, previewSoon);
    }
}

void TOpenPictureDialog::FitTheListColumns() {
    // Size, type and date as wide as their titles and the folder's entries
    // need, the names in the rest.
    auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

bool TOpenPictureDialog::Execute() {
    if (fileName_.isEmpty()) {
        setDirectory(StartFolder());
        selectFile(QString());
    } else {
        selectFile(fileName_);
    }
    ShowPreview(fileName_);
    auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox != nullptr && completer_ != nullptr) nameBox->setCompleter(completer_);

    const bool confirmed = exec() == QDialog::Accepted;
    CloseCompletion();
    if (!confirmed) return false;
    const QStringList files = selectedFiles();
    fileName_ = files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first());
    return true;
}

void TOpenPictureDialog::CloseCompletion() {
    // The name box's completion list is shown once the dialog's file model has
    // listed the typed folder, which can be after the dialog has closed; left
    // over the main window it would take the next click. Detached from the
    // box until the next Execute, it cannot open.
    auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr || nameBox->completer() == nullptr) return;
    completer_ = nameBox->completer();
    nameBox->setCompleter(nullptr);
    completer_->popup()->hide();
}

QString TOpenPictureDialog::StartFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

TOpenPictureDialog::Preview TOpenPictureDialog::PreviewOf(const QString& path) {
    const TPickPreview preview = PickPreviewOf(lumaris::PathFromUtf8(path.toStdString()));
    const lumaris::TBitmap32& frame = preview.Picture;
    const QString text = QString::fromStdString(preview.Text);
    if (frame.Empty()) return {QImage(), text};
    // The frame's pixels have alpha 255 and rows without a gap: QImage's
    // RGB32 layout. The copy outlives the frame.
    QImage picture = QImage(reinterpret_cast<const uchar*>(frame.Bits()), frame.Width(), frame.Height(),
                            qsizetype(frame.Width()) * 4, QImage::Format_RGB32)
                         .copy();
    if (picture.width() > PreviewBox || picture.height() > PreviewBox) {
        picture = picture.scaled(PreviewBox, PreviewBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {picture, text};
}

void TOpenPictureDialog::ShowPreview(const QString& path) {
    previewPath_ = path;
    const Preview preview = PreviewOf(path);
    previewPicture_->setPixmap(preview.Picture.isNull() ? QPixmap() : QPixmap::fromImage(preview.Picture));
    previewText_->setText(preview.Text);
}
