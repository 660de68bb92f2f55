// The server tool against a real Dovecot on loopback: accounts from prefs.js, the offline
// summaries, a scan of several folders, the move to the Trash with every safety check, undo,
// and a server without MOVE and UIDPLUS.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "DovecotServer.h"
#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "generators/PrefsJs.h"
#include "imap/ImapSession.h"
#include "mailstore/SummaryReader.h"
#include "scan/ServerScan.h"
#include "thunderbird/ImapAccounts.h"

using namespace testsupport;

namespace {

// Fixed From, To and Date make two calls with equal arguments byte-identical, which is what lets
// Standard comparison treat the two id-less messages as equal. An empty id leaves out the
// Message-ID header.
std::string Message(const std::string& id, const std::string& subject, const std::string& body) {
    std::string text = "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: " + subject +
                       "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\n";
    if (!id.empty()) text += "Message-ID: <" + id + ">\r\n";
    return text + "\r\n" + body + "\r\n";
}

// One server per configuration for the whole test program; each test has a user of its own.
CDovecotServer* Server(bool moveAndUidPlus) {
    // Function-local statics: each server starts at the first test that asks for it and is stopped
    // by its destructor when the program exits.
    static std::unique_ptr<CDovecotServer> full, bare;
    auto& slot = moveAndUidPlus ? full : bare;
    if (!slot) {
        slot = std::make_unique<CDovecotServer>();
        STR_DOVECOT_OPTIONS options;
        options.moveAndUidPlus = moveAndUidPlus;
        if (!slot->Start(options)) {
            ADD_FAILURE() << "Dovecot cannot run here: " << slot->why;
            return nullptr;
        }
    }
    return slot.get();
}

// Each call gives the next name, user1, user2, and so on. The counter is shared by both servers,
// and each server's passwd-file lists user1 to user16 by default.
std::string NextUser() {
    static int next = 0;
    return "user" + std::to_string(++next);
}

// A Thunderbird profile with one IMAP account on the test server.
std::string WriteProfile(const TempDir& dir, const CDovecotServer& server, const std::string& user, bool tls = true) {
    // The trailing slash is needed because WriteImapPrefsJs appends "prefs.js" to the folder
    // directly.
    const std::string profile = (dir / "profile").string() + "/";
    // tls picks the implicit-TLS port with socketType 3, otherwise the STARTTLS port with 2;
    // authMethod 3 is a normal password.
    EXPECT_TRUE(gen::WriteImapPrefsJs(profile, {{.hostname = "127.0.0.1",
                                                 .name = user + "@127.0.0.1",
                                                 .userName = user,
                                                 .port = tls ? server.tlsPort : server.plainPort,
                                                 .socketType = tls ? 3 : 2,
                                                 .authMethod = 3,
                                                 .directoryRel = "[ProfD]ImapMail/127.0.0.1"}}));
    return profile;
}

// What PlantedUser hands to a test: the temporary folder that owns the profile and the journal,
// kept alive by the unique_ptr; the accounts read from the profile; and the journal's path.
struct STR_SETUP {
    std::unique_ptr<TempDir> dir;
    std::vector<STR_IMAP_ACCOUNT> accounts;
    std::string journal;
};

// The password callback always succeeds with the given password, and the server's own fingerprint
// is accepted in advance.
STR_SERVER_CONNECTOR Connector(const CDovecotServer& server, const std::string& password = "secret") {
    STR_SERVER_CONNECTOR c;
    c.password = [password](const STR_IMAP_ACCOUNT&, std::string& p) {
        p = password;
        return true;
    };
    c.acceptedFingerprints = {server.fingerprint};
    c.timeoutSeconds = 20;
    return c;
}

// A session of "another client" on the user's mailbox.
std::unique_ptr<CImapSession> OtherClient(const CDovecotServer& server, const std::string& user) {
    auto session = std::make_unique<CImapSession>();
    STR_IMAP_ENDPOINT e{"127.0.0.1", server.tlsPort, ImapSecurity::Tls, user, false, {server.fingerprint}, 20};
    EXPECT_EQ(session->Connect(e), ImapStatus::Ok);
    EXPECT_EQ(session->Login(server.password), ImapStatus::Ok);
    return session;
}

// The Message-IDs (fetched header text) of a folder's messages not flagged \Deleted.
std::multiset<std::string> Ids(CImapSession& session, const std::string& folder, bool withDeleted = false) {
    uint32_t validity = 0, exists = 0;
    EXPECT_EQ(session.Select(folder, true, validity, exists), ImapStatus::Ok);
    std::multiset<std::string> ids;
    if (exists == 0) return ids;
    std::vector<STR_IMAP_FETCHED> fetched;
    EXPECT_EQ(session.Fetch({}, {"MESSAGE-ID"}, false, fetched), ImapStatus::Ok);
    for (const auto& f : fetched) {
        if (f.deleted && !withDeleted) continue;
        const size_t open = f.bytes.find('<'), close = f.bytes.find('>');
        ids.insert(open == std::string::npos ? "" : f.bytes.substr(open + 1, close - open - 1));
    }
    return ids;
}

// The planted store: INBOX a1 a2 a1 b1 (no id) b1 c1, Archive a1 a2 d1; Trash empty.
// Duplicates by Light (ids): INBOX a1 (3rd), Archive a1, Archive a2: 3.
void Fill(const CDovecotServer& server, const std::string& user) {
    // Appended in this order on a fresh user, so INBOX holds a1, a2, a1, two id-less messages and
    // c1 as UIDs 1 to 6, and its duplicate a1 is UID 3, which a later test expunges by that
    // number.
    auto s = OtherClient(server, user);
    for (const auto& [folder, id, subject] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"INBOX", "a1@test", "first"},
             {"INBOX", "a2@test", "second"},
             {"INBOX", "a1@test", "first"},
             {"INBOX", "", "no id"},
             {"INBOX", "", "no id"},
             {"INBOX", "c1@test", "third"},
             {"Archive", "a1@test", "first"},
             {"Archive", "a2@test", "second"},
             {"Archive", "d1@test", "fourth"}})
        ASSERT_EQ(s->Append(folder, Message(id, subject, "Body of " + subject)), ImapStatus::Ok);
}

