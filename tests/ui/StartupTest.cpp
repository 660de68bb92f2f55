// Start-up and shutdown around a running Thunderbird: the notice, the closing, the stored
// executable and profile, and the restart at the end.
#include <QTest>
#include <filesystem>

#include "../thunderbird/DummyThunderbird.h"
#include "UiTestSupport.h"
#include "storage/SettingsStore.h"
#include "ui/TavixTGui.h"

class StartupTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

private Q_SLOTS:
    void initTestCase() {
        uitest::IsolateEnvironment(temp.str());
        qunsetenv("DISPLAY");  // the guard then asks the process itself to end
    }

    void runningThunderbirdIsNoticedClosedAndRestarted() {
        const std::string bin = temp.str() + "/bin";
        const std::string profile = temp.str() + "/profile";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(profile);
        tbtest::DummyThunderbird thunderbird(bin, {"-profile", profile});
        QVERIFY(thunderbird.Started());

        uitest::InfoBoxRecorder boxes;
        CTavixTApp app;
        SettingsStore store;
        StartUpApplication(app, store, temp.str() + "/data", thunderbird.OnlyThis());
        QVERIFY(app.ThunderbirdClosedAtStart);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        const STR_INFO_BOX& notice = boxes.boxes[0];
        QCOMPARE(notice.caption, std::string("Tavix"));
        QCOMPARE(notice.button1, std::string("&Proceed"));
        QCOMPARE(notice.mainText, std::string("Tavix will now close running instance of Thunderbird.\r\n"
                                              "If you are in the middle of something save your work, then hit 'Proceed'."));
        QVERIFY(notice.extraText.rfind("Thunderbird can not be used while current session is active.", 0) == 0);
        QVERIFY(thunderbird.Ended());
        QCOMPARE(store.ReadString("Apps", "Thunderbird", ""), thunderbird.script);
        QCOMPARE(store.ReadString("Profiles", "CommandLine", ""), profile);

        // The end of the session starts it again, with its profile.
        ShutDownApplication(app);
        std::vector<STR_THUNDERBIRD_PROCESS> again;
        for (int i = 0; i < 500 && again.empty(); ++i) {
            for (const auto& p : FindThunderbirdProcesses())
                if (p.executablePath == thunderbird.script) again.push_back(p);
            if (again.empty()) QTest::qWait(10);
        }
        // (The script's own forks carry its name for a moment too.)
        QVERIFY(!again.empty());
        for (const auto& p : again) QCOMPARE(p.profile, profile);
        // Ends every process of the restarted stand-in (and only those).
        for (int round = 0; round < 50; ++round) {
            QTest::qWait(20);
            bool found = false;
            for (const auto& p : FindThunderbirdProcesses())
                if (p.executablePath == thunderbird.script) {
                    found = true;
                    kill(p.pid, SIGKILL);
                }
            if (!found && round > 5) break;
        }
    }

    void withoutExtraWarningsNoNotice() {
        const std::string data = temp.str() + "/data2";
        testsupport::RunCli({"--data-dir", data, "settings", "set", "Misc", "DisplayExtraWarnings", "0"});
        tbtest::DummyThunderbird thunderbird(temp.str() + "/bin", {});
        uitest::InfoBoxRecorder boxes;
        CTavixTApp app;
        SettingsStore store;
        StartUpApplication(app, store, data, thunderbird.OnlyThis());
        QVERIFY(app.ThunderbirdClosedAtStart);
        QVERIFY(boxes.boxes.empty());
        QVERIFY(thunderbird.Ended());
        QCOMPARE(store.ReadInt("Session", "Number", 0), 1);
        app.ThunderbirdClosedAtStart = false;  // as after a feedback command: no restart
        ShutDownApplication(app);
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
