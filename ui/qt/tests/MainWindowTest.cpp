// The main window, headless: start-up state, layout, the picture dialog,
// Reset, runs that complete and fail, events during a run, anchors, drops.
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Application.h"
#include "Errors.h"
#include "Slots.h"
#include "WindowTestSupport.h"

namespace {

// Drives a real window with the mouse, keys and drops, then checks what the controls show and what
// a run wrote to the Export folder. A modal dialog or box blocks the click that opens it, so a
// test first registers a handler that will answer it, then clicks, and compares afterwards what
// the handler stored in the test's locals. DuringRun does the same for code that has to run in the
// middle of a conversion. The helpers number the rows from 1, as the tests do, and the colours
// below are the expected row states, the grey around the preview and the frame colours of the
// generated GIFs.
const QColor Silver(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Lime(0, 255, 0);
// Kept as a QRgb because it is compared with raw pixels of grabbed images, while the row colours
// are compared as QColor.
const QRgb Grey = qRgb(170, 170, 170);
const QColor Red(200, 30, 30);
const QColor Green(30, 200, 30);
const QColor Blue(30, 30, 200);

// Calls onPaint each time the watched widget is about to paint.
class PaintWatcher : public QObject {
public:
    // The watcher does not install itself: a test passes it to installEventFilter on the widget it
    // wants to observe. The callback runs before the widget handles the paint, so it sees the
    // state that is about to be drawn. Qt drops a destroyed filter by itself, so a watcher
    // declared after its widget may go first.
    explicit PaintWatcher(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false for every event lets the paint go on to the widget. Returning true would
        // swallow it, and the widget would stay unpainted while the test counted paints.
        if (event->type() == QEvent::Paint) onPaint_();
        return false;
    }

private:
    std::function<void()> onPaint_;
};

// Row numbers start at 1 and the label table at 0, so order 1 reads entry 0 and order 22 entry 21.
// fromUtf8 gets just a pointer here and reads up to a terminating null, which the table's texts
// must therefore have.
QString Label(int order) {
    return QString::fromUtf8(lumaris::SlotLabels[std::size_t(order - 1)].data());
}

// The colour a row has outside a run: silver for rows 1 to 3, the normal edit background for the
// rest. It asks the application's palette rather than the edit's own, so an edit that was left
// coloured is not compared with itself.
QColor DesignedColor(TestForm& form, int order) {
    return order <= 3 ? Silver : QApplication::palette(form.Edit(order)).color(QPalette::Base);
}

// Compares red, green and blue and masks out the top byte, because the alpha of a grabbed image
// says nothing about the colour shown. An image without pixels counts as uniform.
bool Uniform(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return false;
        }
    }
    return true;
}

// Types a name into the file dialog and confirms it with Return, as a user does.
void TypeAndConfirm(QWidget* modal, const QString& name) {
    // This is the object name Qt gives the name box of its own, non-native file dialog. If the
    // modal has no such box, it is rejected, so the click that opened it returns and the test
    // fails on its comparison instead of hanging.
    auto* box = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (box == nullptr) {
        qobject_cast<QDialog*>(modal)->reject();
        return;
    }
    // The dialog lists its folder in the background and then selects the file it
    // remembers, which it would return instead of the typed one. Typing again
    // until the dialog's own answer is the typed file makes the pick independent
    // of when that happens.
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // The wait is bounded at five seconds. After that Return is pressed anyway, and a wrong answer
    // shows up in the caller's check of the slot's text.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        box->clear();
        box->setText(name);
        // selectedFiles returns absolute paths, so the name has to be absolute and spelled with
        // forward slashes. A relative name would never match and would use up the whole deadline.
        if (dialog == nullptr || dialog->selectedFiles() == QStringList{name} || deadline.hasExpired()) break;
        // The folder listing arrives through events, so they have to be handled between two
        // attempts, for at most 10 ms at a time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QTest::keyClick(box, Qt::Key_Return);
}

// Types text key by key through the window, so that an open completion list
// sees the keys first, as it does a user's; the tests' paths are ASCII. The
// pointer goes away from where the completion list opens, under the name box,
// first: an entry under it would be highlighted and taken into the box.
void TypeKeys(QWidget* window, const QString& text) {
    QTest::mouseMove(window->windowHandle(), QPoint(4, 4));
    for (const QChar key : text) QTest::keyClick(window->windowHandle(), key.toLatin1());
}

