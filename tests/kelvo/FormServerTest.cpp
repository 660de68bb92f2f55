// The server tool's window, offscreen, against a real Dovecot on loopback: the accounts of the
// profile (an OAuth2 account listed and refused), a Light scan that only displays, a move to
// the Trash, undo, and the runs a wrong password or a refused certificate stop with nothing
// changed.
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <memory>

#include "DovecotServer.h"
#include "generators/PrefsJs.h"
#include "imap/ImapSession.h"
#include "kelvo/FormServer.h"
#include "ui/UiLook.h"

namespace {

std::string Message(const std::string& id, const std::string& subject) {
    return "From: Carol <carol@example.test>\r\nTo: ann@example.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:12:00 +0000\r\nMessage-ID: <" + id + ">\r\n\r\n" + subject + ".\r\n";
}

}  // namespace

class FormServerTest : public QObject {
    Q_OBJECT

    CDovecotServer server;
    int nextUser = 1;

    std::unique_ptr<CImapSession> Client(const std::string& user) {
        auto session = std::make_unique<CImapSession>();
        STR_IMAP_ENDPOINT e{"127.0.0.1", server.tlsPort, ImapSecurity::Tls, user, false, {server.fingerprint}, 20};
        if (session->Connect(e) != ImapStatus::Ok || session->Login(server.password) != ImapStatus::Ok) return nullptr;
        return session;
    }

    // Messages in each folder that are not flagged \Deleted.
    std::map<std::string, size_t> Counts(const std::string& user) {
        std::map<std::string, size_t> counts;
        auto session = Client(user);
        if (!session) return counts;
        for (const char* folder : {"INBOX", "Archive", "Trash"}) {
            uint32_t validity = 0, exists = 0;
            if (session->Select(folder, true, validity, exists) != ImapStatus::Ok) continue;
            std::vector<STR_IMAP_FETCHED> fetched;
            if (exists > 0 && session->Fetch({}, {"MESSAGE-ID"}, false, fetched) != ImapStatus::Ok) continue;
            size_t live = 0;
            for (const auto& f : fetched) live += f.deleted ? 0 : 1;
            counts[folder] = live;
        }
        return counts;
    }

    // A fresh user with INBOX a b a c and Archive b c d a: Light finds 4 duplicates (the second a
    // in INBOX, and Archive's b, c and a). The profile lists its account and an OAuth2 one.
    std::string PlantedProfile(std::string& user) {
        user = "user" + std::to_string(nextUser++);
        auto session = Client(user);
        if (!session) return {};
        for (const auto& [folder, id] : std::vector<std::pair<std::string, std::string>>{{"INBOX", "a@test"},
                                                                                         {"INBOX", "b@test"},
                                                                                         {"INBOX", "a@test"},
                                                                                         {"INBOX", "c@test"},
                                                                                         {"Archive", "b@test"},
                                                                                         {"Archive", "c@test"},
                                                                                         {"Archive", "d@test"},
                                                                                         {"Archive", "a@test"}})
            if (session->Append(folder, Message(id, "Subject " + id)) != ImapStatus::Ok) return {};
        const std::string profile = server.folder + "/profile-" + user + "/";
        gen::ImapAccountPrefs work, oauth;
        work.hostname = "127.0.0.1";
        work.name = "Ann at work";
        work.userName = user;
        work.port = server.tlsPort;
        oauth.hostname = "imap.example.invalid";
        oauth.name = "ann@example.invalid";
        oauth.userName = "ann";
        oauth.authMethod = 10;
        if (!gen::WriteImapPrefsJs(profile, {work, oauth}))
            return {};
        return profile;
    }

    std::unique_ptr<FormServer> Window(const std::string& profile, const std::string& password, bool acceptCertificate) {
        auto window = std::make_unique<FormServer>(std::vector<std::string>{profile}, profile + "data");
        window->passwordOverride = [password](const STR_IMAP_ACCOUNT&, std::string& answer) {
            answer = password;
            return true;
        };
        const std::string fingerprint = server.fingerprint;
        window->certificateOverride = [fingerprint, acceptCertificate](const std::string& shown) {
            return acceptCertificate && NormalizeFingerprint(shown) == NormalizeFingerprint(fingerprint);
        };
        window->show();
        return window;
    }

private Q_SLOTS:
    void initTestCase() {
        InitUiResources();
        SetUpApplicationLook();
        if (!server.Start()) QSKIP(qPrintable(QString::fromStdString("Dovecot cannot run here: " + server.why)));
    }
    void cleanupTestCase() { server.Stop(); }

    // The accounts list: the IMAP account checked and ready, the OAuth2 one shown with its
    // reason and not checkable.
    void accountsListedAndOAuthRefused() {
        std::string user;
        const std::string profile = PlantedProfile(user);
        QVERIFY(!profile.empty());
        auto window = Window(profile, server.password, true);
        QTreeWidget* tree = window->AccountsTree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(0)->text(2), QStringLiteral("ready"));
        QVERIFY(!(tree->topLevelItem(1)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(tree->topLevelItem(1)->text(2).contains(QStringLiteral("OAuth2")));
    }

    // Display only changes nothing; the move puts every duplicate in the Trash; undo brings
    // them back where they were.
    void scanMoveToTrashAndUndo() {
        std::string user;
        const std::string profile = PlantedProfile(user);
        QVERIFY(!profile.empty());
        const std::map<std::string, size_t> planted = {{"INBOX", 4}, {"Archive", 4}, {"Trash", 0}};
        auto window = Window(profile, server.password, true);

        window->SetChoices(ComparisonMethod::Light, ServerAction::Display);
        window->StartScan();
        QCOMPARE(window->Duplicates().size(), size_t{4});
        std::map<std::string, size_t> counts = Counts(user);
        counts.try_emplace("Trash", 0);
        QCOMPARE(counts, planted);

        window->SetChoices(ComparisonMethod::Light, ServerAction::MoveToTrash);
        window->StartScan();
        QCOMPARE(window->Duplicates().size(), size_t{4});
        const std::map<std::string, size_t> moved = {{"INBOX", 3}, {"Archive", 1}, {"Trash", 4}};
        QCOMPARE(Counts(user), moved);
        QVERIFY2(window->LogText().contains(QStringLiteral("4 messages:")), qPrintable(window->LogText()));

        window->UndoLastAction();
        QCOMPARE(Counts(user), planted);
        QVERIFY2(window->LogText().contains(QStringLiteral("Undo: 4 messages")), qPrintable(window->LogText()));
    }

    // A wrong password and a refused certificate stop the run with nothing found or changed.
    void wrongPasswordAndRefusedCertificateChangeNothing() {
        std::string user;
        const std::string profile = PlantedProfile(user);
        QVERIFY(!profile.empty());
        for (const bool wrongPassword : {true, false}) {
            auto window = Window(profile, wrongPassword ? "not the password" : server.password, wrongPassword);
            window->SetChoices(ComparisonMethod::Light, ServerAction::MoveToTrash);
            window->StartScan();
            QVERIFY(window->Duplicates().empty());
            QVERIFY2(window->LogText().contains(QStringLiteral("Nothing was scanned.")), qPrintable(window->LogText()));
            const std::map<std::string, size_t> planted = {{"INBOX", 4}, {"Archive", 4}, {"Trash", 0}};
            std::map<std::string, size_t> counts = Counts(user);
            counts.try_emplace("Trash", 0);
            QCOMPARE(counts, planted);
        }
    }
};

QTEST_MAIN(FormServerTest)
#include "FormServerTest.moc"