// The accounts are read back from the profile with FindImapAccounts before the messages are
// planted. user is set so that the test can open OtherClient sessions later, and the journal lies
// in the test's own new temporary folder.
STR_SETUP PlantedUser(const CDovecotServer& server, std::string& user) {
    STR_SETUP s;
    user = NextUser();
    s.dir = std::make_unique<TempDir>();
    const std::string profile = WriteProfile(*s.dir, server, user);
    s.accounts = FindImapAccounts({profile});
    s.journal = (*s.dir / "ServerActions.jnl").string();
    Fill(server, user);
    return s;
}

// Overrides nothing, so every IScanObserver behaviour stays as the base defines it.
struct CQuietObserver : IScanObserver {};

}  // namespace

// The profile holds two IMAP accounts and one POP3 account.
TEST(ImapAccounts, FromPrefsWithOfflineStoreAndRefusedOAuth) {
    TempDir dir;
    WriteFile(dir / "p/prefs.js",
              "user_pref(\"mail.accountmanager.accounts\", \"account1,account2,account3\");\n"
              "user_pref(\"mail.account.account1.server\", \"server1\");\n"
              "user_pref(\"mail.account.account2.server\", \"server2\");\n"
              "user_pref(\"mail.account.account3.server\", \"server3\");\n"
              "user_pref(\"mail.server.server1.type\", \"imap\");\n"
              "user_pref(\"mail.server.server1.hostname\", \"imap.example.test\");\n"
              "user_pref(\"mail.server.server1.userName\", \"ann\");\n"
              "user_pref(\"mail.server.server1.socketType\", 2);\n"
              "user_pref(\"mail.server.server2.type\", \"imap\");\n"
              "user_pref(\"mail.server.server2.hostname\", \"imap.gmail.com\");\n"
              "user_pref(\"mail.server.server2.userName\", \"bob@gmail.com\");\n"
              "user_pref(\"mail.server.server2.socketType\", 3);\n"
              "user_pref(\"mail.server.server2.authMethod\", 10);\n"
              "user_pref(\"mail.server.server2.trash_folder_name\", \"[Gmail]/Trash\");\n"
              "user_pref(\"mail.server.server3.type\", \"pop3\");\n");
    // The same profile named twice, with and without a trailing slash, yields each account once,
    // and the POP3 account is left out, so 2 remain.
    const auto accounts = FindImapAccounts({dir.str() + "/p", dir.str() + "/p/"});  // one profile, two spellings
    ASSERT_EQ(accounts.size(), 2u);
    // Socket type 2 (STARTTLS) gives port 143 and type 3 gives 993. The offline folder is ImapMail
    // plus the hostname, the Trash is "Trash" unless trash_folder_name is set, and authMethod 10
    // produces an OAuth2 refusal.
    EXPECT_EQ(accounts[0].port, 143);
    EXPECT_EQ(EndpointOf(accounts[0]).security, ImapSecurity::StartTls);
    EXPECT_EQ(accounts[0].offlineFolder, dir.str() + "/p/ImapMail/imap.example.test/");
    EXPECT_EQ(accounts[0].trashFolderName, "Trash");
    EXPECT_TRUE(accounts[0].refusal.empty());
    EXPECT_EQ(accounts[1].port, 993);
    EXPECT_EQ(accounts[1].trashFolderName, "[Gmail]/Trash");
    EXPECT_NE(accounts[1].refusal.find("OAuth2"), std::string::npos);
    // "Lists/Tavix" maps to "Lists.sbd/Tavix.msf", and a name that climbs out with ".." gives an
    // empty path.
    EXPECT_EQ(OfflineSummaryPath(accounts[0], "Lists/Tavix", '/'), dir.str() + "/p/ImapMail/imap.example.test/Lists.sbd/Tavix.msf");
    EXPECT_EQ(OfflineSummaryPath(accounts[0], "../x", '/'), "");
}

