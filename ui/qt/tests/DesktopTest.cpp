// The window as a desktop shows it: a slot's long path showing its end with
// the whole path in the tooltip, no maximise. (The check box's caption:
// MainWindowTest::captionsShowWhole.)
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "Application.h"
#include "Slots.h"
#include "WindowTestSupport.h"

// Records every state the window's widget takes, as it changes: a poll
// could miss a maximise that is undone before it looks.
class StateRecorder : public QObject {
public:
    explicit StateRecorder(QWidget* window) : window_(window) { window->installEventFilter(this); }

    bool Saw(Qt::WindowState state) const {
        return std::any_of(states_.begin(), states_.end(), [state](Qt::WindowStates seen) { return seen & state; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange) states_.push_back(window_->windowState());
        return false;
    }

private:
    QWidget* window_;
    std::vector<Qt::WindowStates> states_;
};

// How long a wait on the window manager may take: a loaded machine delays
// it by seconds, and a wait that ends early fails the test for nothing.
constexpr int WindowManagerDeadline = 30000;

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitialiseApplication();
        StartModalWatch();
    }

    void cleanup() { CheckModalsAtTestEnd(); }

    void longPathShowsItsEndAndTheWholePathInTheTooltip() {
        TestForm form(folder_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, WindowManagerDeadline));
        const QString path = QStringLiteral("/") + QString(120, QLatin1Char('d')) + QStringLiteral("/walk-cycle.gif");
        form.ConfirmPick(0, path.toStdString());
        QLineEdit* edit = form.Edit(1);
        QCOMPARE(edit->text(), path);
        QCOMPARE(edit->cursorPosition(), int(path.size()));
        // The caret, at the end, lies inside the edit: the edit has scrolled to it.
        edit->repaint();
        const QPoint caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QVERIFY2(edit->rect().contains(caret),
                 qPrintable(QStringLiteral("caret at x %1 of %2").arg(caret.x()).arg(edit->width())));
        QCOMPARE(edit->toolTip(), QStringLiteral("Walk / Ch\u016Fze\n") + path);
        // A slot showing its label has no tooltip.
        QVERIFY(!form.Edit(2)->text().isEmpty());
        QCOMPARE(form.Edit(2)->toolTip(), QString());
        form.Reset()->click();
        QCOMPARE(edit->toolTip(), QString());
    }

    // Under a window manager: the hints name no maximise, and a maximise the
    // window manager does anyway is undone.
    void noMaximise() {
        TestForm form(folder_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, WindowManagerDeadline));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            // _MOTIF_WM_HINTS: flags, functions, decorations, ...; functions
            // given (flag 1) and without maximise (function 16).
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(form.winId()),
                                                  QStringLiteral("_MOTIF_WM_HINTS")});
            QVERIFY(xprop.waitForFinished(10000));
            const QString hints = QString::fromLatin1(xprop.readAllStandardOutput()).section(QLatin1Char('='), 1);
            const QStringList values = hints.split(QLatin1Char(','), Qt::SkipEmptyParts);
            QVERIFY2(values.size() >= 3, qPrintable(hints));
            bool ok = false;
            const uint flags = values[0].trimmed().toUInt(&ok, 0);
            const uint functions = values[1].trimmed().toUInt(&ok, 0);
            QVERIFY2(flags & 1u, qPrintable(hints));
            QVERIFY2(!(functions & 16u) && !(functions & 1u), qPrintable(hints));
        }
        const QSize size = form.size();
        const StateRecorder states(&form);
        form.windowHandle()->showMaximized();
        // A busy window manager maximises late: the undo is looked for only
        // once the window has been maximised.
        QTRY_VERIFY_WITH_TIMEOUT(states.Saw(Qt::WindowMaximized), WindowManagerDeadline);
        QTRY_VERIFY_WITH_TIMEOUT(!(form.windowState() & Qt::WindowMaximized), WindowManagerDeadline);
        // The window system's state as well as the widget's: Qt can drop the
        // widget's maximised state while the window stays maximised.
        QTRY_VERIFY_WITH_TIMEOUT(!(form.windowHandle()->windowStates() & Qt::WindowMaximized), WindowManagerDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(form.size(), size, WindowManagerDeadline);
    }

private:
    QTemporaryDir folder_;
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
