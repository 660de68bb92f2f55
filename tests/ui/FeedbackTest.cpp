// Feedback opens Thunderbird's compose window: a stand-in Thunderbird records the argument
// vector it was started with. Also the user guide that Help/Topics opens.
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Version.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "ui/Feedback.h"
#include "ui/UserGuide.h"
#include "frontend/ProgramFiles.h"

namespace {
// A program that writes its arguments, each followed by a NUL byte, to record.
std::string WriteStandIn(const testsupport::TempDir& dir) {
    // The script writes into record.tmp and only then renames it to record, so RecordedArguments,
    // which polls for record, never reads a half-written file. The printf format is reused once
    // per argument, so each argument ends with a NUL: the arguments "-profile" and "p" give the
    // bytes "-profile\0p\0".
    const std::filesystem::path program = dir / "tb-standin";
    testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + (dir / "record.tmp").string() + "\"\nmv \"" +
                                        (dir / "record.tmp").string() + "\" \"" + (dir / "record").string() + "\"\n");
    // owner_all gives the owner read, write and execute rights, which are needed to start the
    // script directly by its path; group and others get no rights.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program.string();
}

// Waits up to 100 times 50 ms, about five seconds, because the launched program runs apart from
// the test. If record never appears, the result is an empty vector, so the caller's QCOMPARE fails
// instead of the test hanging.
std::vector<std::string> RecordedArguments(const testsupport::TempDir& dir) {
    const std::filesystem::path record = dir / "record";
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) QTest::qWait(50);
    std::vector<std::string> arguments;
    if (!std::filesystem::exists(record)) return arguments;
    const std::string bytes = testsupport::ReadFile(record);
    size_t at = 0;
    // Every argument in record ends with a NUL. For the bytes "a\0bc\0", the loop takes "a" (at 0,
    // end 1), then "bc" (at 2, end 4), and stops once at reaches 5, the size.
    while (at < bytes.size()) {
        const size_t end = bytes.find('\0', at);
        arguments.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

// Each test builds its own Session. dir is declared first, so the temporary folder exists before
// the constructor body places the configuration, data and profile inside it. events collects the
// hook calls in the order SendFeedback makes them.
struct Session {
    testsupport::TempDir dir;
    CTavixTApp app;
    SettingsStore store;
    std::vector<std::string> events;
    STR_FEEDBACK_HOOKS hooks;

    Session() {
        // XDG_CONFIG_HOME is pointed into the temporary folder so that loaded and written settings
        // stay out of the user's configuration. The last argument, 1, overwrites any value already
        // set.
        setenv("XDG_CONFIG_HOME", (dir / "config").string().c_str(), 1);
        SetUpStorage(app, store, (dir / "data").string());
        LoadApplicationState(app, store);
        // The Thunderbird path names the script, so SendFeedback starts it and its arguments can
        // be read back from record.
        app.settings.thunderbirdPath = WriteStandIn(dir);
        std::filesystem::create_directories(dir / "profile");
        // The stored profile ends with a slash, but ideaSendsSubjectOnly expects the "-profile"
        // argument without it.
        app.settings.commandLineProfile = (dir / "profile").string() + "/";
        // This is set to true so that the tests can check that SendFeedback clears it.
        app.ThunderbirdClosedAtStart = true;
        // This records whether record already exists when the guard stops. "guard stopped late"
        // would mean the program had already written its arguments, so the expected "guard
        // stopped" checks that the guard stops first.
        hooks.stopThunderbirdGuard = [this] {
            events.push_back(std::filesystem::exists(this->dir / "record") ? "guard stopped late" : "guard stopped");
        };
        hooks.closeMainWindow = [this] { events.push_back("window closed"); };
    }
};
}  // namespace

class FeedbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ideaSendsSubjectOnly();
    void bugReportCarriesTheEscapedBody();
    void missingThunderbirdStillEndsTheRun();
    void userGuideLiesBesideTheProgram();
    void userGuideShowsInAWindowOfItsOwnWithoutADesktop();
};

void FeedbackTest::ideaSendsSubjectOnly() {
    Session s;
    const std::vector<std::string> compose = SendFeedback(FeedbackKind::Idea, s.app, s.store, s.hooks);
    const std::vector<std::string> expected{"-profile", (s.dir / "profile").string(), "-compose",
                                            "to=support@tavix.example,subject=New Ideas [Tavix " TAVIX_VERSION "]"};
    QCOMPARE(RecordedArguments(s.dir), expected);
    // SendFeedback returns only the compose part, which is the recorded arguments without
    // "-profile" and its path.
    QCOMPARE(compose, (std::vector<std::string>(expected.begin() + 2, expected.end())));
    QCOMPARE(s.events, (std::vector<std::string>{"guard stopped", "window closed"}));
    QVERIFY(!s.app.ThunderbirdClosedAtStart);
}

