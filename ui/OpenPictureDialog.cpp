#include "OpenPictureDialog.h"

#include <QDir>
#include <QStringList>

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
    // AnyFile lets a typed name through even when no such file exists.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptOpen);
}

bool TOpenPictureDialog::Execute() {
    if (!fileName_.isEmpty()) selectFile(fileName_);
    if (exec() != QDialog::Accepted) return false;
    const QStringList files = selectedFiles();
    fileName_ = files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first());
    return true;
}
