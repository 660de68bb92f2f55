// Takes the screenshots of docs/ from the real windows: the main window on a data folder
// (results view and log view after a scan), the information box with the scan summary and
// the about box. Run under an X server (tools/screenshots.sh starts Xvfb).
//   tavixt-screenshots DATA_DIR DOCS_DIR
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "ScreenshotSupport.h"
#include "frontend/CommandTable.h"
#include "frontend/InfoBox.h"
#include "storage/SettingsStore.h"
#include "ui/FormAbout.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"

using shots::Save;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavixt-screenshots DATA_DIR DOCS_DIR\n");
        return 2;
    }
    const std::string data = argv[1];
    const QString docs = QString::fromLocal8Bit(argv[2]);
    CTavixTApp app;
    SettingsStore store;
    shots::StartForPictures(app, store, data, docs);
    app.settings.showScanSummary = 0;
    app.settings.playSound = 0;
    bool ok = true;
    {
        // The first start: the program's own default window, splitters and column widths,
        // before and after a scan.
        FormMain window(app, store);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 1;
        ok = Save(window, docs + QStringLiteral("/main-first-start.png")) && ok;
        window.OnCommand(cmd::ScanForDuplicates);
        ok = Save(window, docs + QStringLiteral("/main-first-start-results.png")) && ok;

        // A scan stopped at once by the Stop button (Esc): what was compared so far.
        QTimer::singleShot(0, &window, [&window] { window.RequestStop(); });
        window.OnCommand(cmd::ScanForDuplicates);
        ok = Save(window, docs + QStringLiteral("/main-stopped.png")) && ok;

        // The information box with a long text of bare line ends (a list action's report).
        STR_INFO_REQUEST report;
        report.text = "2 of the selected messages were not wiped:\n\n";
        for (const char* line : {"\"Hello from Alice\" from Alice <alice@example.org> in Local Folders / Inbox: it is wiped already.",
                                 "\"Quarterly report with a rather long subject line\" from Bob <bob@example.org> in "
                                 "Local Folders / Archives: the mailfolder changed since the scan (read it again with a new scan)."})
            report.text += std::string("- ") + line + "\n";
        report.text += "\nThe other messages were wiped.";
        FormInfo box(report, QIcon(), &window);
        box.show();
        if (QTest::qWaitForWindowExposed(&box)) ok = Save(box, docs + QStringLiteral("/info-long.png")) && ok;
        box.done(0);
        window.close();
    }
    app.settings.splitterLeft = 250;
    app.settings.splitterTop = 300;
    app.settings.mainLeft = 0;
    app.settings.mainTop = 0;
    app.settings.mainRight = 1180;
    app.settings.mainBottom = 760;
    app.settings.mainView = 1;
    {
        FormMain window(app, store);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 1;
        window.OnCommand(cmd::ScanForDuplicates);
        ok = Save(window, docs + QStringLiteral("/main-results.png")) && ok;
        window.SetView(0);
        ok = Save(window, docs + QStringLiteral("/main-log.png")) && ok;
        window.SetView(1);

        // The Action menu opened from the menu bar, with its sub-menu "On Duplicates".
        QMenu* action = window.Popup("action");
        action->popup(window.mapToGlobal(QPoint(180, 20)));
        if (QTest::qWaitForWindowExposed(action)) {
            QMenu* onDuplicates = window.Popup("action.onDuplicates");
            action->setActiveAction(onDuplicates->menuAction());
            onDuplicates->popup(action->mapToGlobal(QPoint(action->width() - 4, action->actionGeometry(onDuplicates->menuAction()).top())));
            if (!QTest::qWaitForWindowExposed(onDuplicates)) ok = false;
            ok = Save(window, docs + QStringLiteral("/main-menu.png"), true) && ok;
            onDuplicates->hide();
            action->hide();
        }

        STR_INFO_REQUEST summary;
        summary.text = "Scan Summary:";
        summary.caption = "Tavix";
        std::string text = window.Driver().lastSummary;
        while (!text.empty() && (text.back() == '=' || text.back() == '-')) text.pop_back();
        summary.extraText = text;
        FormInfo box(summary, QIcon(), &window);
        box.show();
        if (QTest::qWaitForWindowExposed(&box)) ok = Save(box, docs + QStringLiteral("/info-summary.png")) && ok;
        box.done(0);

        FormAbout about(&window);
        about.show();
        if (QTest::qWaitForWindowExposed(&about)) ok = Save(about, docs + QStringLiteral("/about.png")) && ok;
        about.done(0);
        window.close();
    }
    return ok ? 0 : 1;
}
