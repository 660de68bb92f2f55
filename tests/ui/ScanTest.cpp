// Scans from the main window: the same results as the command-line tool, and a window that
// stays responsive during a scan of a large store.
#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <nlohmann/json.hpp>
#include <functional>
#include <set>

#include "UiTestSupport.h"
#include "frontend/CommandTable.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"

using namespace uitest;

namespace {
// An original or duplicate as both front ends can name it: its mailfolder and offset, and
// for a duplicate the place of its original.
using Place = std::pair<std::string, int64_t>;
struct Results {
    std::set<Place> originals;
    std::set<std::pair<Place, Place>> duplicates;
};

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

class ScanTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

private Q_SLOTS:
    void initTestCase() { IsolateEnvironment(temp.str()); }

    // The GUI's scan and "tavixt-cli scan --json" on the same profile and settings give the
    // same originals and duplicates, under both comparison methods, on the demo profile and
    // on a generated store of 3,000 messages.
    void sameResultsAsTheCommandLine() {
        for (const char* store : {"demo", "store3000"})
        for (const char* method : {"standard", "light"}) {
            const std::string root = temp.str() + "/cli-" + store + "-" + method;
            if (std::string(store) == "demo") MakeDemoWithData(root);
            else MakeBenchProfileWithData(root, 3000, 12);
            const std::string data = root + "/data";
            testsupport::RunCli({"--data-dir", data, "settings", "set", "Settings", "ComparisonMethod",
                                 std::string(method) == "light" ? "1" : "0"});
            // The machine that runs the tests is shared: neither scan yields to other work here.
            const auto cli = testsupport::RunCli({"--data-dir", data, "scan", "--json", "--speed", "4"});
            QCOMPARE(cli.exitCode, 0);
            const auto json = nlohmann::json::parse(cli.out);
            Results expected;
            std::map<int, Place> cliPlaces;
            for (const auto& o : json["originals"]) {
                const Place place{o["mailfolder"].get<std::string>(), o["offset"].get<int64_t>()};
                cliPlaces[o["id"].get<int>()] = place;
                expected.originals.insert(place);
            }
            for (const auto& d : json["duplicates"])
                expected.duplicates.insert({{d["mailfolder"].get<std::string>(), d["offset"].get<int64_t>()},
                                            cliPlaces.at(d["originalId"].get<int>())});
            QVERIFY(!expected.duplicates.empty());

            Program program(data);
            program.app.scanThrottle = ScanThrottle{101, 0};
            program.window->show();
            InfoBoxRecorder boxes;
            program.window->OnCommand(cmd::ScanForDuplicates);
            Results got;
            std::map<int, Place> guiPlaces;
            for (const auto& o : program.window->Driver().originals) {
                guiPlaces[o.id] = {o.mailfolder->path, o.offset};
                got.originals.insert({o.mailfolder->path, o.offset});
            }
            for (const auto& d : program.window->Driver().duplicates)
                got.duplicates.insert({{d.mailfolder->path, d.offset}, guiPlaces.at(d.originalId)});
            QCOMPARE(got.originals, expected.originals);
            QCOMPARE(got.duplicates, expected.duplicates);
            QCOMPARE(program.window->Driver().lastSummary.substr(program.window->Driver().lastSummary.find('\n')),
                     json["summary"].get<std::string>().substr(json["summary"].get<std::string>().find('\n')));
        }
    }

