// The main window's ends of the settings dialog, the scheduled scan and feedback: the
// Settings menu opens FormSettings at its category and the filter indicator follows an
// applied Filters page; timer 0 starts a scan about one second after the window opened on
// a checked weekday (injected clock and switch); Report a Bug and Suggest New Feature start
// Thunderbird's compose window and end the run.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "TestSupport.h"
#include "Version.h"
#include "UiTestSupport.h"
#include "frontend/CommandTable.h"
#include "ui/AutostartCheck.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"

namespace {
// Returned by value on each call; only these four fields are set, the weekday filled in by hand.
std::tm Tuesday() {
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 15, tm.tm_wday = 2;
    return tm;
}

struct Home {
    testsupport::TempDir dir;
    std::string dataDir;
    Home() {
        // The environment is isolated and a demo profile with data written before dataDir is taken
        // from the same folder.
        uitest::IsolateEnvironment(dir.str());
        uitest::MakeDemoWithData(dir.str());
        dataDir = (dir / "data").string();
    }
    void Set(const char* section, const char* key, const char* value) const {
        const auto r = testsupport::RunCli({"--data-dir", dataDir, "settings", "set", section, key, value});
        // QCOMPARE in a void helper returns only from the helper; the failure is still recorded
        // for the test.
        QCOMPARE(r.exitCode, 0);
    }
};
}  // namespace

class SettingsWiringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsMenuOpensTheDialogAndRefreshesTheFilterIndicator();
    void timerZeroStartsTheScheduledScan_data();
    void timerZeroStartsTheScheduledScan();
    void feedbackStartsThunderbirdAndEndsTheRun();
};

void SettingsWiringTest::settingsMenuOpensTheDialogAndRefreshesTheFilterIndicator() {
    Home home;
    uitest::Program p(home.dataDir);
    p.window->show();
    // Pane 179's text is taken before the dialog opens, to show that it changed after the Filters
    // page was applied.
    const QString before = p.window->StatusPane(179)->text();
    QString title;
    // Queued before OnCommand, the timer fires inside the dialog's modal loop; if no settings
    // dialog is active yet it returns and the empty title fails the check.
    QTimer::singleShot(200, this, [&] {
        auto* dialog = qobject_cast<FormSettings*>(QApplication::activeModalWidget());
        if (!dialog) return;
        title = dialog->windowTitle();
        // The click at (8, 8) hits the filtering box's indicator; one filter is then added and OK
        // pressed.
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("control1065")), Qt::LeftButton, {}, QPoint(8, 8));
        dialog->findChild<QLineEdit*>(QStringLiteral("control1058"))->setText(QStringLiteral("offers@shop.example"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("control1014")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogButton1016")), Qt::LeftButton);
    });
    p.window->OnCommand(32820);  // Settings/Filters; returns when the dialog has closed
    QCOMPARE(title, QStringLiteral("Settings - Filters"));
    QCOMPARE(p.app.filters.size(), size_t(1));
    QCOMPARE(p.app.settings.lastCategory, 2);
    QVERIFY(p.window->StatusPane(179)->text() != before);
    QVERIFY(std::filesystem::exists(home.dir / "data" / "Filters.xml"));

    QTimer::singleShot(200, this, [&] {
        auto* dialog = qobject_cast<FormSettings*>(QApplication::activeModalWidget());
        if (!dialog) return;
        title = dialog->windowTitle();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogButton1014")), Qt::LeftButton);
    });
    p.window->OnCommand(32817);  // Settings/Category...: the category shown last
    QCOMPARE(title, QStringLiteral("Settings - Filters"));
}

void SettingsWiringTest::timerZeroStartsTheScheduledScan_data() {
    QTest::addColumn<QString>("checkedDay");
    QTest::addColumn<int>("winStart");
    QTest::addColumn<bool>("scan");
    QTest::newRow("/WinStart on a checked Tuesday") << QStringLiteral("Tuesday") << 1 << true;
    QTest::newRow("/WinStart, only Monday checked") << QStringLiteral("Monday") << 1 << false;
    QTest::newRow("started by hand on a checked day") << QStringLiteral("Tuesday") << 0 << false;
}

void SettingsWiringTest::timerZeroStartsTheScheduledScan() {
    QFETCH(QString, checkedDay);
    QFETCH(int, winStart);
    QFETCH(bool, scan);
    Home home;
    home.Set("Schedule", checkedDay.toUtf8().constData(), "1");
    // The seams are set before Program is built, since the check runs when the window opens;
    // winStart 1 stands for the /WinStart switch.
    SetStartupScheduleSeams(Tuesday, winStart);
    QElapsedTimer clock;
    // The clock starts before start-up, so the measured delay includes building the window.
    clock.start();
    uitest::InfoBoxRecorder boxes;
    {
        uitest::Program p(home.dataDir);
        p.window->show();
        qint64 scannedAfter = -1;
        // Polls every 20 ms for at most 2500 ms and stops at the first scan.
        while (clock.elapsed() < 2500 && scannedAfter < 0) {
            QTest::qWait(20);
            if (p.app.sessionStatistics.scans > 0) scannedAfter = clock.elapsed();
        }
        QCOMPARE(p.app.sessionStatistics.scans, scan ? 1 : 0);
        if (scan) QVERIFY2(scannedAfter >= 950 && scannedAfter < 2500, qPrintable(QString::number(scannedAfter)));
    }
    // The seams are cleared after the Program scope so that later tests use the real clock.
    SetStartupScheduleSeams({}, -1);
}

void SettingsWiringTest::feedbackStartsThunderbirdAndEndsTheRun() {
    Home home;
    const std::filesystem::path program = home.dir / "tb-standin";
    // The script prints each argument on its own line to a temporary file and then renames it, so
    // "args" only appears once complete.
    testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (home.dir / "args.tmp").string() + "\"\nmv \"" +
                                        (home.dir / "args.tmp").string() + "\" \"" + (home.dir / "args").string() + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    uitest::Program p(home.dataDir);
    p.app.settings.thunderbirdPath = program.string();
    // Cleared so that the recorded arguments hold only the compose request.
    p.app.settings.commandLineProfile.clear();
    p.app.ThunderbirdClosedAtStart = true;
    p.window->show();
    p.window->OnCommand(cmd::SuggestFeature);
    // The window hides as the run ends; the script's output then shows the compose arguments
    // including the version.
    QTRY_VERIFY_WITH_TIMEOUT(!p.window->isVisible(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(home.dir / "args"), 5000);
    QCOMPARE(QString::fromStdString(testsupport::ReadFile(home.dir / "args")),
             QStringLiteral("-compose\nto=support@tavix.example,subject=New Ideas [Tavix " TAVIX_VERSION "]\n"));
    QVERIFY(!p.app.ThunderbirdClosedAtStart);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SettingsWiringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsWiringTest.moc"
