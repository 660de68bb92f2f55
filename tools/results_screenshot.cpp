// Screenshots of the results pane and the message viewer on the demo profile: a Display
// Results scan of every mailfolder, two duplicates wiped from the list (struck through),
// then the viewer window of the multipart duplicate.
// Usage: tavixt-results-shot DEMO_ROOT DOCS_FOLDER
#include <QApplication>
#include <QPixmap>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "core/TavixTApp.h"
#include "scan/ScanDriver.h"
#include "thunderbird/MailfolderTree.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsReport.h"
#include "ui/ResultsView.h"
#include "ui/ViewerLoader.h"

namespace {

class CPumpObserver : public IScanObserver {
public:
    void Pump() override { QApplication::processEvents(); }
};

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Save(QWidget* widget, const std::string& path) {
    const bool ok = widget->grab().save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavixt-results-shot DEMO_ROOT DOCS_FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string demo = std::string(argv[1]) + "/";
    const std::string docs = std::string(argv[2]) + "/";

    CTavixTApp app;
    app.profiles = {demo + "thunderbird/demo.default/"};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    for (auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER) node.checked = 1;

    CPumpObserver observer;
    CScanServices services;
    services.appendLog = [](const std::string&) { return true; };
    services.addStatistics = [](int64_t, int64_t, int64_t) {};
    services.isThunderbirdRunning = [] { return false; };
    CScanDriver driver(app, observer, services);
    driver.actionOnDuplicates = 2;
    if (!driver.StartScan()) {
        std::fprintf(stderr, "the scan did not run\n");
        return 1;
    }
    app.ScanInProgress = false;

    // Column widths as a user would have widened them (stored settings).
    app.settings.columnFrom = 175;
    app.settings.columnSubject = 165;
    app.settings.columnTo = 165;
    app.settings.columnDate = 205;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavix"));
    auto* pane = new CResultsPane(app, driver.originals, driver.duplicates, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pane);
    pane->SetTransferToMenu(tree.TransferToMenu());
    CViewerLoader viewer;
    viewer.Load();
    pane->SetViewer(&viewer, &window);
    SetBatchReportHook([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    window.resize(980, 560);
    pane->Splitter()->setSizes({170, 330});
    window.show();
    pane->RefreshOriginals(true);
    pane->RefreshDuplicates(true);
    Settle(300);

    // Wipe the first two duplicates from the list, then select the next one.
    const size_t count = driver.duplicates.size();
    if (count < 3) {
        std::fprintf(stderr, "the demo gave %zu duplicates\n", count);
        return 1;
    }
    pane->DuplicatesView()->SelectRows({0, 1});
    pane->ExecuteCommand(RESULTS_CMD_WIPE);
    pane->OriginalsView()->SelectRows({0});
    pane->DuplicatesView()->SelectRows({2});
    pane->DuplicatesView()->setFocus();
    Settle(300);
    bool ok = Save(&window, docs + "results-wiped.png");

    // The viewer window of the multipart duplicate.
    if (!viewer.Available()) {
        std::fprintf(stderr, "libLumo.so not found beside the executable\n");
        return 1;
    }
    for (size_t row = 0; row < count; ++row)
        if (driver.duplicates[row].subject == "Report with attachment") {
            pane->DuplicatesView()->SelectRows({row});
            break;
        }
    pane->ExecuteCommand(RESULTS_CMD_VIEW_DUPLICATES);
    Settle(300);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LumoViewer") && w->isVisible()) shown = w;
    if (!shown) {
        std::fprintf(stderr, "no viewer window\n");
        return 1;
    }
    shown->resize(720, 480);
    Settle(300);
    ok = Save(shown, docs + "viewer-multipart.png") && ok;
    viewer.Finish();
    return ok ? 0 : 1;
}
