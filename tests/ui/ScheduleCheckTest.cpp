// The start-up check of a scheduled scan with an injected clock: started with "/WinStart"
// on a checked weekday the scan starts about one second after the window opened; on an
// unchecked day, or without the switch, it does not.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "core/TavixTApp.h"
#include "ui/AutostartCheck.h"

namespace {
// 2026-12-15, a Tuesday.
std::tm Tuesday() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    tm.tm_wday = 2;
    return tm;
}
}  // namespace

class ScheduleCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scanStartsAboutOneSecondAfterOpening_data();
    void scanStartsAboutOneSecondAfterOpening();
};

void ScheduleCheckTest::scanStartsAboutOneSecondAfterOpening_data() {
    QTest::addColumn<bool>("winStart");
    QTest::addColumn<int>("checkedDay");  // Monday = 0
    QTest::addColumn<bool>("scan");
    QTest::newRow("switch, Tuesday checked") << true << 1 << true;
    QTest::newRow("switch, only Monday checked") << true << 0 << false;
    QTest::newRow("no switch, Tuesday checked") << false << 1 << false;
}

void ScheduleCheckTest::scanStartsAboutOneSecondAfterOpening() {
    QFETCH(bool, winStart);
    QFETCH(int, checkedDay);
    QFETCH(bool, scan);
    CTavixTApp app;
    app.settings.scheduleDays = {};
    app.settings.scheduleDays[static_cast<size_t>(checkedDay)] = 1;
    QWidget window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    qint64 startedAfter = -1;
    int scans = 0;
    ScheduleStartupCheck(&window, app, winStart, [&] {
        startedAfter = clock.elapsed();
        ++scans;
    }, Tuesday);
    // The check runs once and its timer goes. On a loaded machine it may come late, never early.
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QObject*>(QStringLiteral("startupScheduleTimer")), 10000);
    QCOMPARE(scans, scan ? 1 : 0);
    if (scan) QVERIFY2(startedAfter >= 950 && startedAfter < 10000, qPrintable(QString::number(startedAfter)));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ScheduleCheckTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScheduleCheckTest.moc"
