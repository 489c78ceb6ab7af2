// The picture-open dialog: one for every slot, opening on the file that was
// last confirmed, whichever slot it was for, with a preview of the selected GIF.
#pragma once

#include <QFileDialog>
#include <QCompleter>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;

class TOpenPictureDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit TOpenPictureDialog(QWidget* parent = nullptr);

    // Shows the dialog modally on FileName, or in the user's Pictures folder
    // (else the home folder) while no file has been confirmed; true when the
    // user confirmed a file, which then becomes FileName. A name of a missing
    // file is accepted.
    bool Execute();

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

    // Where the dialog opens while no file has been confirmed.
    static QString StartFolder();

    // The preview's picture, the GIF's first frame scaled down to fit the
    // preview box, and its text (PickPreviewOf).
    struct Preview {
        QImage Picture;
        QString Text;
    };
    static Preview PreviewOf(const QString& path);
    // The largest picture the preview shows unscaled.
    static constexpr int PreviewBox = 160;

private:
    // The constructor's steps: the preview pane beside the file list, the
    // preview kept on the file the dialog would answer with, and the list's
    // columns.
    void AddPreview();
    void FollowTheSelection();
    void FitTheListColumns();

    void ShowPreview(const QString& path);
    void CloseCompletion();

    QString fileName_;
    // The name box's completer while the dialog is closed.
    QPointer<QCompleter> completer_;
    QTimer previewDue_;
    QString previewPath_;
    QLabel* previewPicture_ = nullptr;
    QLabel* previewText_ = nullptr;
};
