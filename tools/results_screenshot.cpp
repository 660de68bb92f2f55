// Screenshots of the result lists and the message viewer in the real main window, on a data
// folder that knows the demo profile: a Display Results scan, two duplicates wiped from the
// list (struck through), then the viewer window of the multipart duplicate.
// Run under an X server (tools/screenshots.sh starts Xvfb).
//   tavixt-results-shot DATA_DIR DOCS_DIR
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdio>

#include "ScreenshotSupport.h"
#include "frontend/CommandTable.h"
#include "frontend/MainWindowLayout.h"
#include "storage/SettingsStore.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/ResultsView.h"

using shots::Save;

namespace {

QWidget* ViewerWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LumoViewer") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavixt-results-shot DATA_DIR DOCS_DIR\n");
        return 2;
    }
    const std::string data = argv[1];
    const QString docs = QString::fromLocal8Bit(argv[2]);
    CTavixTApp app;
    SettingsStore store;
    shots::StartForPictures(app, store, data, docs);
    app.settings.splitterLeft = 200;
    app.settings.splitterTop = 250;
    app.settings.mainLeft = 0;
    app.settings.mainTop = 0;
    app.settings.mainRight = 1180;
    app.settings.mainBottom = 680;
    app.settings.mainView = 1;
    app.settings.actionOnDuplicates = ScanAction::Display;
    app.settings.showScanSummary = 0;
    app.settings.playSound = 0;
    // Column widths as a user would have widened them.
    app.settings.columnFrom = 175;
    app.settings.columnSubject = 165;
    app.settings.columnTo = 165;
    app.settings.columnDate = 205;
    // A report box would wait for a click: its text goes to the terminal instead.
    SetInfoBoxHook([](const STR_INFO_BOX& box, const STR_INFO_REQUEST&) {
        std::fprintf(stderr, "%s\n", box.mainText.c_str());
        return true;
    });

    FormMain window(app, store);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.OnCommand(cmd::ScanForDuplicates);
    auto* originals = qobject_cast<CResultsView*>(window.Child(CHILD_ORIGINALS_LIST));
    auto* duplicates = qobject_cast<CResultsView*>(window.Child(CHILD_DUPLICATES_LIST));
    const MessageArray& found = window.Driver().duplicates;
    if (!originals || !duplicates || found.size() < 3) {
        std::fprintf(stderr, "the scan gave %zu duplicates\n", found.size());
        return 1;
    }
    // Two duplicates wiped from the list, then the next one selected.
    duplicates->SelectRows({0, 1});
    window.OnCommand(cmd::DuplicatesWipe);
    originals->SelectRows({0});
    duplicates->SelectRows({2});
    duplicates->setFocus();
    bool ok = Save(window, docs + QStringLiteral("/results-wiped.png"));

    // The viewer window of the multipart duplicate.
    for (size_t row = 0; row < found.size(); ++row)
        if (found[row].subject == "Report with attachment") duplicates->SelectRows({row});
    window.OnCommand(cmd::DuplicatesView);
    QTest::qWait(300);
    QWidget* viewer = ViewerWindow();
    if (!viewer) {
        std::fprintf(stderr, "no viewer window (libLumo.so beside the executable?)\n");
        return 1;
    }
    viewer->setGeometry(60, 60, 720, 480);
    if (!QTest::qWaitForWindowExposed(viewer)) return 1;
    ok = Save(*viewer, docs + QStringLiteral("/viewer-multipart.png")) && ok;
    window.close();
    return ok ? 0 : 1;
}