TEST(ImapAccounts, ThunderbirdSummaryGivesUidValidityAndUids) {
    // Sent.msf as Thunderbird 153 wrote it for a Dovecot folder of 31 messages (UIDVALIDITY 1797194259).
    CTavixTApp app;
    STR_MAILFOLDER node;
    node.summaryPath = Fixture("thunderbird-imap/Sent.msf").string();
    uint32_t validity = 0;
    MessageArray rows;
    // ReadImapSummary returns the row count; the row keys are UIDs, so 31 distinct keys, 1 and 31
    // among them.
    ASSERT_EQ(ReadImapSummary(app.recordIds, node, validity, rows), 31);
    EXPECT_EQ(validity, 1797194259u);
    std::set<std::string> uids;
    for (const auto& r : rows) {
        uids.insert(std::string(r.messageKey));
        EXPECT_GT(r.size, 0);
    }
    EXPECT_EQ(uids.size(), 31u);
    EXPECT_TRUE(uids.count("1") && uids.count("31"));
}

TEST(ServerTool, CertificateRefusedUnlessFingerprintAcceptedAndWrongPasswordRefused) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    // Both the implicit-TLS and STARTTLS ports are checked. With no accepted fingerprint the
    // connect is refused, yet the session still reports the server's fingerprint.
    for (ImapSecurity security : {ImapSecurity::Tls, ImapSecurity::StartTls}) {
        CImapSession session;
        STR_IMAP_ENDPOINT e{"127.0.0.1", security == ImapSecurity::Tls ? server->tlsPort : server->plainPort, security,
                            "user1", false, {}, 20};
        EXPECT_EQ(session.Connect(e), ImapStatus::CertificateRefused);
        EXPECT_EQ(NormalizeFingerprint(session.fingerprint), NormalizeFingerprint(server->fingerprint));
        EXPECT_FALSE(session.Connected());
        e.acceptedFingerprints = {"00:11"};
        EXPECT_EQ(session.Connect(e), ImapStatus::CertificateRefused);
        // A lowercased copy is accepted, so the fingerprint match ignores case.
        e.acceptedFingerprints = {ToLowerAscii(server->fingerprint)};
        ASSERT_EQ(session.Connect(e), ImapStatus::Ok);
        EXPECT_EQ(session.Login("wrong"), ImapStatus::LoginRefused);
    }
    // A plain connection only when asked for.
    CImapSession plain;
    STR_IMAP_ENDPOINT e{"127.0.0.1", server->plainPort, ImapSecurity::Plain, "user1", false, {}, 20};
    // A plain connection is refused until allowPlain is set on the endpoint.
    EXPECT_EQ(plain.Connect(e), ImapStatus::PlainRefused);
    e.allowPlain = true;
    EXPECT_EQ(plain.Connect(e), ImapStatus::Ok);
    EXPECT_EQ(plain.Login(server->password), ImapStatus::Ok);

    // Through the scan: the account is reported, the question is asked once.
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    CTavixTApp app;
    CQuietObserver observer;
    // Wrong password and no fingerprint accepted in advance. acceptCertificate is asked exactly
    // once and answers yes for the real fingerprint; the login then fails, so Scan returns false
    // and the account report carries LoginRefused.
    STR_SERVER_CONNECTOR c = Connector(*server, "wrong");
    c.acceptedFingerprints.clear();
    int asked = 0;
    c.acceptCertificate = [&](const STR_IMAP_ACCOUNT&, const std::string& fingerprint, const std::string&) {
        ++asked;
        return NormalizeFingerprint(fingerprint) == NormalizeFingerprint(server->fingerprint);
    };
    CServerScan scan(app, observer, s.accounts, c);
    EXPECT_FALSE(scan.Scan());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(scan.accountReports[0].status, ImapStatus::LoginRefused);
}

