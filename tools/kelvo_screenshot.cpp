// The server tool's window for docs/: a Dovecot on loopback holding a few planted duplicates,
// a profile with its IMAP account, a Light scan (display only), the window grabbed to a PNG.
// Usage: kelvo-screenshot OUTPUT.png
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <iostream>

#include "DovecotServer.h"
#include "generators/PrefsJs.h"
#include "imap/ImapSession.h"
#include "kelvo/FormServer.h"
#include "ui/UiLook.h"

namespace {
// Builds a small message with CRLF line ends whose body repeats the subject; calling it twice with
// the same id gives two messages with one Message-ID, which is how the duplicates below are
// planted.
std::string Message(const std::string& id, const std::string& from, const std::string& subject, const std::string& date) {
    return "From: " + from + "\r\nTo: ann@example.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + id + ">\r\n\r\nHello,\r\n\r\n" + subject + ".\r\n";
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: kelvo-screenshot OUTPUT.png\n";
        return 2;
    }
    QApplication application(argc, argv);
    CDovecotServer server;
    if (!server.Start()) {
        std::cerr << "kelvo-screenshot: " << server.why << "\n";
        return 1;
    }
    {
        CImapSession session;
        // Signs in over TLS on loopback as user1, passing the server's own fingerprint in the
        // certificate field.
        STR_IMAP_ENDPOINT e{"127.0.0.1", server.tlsPort, ImapSecurity::Tls, "user1", false, {server.fingerprint}, 20};
        if (session.Connect(e) != ImapStatus::Ok || session.Login(server.password) != ImapStatus::Ok) return 1;
        // Eight messages: m1 is twice in INBOX and once in Archive, m2 and m3 once in each folder,
        // and m4 only in Archive, so four copies repeat an earlier Message-ID.
        const std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>> planted = {
            {"INBOX", "m1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"},
            {"INBOX", "m2@example.test", "Dan <dan@example.test>", "Lunch on Friday?", "Tue, 8 Dec 2026 12:30:00 +0000"},
            {"INBOX", "m1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"},
            {"INBOX", "m3@example.test", "Eve <eve@example.test>", "Tickets for the concert", "Wed, 9 Dec 2026 18:04:00 +0000"},
            {"Archive", "m2@example.test", "Dan <dan@example.test>", "Lunch on Friday?", "Tue, 8 Dec 2026 12:30:00 +0000"},
            {"Archive", "m3@example.test", "Eve <eve@example.test>", "Tickets for the concert", "Wed, 9 Dec 2026 18:04:00 +0000"},
            {"Archive", "m4@example.test", "Frank <frank@example.test>", "Holiday photos", "Thu, 10 Dec 2026 20:45:00 +0000"},
            {"Archive", "m1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"}};
        for (const auto& [folder, id, from, subject, date] : planted) session.Append(folder, Message(id, from, subject, date));
    }
    const std::string profile = server.folder + "/profile/";
    gen::ImapAccountPrefs work, oauth;
    work.hostname = "127.0.0.1";
    work.name = "Ann at work";
    work.userName = "user1";
    work.port = server.tlsPort;
    // A second account that does not point at the loopback server, written to the same prefs.js as
    // the work account.
    oauth.hostname = "imap.gmail.com";
    oauth.name = "ann@gmail.com";
    oauth.userName = "ann@gmail.com";
    oauth.authMethod = 10;
    // The profile lives inside the server's folder, so prefs.js is written to
    // server.folder/profile/prefs.js.
    if (!gen::WriteImapPrefsJs(profile, {work, oauth})) {
        std::cerr << "kelvo-screenshot: cannot write " << profile << "prefs.js\n";
        return 1;
    }
    InitUiResources();
    SetUpApplicationLook();
    // The window reads that one profile and keeps its own data under server.folder/data.
    FormServer window({profile}, server.folder + "/data");
    // Every account gets the server's password without a prompt, and the lookup always reports
    // success.
    window.passwordOverride = [&](const STR_IMAP_ACCOUNT&, std::string& password) {
        password = server.password;
        return true;
    };
    // A certificate is accepted only when its fingerprint equals the server's once both are
    // normalized.
    window.certificateOverride = [&](const std::string& fingerprint) {
        return NormalizeFingerprint(fingerprint) == NormalizeFingerprint(server.fingerprint);
    };
    window.resize(1000, 700);
    window.show();
    // This stays 1 unless the grab is saved, so a loop that ends any other way reports failure.
    int result = 1;
    // The first timer gives the shown window 300 ms before the scan starts, and the nested one
    // waits another 300 ms before the grab.
    QTimer::singleShot(300, [&] {
        window.SetChoices(ComparisonMethod::Light, ServerAction::Display);
        window.StartScan();
        QTimer::singleShot(300, [&] {
            // The window is rendered to a pixmap, and Qt picks the image format from the suffix of
            // the output path.
            result = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
            QApplication::quit();
        });
    });
    // The loop runs until the inner timer calls quit, and only then is the server stopped.
    QApplication::exec();
    server.Stop();
    return result;
}