// Types a name key by key, as a user does, so that the name box's completion
// runs, and confirms it with Return through the window.
void TypeKeysAndConfirm(QWidget* modal, const QString& name) {
    // Both casts are needed further down: the box proves that this is Qt's own dialog, and the
    // QFileDialog gives the answer to wait for. Any other modal is rejected so that it cannot
    // block the test.
    auto* box = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (box == nullptr || dialog == nullptr) {
        qobject_cast<QDialog*>(modal)->reject();
        return;
    }
    TypeKeys(modal, name);
    // Return once the dialog's answer is the typed file (see TypeAndConfirm).
    const QDeadlineTimer deadline(5000);
    // Unlike TypeAndConfirm, this loop only waits and does not write the text again: the box has
    // to keep what the keys produced, with the completion in the state a user would have.
    while (dialog->selectedFiles() != QStringList{name} && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // With the completion list open the first Return only closes it, as for
    // a user; the next one confirms.
    for (int presses = 0; presses < 3 && modal->isVisible(); ++presses) KeyThroughWindow(modal, Qt::Key_Return);
    // Never left open: the test then fails on the slot's text instead of waiting.
    if (modal->isVisible()) qobject_cast<QDialog*>(modal)->reject();
}

// QDialog treats Escape as reject, so this works for the file dialog with no need to find a
// button. It has the signature OnNextModal expects and can be passed to it directly.
void Cancel(QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
}

// A pick through the real dialog: the "..." button, then a typed file name.
void PickFile(TestForm& form, int order, const QString& name) {
    // Has to come before the click: the click does not return until the dialog has closed, so a
    // handler registered after it would come too late. The name is captured by value.
    OnNextModal([name](QWidget* modal) { TypeAndConfirm(modal, name); });
    QTest::mouseClick(form.PickButton(order), Qt::LeftButton);
}

// The first pixel of a frame file, as (red, green, blue).
QColor FirstPixel(const QString& bmpPath) {
    const QByteArray bytes = ReadAll(bmpPath);
    // A BMP has 54 header bytes, and one 24-bit pixel padded to a four-byte row makes 58, the
    // smallest size that holds a pixel. A shorter file gives an invalid QColor, which equals none
    // of the colours the tests expect. BMP rows normally start at the bottom, which makes no
    // difference here as the frames read this way have a single colour.
    if (bytes.size() < 58) return {};
    return QColor(quint8(bytes[56]), quint8(bytes[55]), quint8(bytes[54]));  // stored blue, green, red
}


// What a question showed, and its answer.
struct Question {
    QString Text;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

// Answers the modal question as a user does: a click on "Yes" or "No", or
// the key "Esc" or "Enter"; what it showed goes into asked.
void AnswerQuestion(QWidget* modal, const QString& answer, Question& asked) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return qobject_cast<QDialog*>(modal)->reject();
    asked.Text = box->text();
    asked.Buttons = box->standardButtons();
    if (box->defaultButton() != nullptr) asked.Default = box->standardButton(box->defaultButton());
    if (answer == "Yes") QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    if (answer == "No") QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    if (answer == "Esc") QTest::keyClick(box, Qt::Key_Escape);
    if (answer == "Enter") QTest::keyClick(box, Qt::Key_Return);
    // Whatever the keys did, the box must not stay open.
    if (box->isVisible()) box->done(QMessageBox::Abort);
}

// Files and folders dropped onto a control as a file manager drops them.
void DropPaths(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// What the 22 slot edits show.
QStringList SlotTexts(TestForm& form) {
    QStringList texts;
    for (int order = 1; order <= lumaris::SlotCount; ++order) texts << form.Edit(order)->text();
    return texts;
}

QStringList Labels() {
    QStringList labels;
    for (int order = 1; order <= lumaris::SlotCount; ++order) labels << Label(order);
    return labels;
}

// Stands in for the file manager: the folders QDesktopServices was asked to open.
class FileManager : public QObject {
    Q_OBJECT

public:
    FileManager() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileManager() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void open(const QUrl& url) { Opened << QDir::toNativeSeparators(url.toLocalFile()); }
    QStringList Opened;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Serves as the program folder of every form, so runs write to its Export subfolder. It is
    // deleted together with the test object.
    QTemporaryDir dir_;
    // Full paths of the shared GIFs, set once in initTestCase. Tests must not overwrite these
    // files, since later tests rely on their sizes, frame counts and colours.
    QString gifA_, gifB_, gifC_, dark_;

    // Frame files are named index_frame.bmp, where the index is five times the slot's zero-based
    // position plus the block. Slot 1 owns 0 to 4, slot 3 starts at 10 and slot 9 at 40.
    QString ExportFile(const QString& name) const { return dir_.path() + "/Export/" + name; }

private slots:
    void initTestCase() {
        // Both calls come before the first form is built. The modal watch is started once here,
        // and cleanup checks it after each test.
        InitialiseApplication();
        StartModalWatch();
        QVERIFY(dir_.isValid());
        // Eight frames give one frame per block; 16 and 24 give two and three.
        gifA_ = WriteFile(dir_.filePath("a.gif"), TinyGif(20, 10, 16, {Red, Green}));
        // The three sizes differ so that a list entry tells which file it came from: CenterX is
        // half the width, so 20 gives 10 and 30 gives 15.
        gifB_ = WriteFile(dir_.filePath("b.gif"), TinyGif(30, 12, 24, {Blue}));
        gifC_ = WriteFile(dir_.filePath("c.gif"), TinyGif(40, 10, 8, {Green}));
        // Dark enough for the option pass to lift it to (8, 8, 8).
        dark_ = WriteFile(dir_.filePath("dark.gif"), TinyGif(6, 4, 8, {QColor(4, 4, 4)}));
        // An empty path is taken as a failed write. A failure in initTestCase makes Qt Test skip
        // all the tests, which is better than many misleading failures.
        QVERIFY(!gifA_.isEmpty() && !gifB_.isEmpty() && !gifC_.isEmpty() && !dark_.isEmpty());
    }

    // Runs before each data row too. Without it, frame files of an earlier test could satisfy an
    // existence check, and a liste.txt left behind would make a Convert with no slot picked ask
    // its question in tests that expect no box.
    void init() {
        QDir(dir_.filePath("Export")).removeRecursively();
    }

    void cleanup() { CheckModalsAtTestEnd(); }

    void startUpState() {
        TestForm form(dir_.path());
        form.show();
        // Waits for the window to be active, not just visible, because focusWidget, checked below,
        // is null while no window of the program is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune Lumaris Convertor 1.3.0 (ORLE Edition) (x64)"));
        QCOMPARE(form.size(), QSize(624, 586));
        // The centre of the frame is compared rather than that of the contents, and four pixels in
        // all, across and down together, are allowed for rounding and the late frame size.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred up to the frame, whose size is known only once shown.
        QVERIFY((form.frameGeometry().center() - screen.center()).manhattanLength() <= 4);
        QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form.font().pointSize(), 8);
        QCOMPARE(form.Edit(1)->font(), form.font());
        QCOMPARE(form.Convert()->font(), form.font());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        for (int order = 1; order <= lumaris::SlotCount; ++order) {
            // An edit showing its label is the state of a slot with no file. The edits are
            // read-only, so a file gets in by a pick or a drop and not by typing.
            QCOMPARE(form.Edit(order)->text(), Label(order));
            QVERIFY(form.Edit(order)->isReadOnly());
            QCOMPARE(BaseColor(form.Edit(order)), DesignedColor(form, order));
        }
        // Guards the loop above: if the style's normal edit background were silver too, the
        // comparison could not tell the first three rows from the rest.
        QVERIFY(BaseColor(form.Edit(4)) != Silver);
        QVERIFY(form.Option()->isChecked());
        QCOMPARE(form.Progress()->value(), 0);
        QCOMPARE(form.Progress()->minimum(), 0);
        // Each of the 22 slots has five blocks, so output indexes run from 0 to 22 x 5 - 1 = 109,
        // and the bar shows the index.
        QCOMPARE(form.Progress()->maximum(), 109);
        QVERIFY(form.Convert()->isEnabled());
        // Convert holds the focus at start-up, which is what lets Enter start a run straight away
        // in enterOnConvert.
        QCOMPARE(QApplication::focusWidget(), form.Convert());
        QVERIFY(form.Img()->Bitmap().Empty());
        QVERIFY(Uniform(form.Img()->grab().toImage(), Grey));

        // The path points into the resources built into the program. If they were not linked in,
        // the image would be null and the size comparison would fail.
        const QImage icon(QStringLiteral(":/lumaris/icon.png"));
        QCOMPARE(icon.size(), QSize(64, 64));
        QVERIFY(!icon.hasAlphaChannel());
        QVERIFY(!form.windowIcon().isNull());
    }

    void layoutFromTheForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("first edit") << "Edit1" << QRect(8, 8, 314, 21);
        QTest::newRow("first pick") << "Button2" << QRect(322, 8, 25, 18);
        QTest::newRow("edit 6 one higher") << "Edit6" << QRect(8, 127, 314, 21);
        QTest::newRow("its button") << "Button7" << QRect(322, 128, 25, 18);
        QTest::newRow("row 14") << "Edit14" << QRect(8, 320, 314, 21);
        QTest::newRow("row 14 pick") << "Button16" << QRect(322, 320, 25, 18);
        QTest::newRow("last pick") << "Button24" << QRect(322, 512, 25, 18);
        QTest::newRow("convert") << "Button1" << QRect(496, 537, 120, 25);
        QTest::newRow("reset") << "Button15" << QRect(432, 537, 58, 25);
        QTest::newRow("check box") << "CheckBox" << QRect(8, 541, 409, 17);
        QTest::newRow("progress") << "ProgressBar" << QRect(8, 564, 608, 17);
        QTest::newRow("preview") << "img" << QRect(351, 8, 265, 306);
        QTest::newRow("export folder caption") << "Label1" << QRect(351, 322, 265, 13);
        QTest::newRow("export folder") << "Edit23" << QRect(351, 337, 265, 21);
        QTest::newRow("open") << "Button25" << QRect(351, 362, 130, 25);
        QTest::newRow("change") << "Button26" << QRect(486, 362, 130, 25);
    }

    void layoutFromTheForm() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        // The form is not shown, so the geometry checked is what its construction set, before a
        // window manager or a resize can change it.
        TestForm form(dir_.path());
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), geometry);
    }

    void tabOrder() {
        TestForm form(dir_.path());
        QStringList expected{"Button1"};
        for (int k = 1; k <= 13; ++k) expected << QStringLiteral("Edit%1").arg(k);
        for (int k = 2; k <= 14; ++k) expected << QStringLiteral("Button%1").arg(k);
        expected << "CheckBox" << "Button15";
        for (int k = 14; k <= 22; ++k) expected << QStringLiteral("Edit%1").arg(k) << QStringLiteral("Button%1").arg(k + 2);
        // Then the export folder under the preview: its edit, Open and Change.
        expected << "Edit23" << "Button25" << "Button26";

        QStringList chain;
        for (QWidget* w = form.nextInFocusChain(); w != &form && chain.size() < 200; w = w->nextInFocusChain()) {
            if (w->window() == &form && (w->focusPolicy() & Qt::TabFocus)) chain << w->objectName();
        }
        QCOMPARE(chain, expected);
        QCOMPARE(form.Progress()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.Img()->focusPolicy(), Qt::NoFocus);
    }

    // The titles are written out in full instead of being built with Label, so this test also pins
    // the label texts. everyPickButtonOpensItsRowsDialog covers all rows, but with titles built
    // from the same table the form uses.
    void pickThroughTheDialog_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("title");
        QTest::newRow("row 1") << 1 << QStringLiteral("Vyberte obrázek pro Walk / Chůze");
        QTest::newRow("row 6") << 6 << QStringLiteral("Vyberte obrázek pro Attack 2 / Útok");
        QTest::newRow("row 22") << 22 << QStringLiteral("Vyberte obrázek pro GetHit In Air / Dostat zásah ve vzduchu");
    }

    void pickThroughTheDialog() {
        QFETCH(int, order);
        QFETCH(QString, title);
        TestForm form(dir_.path());
        form.show();
        // A file that does not exist is accepted as typed.
        const QString missing = dir_.filePath("not-there.gif");
        QString seenTitle;
        QStringList seenFilters;
        QFileDialog* seenDialog = nullptr;
        // Capturing the locals by reference is fine because the click below returns only after the
        // dialog has closed, while they still exist.
        OnNextModal([&](QWidget* modal) {
            seenTitle = modal->windowTitle();
            seenDialog = qobject_cast<QFileDialog*>(modal);
            if (seenDialog != nullptr) seenFilters = seenDialog->nameFilters();
            TypeAndConfirm(modal, missing);
        });
        QTest::mouseClick(form.PickButton(order), Qt::LeftButton);

        QCOMPARE(seenTitle, title);
        QCOMPARE(seenFilters, QStringList{"GIF Image (*.gif)"});
        // The modal seen is the form's own dialog object and not a new one for each pick. Its
        // remembered file name is therefore shared by all rows.
        QCOMPARE(seenDialog, form.Dialog());
        // The slot shows the path with the platform's separators, whereas the dialog was given
        // forward slashes.
        QCOMPARE(form.Edit(order)->text(), QDir::toNativeSeparators(missing));
        // Checks that the pick reached its own row and no other: the remaining 21 keep their
        // labels, and no row changes colour, the picked one included.
        for (int other = 1; other <= lumaris::SlotCount; ++other) {
            QCOMPARE(BaseColor(form.Edit(other)), DesignedColor(form, other));
            if (other != order) QCOMPARE(form.Edit(other)->text(), Label(other));
        }
    }

    // Each of the 22 "..." buttons opens the dialog for its own row, and a
    // cancel there leaves every slot as it was.
    void everyPickButtonOpensItsRowsDialog() {
        TestForm form(dir_.path());
        form.show();
        for (int order = 1; order <= lumaris::SlotCount; ++order) {
            // Declared inside the loop, so a button that opens no dialog leaves the title empty
            // and fails, instead of passing with the title of the row before.
            QString seenTitle;
            OnNextModal([&seenTitle](QWidget* modal) {
                seenTitle = modal->windowTitle();
                Cancel(modal);
            });
            QTest::mouseClick(form.PickButton(order), Qt::LeftButton);
            QCOMPARE(seenTitle, QStringLiteral("Vyberte obrázek pro ") + Label(order));
        }
        for (int order = 1; order <= lumaris::SlotCount; ++order) QCOMPARE(form.Edit(order)->text(), Label(order));
    }

    void cancelKeepsTheSlot() {
        TestForm form(dir_.path());
        form.show();
        // A cancel is tried in three situations: on a slot with its label, on a slot with a file
        // and, further down, after another name has been typed. In each the slot keeps what it
        // had.
        OnNextModal(Cancel);
        QTest::mouseClick(form.PickButton(2), Qt::LeftButton);
        QCOMPARE(form.Edit(2)->text(), Label(2));

        PickFile(form, 2, gifA_);
        QCOMPARE(form.Edit(2)->text(), gifA_);
        // The name typed before cancelling is not taken either.
        OnNextModal([this](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(gifB_);
            Cancel(modal);
        });
        QTest::mouseClick(form.PickButton(2), Qt::LeftButton);
        QCOMPARE(form.Edit(2)->text(), gifA_);
        // The remembered name must survive the cancel too, because the next dialog opens on it,
        // whichever row asks.
        QCOMPARE(form.Dialog()->FileName(), gifA_);
    }

    void dialogOpensOnTheLastConfirmedFile() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);

        QString shownName;
        QString shownFolder;
        // One handler for three openings: it notes the name and folder the dialog shows, then
        // cancels, so that looking does not itself alter the remembered file.
        const auto look = [&](QWidget* modal) {
            shownName = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            shownFolder = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
            Cancel(modal);
        };
        OnNextModal(look);
        QTest::mouseClick(form.PickButton(6), Qt::LeftButton);
        // The name box holds the bare file name, since the folder is shown separately. The folders
        // are both turned into absolute paths so that spelling does not matter.
        QCOMPARE(shownName, QStringLiteral("a.gif"));
        QCOMPARE(shownFolder, QDir(dir_.path()).absolutePath());

        // A cancel in between changes nothing; the next confirmed file, for another slot, takes over.
        OnNextModal(look);
        QTest::mouseClick(form.PickButton(22), Qt::LeftButton);
        QCOMPARE(shownName, QStringLiteral("a.gif"));
        PickFile(form, 14, gifB_);
        OnNextModal(look);
        QTest::mouseClick(form.PickButton(1), Qt::LeftButton);
        QCOMPARE(shownName, QStringLiteral("b.gif"));
        // The dialog remembers one file for all rows, but each slot keeps its own: slot 1 still
        // holds the first file although the dialog now opens on the second.
        QCOMPARE(form.Edit(1)->text(), gifA_);
    }

    // A name typed into the dialog and confirmed with Return, then one click
    // on Convert: the name box's completion list, which opens once the
    // dialog's file model has listed the typed folder, must not outlive the
    // dialog and take that click.
    void typedPickThenOneClickConverts() {
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* model = form.Dialog()->findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        // The spy is connected before the dialog opens, so a listing that finishes while the name
        // is being typed is recorded as well.
        QSignalSpy listed(model, &QFileSystemModel::directoryLoaded);
        OnNextModal([this](QWidget* modal) { TypeKeysAndConfirm(modal, gifA_); });
        QTest::mouseClick(form.PickButton(1), Qt::LeftButton);
        QCOMPARE(form.Edit(1)->text(), gifA_);

        // Paths are compared as QDir objects, so a trailing slash or a similar difference in
        // spelling does not matter. The model may report other folders too, hence the search
        // through all the signals.
        const auto folderListed = [&] {
            return std::any_of(listed.cbegin(), listed.cend(), [this](const QList<QVariant>& args) {
                return QDir(args.at(0).toString()) == QDir(dir_.path());
            });
        };
        // The listing can arrive after the dialog has closed, which is the case of interest. One
        // more round of events then gives the completion list its chance to open before the test
        // looks for a popup.
        QTRY_VERIFY(folderListed());
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        // The click goes through the window and not straight to the button, so an open popup would
        // take it as it would a user's click, and no run would start.
        ClickThroughWindow(form.Convert());
        QCOMPARE(form.RunsStarted, 1);
        // 16 frames give five blocks of two frames, and each frame takes three lines in the list:
        // 5 x 2 x 3 = 30.
        QCOMPARE(ReadAll(ExportFile("liste.txt")).count("\r\n"), 30);
    }

    // Enter on the focused Convert runs the batch, when the window has just
    // opened and after a run, completed or failed, since the focus goes back
    // to Convert once the run is over.
    void enterOnConvert_data() {
        QTest::addColumn<int>("runsBefore");
        QTest::addColumn<bool>("failing");
        QTest::newRow("window just opened") << 0 << false;
        QTest::newRow("after a completed run") << 1 << false;
        QTest::newRow("after two runs") << 2 << false;
        QTest::newRow("after a failed run") << 1 << true;
    }

    void enterOnConvert() {
        QFETCH(int, runsBefore);
        QFETCH(bool, failing);
        const QString bad = WriteFile(dir_.filePath("bad.gif"), "not a GIF");
        QVERIFY(!bad.isEmpty());
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Writes the path straight into the edit. The run takes its files from the edits' texts,
        // so no pick is needed, and the focus stays on Convert.
        form.Edit(1)->setText(gifC_);
        if (failing) form.Edit(2)->setText(bad);

        // Runs the batch with Return the given number of times, closing the error box in the
        // failing rows. The box has to appear in each failing run and in no other, which the
        // comparison at the end of the pass checks.
        for (int run = 0; run < runsBefore; ++run) {
            bool boxShown = false;
            if (failing) {
                OnNextModal([&](QWidget* modal) {
                    boxShown = qobject_cast<QMessageBox*>(modal) != nullptr;
                    KeyThroughWindow(modal, Qt::Key_Return);
                });
            }
            KeyThroughWindow(&form, Qt::Key_Return);
            QCOMPARE(boxShown, failing);
        }
        QCOMPARE(form.RunsStarted, runsBefore);
        // Once the error box has closed, a window manager activates the window
        // again; the offscreen platform leaves that to the program.
        if (failing) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
        }
        QCOMPARE(QApplication::focusWidget(), form.Convert());
        // A read-only edit that gains the focus by Tab selects its text, so a selection here would
        // betray that the focus had passed through the first edit.
        QVERIFY(!form.Edit(1)->hasSelectedText());

        // A slot showing its label counts as not picked, so this takes the bad file out of the
        // last run. Removing the list makes sure that the lines counted below come from that run.
        form.Edit(2)->setText(Label(2));
        QFile::remove(ExportFile("liste.txt"));
        // During the run the window holds the focus: no edit has it with its text selected.
        QWidget* focusDuring = nullptr;
        // Starts as true, and the focus pointer as null, the opposite of what is expected. If the
        // code given to DuringRun did not run, the checks would fail rather than pass on the
        // starting values.
        bool selectedDuring = true;
        DuringRun([&] {
            focusDuring = QApplication::focusWidget();
            selectedDuring = form.Edit(1)->hasSelectedText();
        });
        KeyThroughWindow(&form, Qt::Key_Return);
        // QCOMPARE needs both sides to have the same type, so the form's address is converted to a
        // plain widget pointer.
        QCOMPARE(focusDuring, static_cast<QWidget*>(&form));
        QVERIFY(!selectedDuring);
        QCOMPARE(form.RunsStarted, runsBefore + 1);
        // Eight frames give one frame in each of five blocks, at three lines a frame: 15 lines.
        QCOMPARE(ReadAll(ExportFile("liste.txt")).count("\r\n"), 15);
        QCOMPARE(QApplication::focusWidget(), form.Convert());
    }

    // Enter, keypad Enter and Space each click the focused push button.
    void keysClickTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // Convert, Reset and the first and last pick buttons, each with three keys, make twelve
        // rows.
        for (const char* button : {"Button1", "Button15", "Button2", "Button24"}) {
            QTest::addRow("%s, Return", button) << QString::fromLatin1(button) << int(Qt::Key_Return);
            QTest::addRow("%s, Enter", button) << QString::fromLatin1(button) << int(Qt::Key_Enter);
            QTest::addRow("%s, Space", button) << QString::fromLatin1(button) << int(Qt::Key_Space);
        }
    }

    void keysClickTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* target = form.findChild<QPushButton*>(button);
        QVERIFY(target != nullptr);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QSignalSpy clicked(target, &QPushButton::clicked);
        // The pick buttons open the dialog; Convert and Reset open nothing.
        const bool pick = button != "Button1" && button != "Button15";
        bool dialogShown = false;
        if (pick) {
            OnNextModal([&](QWidget* modal) {
                dialogShown = modal == form.Dialog();
                Cancel(modal);
            });
        }
        KeyThroughWindow(&form, Qt::Key(key));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(dialogShown, pick);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Convert with no slot picked still counts as a started run. It asks nothing here because
        // init has removed the Export folder and its list.
        QCOMPARE(form.RunsStarted, button == "Button1" ? 1 : 0);
    }

    // The form's font resolves to a real Tahoma at 11 pixels in every control,
    // not to a stand-in with other metrics.
    void formFontIsTahoma() {
        TestForm form(dir_.path());
        // QFontInfo describes the font actually found, whereas font() repeats what was asked for,
        // so a substituted font shows up here and not in startUpState. Eight points at 96 dots per
        // inch are 8 x 96 / 72 = 10.67, rounded to 11 pixels.
        const QFontInfo used(form.font());
        QCOMPARE(used.family(), QStringLiteral("Tahoma"));
        QCOMPARE(used.pixelSize(), 11);
        for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Child windows have fonts of their own to follow; the rule is about the controls
            // placed on the form.
            if (control->isWindow()) continue;
            QVERIFY2(QFontInfo(control->font()).family() == QStringLiteral("Tahoma"), qPrintable(control->objectName()));
        }
    }

    void captionsShowWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Convert") << "Button1";
        QTest::newRow("Reset") << "Button15";
        QTest::newRow("a pick button") << "Button2";
        QTest::newRow("the check box") << "CheckBox";
    }

    // Every caption fits the room its control's style leaves for it.
    void captionsShowWhole() {
        QFETCH(QString, name);
        TestForm form(dir_.path());
        auto* control = form.findChild<QAbstractButton*>(name);
        QVERIFY(control != nullptr);
        // The style needs the control's state, size and font metrics to work out the room, and
        // initFrom copies them. The text is not part of that and is set separately.
        QStyleOptionButton option;
        option.initFrom(control);
        option.text = control->text();
        const bool checkBox = qobject_cast<QCheckBox*>(control) != nullptr;
        // A check box loses width to its box and the gap, a push button to its frame, so the two
        // kinds ask the style for different areas. The caption's width is then measured in the
        // control's own font.
        const QRect room = control->style()->subElementRect(
            checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, control);
        // (The check box's caption is 395 pixels wide in Wine's Tahoma: the
        // style's box and gap leave it 395 of the form's 409.)
        const int needed = control->fontMetrics().horizontalAdvance(control->text());
        QVERIFY2(needed <= room.width(), qPrintable(QStringLiteral("%1 of %2 pixels").arg(needed).arg(room.width())));
    }

    // The dialog opens in the user's Pictures folder, else in the home folder,
    // until a file has been confirmed, and then in that file's folder.
    void dialogStartFolder_data() {
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<bool>("picked");
        QTest::newRow("Pictures") << true << false;
        QTest::newRow("no Pictures, so home") << false << false;
        QTest::newRow("after a confirmed pick") << true << true;
    }

    void dialogStartFolder() {
        QFETCH(bool, withPictures);
        QFETCH(bool, picked);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The old values are read first and put back by a scope guard, which also runs when a
        // failed check leaves the test early. The guard comes after the temporary home folder, so
        // the environment is restored before that folder is deleted.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        // Set before the form is built, so that whenever the dialog looks for its start folder, it
        // finds the temporary home and not that of the user running the tests.
        qputenv("HOME", QFile::encodeName(home.path()));
        // No user-dirs.dirs there: Pictures is the home folder's "Pictures".
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        if (withPictures) QVERIFY(QDir(home.path()).mkpath("Pictures"));

        TestForm form(dir_.path());
        form.show();
        if (picked) PickFile(form, 3, gifB_);
        QString shownFolder;
        OnNextModal([&](QWidget* modal) {
            // Canonical paths resolve symbolic links, which a temporary folder may contain. The
            // expected folder is treated the same way below.
            shownFolder = QFileInfo(qobject_cast<QFileDialog*>(modal)->directory().absolutePath()).canonicalFilePath();
            Cancel(modal);
        });
        QTest::mouseClick(form.PickButton(1), Qt::LeftButton);
        // A confirmed file takes precedence over both defaults: with a pick the expected folder is
        // that of the picked file even though Pictures exists, which the third row checks.
        const QString expected = picked ? dir_.path() : withPictures ? home.filePath("Pictures") : home.path();
        QCOMPARE(shownFolder, QFileInfo(expected).canonicalFilePath());
    }

    // The preview: the first frame, scaled down to fit, "W x H, N frames" and
    // what the slot will get; a short reason for what is no GIF the engine reads.
    void previewOfAFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("text");
        const QString shared = QStringLiteral(LUMARIS_SHARED_GIFS);
        QTest::newRow("made GIF") << gifA_ << QSize(20, 10) << "20 x 10, 16 frames\n5 blocks of 2 frames";
        QTest::newRow("one frame") << WriteFile(dir_.filePath("one.gif"), TinyGif(6, 4, 1, {Blue})) << QSize(6, 4)
                                   << "6 x 4, 1 frame\nfewer than 8 frames: nothing will be exported";
        QTest::newRow("real animation") << shared + "/wuffs/muybridge.gif" << QSize(30, 20)
                                        << "30 x 20, 15 frames\n5 blocks of 1 frame, 7 frames left over";
        QTest::newRow("real picture, scaled down")
            << shared + "/wuffs/harvesters.gif" << QSize(160, 117)
            << "1165 x 859, 1 frame\nfewer than 8 frames: nothing will be exported";
        QTest::newRow("not a GIF") << WriteFile(dir_.filePath("text.gif"), "plain text\n") << QSize(0, 0)
                                   << "not a GIF file";
        QTest::newRow("cut short") << WriteFile(dir_.filePath("short.gif"), TinyGif(6, 4, 8, {Red}).left(30))
                                   << QSize(0, 0) << "damaged: Premature end of data";
        // Read past a byte that starts no block, in the trailer's place: its
        // frames, and the damage on the line under their count.
        QByteArray stray = TinyGif(6, 4, 16, {Red});
        stray.back() = '\0';
        QTest::newRow("read past damage")
            << WriteFile(dir_.filePath("stray.gif"), stray) << QSize(6, 4)
            << QStringLiteral("6 x 4, 16 frames\ndamaged: byte 0x00 at %1, after frame 16, read as the end\n"
                              "5 blocks of 2 frames").arg(stray.size() - 1);
        QTest::newRow("missing file") << dir_.filePath("not-there.gif") << QSize(0, 0) << "";
        QTest::newRow("a folder") << dir_.path() << QSize(0, 0) << "";
    }

    void previewOfAFile() {
        QFETCH(QString, path);
        QFETCH(QSize, picture);
        QFETCH(QString, text);
        // Two rows use GIFs from a folder named at build time. Where it is absent those rows are
        // skipped, and the rows with generated files still run.
        if (path.startsWith(QStringLiteral(LUMARIS_SHARED_GIFS)) && !QFile::exists(path)) {
            QSKIP("the shared GIF files are not there");
        }
        // Called on the class, without a dialog, so the texts and sizes are checked apart from the
        // dialog's timing. A preview without a picture has size 0 x 0.
        const TOpenPictureDialog::Preview preview = TOpenPictureDialog::PreviewOf(path);
        QCOMPARE(preview.Text, text);
        QCOMPARE(preview.Picture.size(), picture);
        // The frames of this file alternate red and green, so red at the corner shows that the
        // first frame was taken and not the second.
        if (path == gifA_) QCOMPARE(preview.Picture.pixel(0, 0) & 0xFFFFFF, Red.rgb() & 0xFFFFFF);
    }

    // The dialog shows the preview of the file it opens on and follows the
    // selection and the typed name; a bad file shows its reason and no error box.
    void previewInTheDialog() {
        const QString bad = WriteFile(dir_.filePath("bad.gif"), "not a GIF");
        TestForm form(dir_.path());
        form.show();
        // Confirms a file for slot 1 first, so that the dialog opened for slot 2 starts on it and
        // has something to preview before a key is pressed.
        PickFile(form, 1, gifA_);
        QString first, afterBad, afterTyped, afterClick;
        QWidget* modalAfterBad = nullptr;
        // Each flag starts opposite to its expected value, so a handler that gives up early leaves
        // values that fail the checks after the click.
        bool pictureShown = false, pictureAfterBad = true, pictureAfterTyped = false;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* text = modal->findChild<QLabel*>(QStringLiteral("previewText"));
            auto* picture = modal->findChild<QLabel*>(QStringLiteral("previewPicture"));
            auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The guard cancels the dialog on whichever path the handler is left. Without it, one
            // of the early returns below would leave the dialog open and the click waiting.
            const auto done = qScopeGuard([modal] { Cancel(modal); });
            if (dialog == nullptr || text == nullptr || picture == nullptr || nameBox == nullptr) return;
            first = text->text();
            pictureShown = !picture->pixmap().isNull() && picture->isVisible();
            nameBox->clear();
            TypeKeys(modal, bad);
            // The preview follows the typed name with some delay, so each step waits for its text.
            // On a timeout the handler returns, the later strings stay empty, and their
            // comparisons name the step that failed.
            if (!QTest::qWaitFor([&] { return text->text() == QStringLiteral("not a GIF file"); })) return;
            afterBad = text->text();
            pictureAfterBad = !picture->pixmap().isNull();
            // If the bad file had raised an error box, that box would be the active modal here
            // instead of the dialog.
            modalAfterBad = QApplication::activeModalWidget();
            nameBox->clear();
            TypeKeys(modal, gifB_);
            if (!QTest::qWaitFor([&] { return text->text().startsWith(QStringLiteral("30 x 12")); })) return;
            afterTyped = text->text();
            pictureAfterTyped = !picture->pixmap().isNull();
            // A click on a file in the list.
            auto* list = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* files = list != nullptr ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
            if (files == nullptr) return;
            // The model lists the folder in the background, so the file's row may not exist yet.
            // An invalid rectangle means it has no place in the list to click.
            if (!QTest::qWaitFor([&] { return list->visualRect(files->index(gifC_)).isValid(); })) return;
            // visualRect gives coordinates in the viewport, so the click has to go to the viewport
            // rather than to the list, whose header would shift it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(files->index(gifC_)).center());
            if (!QTest::qWaitFor([&] { return text->text() != afterTyped; })) return;
            afterClick = text->text();
        });
        QTest::mouseClick(form.PickButton(2), Qt::LeftButton);
        QCOMPARE(first, QStringLiteral("20 x 10, 16 frames\n5 blocks of 2 frames"));
        QVERIFY(pictureShown);
        QCOMPARE(afterBad, QStringLiteral("not a GIF file"));
        QVERIFY(!pictureAfterBad);
        QCOMPARE(modalAfterBad, form.Dialog());
        QCOMPARE(afterTyped, QStringLiteral("30 x 12, 24 frames\n5 blocks of 3 frames"));
        QVERIFY(pictureAfterTyped);
        QCOMPARE(afterClick, QStringLiteral("40 x 10, 8 frames\n5 blocks of 1 frame"));
        QCOMPARE(form.Edit(2)->text(), Label(2));
    }

    // At its default size the dialog shows every column of its file list whole.
    void dialogColumnsShowWhole() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        QStringList cut;
        // Starts at zero, so a handler that returns before measuring fails the column count below;
        // otherwise the empty list of cut columns would pass.
        int columns = 0;
        OnNextModal([&](QWidget* modal) {
            const auto done = qScopeGuard([modal] { Cancel(modal); });
            auto* list = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            // Shown, with the folder's files listed.
            if (list == nullptr || !QTest::qWaitFor([list] {
                    return list->isVisible() && list->model()->rowCount(list->rootIndex()) > 0;
                })) {
                return;
            }
            const QHeaderView* header = list->header();
            columns = header->count();
            for (int column = 0; column < header->count(); ++column) {
                const int width = header->sectionSize(column);
                const int right = header->sectionViewportPosition(column) + width;
                // A column needs room for the wider of its header and its contents. The cast is
                // there because QTreeView declares sizeHintForColumn protected, while it is public
                // in QAbstractItemView.
                const int needed = std::max(header->sectionSizeHint(column), static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column));
                // A column is cut either when it is narrower than it needs or when its right edge
                // lies beyond the visible area. The message gives all the numbers, so a failure
                // can be read without repeating the run.
                if (right > list->viewport()->width() || width < needed) {
                    cut << QStringLiteral("%1: %2 of %3 pixels, ends at %4 of %5")
                               .arg(list->model()->headerData(column, Qt::Horizontal).toString())
                               .arg(width)
                               .arg(needed)
                               .arg(right)
                               .arg(list->viewport()->width());
                }
            }
        });
        QTest::mouseClick(form.PickButton(2), Qt::LeftButton);
        // The file system model has four columns: name, size, type and date.
        QCOMPARE(columns, 4);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    void resetPutsTheLabelsBack() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        PickFile(form, 14, gifB_);
        PickFile(form, 22, gifC_);
        // Colours and progress as a failed run could leave them.
        form.SetSlotColor(0, lumaris::SlotColor::clLime);
        form.SetSlotColor(13, lumaris::SlotColor::clYellow);
        form.SetProgressPosition(30);
        form.Preview().SetSize(3, 2);
        form.Preview().Clear(lumaris::Color32(200, 30, 30));

        QTest::mouseClick(form.Reset(), Qt::LeftButton);

        for (int order = 1; order <= lumaris::SlotCount; ++order) QCOMPARE(form.Edit(order)->text(), Label(order));
        // Reset puts back the texts and nothing else: colours, progress, the dialog's remembered
        // file, the option and the preview stay as they were.
        QCOMPARE(BaseColor(form.Edit(1)), Lime);
        QCOMPARE(BaseColor(form.Edit(14)), Yellow);
        QCOMPARE(BaseColor(form.Edit(2)), Silver);
        QCOMPARE(form.Progress()->value(), 30);
        QCOMPARE(form.Dialog()->FileName(), gifC_);
        QVERIFY(form.Option()->isChecked());
        QCOMPARE(form.Preview().Width(), 3);
        // (2, 1) is the last pixel of a 3 x 2 bitmap, so with the width it shows that the preview
        // was neither resized nor cleared.
        QCOMPARE(form.Preview().PixelS(2, 1), lumaris::Color32(200, 30, 30));
    }

    void completedRun() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        PickFile(form, 2, gifB_);

        QColor firstDuring, secondDuring;
        bool convertDuring = true;
        QRgb previewCentreDuring = 0;
        DuringRun([&] {
            firstDuring = BaseColor(form.Edit(1));
            secondDuring = BaseColor(form.Edit(2));
            convertDuring = form.Convert()->isEnabled();
            // The centre of the 265 x 306 control. A 20 x 10 frame starts at ((265 - 20) / 2, (306
            // - 10) / 2) = (122, 148) and reaches (141, 157), so the point lies inside the frame
            // and not on the grey around it.
            previewCentreDuring = form.Img()->grab().toImage().pixel(132, 153);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        // While slot 1 is being converted it is yellow, and slot 2, still waiting, keeps its
        // silver.
        QCOMPARE(firstDuring, Yellow);
        QCOMPARE(secondDuring, Silver);
        QVERIFY(!convertDuring);
        // The first frame exported is frame 8 (block 4), whose colour is red.
        QCOMPARE(previewCentreDuring & 0xFFFFFF, Red.rgb() & 0xFFFFFF);

        for (int order = 1; order <= lumaris::SlotCount; ++order) {
            QCOMPARE(BaseColor(form.Edit(order)), DesignedColor(form, order));
        }
        QVERIFY(form.Convert()->isEnabled());
        QCOMPARE(form.Progress()->value(), form.Progress()->maximum());
        const lumaris::TBitmap32& preview = form.Img()->Bitmap();
        // After the run the preview keeps the size of the last file's frames, 30 x 12, but is
        // filled with the background colour, which is shown as the same grey as the area around
        // it.
        QCOMPARE(preview.Width(), 30);
        QCOMPARE(preview.Height(), 12);
        for (std::size_t i = 0; i < preview.PixelCount(); ++i) QCOMPARE(preview.Bits()[i], lumaris::BackgroundColor);
        QVERIFY(Uniform(form.Img()->grab().toImage(), Grey));

        // Slot 1 owns indexes 0 to 4 with two frames each, slot 2 indexes 5 to 9 with three.
        for (int index = 0; index < 10; ++index) {
            for (int frame = 0; frame < (index < 5 ? 2 : 3); ++frame) {
                QVERIFY2(QFile::exists(ExportFile(QStringLiteral("%1_%2.bmp").arg(index).arg(frame))),
                         qPrintable(QStringLiteral("%1_%2.bmp").arg(index).arg(frame)));
            }
        }
        const QByteArray list = ReadAll(ExportFile("liste.txt"));
        // Five blocks of two and five of three make 25 frames, at three lines each: 75. The centre
        // is half of each file's own width, 10 and 15.
        QCOMPARE(list.count("\r\n"), 75);
        QVERIFY(list.startsWith("0:0\r\nCenterX:10\r\nCenterY:0\r\n"));
        QVERIFY(list.contains("\r\n5:0\r\nCenterX:15\r\nCenterY:0\r\n"));
    }

    void progressCrossesTheWholeTable() {
        TestForm form(dir_.path());
        form.show();
        for (int order = 1; order <= lumaris::SlotCount; ++order) PickFile(form, order, gifC_);
        // Connected after the picks and before the run, so it records just the run's steps. The
        // bar starts at 0 and reports changes only, so index 0 gives no signal and the 109 signals
        // carry 1 to 109.
        QSignalSpy positions(form.Progress(), &QProgressBar::valueChanged);
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        // Every output index in turn, so the bar is full only after the last pass of slot 22.
        QCOMPARE(positions.count(), 109);
        for (int i = 0; i < positions.count(); ++i) QCOMPARE(positions.at(i).at(0).toInt(), i + 1);
        QCOMPARE(form.Progress()->value(), 109);
    }

    // After a completed run, one warning box lists the slots that exported
    // nothing or left frames unused; a clean run shows none.
    // strayByte: a byte that starts no block in the trailer's place, which the
    // load reads as the end; {N} in the text stands for where it lies.
    void runReportBox_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("strayByte");
        QTest::addColumn<QString>("text");
        QTest::newRow("7 frames") << 7 << false << (Label(1) + ": anim.gif: 7 frames, fewer than 8: nothing exported");
        QTest::newRow("19 frames") << 19 << false
                                   << (Label(1) + ": anim.gif: 19 frames: 5 blocks of 2 exported, the last 3 frames not used");
        QTest::newRow("16 frames, no box") << 16 << false << QString();
        QTest::newRow("16 frames, damaged") << 16 << true
                                            << (Label(1) + ": anim.gif: 16 frames: 5 blocks of 2 exported; damaged: "
                                                           "byte 0x00 at {N}, after frame 16, read as the end");
    }

    void runReportBox() {
        QFETCH(int, frames);
        QFETCH(bool, strayByte);
        QFETCH(QString, text);
        QByteArray bytes = TinyGif(4, 3, frames, {Red});
        if (strayByte) {
            bytes.back() = '\0';
            text.replace("{N}", QString::number(bytes.size() - 1));
        }
        const QString gif = WriteFile(dir_.filePath("anim.gif"), bytes);
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gif);

        // Every modal that shows is recorded and closed, so that none can hold the test.
        BoxRecorder boxes;
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        boxes.Stop();

        if (text.isEmpty()) {
            QCOMPARE(boxes.Texts(), QStringList());
            return;
        }
        QCOMPARE(boxes.Texts(), QStringList{text});
        QCOMPARE(boxes.Boxes()[0].Caption, QStringLiteral("Kestrune Lumaris Convertor"));
        QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::Warning);
        QCOMPARE(boxes.Boxes()[0].FontFamily, form.font().family());
        // The run completed before the box: colours back, the bar full.
        QCOMPARE(BaseColor(form.Edit(1)), DesignedColor(form, 1));
        QCOMPARE(form.Progress()->value(), form.Progress()->maximum());
    }

    // Convert with no slot picked over a list asks first; No is the default,
    // so Enter and Esc keep the list as No does.
    void emptyRunAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("Enter") << "Enter" << false;
    }

    void emptyRunAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        const QByteArray list("0:0\r\nCenterX:2\r\nCenterY:0\r\n0:1\r\nCenterX:2\r\nCenterY:0\r\n");
        QVERIFY(QDir(dir_.path()).mkpath("Export"));
        QVERIFY(!WriteFile(ExportFile("liste.txt"), list).isEmpty());
        TestForm form(dir_.path());
        form.show();

        Question asked;
        OnNextModal([&](QWidget* modal) { AnswerQuestion(modal, answer, asked); });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        QCOMPARE(asked.Text, QStringLiteral("No slot is picked. Replace Export/liste.txt (2 frames) with an empty list?"));
        QCOMPARE(asked.Buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
        QCOMPARE(asked.Default, QMessageBox::No);
        QCOMPARE(ReadAll(ExportFile("liste.txt")), replaced ? QByteArray() : list);
        QVERIFY(form.Convert()->isEnabled());
    }

    void runFailingAtSlot5_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a GIF") << "text.gif" << QByteArray("This is plain text.\n")
                                   << QStringLiteral("Invalid GIF signature.");
        const QString missing = QDir::toNativeSeparators(dir_.filePath("missing.gif"));
        // Empty content stands for a file that is not created at all. The expected system text
        // comes from the same function the program's messages can use, since its wording depends
        // on the platform, and both arguments are filled in by one call, so a percent sign in the
        // path is not replaced again.
        QTest::newRow("missing file") << "missing.gif" << QByteArray()
                                      << QStringLiteral("Cannot open file \"%1\". %2.")
                                             .arg(missing, QString::fromStdString(lumaris::SystemErrorText(ENOENT)));
    }

    void runFailingAtSlot5() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString bad = dir_.filePath(fileName);
        QFile::remove(bad);
        if (!content.isEmpty()) QVERIFY(!WriteFile(bad, content).isEmpty());
        QVERIFY(QDir(dir_.path()).mkpath("Export"));
        QVERIFY(!WriteFile(ExportFile("liste.txt"), "earlier\r\n").isEmpty());

        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        PickFile(form, 5, bad);
        PickFile(form, 9, gifB_);

        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool convertDuringBox = false;
        int boxWidth = 0;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return qobject_cast<QDialog*>(modal)->reject();
            boxWidth = box->width();
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            convertDuringBox = form.Convert()->isEnabled();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        QCOMPARE(caption, QStringLiteral("Kestrune Lumaris Convertor"));
        // Wide enough for the caption in a bold title font beside the title bar's buttons.
        QFont titleFont = QGuiApplication::font();
        titleFont.setBold(true);
        QVERIFY(boxWidth >= QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarRoom);
        // The failing slot's label and file on a line of their own, then the message.
        QCOMPARE(text, QStringLiteral("Attack 1 / \u00DAtok: ") + fileName + "\n" + message);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(convertDuringBox);
        QVERIFY(form.Convert()->isEnabled());
        for (int order = 1; order <= 4; ++order) QCOMPARE(BaseColor(form.Edit(order)), Lime);
        QCOMPARE(BaseColor(form.Edit(5)), Yellow);
        for (int order = 6; order <= lumaris::SlotCount; ++order) {
            QCOMPARE(BaseColor(form.Edit(order)), DesignedColor(form, order));
        }
        QCOMPARE(ReadAll(ExportFile("liste.txt")), QByteArray("earlier\r\n"));
        QVERIFY(QFile::exists(ExportFile("4_1.bmp")));
        QVERIFY(!QFile::exists(ExportFile("40_0.bmp")));
        // The preview still shows the last frame loaded: frame 13 of slot 1, green.
        QCOMPARE(form.Img()->Bitmap().PixelS(0, 0), lumaris::Color32(30, 200, 30));
        QCOMPARE(form.Progress()->value(), 4);

        // The window stays usable: the next run, with every slot reset, asks
        // before it empties the list, and completes on Yes. Reset puts the
        // window at rest first: the designed colours, the preview grey.
        QTest::mouseClick(form.Reset(), Qt::LeftButton);
        for (int order = 1; order <= lumaris::SlotCount; ++order) {
            QCOMPARE(BaseColor(form.Edit(order)), DesignedColor(form, order));
        }
        QCOMPARE(form.Img()->Bitmap().PixelS(0, 0), lumaris::BackgroundColor);
        QCOMPARE(form.Img()->grab().toImage().pixelColor(132, 153), QColor(170, 170, 170));
        // The frames the failed run wrote are then named by no list: asked
        // about after the run, and kept on No.
        Question stale;
        OnNextModal([&stale](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return qobject_cast<QDialog*>(modal)->reject();
            OnNextModal([&stale](QWidget* next) { AnswerQuestion(next, "No", stale); });
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        QCOMPARE(ReadAll(ExportFile("liste.txt")), QByteArray());
        QCOMPARE(BaseColor(form.Edit(5)), DesignedColor(form, 5));
        QCOMPARE(stale.Text, QStringLiteral("Export holds 10 frame files that liste.txt does not name "
                                            "(0_0.bmp \u2026 4_1.bmp).\nRemove them?"));
        QVERIFY(QFile::exists(ExportFile("4_1.bmp")));
    }

    // A file where the export folder goes is the folder's error alone: the
    // box names no slot and no file, no slot turns yellow, the file stays.
    void exportFolderThatIsAFile() {
        const QString exportPath = dir_.filePath("Export");
        QVERIFY(!WriteFile(exportPath, "a file").isEmpty());
        const auto removeTheFile = qScopeGuard([&] { QFile::remove(exportPath); });
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        QString text;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return qobject_cast<QDialog*>(modal)->reject();
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        const QString reason = QString::fromStdString(
            lumaris::TrimSystemErrorText(std::make_error_code(std::errc::not_a_directory).message()));
        QCOMPARE(text, QStringLiteral("Cannot create folder \"%1\". %2.").arg(QDir::toNativeSeparators(exportPath), reason));
        QCOMPARE(BaseColor(form.Edit(1)), DesignedColor(form, 1));
        QVERIFY(form.Convert()->isEnabled());
        QCOMPARE(ReadAll(exportPath), QByteArray("a file"));
    }

    void picksAndResetDuringARun() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        PickFile(form, 3, gifC_);
        // Runs while slot 1 is in work and changes all three slots: everything is reset, slot 2
        // gets a file, and slot 1 gets a different one. A slot's text is read when the run reaches
        // it, so the first change to slot 1 comes too late and the other two count.
        DuringRun([&] {
            // Slot 1 is being converted; slots 2 and 3 are still ahead.
            QTest::mouseClick(form.Reset(), Qt::LeftButton);
            PickFile(form, 2, gifB_);
            PickFile(form, 1, gifC_);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        const QByteArray list = ReadAll(ExportFile("liste.txt"));
        // Slot 1 from the file it held when reached (width 20), slot 2 from the
        // file picked during the run (width 30), slot 3 reset in time.
        QVERIFY(list.startsWith("0:0\r\nCenterX:10\r\n"));
        QVERIFY(list.contains("\r\n5:0\r\nCenterX:15\r\n"));
        // Slot 1 still gives 5 x 2 = 10 frames and slot 2 gives 5 x 3 = 15. Had slot 1 switched to
        // its new file, it would have given 5.
        QCOMPARE(list.count("\r\n"), 3 * (10 + 15));
        // Index 10 is the first of slot 3, which was empty again by the time the run got there.
        QVERIFY(!QFile::exists(ExportFile("10_0.bmp")));
        QCOMPARE(form.Edit(1)->text(), gifC_);
        QCOMPARE(form.Edit(2)->text(), gifB_);
        QCOMPARE(form.Edit(3)->text(), Label(3));
    }

    void checkBoxCountsFromTheNextFrame() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, dark_);
        // (6, 8) lies on the box at the left edge, halfway down the 17-pixel control, so the click
        // hits the part that toggles in any style.
        DuringRun([&] { QTest::mouseClick(form.Option(), Qt::LeftButton, {}, QPoint(6, 8)); });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        QVERIFY(!form.Option()->isChecked());
        // One frame per block: pass 0 was decided before the click, the rest after it.
        QCOMPARE(FirstPixel(ExportFile("0_0.bmp")), QColor(8, 8, 8));
        for (const char* name : {"1_0.bmp", "2_0.bmp", "3_0.bmp", "4_0.bmp"}) {
            QCOMPARE(FirstPixel(ExportFile(name)), QColor(4, 4, 4));
        }
    }

    void secondConvertCannotStart() {
        TestForm form(dir_.path());
        form.show();
        PickFile(form, 1, gifA_);
        bool enabledDuring = true;
        DuringRun([&] {
            enabledDuring = form.Convert()->isEnabled();
            // Two ways in are tried: a click, which the disabled button ignores, and a direct call
            // of the handler, which gets past the button. The handler therefore has to refuse by
            // itself while a run is going on.
            QTest::mouseClick(form.Convert(), Qt::LeftButton);
            form.Button1Click();
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);

        QVERIFY(!enabledDuring);
        QCOMPARE(form.RunsStarted, 1);
        // One run's 30 lines; a second run nested in the first would show in the count of runs
        // even if the list came out the same.
        QCOMPARE(ReadAll(ExportFile("liste.txt")).count("\r\n"), 30);
        QVERIFY(form.Convert()->isEnabled());
    }

    void anchorsAfterResize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(724, 636);
        QTest::newRow("smaller") << QSize(424, 486);
    }

    void anchorsAfterResize() {
        QFETCH(QSize, size);
        TestForm form(dir_.path());
        form.show();
        form.resize(size);
        QCOMPARE(form.size(), size);
        // How far the window has moved from its designed 624 x 586: (100, 50) for the larger size
        // and (-200, -100) for the smaller.
        const int dx = size.width() - 624;
        const int dy = size.height() - 586;
        // Convert and Reset follow the bottom right corner, the check box the bottom edge alone,
        // and the progress bar follows the bottom and stretches with the width: 608 + 100 = 708 or
        // 608 - 200 = 408. The rows and the preview stay where they are.
        QCOMPARE(form.Convert()->geometry(), QRect(496 + dx, 537 + dy, 120, 25));
        QCOMPARE(form.Reset()->geometry(), QRect(432 + dx, 537 + dy, 58, 25));
        QCOMPARE(form.Option()->geometry(), QRect(8, 541 + dy, 409, 17));
        QCOMPARE(form.Progress()->geometry(), QRect(8, 564 + dy, 608 + dx, 17));
        QCOMPARE(form.Img()->geometry(), QRect(351, 8, 265, 306));
        QCOMPARE(form.Edit(1)->geometry(), QRect(8, 8, 314, 21));
        QCOMPARE(form.PickButton(22)->geometry(), QRect(322, 512, 25, 18));

        // Going back to the designed size must give exactly the designed places, so that resizing
        // does not add up small shifts.
        form.resize(624, 586);
        QCOMPARE(form.Convert()->geometry(), QRect(496, 537, 120, 25));
        QCOMPARE(form.Progress()->geometry(), QRect(8, 564, 608, 17));
    }

    void dropOfAFile_data() {
        QTest::addColumn<bool>("onButton");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("GIF on the edit") << false << QStringList{"walk.gif"} << true;
        QTest::newRow("GIF on the button") << true << QStringList{"walk.gif"} << true;
        QTest::newRow("upper-case name") << true << QStringList{"IDLE.GIF"} << true;
        QTest::newRow("another kind") << false << QStringList{"picture.png"} << false;
        // With no files the test drops the path of an existing GIF as plain text, which must be
        // refused: a drop counts by its file URLs and not by its text.
        QTest::newRow("text only") << false << QStringList{} << false;
    }

    void dropOfAFile() {
        QFETCH(bool, onButton);
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        for (const char* name : {"walk.gif", "IDLE.GIF", "picture.png"}) WriteFile(dir_.filePath(name), "GIF89a");
        QDir(dir_.path()).mkpath("folder.gif");

        TestForm form(dir_.path());
        form.show();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(dir_.filePath(file));
        if (urls.isEmpty()) data.setText(dir_.filePath("walk.gif"));
        else data.setUrls(urls);

        const int order = 7;
        QWidget* target = onButton ? static_cast<QWidget*>(form.PickButton(order)) : form.Edit(order);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(drop.isAccepted(), accepted);
        if (accepted) QCOMPARE(drop.dropAction(), Qt::CopyAction);

        const QString expected = accepted ? QDir::toNativeSeparators(dir_.filePath(files.first())) : Label(order);
        QCOMPARE(form.Edit(order)->text(), expected);
        QCOMPARE(form.Dialog()->FileName(), accepted ? expected : QString());
        for (int other = 1; other <= lumaris::SlotCount; ++other) {
            if (other != order) QCOMPARE(form.Edit(other)->text(), Label(other));
        }
    }

    // Several files, a folder, or one file off the rows: each GIF goes to the
    // slot its name names, wherever on the window it is dropped, and the
    // names of no slot are listed in one box.
    void dropByName_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("picked");  // order=file in dir_
        QTest::addColumn<QString>("box");         // {D} is dir_; empty for no box
        const QStringList figure = {"walk.gif", "L\u00E9t\u00E1n\u00ED.GIF", "unknown.gif"};
        const QStringList picks = {"1=walk.gif", "20=L\u00E9t\u00E1n\u00ED.GIF"};
        const QString refused = QStringLiteral("These dropped files were not picked:\nunknown.gif names no slot");
        QTest::newRow("files on an edit") << "edit" << figure << picks << refused;
        QTest::newRow("files on a pick button") << "button" << figure << picks << refused;
        QTest::newRow("files on the preview") << "preview" << figure << picks << refused;
        QTest::newRow("a folder on the preview") << "preview" << QStringList{"knight"} << QStringList{"1=knight/walk.gif", "21=knight/TakeOff.gif"} << QString();
        QTest::newRow("a folder on Convert") << "convert" << QStringList{"knight"} << QStringList{"1=knight/walk.gif", "21=knight/TakeOff.gif"} << QString();
        QTest::newRow("a folder on the free area") << "form" << QStringList{"knight"} << QStringList{"1=knight/walk.gif", "21=knight/TakeOff.gif"} << QString();
        QTest::newRow("a folder on an edit") << "edit" << QStringList{"knight"} << QStringList{"1=knight/walk.gif", "21=knight/TakeOff.gif"} << QString();
        QTest::newRow("a folder without GIFs") << "button" << QStringList{"folder.gif"} << QStringList{}
                                               << QStringLiteral("These dropped files were not picked:\n{D}/folder.gif holds no GIF files");
        QTest::newRow("one file on the free area") << "form" << QStringList{"walk.gif"} << QStringList{"1=walk.gif"} << QString();
        QTest::newRow("one file of no slot on the free area") << "form" << QStringList{"unknown.gif"} << QStringList{} << refused;
        QTest::newRow("a PNG named as a GIF") << "form" << QStringList{"walk.gif", "png/fly.gif"} << QStringList{"1=walk.gif"}
                                              << QStringLiteral("These dropped files were not picked:\nfly.gif: not a GIF file");
        QTest::newRow("a PNG named as a GIF on an edit") << "edit" << QStringList{"png/fly.gif"} << QStringList{}
                                                         << QStringLiteral("These dropped files were not picked:\nfly.gif: not a GIF file");
    }

    void dropByName() {
        QFETCH(QString, target);
        QFETCH(QStringList, files);
        QFETCH(QStringList, picked);
        QFETCH(QString, box);
        QDir(dir_.path()).mkpath("knight/old");
        QDir(dir_.path()).mkpath("folder.gif");
        for (const QString& name : {QStringLiteral("walk.gif"), QStringLiteral("L\u00E9t\u00E1n\u00ED.GIF"),
                                    QStringLiteral("unknown.gif"), QStringLiteral("knight/walk.gif"),
                                    QStringLiteral("knight/TakeOff.gif"), QStringLiteral("knight/notes.txt"),
                                    QStringLiteral("knight/old/fly.gif")}) {
            WriteFile(dir_.filePath(name), "GIF89a");
        }
        // A PNG named as a GIF.
        QDir(dir_.path()).mkpath("png");
        WriteFile(dir_.filePath("png/fly.gif"), QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));

        TestForm form(dir_.path());
        form.show();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(dir_.filePath(file));
        data.setUrls(urls);
        QWidget* receiver = target == "edit"      ? static_cast<QWidget*>(form.Edit(7))
                            : target == "button"  ? static_cast<QWidget*>(form.PickButton(7))
                            : target == "preview" ? static_cast<QWidget*>(form.Img())
                            : target == "convert" ? static_cast<QWidget*>(form.Convert())
                                                  : static_cast<QWidget*>(&form);

        // Every modal that shows is recorded and closed, so that none can hold the test.
        BoxRecorder boxes;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);
        boxes.Stop();
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);

        QStringList expected;
        for (int order = 1; order <= lumaris::SlotCount; ++order) expected << Label(order);
        for (const QString& pick : picked) {
            const int order = pick.section('=', 0, 0).toInt();
            expected[order - 1] = QDir::toNativeSeparators(dir_.filePath(pick.section('=', 1)));
        }
        QStringList texts22;
        for (int order = 1; order <= lumaris::SlotCount; ++order) texts22 << form.Edit(order)->text();
        QCOMPARE(texts22, expected);
        if (box.isEmpty()) {
            QCOMPARE(boxes.Texts(), QStringList());
            return;
        }
        QCOMPARE(boxes.Texts(), QStringList{QString(box).replace("{D}", QDir::toNativeSeparators(dir_.path()))});
        QCOMPARE(boxes.Boxes()[0].Caption, QStringLiteral("Kestrune Lumaris Convertor"));
        QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::Warning);
    }

    void droppedFileIsWhereTheDialogOpens() {
        WriteFile(dir_.filePath("walk.gif"), "GIF89a");
        TestForm form(dir_.path());
        form.show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir_.filePath("walk.gif"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Edit(3), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Edit(3), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(form.Edit(3)->text(), QDir::toNativeSeparators(dir_.filePath("walk.gif")));

        QString shownName;
        OnNextModal([&](QWidget* modal) {
            shownName = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            Cancel(modal);
        });
        QTest::mouseClick(form.PickButton(10), Qt::LeftButton);
        QCOMPARE(shownName, QStringLiteral("walk.gif"));
    }

    // The origin is half the difference between control and bitmap, cut towards zero. For 300 wide
    // it is (265 - 300) / 2 = -17.5, so -17, where rounding down would give -18; for 10 x 11 it is
    // 255 / 2 = 127 and 295 / 2 = 147. A negative origin means that the bitmap is cropped on that
    // side.
    void previewCentresByTruncation_data() {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("wider than the control") << QSize(300, 100) << QPoint(-17, 103);
        QTest::newRow("exactly the control") << QSize(265, 306) << QPoint(0, 0);
        QTest::newRow("odd differences") << QSize(10, 11) << QPoint(127, 147);
        QTest::newRow("taller and wider") << QSize(400, 401) << QPoint(-67, -47);
        QTest::newRow("one pixel") << QSize(1, 1) << QPoint(132, 152);
    }

    void previewCentresByTruncation() {
        QFETCH(QSize, bitmap);
        QFETCH(QPoint, origin);
        TImage32 img;
        img.resize(265, 306);
        img.SetColor(QColor(170, 170, 170));
        lumaris::TBitmap32& pixels = img.Bitmap();
        pixels.SetSize(bitmap.width(), bitmap.height());
        for (int y = 0; y < bitmap.height(); ++y) {
            // Each pixel carries its own coordinates in red and green, so a shift by a single
            // pixel is noticed. Blue is 7 and the surround's is 170, so no bitmap pixel can be
            // mistaken for the grey.
            for (int x = 0; x < bitmap.width(); ++x) pixels.SetPixelS(x, y, lumaris::Color32(x & 0xFF, y & 0xFF, 7));
        }
        // The pixels were written directly into the bitmap, so the control has to be told about
        // the change.
        img.Changed();
        QCOMPARE(img.BitmapOrigin(), origin);

        const QImage shown = img.grab().toImage();
        QCOMPARE(shown.size(), QSize(265, 306));
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // Maps each point of the control back to the bitmap. Points that fall outside it
                // must be grey, the others must hold the colour made from their coordinates.
                const int bx = x - origin.x();
                const int by = y - origin.y();
                const bool inside = bx >= 0 && by >= 0 && bx < bitmap.width() && by < bitmap.height();
                const QRgb expected = inside ? qRgb(bx & 0xFF, by & 0xFF, 7) : Grey;
                if ((shown.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) {
                    // Stops at the first wrong pixel and names it, rather than reporting
                    // thousands.
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    void previewPaintsTheLatestFrameOfABurst() {
        // Frames loaded faster than a screen refresh are not each painted, but
        // the last one always is, soon after.
        TImage32 img;
        img.resize(265, 306);
        img.show();
        QVERIFY(QTest::qWaitForWindowExposed(&img));
        int paints = 0;
        QRgb paintedCentre = 0;
        PaintWatcher watcher([&] {
            ++paints;
            // Reads the bitmap at the moment of painting, so the value left at the end is the
            // frame that was last put on the screen.
            paintedCentre = img.Bitmap().PixelS(0, 0);
        });
        img.installEventFilter(&watcher);
        // The frame number is stored in the blue byte, so it must stay below 256 for each frame to
        // have a colour of its own.
        constexpr int Frames = 200;
        lumaris::TBitmap32& pixels = img.Bitmap();
        pixels.SetSize(1, 1);
        for (int frame = 1; frame <= Frames; ++frame) {
            pixels.SetPixelS(0, 0, lumaris::Color32(0, 0, std::uint8_t(frame)));
            img.Changed();
            // Events are handled after each frame, so every paint that is due can happen. If each
            // frame caused one, there would be 200, which the last check rules out.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(paintedCentre, lumaris::Color32(0, 0, std::uint8_t(Frames)));
        QVERIFY2(paints < Frames, qPrintable(QStringLiteral("%1 paints").arg(paints)));
    }

    void progressPaintsWithTheWindowNotAtOnce() {
        // A new position waits for the window's next handling of its
        // messages, where it is painted once, whatever positions came before.
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Works off the paints still pending from showing the window, so that they are not counted
        // below.
        QCoreApplication::processEvents();
        int paints = 0;
        // The bar cannot have this value, so it stands for "not painted yet".
        int paintedValue = -1;
        PaintWatcher watcher([&] {
            ++paints;
            paintedValue = form.Progress()->value();
        });
        form.Progress()->installEventFilter(&watcher);
        for (int position : {4, 9, 54, 109}) form.SetProgressPosition(position);
        // No events have been handled since the positions were set, so a paint counted here would
        // have been made directly by SetProgressPosition.
        QCOMPARE(paints, 0);
        QTRY_COMPARE(paintedValue, 109);
        // All four positions share one paint, and it shows the last of them.
        QCOMPARE(paints, 1);
    }

    void startUpErrorBox_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        // The first two messages are thrown without a full stop and shown with one; the third
        // already ends in one and must not get a second. The type is shown under its own name,
        // with the namespace kept for the library's class.
        QTest::newRow("engine error") << 0 << "EGIFException" << "Invalid GIF signature.";
        QTest::newRow("library error") << 1 << "std::runtime_error" << "out of handles.";
        QTest::newRow("message with its stop") << 2 << "EFOpenError" << "Cannot open file \"x\".";
    }

    void startUpErrorBox() {
        QFETCH(int, kind);
        QFETCH(QString, type);
        QFETCH(QString, message);
        // Needs its declared return type, because every path throws and there is no return
        // statement to take it from. Any kind other than 0 and 1 ends in the last throw.
        const auto fail = [kind]() -> int {
            if (kind == 0) throw lumaris::EGIFException("Invalid GIF signature");
            if (kind == 1) throw std::runtime_error("out of handles");
            throw lumaris::EFOpenError("Cannot open file \"x\".");
        };
        QString caption, text;
        OnNextModal([&](QWidget* modal) {
            caption = modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
            qobject_cast<QDialog*>(modal)->accept();
        });
        // The error is passed to ShowApplicationError, whose box blocks until the handler accepts
        // it, and RunGuarded then returns 1 as the exit code.
        QCOMPARE(RunGuarded(fail, ShowApplicationError), 1);
        QCOMPARE(caption, QStringLiteral("Application Error"));
        // The module in the text is the running program's file name without its folder, so it is
        // read at run time instead of being written out.
        const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(text, QStringLiteral("Exception %1 in module %2.\n%3").arg(type, module, message));
    }

    // What the window remembers: the picks, the box and the export folder,
    // read back at the next start; Reset unpicks every slot for the next one too.
    void rememberedAcrossTwoStarts() {
        QTemporaryDir settings;
        QVERIFY(QDir(dir_.path()).mkpath("orc"));
        const QString orc = QDir::toNativeSeparators(dir_.filePath("orc"));
        {
            TestForm form(dir_.path(), settings.path());
            form.show();
            PickFile(form, 1, gifA_);
            PickFile(form, 22, QDir::toNativeSeparators(dir_.filePath("gone.gif")));
            OnNextModal([orc](QWidget* modal) { TypeAndConfirm(modal, orc); });
            QTest::mouseClick(form.ChangeFolderButton(), Qt::LeftButton);
            QCOMPARE(form.ExportDirShown()->text(), orc);
            // Last, so that the box's click alone has to save it.
            QTest::mouseClick(form.Option(), Qt::LeftButton);
            QVERIFY(!form.Option()->isChecked());
        }
        QVERIFY(QFileInfo(settings.filePath("Kestrune/Lumaris Convertor.ini")).isFile());
        {
            TestForm form(dir_.path(), settings.path());
            QStringList expected = Labels();
            expected[0] = gifA_;
            // A pick whose file is gone shows as picked.
            expected[21] = QDir::toNativeSeparators(dir_.filePath("gone.gif"));
            QCOMPARE(SlotTexts(form), expected);
            QVERIFY(!form.Option()->isChecked());
            QCOMPARE(form.ExportDirShown()->text(), orc);
            QCOMPARE(form.ExportDirShown()->toolTip(), orc);
            QTest::mouseClick(form.Reset(), Qt::LeftButton);
        }
        TestForm form(dir_.path(), settings.path());
        QCOMPARE(SlotTexts(form), Labels());
        QVERIFY(!form.Option()->isChecked());
        QCOMPARE(form.ExportDirShown()->text(), orc);
    }

    // Settings that make no sense, or none at all, start the window as a first start does.
    void settingsThatMakeNoSenseStartAsAFirstStart_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("a relative pick") << QByteArray("[Lumaris Convertor]\nSlot1=walk.gif\nRemoveTransparency=false\n");
        QTest::newRow("a folder that climbs")
            << QByteArray("[Lumaris Convertor]\nExportFolder=/home/../etc\nRemoveTransparency=false\n");
        QTest::newRow("not text") << QByteArray("\xFF\xFE\x00[\x01", 5);
    }

    void settingsThatMakeNoSenseStartAsAFirstStart() {
        QFETCH(QByteArray, content);
        QTemporaryDir settings;
        if (!content.isEmpty()) {
            QVERIFY(QDir(settings.path()).mkpath("Kestrune"));
            QVERIFY(!WriteFile(settings.filePath("Kestrune/Lumaris Convertor.ini"), content).isEmpty());
        }
        BoxRecorder boxes;
        TestForm form(dir_.path(), settings.path());
        form.show();
        boxes.Stop();
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(SlotTexts(form), Labels());
        QVERIFY(form.Option()->isChecked());
        QCOMPARE(form.ExportDirShown()->text(), QDir::toNativeSeparators(dir_.filePath("Export")));
    }

    // A folder dropped is the whole figure; files change only their slots.
    void folderDropIsTheWholeFigure() {
        QDir(dir_.path()).mkpath("knight");
        for (const char* name : {"walk.gif", "fly.gif", "attack1.gif", "knight/walk.gif", "knight/TakeOff.gif"}) {
            WriteFile(dir_.filePath(name), "GIF89a");
        }
        TestForm form(dir_.path());
        form.show();
        BoxRecorder boxes;
        DropPaths(form.Edit(5), {dir_.filePath("attack1.gif")});
        DropPaths(form.Edit(14), {dir_.filePath("walk.gif")});
        DropPaths(&form, {dir_.filePath("knight")});
        QStringList expected = Labels();
        expected[0] = QDir::toNativeSeparators(dir_.filePath("knight/walk.gif"));
        expected[20] = QDir::toNativeSeparators(dir_.filePath("knight/TakeOff.gif"));
        QCOMPARE(SlotTexts(form), expected);

        DropPaths(&form, {dir_.filePath("walk.gif"), dir_.filePath("fly.gif")});
        boxes.Stop();
        expected[0] = QDir::toNativeSeparators(dir_.filePath("walk.gif"));
        expected[19] = QDir::toNativeSeparators(dir_.filePath("fly.gif"));
        QCOMPARE(SlotTexts(form), expected);
        QCOMPARE(boxes.Texts(), QStringList());
    }

    // The export folder under the preview: shown with its whole path as the
    // tooltip, opened in the file manager, changed, and the run writes there.
    void exportFolderShownOpenedAndChanged() {
        const QString beside = QDir::toNativeSeparators(dir_.filePath("Export"));
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.ExportDirShown()->text(), beside);
        QCOMPARE(form.ExportDirShown()->toolTip(), beside);
        QVERIFY(form.ExportDirShown()->isReadOnly());
        QCOMPARE(form.OpenFolderButton()->text(), QStringLiteral("Open | Otev\u0159\u00EDt"));
        QCOMPARE(form.ChangeFolderButton()->text(), QStringLiteral("Change\u2026 | Zm\u011Bnit\u2026"));
        // Each caption fits its button.
        for (QPushButton* button : {form.OpenFolderButton(), form.ChangeFolderButton()}) {
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->text()));
        }

        FileManager fileManager;
        QTest::mouseClick(form.OpenFolderButton(), Qt::LeftButton);
        QCOMPARE(fileManager.Opened, QStringList{beside});
        QVERIFY(QFileInfo(beside).isDir());

        QVERIFY(QDir(dir_.path()).mkpath("figures/orc"));
        const QString orc = QDir::toNativeSeparators(dir_.filePath("figures/orc"));
        QString title;
        OnNextModal([&title, orc](QWidget* modal) {
            title = modal->windowTitle();
            TypeAndConfirm(modal, orc);
        });
        QTest::mouseClick(form.ChangeFolderButton(), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Vyberte slo\u017Eku pro export"));
        QCOMPARE(form.ExportDirShown()->text(), orc);
        QCOMPARE(form.ExportDirShown()->toolTip(), orc);

        PickFile(form, 1, gifC_);
        BoxRecorder boxes;
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        boxes.Stop();
        QCOMPARE(boxes.Texts(), QStringList());
        QVERIFY(QFileInfo(dir_.filePath("figures/orc/liste.txt")).isFile());
        QVERIFY(QFileInfo(dir_.filePath("figures/orc/0_0.bmp")).isFile());
        QVERIFY(!QFileInfo(dir_.filePath("Export/liste.txt")).exists());
        QTest::mouseClick(form.OpenFolderButton(), Qt::LeftButton);
        QCOMPARE(fileManager.Opened, (QStringList{beside, orc}));
    }

    // Where the folder cannot be made, the error box says so and names it.
    void exportFolderThatCannotBeMade() {
        QVERIFY(!WriteFile(dir_.filePath("blocker"), "a file where a folder goes").isEmpty());
        QTemporaryDir settings;
        QVERIFY(QDir(settings.path()).mkpath("Kestrune"));
        const QString folder = QDir::toNativeSeparators(dir_.filePath("blocker/Export"));
        QVERIFY(!WriteFile(settings.filePath("Kestrune/Lumaris Convertor.ini"),
                           "[Lumaris Convertor]\nExportFolder=" + folder.toUtf8() + "\n").isEmpty());
        TestForm form(dir_.path(), settings.path());
        form.show();
        QCOMPARE(form.ExportDirShown()->text(), folder);
        FileManager fileManager;
        BoxRecorder boxes;
        QTest::mouseClick(form.OpenFolderButton(), Qt::LeftButton);
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        boxes.Stop();
        QCOMPARE(boxes.Texts().size(), 2);
        for (const QString& text : boxes.Texts()) {
            QVERIFY2(text.startsWith(QStringLiteral("Cannot create folder \"%1\". ").arg(folder)), qPrintable(text));
        }
        QCOMPARE(fileManager.Opened, QStringList());
    }

    // A run of one slot over the list of a run of two asks whether the other
    // slot's frames stay listed; Yes, the default of Enter and Esc, keeps the
    // list of the run of both. No drops them, and their files are then stale.
    void keepOthersQuestion_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Esc") << "Esc" << true;
        QTest::newRow("No") << "No" << false;
    }

    void keepOthersQuestion() {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PickFile(form, 1, gifA_);
        PickFile(form, 2, gifB_);
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        const QByteArray whole = ReadAll(ExportFile("liste.txt"));
        QTest::mouseClick(form.Reset(), Qt::LeftButton);
        PickFile(form, 1, gifA_);

        Question keep, stale;
        OnNextModal([&](QWidget* modal) {
            if (answer == "No") OnNextModal([&stale](QWidget* next) { AnswerQuestion(next, "No", stale); });
            AnswerQuestion(modal, answer, keep);
        });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        QCOMPARE(keep.Text, QStringLiteral("This run converts 1 slot (Walk). Export/liste.txt also lists 1 other slot "
                                           "(15 frames), whose files stay. Keep them in the list?"));
        QCOMPARE(keep.Default, QMessageBox::Yes);
        const QByteArray list = ReadAll(ExportFile("liste.txt"));
        if (kept) {
            QCOMPARE(list, whole);
            QCOMPARE(stale.Text, QString());
        } else {
            QVERIFY(!list.contains("5:0\r\n"));
            QCOMPARE(stale.Text, QStringLiteral("Export holds 15 frame files that liste.txt does not name "
                                                "(5_0.bmp \u2026 9_2.bmp).\nRemove them?"));
            QCOMPARE(stale.Default, QMessageBox::No);
        }
        QVERIFY(QFileInfo(ExportFile("9_2.bmp")).isFile());
        QVERIFY(form.Convert()->isEnabled());
    }

    // Frame files the new list does not name are told of in the box after the
    // run, which asks to remove them, No the default.
    void staleFramesQuestion_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Esc") << "Esc" << false;
    }

    void staleFramesQuestion() {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        TestForm form(dir_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PickFile(form, 1, gifA_);  // two frames a block
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        PickFile(form, 1, gifC_);  // one frame a block
        Question asked;
        OnNextModal([&](QWidget* modal) { AnswerQuestion(modal, answer, asked); });
        QTest::mouseClick(form.Convert(), Qt::LeftButton);
        QCOMPARE(asked.Text, QStringLiteral("Export holds 5 frame files that liste.txt does not name "
                                            "(0_1.bmp \u2026 4_1.bmp).\nRemove them?"));
        QCOMPARE(asked.Default, QMessageBox::No);
        for (const char* name : {"0_1.bmp", "2_1.bmp", "4_1.bmp"}) {
            QCOMPARE(QFileInfo(ExportFile(name)).exists(), !removed);
        }
        QVERIFY(QFileInfo(ExportFile("4_0.bmp")).isFile());
        // The run had completed before the box: colours back, the bar full.
        QCOMPARE(BaseColor(form.Edit(1)), DesignedColor(form, 1));
        QCOMPARE(form.Progress()->value(), form.Progress()->maximum());
    }

    // The counterpart of the test above: without an exception the function's own result is passed
    // on and no box opens.
    void startUpWithoutError() {
        QCOMPARE(RunGuarded([] { return 0; }, ShowApplicationError), 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

// Supplies main, which creates the QApplication and runs the tests. The generated file has to be
// included after the class because a class with Q_OBJECT defined in a source file has its
// meta-object code there.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