TEST(ServerTool, LightAndStandardFindDuplicatesAcrossFoldersAndMoveThemToTrash) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    CTavixTApp app;
    CQuietObserver observer;
    {
        // Standard: the two messages without id are equal too (same headers and body).
        CServerScan standard(app, observer, s.accounts, Connector(*server));
        standard.method = ComparisonMethod::Standard;
        ASSERT_TRUE(standard.Scan());
        // Light's 3 plus the second id-less message.
        EXPECT_EQ(standard.duplicates.size(), 4u);
    }
    CServerScan scan(app, observer, s.accounts, Connector(*server));
    scan.method = ComparisonMethod::Light;
    scan.journalPath = s.journal;
    // A batch size below the 3 duplicates.
    scan.batchSize = 2;
    ASSERT_TRUE(scan.Scan());
    ASSERT_EQ(scan.duplicates.size(), 3u);
    ASSERT_EQ(scan.originals.size(), 2u);  // a1 and a2 of INBOX, the first met
    for (const auto& o : scan.originals) EXPECT_EQ(scan.MessageOfRecord(o.id)->folder, "INBOX");
    for (const auto& r : scan.folderReports) EXPECT_EQ(r.source, "headers");

    // After the move, INBOX keeps a1, a2, the two id-less messages and c1, and Archive keeps d1.
    // The Trash receives INBOX's second a1 and Archive's a1 and a2.
    const auto outcomes = scan.Act(ServerAction::MoveToTrash);
    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& o : outcomes) EXPECT_EQ(o.outcome, ServerOutcome::Moved) << ServerOutcomeText(o.outcome);
    auto other = OtherClient(*server, user);
    EXPECT_EQ(Ids(*other, "INBOX"), (std::multiset<std::string>{"a1@test", "a2@test", "", "", "c1@test"}));
    EXPECT_EQ(Ids(*other, "Archive"), (std::multiset<std::string>{"d1@test"}));
    EXPECT_EQ(Ids(*other, "Trash"), (std::multiset<std::string>{"a1@test", "a1@test", "a2@test"}));
    // Nothing flagged is left behind, and the journal holds the Trash UIDs of every move.
    EXPECT_EQ(Ids(*other, "INBOX", true).size(), 5u);
    // Each "moved" journal step carries pairs; the 3 moves give 3 pairs in all, however they were
    // batched.
    size_t pairs = 0;
    for (const auto& step : ReadJournal(s.journal))
        if (step.step == "moved") pairs += step.pairs.size();
    EXPECT_EQ(pairs, 3u);

    // Undo moves them back.
    const auto undone = scan.Undo();
    // Afterwards the counts are the planted ones again: INBOX 6, Archive 3, Trash 0.
    ASSERT_EQ(undone.size(), 3u);
    for (const auto& o : undone) EXPECT_EQ(o.outcome, ServerOutcome::MovedBack) << ServerOutcomeText(o.outcome);
    EXPECT_EQ(Ids(*other, "Trash").size(), 0u);
    EXPECT_EQ(Ids(*other, "INBOX").size(), 6u);
    EXPECT_EQ(Ids(*other, "Archive").size(), 3u);
    EXPECT_TRUE(scan.Undo().empty());  // nothing left to undo
}

