// What the window tests share: a form whose executable lies in a temporary
// folder, access to its controls by name, answering modal boxes and watching
// for those left open, and small GIF files and whole files through the fixtures.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QColor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <source_location>
#include <utility>
#include <vector>

#include "Files.h"
#include "GifWriter.h"
#include "Image32.h"
#include "main.h"
#include "OpenPictureDialog.h"
#include "SystemText.h"

// Points QSettings' INI files for this user at a folder of the test's before
// the window takes its settings file's place, so that no test reads or writes
// the real user's settings: the given folder, or a new empty one.
class TestSettingsFolder {
protected:
    explicit TestSettingsFolder(const QString& folder) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.isEmpty() ? fresh_.path() : folder);
    }

private:
    QTemporaryDir fresh_;
};

// The window with its executable, and so its Export folder, in a folder of
// the test's choosing. Its settings live in settingsFolder; by default in a
// folder of its own, so that each window starts as on a first start.
class TestForm : private TestSettingsFolder, public TForm1 {
public:
    explicit TestForm(const QString& exeFolder, const QString& settingsFolder = {})
        : TestSettingsFolder(settingsFolder),
          exeName_(lumaris::PathFromUtf8((exeFolder + "/lumaris-convertor").toStdString())) {
        // FormCreate ran in TForm1's constructor, with the test program's
        // own name: the folder shown is the one of this form's executable.
        ShowExportDir();
    }

    std::filesystem::path ExeName() override { return exeName_; }

    // Counts the runs that started, to show that none starts inside another.
    void SetConvertEnabled(bool enabled) override {
        if (!enabled) ++RunsStarted;
        TForm1::SetConvertEnabled(enabled);
    }

    int RunsStarted = 0;

    // The controls as a run sets them, for tests that show what the window draws.
    using TForm1::SetProgressPosition;
    using TForm1::SetSlotColor;

    QLineEdit* Edit(int order) { return findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(order)); }
    // Button1 is Convert and Button15 Reset, so rows 14 to 22 skip one number.
    QPushButton* PickButton(int order) {
        return findChild<QPushButton*>(QStringLiteral("Button%1").arg(order <= 13 ? order + 1 : order + 2));
    }
    QPushButton* Convert() { return findChild<QPushButton*>(QStringLiteral("Button1")); }
    QPushButton* Reset() { return findChild<QPushButton*>(QStringLiteral("Button15")); }
    QCheckBox* Option() { return findChild<QCheckBox*>(QStringLiteral("CheckBox")); }
    QLineEdit* ExportDirShown() { return findChild<QLineEdit*>(QStringLiteral("Edit23")); }
    QPushButton* OpenFolderButton() { return findChild<QPushButton*>(QStringLiteral("Button25")); }
    QPushButton* ChangeFolderButton() { return findChild<QPushButton*>(QStringLiteral("Button26")); }
    QProgressBar* Progress() { return findChild<QProgressBar*>(QStringLiteral("ProgressBar")); }
    TImage32* Img() { return findChild<TImage32*>(QStringLiteral("img")); }
    TOpenPictureDialog* Dialog() { return findChild<TOpenPictureDialog*>(QStringLiteral("OpenPictureDialog")); }

private:
    std::filesystem::path exeName_;
};

inline QColor BaseColor(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Base);
}

// The watch over the windows a test opens. A modal window that no answer
// takes within ModalDeadline is closed and fails the test, named by its class,
// caption and text, instead of holding the test until ctest's timeout; an
// answer or a run action still waiting when the test ends fails it as well,
// and is dropped before it can act in the next test on what this one left.
// Each test class calls StartModalWatch in initTestCase and
// CheckModalsAtTestEnd in cleanup.
class ModalWatch : public QObject {
public:
    static constexpr int ModalDeadline = 10000;
    // Where a failure goes: the running test, unless the watch's own tests
    // take it to compare.
    using FailureSink = std::function<void(const QString& message, const char* file, int line)>;

    static ModalWatch& Instance() {
        static ModalWatch* watch = new ModalWatch(qApp);
        return *watch;
    }

    void SetDeadline(int milliseconds) { deadline_ = milliseconds; }
    void SetFailureSink(FailureSink sink) { sink_ = std::move(sink); }

    // An action that waits for something to happen; dropped, and named in a
    // failure, when the test ends first.
    void Expect(QTimer* timer, const QString& what, std::source_location where) {
        pending_.push_back(Pending{timer, what, where});
    }
    void Done(QTimer* timer) {
        std::erase_if(pending_, [timer](const Pending& pending) { return pending.Timer == timer; });
    }

    // Set while an answer acts on the modal window, which then stays open as
    // long as the answer needs; the answer's own waits have deadlines.
    QWidget* Answering() const { return answering_.empty() ? nullptr : answering_.back().data(); }
    void BeginAnswer(QWidget* modal) { answering_.push_back(modal); }
    void EndAnswer() { answering_.pop_back(); }

    void CheckAtTestEnd() {
        for (const Pending& pending : std::exchange(pending_, {})) {
            delete pending.Timer;
            Fail(pending.What + QStringLiteral(", set here, never ran"), pending.Where.file_name(),
                 int(pending.Where.line()));
        }
        while (QWidget* modal = OpenModal()) CloseLeftOpen(modal, QStringLiteral("left open at the end of the test"));
        watched_ = nullptr;
    }

    // What the failure says of a window: its class, caption and text.
    static QString Describe(QWidget* window) {
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(window)) text = box->text();
        else if (auto* dialog = qobject_cast<QFileDialog*>(window)) text = dialog->selectedFiles().join(QStringLiteral(", "));
        return QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromLatin1(window->metaObject()->className()),
                                                 window->windowTitle(), text);
    }

