// The picture-open dialog: one for every slot, opening on the file that was
// last confirmed, whichever slot it was for.
#pragma once

#include <QFileDialog>
#include <QString>

class TOpenPictureDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit TOpenPictureDialog(QWidget* parent = nullptr);

    // Shows the dialog modally on FileName; true when the user confirmed a
    // file, which then becomes FileName. A name of a missing file is accepted.
    bool Execute();

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

private:
    QString fileName_;
};
