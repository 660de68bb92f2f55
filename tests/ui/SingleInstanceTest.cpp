// A second start of the program raises the first window and ends, touching no setting.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/SingleInstance.h"

class SingleInstanceTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

private Q_SLOTS:
    void initTestCase() { uitest::IsolateEnvironment(temp.str()); }

    void secondStartRaisesTheFirstAndExits() {
        CSingleInstance first;
        QVERIFY(first.Acquire());
        QWidget window;
        window.setWindowTitle(QStringLiteral("first"));
        window.showMinimized();
        QObject::connect(&first, &CSingleInstance::raiseRequested, &window, [&window] { RaiseAndActivate(&window); });
        QSignalSpy raised(&first, &CSingleInstance::raiseRequested);

        const QString data = QString::fromStdString(temp.str() + "/second-data");
        QProcess second;
        second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        second.start(uitest::GuiPath(), {QStringLiteral("--data-dir"), data});
        QVERIFY(second.waitForStarted());
        // The first instance keeps its event loop running while the second asks.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QTRY_COMPARE(raised.count(), 1);
        QVERIFY(!window.isMinimized());
        // Nothing was read or written by the second: not even the data folder exists.
        QVERIFY(!QFileInfo::exists(data));
    }

    // A lock left by a process that no longer runs does not keep the program from starting.
    void staleLockIsTakenOver() {
        {
            CSingleInstance first;
            QVERIFY(first.Acquire());
        }
        CSingleInstance again;
        QVERIFY(again.Acquire());
        CSingleInstance other;
        QVERIFY(!other.Acquire());
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