    // 50,000 messages: the window repaints while the scan runs, the disabled commands stay
    // disabled, the Scan button reads "Stop", and a close request asks whether to stop.
    // Then: Esc stops a scan, and an agreed close stops the scan and closes the window.
    void windowStaysResponsiveDuringALargeScan() {
        const std::string root = temp.str() + "/bench";
        MakeBenchProfileWithData(root, 50000, 40);
        Program program(root + "/data");
        FormMain& w = *program.window;
        // The machine that runs the tests is shared: the throttle would make the scan yield
        // to other people's work, which is not what this test measures.
        program.app.scanThrottle = ScanThrottle{101, 0};
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool agreeToStop = false;
        std::vector<std::string> questions;
        SetInfoBoxHook([&](const STR_INFO_BOX& box, const STR_INFO_REQUEST& request) {
            if (request.twoButtons) questions.push_back(box.mainText);
            return request.twoButtons ? agreeToStop : true;
        });
        PaintCounter counter;
        QWidget* bar = w.Child(CHILD_PROGRESS_BAR);
        bar->installEventFilter(&counter);
        auto* scanButton = w.CommandButton(cmd::ScanForDuplicates);

        int ticks = 0;
        int ticksDuringScan = 0;
        bool enabledSeen = false;
        bool stopShown = true;
        bool closeRefused = false;
        bool actionIgnored = true;
        int progressSeen = -1;
        int progressBack = 0;
        int ticksWhileReading = 0;
        qint64 longestGap = 0;
        qint64 lastTick = 0;
        int actTick = 3;  // the tick of the scan at which the user acts
        std::function<void()> act = [&] { closeRefused = !w.close(); };
        QElapsedTimer gapClock;
        gapClock.start();
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, &w, [&] {
            ++ticks;
            if (!program.app.ScanInProgress) return;
            ++ticksDuringScan;
            const qint64 now = gapClock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            // Still reading the mailfolders: nothing compared yet.
            if (w.Driver().totalCompared == 0) ++ticksWhileReading;
            const int value = static_cast<QProgressBar*>(bar)->value();
            if (value < progressSeen) ++progressBack;
            progressSeen = std::max(progressSeen, value);
            // Commands stay disabled, and triggering one does nothing; the Scan button stops.
            for (int command : {cmd::ScanForDuplicates, cmd::ProfileAdd, cmd::ClearLog, cmd::MethodLight, cmd::SessionEnd})
                enabledSeen = enabledSeen || w.Action(command)->isEnabled();
            enabledSeen = enabledSeen || w.CommandButton(cmd::ActionWipe)->isEnabled() || w.Child(CHILD_TREE)->isEnabled();
            stopShown = stopShown && scanButton->text() == QStringLiteral("&Stop");
            w.Action(cmd::MethodLight)->trigger();
            actionIgnored = actionIgnored && program.app.settings.comparisonMethod == ComparisonMethod::Standard;
            if (ticksDuringScan == actTick && act) act();
        });
        probe.start();
        QElapsedTimer clock;
        clock.start();
        const int paintsBefore = counter.paints;
        w.OnCommand(cmd::ScanForDuplicates);
        const qint64 scanMs = clock.elapsed();
        qInfo("scan of 50,000 messages: %lld ms, %d probe ticks during the scan (%d while reading), longest gap %lld ms, "
              "%d repaints of the progress bar",
              scanMs, ticksDuringScan, ticksWhileReading, longestGap, counter.paints - paintsBefore);
        QVERIFY(ticksDuringScan >= 3);
        // Events are handled while the workers read the mailfolders, not only between reports.
        QVERIFY(ticksWhileReading >= 3);
        QVERIFY(counter.paints - paintsBefore >= 2);
        QVERIFY(progressSeen > 0);
        QCOMPARE(progressBack, 0);
        QVERIFY(!enabledSeen);
        QVERIFY(stopShown);
        QVERIFY(actionIgnored);
        // The close asked, was refused, and the scan went on to its end.
        QVERIFY(closeRefused);
        QCOMPARE(questions, std::vector<std::string>{"Stop the scan and close?"});
        QVERIFY(!w.Driver().Stopped());
        QCOMPARE(w.Driver().duplicates.size() > 4000, true);
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible());
        QVERIFY(!w.ClosePending());
        QCOMPARE(scanButton->text(), QStringLiteral("&Scan for Duplicates"));
        QVERIFY(scanButton->isEnabled());

        // Esc stops the next scan: what was compared so far is shown.
        // (The messages are read now: the scan only compares, so the user acts at once.)
        ticksDuringScan = 0;
        actTick = 1;
        act = [&] { QTest::keyClick(&w, Qt::Key_Escape); };
        w.OnCommand(cmd::ScanForDuplicates);
        QVERIFY(w.Driver().Stopped());
        QVERIFY(w.Driver().totalCompared < 50000);
        QVERIFY(w.StatusPane(112)->text().startsWith(QStringLiteral("Scan stopped.")));
        QCOMPARE(w.Results()->OriginalsList()->isEnabled(), true);
        QVERIFY(w.isVisible());

        // An agreed close stops the scan and closes the window once it has stopped.
        ticksDuringScan = 0;
        agreeToStop = true;
        act = [&] { w.close(); };
        w.OnCommand(cmd::ScanForDuplicates);
        QVERIFY(w.Driver().Stopped());
        QCOMPARE(questions.size(), size_t(2));
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!w.ClosePending());
        QCOMPARE(program.store.ReadInt("Settings", "ComparisonMethod", -1), 0);
        SetInfoBoxHook({});
    }
};

QTEST_MAIN(ScanTest)
#include "ScanTest.moc"