void FeedbackTest::bugReportCarriesTheEscapedBody() {
    Session s;
    // The log holds a quote, commas and a percent sign. The body must turn these into %22, %2C and
    // %25, because a comma would split the compose string into fields.
    testsupport::WriteFile(s.dir / "data" / "Tavix.log", "Scan of \"Inbox\", 3 duplicates, 100% read\r\n");
    s.store.WriteInt("Misc", "DisplayExtraWarnings", 1);
    SendFeedback(FeedbackKind::BugReport, s.app, s.store, s.hooks);
    const std::vector<std::string> arguments = RecordedArguments(s.dir);
    // The four arguments are "-profile", its path, "-compose" and the single compose string.
    QCOMPARE(arguments.size(), size_t(4));
    QCOMPARE(arguments[2], std::string("-compose"));
    const std::string prefix = "to=support@tavix.example,subject=Bug Report [Tavix " TAVIX_VERSION "],body=";
    QCOMPARE(arguments[3].substr(0, prefix.size()), prefix);
    const std::string body = arguments[3].substr(prefix.size());
    QVERIFY(body.find(',') == std::string::npos && body.find('"') == std::string::npos);
    QVERIFY(body.find("Please describe the problem:\r\n\r\n\r\n\r\n") == 0);
    QVERIFY(body.find("\r\nPlatform: ") != std::string::npos);
    QVERIFY(body.find(" / Kernel: Linux ") != std::string::npos);
    QVERIFY(body.find("\r\nThunderbird Path: " + s.app.settings.thunderbirdPath + "\r\n") != std::string::npos);
    QVERIFY(body.find("Log -----------------------\r\nScan of %22Inbox%22%2C 3 duplicates%2C 100%25 read\r\n") !=
            std::string::npos);
    QVERIFY(body.find("Administrative privileges for the account: ") != std::string::npos);
    // The Settings section is checked only when the store is kept in a file.
    if (s.store.InFile()) QVERIFY(body.find("Settings ---------------------\r\n") != std::string::npos);
    QCOMPARE(s.events, (std::vector<std::string>{"guard stopped", "window closed"}));
}

void FeedbackTest::missingThunderbirdStillEndsTheRun() {
    Session s;
    // The path names no file. The hooks must still run in the same order, and the flag must still
    // be cleared, so the run ends even when the launch fails.
    s.app.settings.thunderbirdPath = (s.dir / "no-such-program").string();
    SendFeedback(FeedbackKind::BugReport, s.app, s.store, s.hooks);
    QCOMPARE(s.events, (std::vector<std::string>{"guard stopped", "window closed"}));
    QVERIFY(!s.app.ThunderbirdClosedAtStart);
}

void FeedbackTest::userGuideLiesBesideTheProgram() {
    // tavixt and tavixt-cli are built into the same folder; the build copies the guide there.
    const std::string folder = QFileInfo(QStringLiteral(TAVIX_CLI_PATH)).absolutePath().toStdString() + "/";
    // HelpFilePath appends Tavix.html to the folder it is given, slash included.
    const std::string guide = HelpFilePath(folder);
    QCOMPARE(guide, folder + "Tavix.html");
    QVERIFY2(std::filesystem::exists(guide), guide.c_str());
    const std::string html = testsupport::ReadFile(guide);
    for (const char* part : {"<title>Tavix", "Start when I log in", "Use mork-files when available", "tavixt-cli",
                             "X-Mozilla-Status", "Originals Detection Rules"})
        QVERIFY2(html.find(part) != std::string::npos, part);
}

// Without a desktop that opens the guide, Help/Topics shows it in a plain window that reads
// nothing from outside; with one, no window of ours opens.
void FeedbackTest::userGuideShowsInAWindowOfItsOwnWithoutADesktop() {
    const QString guide = QString::fromStdString(HelpFilePath(QFileInfo(QStringLiteral(TAVIX_CLI_PATH)).absolutePath().toStdString() + "/"));
    // The lambda returns the visible top-level widget named userGuide, or null. The static_cast
    // gives both return statements the same type.
    auto guideWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("userGuide") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    std::vector<QUrl> handed;
    // This opener records each URL and reports success, so the guide must be handed to it once, as
    // a local-file URL, and no window may open.
    SetDesktopOpener([&](const QUrl& url) { handed.push_back(url); return true; });
    QVERIFY(OpenUserGuideFile(guide));
    QCOMPARE(handed.size(), size_t(1));
    QCOMPARE(handed[0], QUrl::fromLocalFile(guide));
    QVERIFY(guideWindow() == nullptr);

    // With an opener that fails, OpenUserGuideFile must show the guide in its own window and still
    // return true.
    SetDesktopOpener([](const QUrl&) { return false; });
    QVERIFY(OpenUserGuideFile(guide));
    QWidget* window = guideWindow();
    QVERIFY(window);
    auto* text = window->findChild<QTextBrowser*>(QStringLiteral("userGuideText"));
    QVERIFY(text);
    QVERIFY(text->toPlainText().contains(QStringLiteral("Start when I log in")));
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("Tavix")));
    // Both a network URL and a local file load as null, so the browser fetches nothing from
    // outside.
    QVERIFY(text->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))).isNull());
    QVERIFY(text->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(guide)).isNull());
    // A second F1 reuses the window; Esc closes it.
    QVERIFY(OpenUserGuideFile(guide));
    QCOMPARE(guideWindow(), window);
    // The QPointer turns null when the window is deleted, so the check after Esc shows that the
    // window was destroyed, not just hidden.
    QPointer<QWidget> alive(window);
    window->activateWindow();
    // The key click is only delivered once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(text, Qt::Key_Escape);
    QTRY_VERIFY(alive.isNull());
    // A file that does not exist makes OpenUserGuideFile return false.
    QVERIFY(!OpenUserGuideFile(guide + QStringLiteral(".missing")));
    // An empty opener is passed so later code no longer calls the recording lambdas.
    SetDesktopOpener({});
}

int main(int argc, char** argv) {
    // Unless the caller has chosen a platform, offscreen is used so the widgets work without a
    // display. This must be set before the QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    FeedbackTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FeedbackTest.moc"
