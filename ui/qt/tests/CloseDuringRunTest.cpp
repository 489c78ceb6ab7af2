// Closing the window during a run: the run goes on to its end (or its error
// box), then the window closes and the event loop, the program's, ends.
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "Application.h"
#include "WindowTestSupport.h"

class CloseDuringRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitialiseApplication();
        StartModalWatch();
    }

    void cleanup() { CheckModalsAtTestEnd(); }

    void closeWaitsForTheRun_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("run completes") << false;
        QTest::newRow("run fails at slot 2") << true;
    }

    void closeWaitsForTheRun() {
        QFETCH(bool, failing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString gif = WriteFile(dir.filePath("walk.gif"), TinyGif(12, 6, 16, {QColor(200, 30, 30)}));
        const QString bad = WriteFile(dir.filePath("bad.gif"), "not a GIF");
        QVERIFY(!gif.isEmpty() && !bad.isEmpty());

        TestForm form(dir.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Dialog()->SetFileName(gif);
        form.Edit(1)->setText(gif);
        if (failing) form.Edit(2)->setText(bad);
        else form.Edit(3)->setText(gif);

        bool closedDuringRun = true;
        bool visibleAfterClose = false;
        QString captionAfterClose;
        const QString caption = form.windowTitle();
        int progressStepsAfterClose = 0;
        QString boxText;
        bool visibleDuringBox = false;
        connect(form.Progress(), &QProgressBar::valueChanged, &form, [&] {
            if (!closedDuringRun) ++progressStepsAfterClose;
        });
        QTimer::singleShot(0, &form, [&] {
            DuringRun([&] {
                closedDuringRun = form.close();
                visibleAfterClose = form.isVisible();
                captionAfterClose = form.windowTitle();
            });
            if (failing) {
                OnNextModal([&](QWidget* modal) {
                    if (auto* box = qobject_cast<QMessageBox*>(modal)) boxText = box->text();
                    visibleDuringBox = form.isVisible();
                    qobject_cast<QDialog*>(modal)->accept();
                });
            }
            QTest::mouseClick(form.Convert(), Qt::LeftButton);
        });

        // The program's event loop; it returns once the window has closed.
        QCOMPARE(QApplication::exec(), 0);

        QVERIFY(!closedDuringRun);
        QVERIFY(visibleAfterClose);
        // The window says why it stays.
        QCOMPARE(captionAfterClose, caption + QStringLiteral(" \u2014 closing after this run"));
        QVERIFY(!form.isVisible());
        const QString exportDir = dir.path() + "/Export/";
        if (failing) {
            QCOMPARE(boxText, QStringLiteral("Idle 1 / St\u00E1n\u00ED na m\u00EDst\u011B: bad.gif\nInvalid GIF signature."));
            QVERIFY(visibleDuringBox);
            QVERIFY(QFile::exists(exportDir + "4_1.bmp"));
            QVERIFY(!QFile::exists(exportDir + "liste.txt"));
        } else {
            // Every pass after the close still ran: slot 1's last four, all five
            // of slot 3's, and the end of the run sets the bar to its maximum.
            QCOMPARE(progressStepsAfterClose, 4 + 5 + 1);
            QCOMPARE(ReadAll(exportDir + "liste.txt").count("\r\n"), 3 * 20);
            QVERIFY(QFile::exists(exportDir + "14_1.bmp"));
        }
    }
};

QTEST_MAIN(CloseDuringRunTest)
#include "CloseDuringRunTest.moc"
