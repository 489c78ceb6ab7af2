// The watch over the window tests' modal windows: one that no answer takes is
// closed and named in a failure, and answers and run actions still waiting at
// the test's end are named and dropped.
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include "Application.h"
#include "WindowTestSupport.h"

class WindowWatchTest : public QObject {
    Q_OBJECT

private:
    struct Failure {
        QString Message;
        QString File;
        int Line;
    };
    std::vector<Failure> failures_;

private slots:
    void initTestCase() {
        InitialiseApplication();
        StartModalWatch();
    }

    // The watch's failures are taken here to be compared, with a deadline
    // short enough to wait for.
    void init() {
        failures_.clear();
        ModalWatch::Instance().SetDeadline(200);
        ModalWatch::Instance().SetFailureSink([this](const QString& message, const char* file, int line) {
            failures_.push_back(Failure{message, QString::fromUtf8(file), line});
        });
    }

    void cleanup() {
        ModalWatch::Instance().SetDeadline(ModalWatch::ModalDeadline);
        ModalWatch::Instance().SetFailureSink({});
        CheckModalsAtTestEnd();
    }

    void unansweredModalIsClosedAndNamed() {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Left open"), QStringLiteral("Nobody answers this."),
                        QMessageBox::Ok);
        // Returns only because the watch closes the box.
        box.exec();
        QVERIFY(!box.isVisible());
        QCOMPARE(failures_.size(), std::size_t(1));
        QCOMPARE(failures_[0].Message,
                 QStringLiteral("modal QMessageBox \"Left open\" (Nobody answers this.) not answered within 200 ms, closed"));
    }

    // An answer may keep its modal open past the deadline; the watch waits for it.
    void answerOutlastsTheDeadline() {
        bool answered = false;
        OnNextModal([&](QWidget* modal) {
            QTest::qWait(600);
            answered = true;
            qobject_cast<QDialog*>(modal)->accept();
        });
        QMessageBox box(QMessageBox::Information, QStringLiteral("Slow answer"), QString(), QMessageBox::Ok);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(answered);
        QCOMPARE(failures_.size(), std::size_t(0));
    }

    // A box opened by an answer, which no answer takes, is closed; the answer then goes on.
    void modalInsideAnAnswerIsClosed() {
        bool innerReturned = false;
        OnNextModal([&](QWidget* modal) {
            QMessageBox inner(QMessageBox::Critical, QStringLiteral("Inner"), QStringLiteral("Unexpected."),
                              QMessageBox::Ok, modal);
            inner.exec();
            innerReturned = true;
            qobject_cast<QDialog*>(modal)->accept();
        });
        QMessageBox outer(QMessageBox::Information, QStringLiteral("Outer"), QString(), QMessageBox::Ok);
        QCOMPARE(outer.exec(), int(QDialog::Accepted));
        QVERIFY(innerReturned);
        QCOMPARE(failures_.size(), std::size_t(1));
        QCOMPARE(failures_[0].Message,
                 QStringLiteral("modal QMessageBox \"Inner\" (Unexpected.) not answered within 200 ms, closed"));
    }

    // Answers and run actions that nothing took are named where they were set,
    // and dropped: the next modal window is not theirs.
    void waitingActionsAreNamedAndDropped_data() {
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("answer") << false;
        QTest::newRow("action during a run") << true;
    }

    void waitingActionsAreNamedAndDropped() {
        QFETCH(bool, duringRun);
        bool stale = false;
        const int line = __LINE__ + 1;  // the line that sets the action
        if (duringRun) DuringRun([&] { stale = true; }); else OnNextModal([&](QWidget*) { stale = true; });
        CheckModalsAtTestEnd();
        QCOMPARE(failures_.size(), std::size_t(1));
        QCOMPARE(failures_[0].Message, duringRun ? QStringLiteral("an action during a run, set here, never ran")
                                                 : QStringLiteral("an answer to a modal window, set here, never ran"));
        QVERIFY(failures_[0].File.endsWith(QStringLiteral("WindowWatchTest.cpp")));
        QCOMPARE(failures_[0].Line, line);

        OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
        QMessageBox box(QMessageBox::Information, QStringLiteral("Next"), QString(), QMessageBox::Ok);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(!stale);
        QCOMPARE(failures_.size(), std::size_t(1));
    }

    // A box that outlives many of the recorder's polls, here because its OK
    // button takes no click for 100 ms, is recorded once; so is each box of two.
    void recorderTakesEachBoxOnce() {
        BoxRecorder boxes;
        for (const QString& text : {QStringLiteral("First"), QStringLiteral("Second")}) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Slow box"), text, QMessageBox::Ok);
            box.button(QMessageBox::Ok)->setEnabled(false);
            QTimer::singleShot(100, &box, [&box] { box.button(QMessageBox::Ok)->setEnabled(true); });
            box.exec();
        }
        boxes.Stop();
        QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        QCOMPARE(boxes.Boxes()[1].Caption, QStringLiteral("Slow box"));
        QCOMPARE(boxes.Boxes()[1].Icon, QMessageBox::Warning);
        QCOMPARE(failures_.size(), std::size_t(0));
    }

    // A modal window shown without a loop of its own is closed at the test's end.
    void modalShownAtTheEndIsClosed() {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Shown"));
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CheckModalsAtTestEnd();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(failures_.size(), std::size_t(1));
        QCOMPARE(failures_[0].Message, QStringLiteral("modal QDialog \"Shown\" () left open at the end of the test, closed"));
    }
};

QTEST_MAIN(WindowWatchTest)
#include "WindowWatchTest.moc"