// A run cut off right after UID MOVE (the journal holds only the intent) is still undone: the
// copies are found in the Trash above its UIDNEXT of just before the move; an equal message
// the user had put in the Trash before stays there.
TEST(ServerTool, UndoAfterARunCutOffBeforeTheTrashUidsWereJournaled) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    auto other = OtherClient(*server, user);
    // The user's own a1 is appended to the Trash before the scan, so after the move the Trash
    // holds 4 messages.
    ASSERT_EQ(other->Append("Trash", Message("a1@test", "first", "Body of first")), ImapStatus::Ok);
    CTavixTApp app;
    CQuietObserver observer;
    CServerScan scan(app, observer, s.accounts, Connector(*server));
    scan.method = ComparisonMethod::Light;
    scan.journalPath = s.journal;
    ASSERT_TRUE(scan.Scan());
    ASSERT_EQ(scan.duplicates.size(), 3u);
    for (const auto& o : scan.Act(ServerAction::MoveToTrash)) ASSERT_EQ(o.outcome, ServerOutcome::Moved);
    ASSERT_EQ(Ids(*other, "Trash").size(), 4u);

    // The journal as a kill right after the move leaves it: intents only.
    std::ifstream in(s.journal);
    std::string kept, line;
    // Keeps only the lines containing "step":"intent" and rewrites the journal, which drops the
    // steps that recorded the Trash UIDs.
    while (std::getline(in, line))
        if (line.find("\"step\":\"intent\"") != std::string::npos) kept += line + "\n";
    in.close();
    ASSERT_FALSE(kept.empty());
    std::ofstream(s.journal, std::ios::trunc) << kept;

    const auto undone = scan.Undo();
    ASSERT_EQ(undone.size(), 3u);
    for (const auto& o : undone) EXPECT_EQ(o.outcome, ServerOutcome::MovedBack) << ServerOutcomeText(o.outcome);
    // Only the a1 that was in the Trash before the move stays there.
    EXPECT_EQ(Ids(*other, "Trash"), (std::multiset<std::string>{"a1@test"}));
    EXPECT_EQ(Ids(*other, "INBOX").size(), 6u);
    EXPECT_EQ(Ids(*other, "Archive").size(), 3u);
    EXPECT_TRUE(scan.Undo().empty());
}