private:
    explicit ModalWatch(QObject* parent) : QObject(parent) {
        poll_.setInterval(20);
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start();
    }

    struct Pending {
        QTimer* Timer;
        QString What;
        std::source_location Where;
    };

    static QWidget* OpenModal() {
        QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal->isVisible() ? modal : nullptr;
    }

    void Poll() {
        QWidget* modal = OpenModal();
        if (modal != watched_ || modal == Answering()) {
            watched_ = modal;
            openFor_.start();
            return;
        }
        if (modal != nullptr && openFor_.hasExpired(deadline_)) {
            CloseLeftOpen(modal, QStringLiteral("not answered within %1 ms").arg(deadline_));
        }
    }

    void CloseLeftOpen(QWidget* modal, const QString& why) {
        Fail(QStringLiteral("modal %1 %2, closed").arg(Describe(modal), why), __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
        // A window that refuses to close cannot hold the test either.
        if (modal->isVisible()) modal->hide();
    }

    void Fail(const QString& message, const char* file, int line) {
        if (sink_) sink_(message, file, line);
        else QTest::qFail(qPrintable(message), file, line);
    }

    int deadline_ = ModalDeadline;
    FailureSink sink_;
    QTimer poll_;
    QElapsedTimer openFor_;
    QPointer<QWidget> watched_;
    std::vector<QPointer<QWidget>> answering_;
    std::vector<Pending> pending_;
};

inline void StartModalWatch() {
    ModalWatch::Instance();
}

inline void CheckModalsAtTestEnd() {
    ModalWatch::Instance().CheckAtTestEnd();
}

// The modal window that is open and on the screen, or nullptr. Between the
// moment a box becomes visible and its show event, when it is laid out, the
// window system's events may already be handled; a click then finds its
// buttons without a size and misses.
inline QWidget* ShownModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return nullptr;
    return modal->windowHandle() != nullptr && modal->windowHandle()->isExposed() ? modal : nullptr;
}

// Runs action on the next modal window that opens, polling from the event
// loop that the modal window runs.
inline void OnNextModal(std::function<void(QWidget*)> action,
                        std::source_location where = std::source_location::current()) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    ModalWatch::Instance().Expect(timer, QStringLiteral("an answer to a modal window"), where);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = ShownModal();
        if (modal == nullptr || modal == ModalWatch::Instance().Answering()) return;
        ModalWatch& watch = ModalWatch::Instance();
        watch.Done(timer);
        timer->stop();
        timer->deleteLater();
        watch.BeginAnswer(modal);
        const auto answered = qScopeGuard([&watch] { watch.EndAnswer(); });
        action(modal);
    });
    timer->start();
}

// Records every message box that opens while it lives and answers it with
// OK; any other modal window is rejected. A box is recorded once, when it is
// first seen, however many polls it stays open for: a click made before the
// box is on screen misses, and the box then stays open into the next poll.
class BoxRecorder {
public:
    struct Box {
        QString Text;
        QString Caption;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QString FontFamily;
    };

    BoxRecorder() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start();
    }
    void Stop() { timer_.stop(); }

    const std::vector<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const {
        QStringList texts;
        for (const Box& box : boxes_) texts << box.Text;
        return texts;
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        if (box != recorded_) {
            recorded_ = box;
            boxes_.push_back(Box{box->text(), box->windowTitle(), box->icon(), box->font().family()});
        }
        if (ShownModal() == box) QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

    QTimer timer_;
    QPointer<QMessageBox> recorded_;
    std::vector<Box> boxes_;
};

// Runs action once, the first time the application processes events, which
// during a run is the batch's first frame.
inline void DuringRun(std::function<void()> action, std::source_location where = std::source_location::current()) {
    auto* timer = new QTimer(qApp);
    timer->setSingleShot(true);
    timer->setInterval(0);
    ModalWatch::Instance().Expect(timer, QStringLiteral("an action during a run"), where);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        ModalWatch::Instance().Done(timer);
        timer->deleteLater();
        action();
    });
    timer->start();
}

// A GIF89a of frameCount frames, each width x height pixels of one colour;
// frame i has colours[i % colours.size()]. At most three colours; the global
// table's entry 0 is the background grey (170, 170, 170).
inline QByteArray TinyGif(int width, int height, int frameCount, const std::vector<QColor>& colours) {
    lumaris::test::GifPlan plan;
    plan.ScreenWidth = width;
    plan.ScreenHeight = height;
    plan.GlobalTable = {lumaris::test::Rgb{170, 170, 170}};
    for (const QColor& colour : colours) {
        plan.GlobalTable.push_back(
            lumaris::test::Rgb{std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())});
    }
    for (int frame = 0; frame < frameCount; ++frame) {
        plan.Frames.push_back(lumaris::test::SolidFrame(width, height, std::uint8_t(1 + frame % colours.size())));
    }
    const std::vector<std::uint8_t> bytes = lumaris::test::EncodeGif(plan);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Writes the bytes to the file; its path, or an empty string when it cannot be written.
inline QString WriteFile(const QString& path, const QByteArray& bytes) {
    try {
        lumaris::test::WriteBytes(lumaris::PathFromUtf8(path.toStdString()),
                                  std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return path;
    } catch (const std::exception&) {
        return {};
    }
}

// The file's bytes, or none when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    try {
        const std::vector<std::uint8_t> bytes = lumaris::test::ReadBytes(lumaris::PathFromUtf8(path.toStdString()));
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
}

// A click as the window system delivers it: through the window, so that an
// open popup, such as a completion list, gets it first.
inline void ClickThroughWindow(QWidget* target) {
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
}

// A key as the window system delivers it: to the window's focused control.
inline void KeyThroughWindow(QWidget* window, Qt::Key key) {
    QTest::keyClick(window->windowHandle(), key);
}
