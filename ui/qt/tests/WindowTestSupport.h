// What the window tests share: a form whose executable lies in a temporary
// folder, access to its controls by name, answering modal boxes, and small GIF
// files and whole files through the fixtures.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "Files.h"
#include "GifWriter.h"
#include "Image32.h"
#include "OpenPictureDialog.h"
#include "Platform.h"
#include "main.h"

// The window with its executable, and so its Export folder, in a folder of the test's choosing.
class TestForm : public TForm1 {
public:
    explicit TestForm(const QString& exeFolder)
        : exeName_(lumaris::PathFromUtf8((exeFolder + "/lumaris-convertor").toStdString())) {}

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
    QProgressBar* Progress() { return findChild<QProgressBar*>(QStringLiteral("ProgressBar")); }
    TImage32* Img() { return findChild<TImage32*>(QStringLiteral("img")); }
    TOpenPictureDialog* Dialog() { return findChild<TOpenPictureDialog*>(QStringLiteral("OpenPictureDialog")); }

private:
    std::filesystem::path exeName_;
};

inline QColor BaseColor(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Base);
}

// Runs action on the next modal window that opens, polling from the event
// loop that the modal window runs.
inline void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Runs action once, the first time the application processes events, which
// during a run is the batch's first frame.
inline void DuringRun(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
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