TEST(ServerTool, ChangesOnTheServerSinceTheScanLeaveMessagesAlone) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    CTavixTApp app;
    CQuietObserver observer;
    CServerScan scan(app, observer, s.accounts, Connector(*server));
    scan.method = ComparisonMethod::Light;
    scan.journalPath = s.journal;
    ASSERT_TRUE(scan.Scan());
    ASSERT_EQ(scan.duplicates.size(), 3u);

    // Another client expunges INBOX's duplicate a1 (UID 3); Archive is renumbered.
    auto other = OtherClient(*server, user);
    uint32_t validity = 0, exists = 0;
    ASSERT_EQ(other->Select("INBOX", false, validity, exists), ImapStatus::Ok);
    ASSERT_EQ(other->StoreDeleted({3}, true), ImapStatus::Ok);
    ASSERT_EQ(other->UidExpunge({3}), ImapStatus::Ok);
    // doveadm sets Archive's UIDVALIDITY to 4242, so the UIDs the scan recorded for Archive no
    // longer apply.
    ASSERT_EQ(server->Doveadm({"mailbox", "update", "-u", user, "--uid-validity", "4242", "Archive"}), 0);

    const auto outcomes = scan.Act(ServerAction::MoveToTrash);
    ASSERT_EQ(outcomes.size(), 3u);
    // INBOX's duplicate, UID 3, was expunged and reports Gone; both Archive duplicates report
    // UidValidityChanged and are left alone, so Archive keeps 3 and the Trash stays empty.
    for (const auto& o : outcomes)
        EXPECT_EQ(o.outcome, o.folder == "INBOX" ? ServerOutcome::Gone : ServerOutcome::UidValidityChanged);
    EXPECT_EQ(Ids(*other, "Archive").size(), 3u);
    EXPECT_EQ(Ids(*other, "Trash").size(), 0u);
}

TEST(ServerTool, ConnectionKilledMidBatchLosesNothingAndARerunFinishes) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    CTavixTApp app;
    CQuietObserver observer;
    STR_SERVER_CONNECTOR c = Connector(*server);
    // The hook runs before each batch is sent; at batch 1 every IMAP process of the server is
    // killed, which drops the tool's connection in the middle of the run.
    c.beforeBatchSent = [&](int64_t batch) {
        if (batch == 1) server->KillConnections();
    };
    CServerScan scan(app, observer, s.accounts, c);
    scan.method = ComparisonMethod::Light;
    scan.journalPath = s.journal;
    ASSERT_TRUE(scan.Scan());
    const auto outcomes = scan.Act(ServerAction::MoveToTrash);
    int lost = 0, moved = 0;
    for (const auto& o : outcomes) {
        lost += o.outcome == ServerOutcome::ConnectionLost;
        moved += o.outcome == ServerOutcome::Moved;
    }
    // At least one duplicate is lost to the cut, and the lost and moved ones add up to the 3
    // duplicates.
    EXPECT_GT(lost, 0);
    EXPECT_EQ(lost + moved, 3);
    auto other = OtherClient(*server, user);
    // Every message is somewhere: 9 in all.
    EXPECT_EQ(Ids(*other, "INBOX", true).size() + Ids(*other, "Archive", true).size() + Ids(*other, "Trash", true).size(), 9u);

    // A second run finds what is left and moves it.
    CServerScan again(app, observer, s.accounts, Connector(*server));
    again.method = ComparisonMethod::Light;
    again.journalPath = s.journal;
    ASSERT_TRUE(again.Scan());
    for (const auto& o : again.Act(ServerAction::MoveToTrash)) EXPECT_EQ(o.outcome, ServerOutcome::Moved);
    // The end state matches an uninterrupted run: 3 in the Trash and 6 in INBOX and Archive
    // together.
    EXPECT_EQ(Ids(*other, "Trash").size(), 3u);
    EXPECT_EQ(Ids(*other, "INBOX").size() + Ids(*other, "Archive").size(), 6u);
}

