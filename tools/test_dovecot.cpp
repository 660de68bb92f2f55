// A loopback Dovecot for the checks that run outside the test suite (with Thunderbird):
// started like the tests' server, user1's INBOX and Archive given planted duplicates, its
// address printed as shell assignments, stopped when stdin closes or on SIGINT/SIGTERM.
// Usage: tavix-test-dovecot   (prints PLAIN_PORT=, TLS_PORT=, FINGERPRINT=, FOLDER=, PASSWORD=)
#include <csignal>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "DovecotServer.h"
#include "imap/ImapSession.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

std::string Message(const std::string& id, const std::string& from, const std::string& subject, const std::string& date) {
    return "From: " + from + "\r\nTo: user1@example.test\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMessage-ID: <" + id + ">\r\n\r\nHello,\r\n\r\n" + subject + ".\r\n";
}

}  // namespace

int main() {
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    CDovecotServer server;
    if (!server.Start()) {
        std::cerr << "tavix-test-dovecot: " << server.why << "\n";
        return 1;
    }
    {
        CImapSession session;
        STR_IMAP_ENDPOINT e{"127.0.0.1", server.tlsPort, ImapSecurity::Tls, "user1", false, {server.fingerprint}, 20};
        if (session.Connect(e) != ImapStatus::Ok || session.Login(server.password) != ImapStatus::Ok) {
            std::cerr << "tavix-test-dovecot: cannot sign in to the server it started\n";
            return 1;
        }
        // INBOX: q1 l1 q1 t1; Archive: l1 t1 h1 q1. Duplicates by Message-ID: the second q1 of
        // INBOX, and l1, t1, q1 of Archive.
        const std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>> planted = {
            {"INBOX", "q1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"},
            {"INBOX", "l1@example.test", "Dan <dan@example.test>", "Lunch on Friday?", "Tue, 8 Dec 2026 12:30:00 +0000"},
            {"INBOX", "q1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"},
            {"INBOX", "t1@example.test", "Eve <eve@example.test>", "Tickets for the concert", "Wed, 9 Dec 2026 18:04:00 +0000"},
            {"Archive", "l1@example.test", "Dan <dan@example.test>", "Lunch on Friday?", "Tue, 8 Dec 2026 12:30:00 +0000"},
            {"Archive", "t1@example.test", "Eve <eve@example.test>", "Tickets for the concert", "Wed, 9 Dec 2026 18:04:00 +0000"},
            {"Archive", "h1@example.test", "Frank <frank@example.test>", "Holiday photos", "Thu, 10 Dec 2026 20:45:00 +0000"},
            {"Archive", "q1@example.test", "Carol <carol@example.test>", "Quarterly figures", "Mon, 7 Dec 2026 09:12:00 +0000"}};
        for (const auto& [folder, id, from, subject, date] : planted)
            if (session.Append(folder, Message(id, from, subject, date)) != ImapStatus::Ok) {
                std::cerr << "tavix-test-dovecot: cannot plant the messages\n";
                return 1;
            }
        session.Logout();
    }
    std::cout << "PLAIN_PORT=" << server.plainPort << "\nTLS_PORT=" << server.tlsPort << "\nFINGERPRINT=" << server.fingerprint
              << "\nFOLDER=" << server.folder << "\nPASSWORD=" << server.password << "\n"
              << std::flush;
    // Until stdin closes or a signal asks to stop.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    char buffer[256];
    while (!stopRequested) {
        if (poll(&input, 1, 500) > 0 && (input.revents & (POLLIN | POLLHUP))) {
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    server.Stop();
    return 0;
}