TEST(ServerTool, WithoutMoveAndUidPlusOnlyFlagsAndUndoTakesTheFlagAway) {
    CDovecotServer* server = Server(false);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    CTavixTApp app;
    CQuietObserver observer;
    CServerScan scan(app, observer, s.accounts, Connector(*server));
    scan.method = ComparisonMethod::Light;
    scan.journalPath = s.journal;
    ASSERT_TRUE(scan.Scan());
    ASSERT_EQ(scan.duplicates.size(), 3u);
    // The bare server offers neither MOVE nor UIDPLUS, so Act only sets \Deleted: INBOX shows 5
    // visible of 6, Archive 1 of 3, and the Trash stays empty.
    const auto outcomes = scan.Act(ServerAction::MoveToTrash);
    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& o : outcomes) EXPECT_EQ(o.outcome, ServerOutcome::FlaggedOnly) << ServerOutcomeText(o.outcome);
    auto other = OtherClient(*server, user);
    EXPECT_FALSE(other->HasMove());
    EXPECT_FALSE(other->HasUidPlus());
    EXPECT_EQ(Ids(*other, "INBOX").size(), 5u);  // one flagged
    EXPECT_EQ(Ids(*other, "INBOX", true).size(), 6u);  // and still there: never expunged
    EXPECT_EQ(Ids(*other, "Archive").size(), 1u);
    EXPECT_EQ(Ids(*other, "Trash", true).size(), 0u);
    // Undo clears the flags, and the counts return to 6 and 3.
    for (const auto& o : scan.Undo()) EXPECT_EQ(o.outcome, ServerOutcome::Unflagged);
    EXPECT_EQ(Ids(*other, "INBOX").size(), 6u);
    EXPECT_EQ(Ids(*other, "Archive").size(), 3u);
}

TEST(ServerTool, CommandLineScansMovesAndUndoes) {
    CDovecotServer* server = Server(true);
    ASSERT_TRUE(server);
    std::string user;
    STR_SETUP s = PlantedUser(*server, user);
    const std::string profile = (s.dir->path() / "profile").string();
    const std::string data = (s.dir->path() / "data").string();
    WriteFile(s.dir->path() / "password", "secret\n");
    WriteFile(s.dir->path() / "wrong", "nope\n");
    // Puts --data-dir before the server subcommand, and the profile, password file, pinned
    // fingerprint and --json after that subcommand's arguments.
    auto run = [&](std::vector<std::string> args, const std::string& passwordFile) {
        std::vector<std::string> all = {"--data-dir", data, "server"};
        all.insert(all.end(), args.begin(), args.end());
        for (const std::string& extra : {std::string("--profile"), profile, std::string("--password-file"), passwordFile,
                                         std::string("--accept-fingerprint"), server->fingerprint, std::string("--json")})
            all.push_back(extra);
        return RunCli(all);
    };
    // The accounts subcommand prints a JSON array whose first entry carries the planted user.
    auto listed = RunCli({"server", "accounts", "--profile", profile, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(nlohmann::json::parse(listed.out).at(0).at("user"), user);

    // With the wrong password file the exit code is 2, the error names the refusal, and the file's
    // text "nope" never appears in it.
    auto refused = run({"scan"}, (s.dir->path() / "wrong").string());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("refused the user name or password"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("nope"), std::string::npos);

    // The JSON lists the 3 duplicates and counts 3 changed messages; undo then reports 3 restored.
    auto moved = run({"scan", "--method", "light", "--action", "move", "--yes"}, (s.dir->path() / "password").string());
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    const auto j = nlohmann::json::parse(moved.out);
    EXPECT_EQ(j.at("duplicates").size(), 3u);
    EXPECT_EQ(j.at("summary").at("changed"), 3);
    auto undone = run({"undo"}, (s.dir->path() / "password").string());
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(nlohmann::json::parse(undone.out).at("summary").at("restored"), 3);
    // The password is never written anywhere.
    for (const auto& [path, bytes] : Snapshot(data)) EXPECT_EQ(bytes.find("secret"), std::string::npos) << path;
}

