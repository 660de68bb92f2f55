// The server tool's scans of one large folder on a loopback Dovecot: Light from a fresh offline
// summary, Light from fetched header fields, Standard from fetched messages, each against a plain
// UID FETCH of the same data in one command (the floor: the server's and the parser's work).
// Usage: bench_server [MESSAGES]   (default 20,000; one in ten a copy of an earlier message)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DovecotServer.h"
#include "core/TavixTApp.h"
#include "generators/BenchStore.h"
#include "generators/MorkWriter.h"
#include "imap/ImapSession.h"
#include "scan/ServerScan.h"
#include "thunderbird/ImapAccounts.h"

namespace fs = std::filesystem;

namespace {

// Adds user and system processor time of this process, seconds and microseconds summed apart; for
// example 1 s 600000 µs user plus 0 s 500000 µs system gives 1 + 1100000/1e6 = 2.1 s.
double CpuSeconds() {
    rusage u{};
    // RUSAGE_SELF counts only this process and not its children, so work done in other processes
    // is left out of the figure.
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Times one piece of work by the wall clock and by this process's processor time, then prints one
// aligned line. The note the work returns goes at the end of the line.
template <typename F>
void Row(const char* name, size_t messages, F&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    // Both clocks are read before the work and again after it, so only the work itself is
    // measured.
    const std::string note = work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rate is messages over wall time: 20,000 messages in 2.5 s prints 8000 msg/s.
    std::printf("%-44s %8.2f s  %8.0f msg/s  (this process: %.2f s processor)  %s\n", name, wall,
                static_cast<double>(messages) / wall, CpuSeconds() - cpu, note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // std::stoul throws on an argument that is not a number.
    const size_t count = argc > 1 ? std::stoul(argv[1]) : 20000;
    CDovecotServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_server: %s\n", server.why.c_str());
        return 1;
    }
    // The folder is written as Maildir files before the first login: Dovecot numbers them then.
    const std::string maildir = server.folder + "/home/user1/Maildir";
    // Dovecot takes a Maildir as these three subfolders, and the messages go into new.
    for (const char* sub : {"/new", "/cur", "/tmp"}) fs::create_directories(maildir + sub);
    // The seed starts at the same value on every run, so each run builds the same folder.
    uint32_t seed = 1234;
    uint64_t bytes = 0;
    std::vector<std::string> rendered;
    for (size_t i = 0; i < count; ++i) {
        gen::MboxMessage m = gen::BenchMessage(i, seed);
        m.status.clear();
        m.mozillaHeaders.clear();
        // Every tenth message (i = 9, 19, ...) repeats the text of message i - 5; for example
        // message 9 copies message 4. Because rendered keeps every earlier text, index i - 5
        // always exists.
        std::string text = i % 10 == 9 ? rendered[i - 5] : gen::RenderMessage(m, gen::LineEnds::Crlf);
        // Only fresh renderings lose their first line. A copy is taken from rendered, where that
        // line is already gone.
        if (i % 10 != 9) text = text.substr(text.find('\n') + 1);  // no separator line on a server
        rendered.push_back(text);
        // With 1000000 + i, names stay seven digits for fewer than a million messages.
        std::ofstream(maildir + "/new/" + std::to_string(1000000 + i) + ".bench") << text;
        bytes += text.size();
    }
    // The texts are freed before any timing starts.
    rendered.clear();
    // When running as root, the mail home is handed to nobody:nogroup, so root does not own it.
    if (geteuid() == 0) RunTool({"chown", "-R", "nobody:nogroup", server.folder + "/home"});
    std::printf("%zu messages, %.1f MB, Dovecot on 127.0.0.1 (TLS)\n", count, static_cast<double>(bytes) / 1e6);

    CImapSession session;
    STR_IMAP_ENDPOINT e{"127.0.0.1", server.tlsPort, ImapSecurity::Tls, "user1", false, {server.fingerprint}, 600};
    // A failed connect or login ends the run with status 1.
    if (session.Connect(e) != ImapStatus::Ok || session.Login(server.password) != ImapStatus::Ok) return 1;
    uint32_t validity = 0, exists = 0;
    std::vector<STR_IMAP_FETCHED> sizes;
    // The server indexes the folder once (not measured).
    session.Select("INBOX", true, validity, exists);
    // This first fetch is not timed, so no row pays for the server's indexing.
    session.Fetch({}, {}, false, sizes);

    // Among these fields, the Message-ID later supplies each summary row's message id.
    const std::vector<std::string> fields = {"MESSAGE-ID", "DATE", "FROM", "SUBJECT", "TO", "CC", "BCC"};
    std::vector<STR_IMAP_FETCHED> headers;
    Row("floor: UID FETCH 1:* (UID SIZE FLAGS)", count, [&] {
        session.Fetch({}, {}, false, sizes);
        return std::to_string(sizes.size()) + " messages";
    });
    Row("floor: UID FETCH 1:* (... HEADER.FIELDS)", count, [&] {
        session.Fetch({}, fields, false, headers);
        return std::to_string(headers.size()) + " messages";
    });
    Row("floor: UID FETCH 1:* (... BODY.PEEK[])", count, [&] {
        std::vector<STR_IMAP_FETCHED> bodies;
        session.Fetch({}, {}, true, bodies);
        uint64_t n = 0;
        // Adds up the fetched bodies' byte lengths and reports whole megabytes; 45,600,000 bytes
        // prints "45 MB".
        for (const auto& b : bodies) n += b.bytes.size();
        return std::to_string(n / 1000000) + " MB";
    });

    // A profile with the account and an offline summary fresh for the folder.
    const std::string profile = server.folder + "/profile/";
    // The summary goes under ImapMail and the account's host name, beside a prefs.js that
    // describes the one IMAP account.
    fs::create_directories(profile + "ImapMail/127.0.0.1");
    std::ofstream(profile + "prefs.js")
        << "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
        << "user_pref(\"mail.account.account1.server\", \"server1\");\n"
        << "user_pref(\"mail.server.server1.type\", \"imap\");\n"
        << "user_pref(\"mail.server.server1.hostname\", \"127.0.0.1\");\n"
        << "user_pref(\"mail.server.server1.userName\", \"user1\");\n"
        << "user_pref(\"mail.server.server1.port\", " << server.tlsPort << ");\n"
        << "user_pref(\"mail.server.server1.socketType\", 3);\n";
    std::vector<gen::SummaryRow> rows;
    for (const auto& h : headers) {
        gen::SummaryRow r;
        r.key = h.uid;
        r.size = h.size;
        // The id is the text between the first '<' in the fetched bytes and the next '>';
        // "Message-ID: <a1@x>" gives "a1@x". find('>', npos) returns npos, so a missing '<' leaves
        // messageId empty.
        const size_t open = h.bytes.find('<'), close = h.bytes.find('>', open);
        if (open != std::string::npos && close != std::string::npos) r.messageId = h.bytes.substr(open + 1, close - open - 1);
        rows.push_back(r);
    }
    // Rows are sorted by UID before the summary is written.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    gen::MorkWriterOptions options;
    // The summary carries the UIDVALIDITY that Select returned.
    options.uidValidity = validity;
    std::ofstream(profile + "ImapMail/127.0.0.1/INBOX.msf") << gen::RenderSummary(rows, 0, options);
    // The fetched headers are freed before the scans are timed.
    headers.clear();

    CTavixTApp app;
    IScanObserver quiet;
    STR_SERVER_CONNECTOR connector;
    // The password callback hands over the test server's password and reports success.
    connector.password = [&](const STR_IMAP_ACCOUNT&, std::string& p) {
        p = server.password;
        return true;
    };
    connector.acceptedFingerprints = {server.fingerprint};
    connector.timeoutSeconds = 600;
    const auto accounts = FindImapAccounts({profile});
    // Each scan row builds a fresh CServerScan inside the timed work, so setting it up is measured
    // too. method 1 or 0 is cast to ComparisonMethod, and only INBOX is scanned.
    auto scanRow = [&](const char* name, int method, bool summaries) {
        Row(name, count, [&] {
            CServerScan scan(app, quiet, accounts, connector);
            scan.method = static_cast<ComparisonMethod>(method);
            scan.useSummaries = summaries;
            scan.onlyFolders = {"INBOX"};
            // The note is "failed", or else the first folder report's source and the number of
            // duplicates found.
            if (!scan.Scan()) return std::string("failed");
            return std::string(scan.folderReports.front().source) + ", " + std::to_string(scan.duplicates.size()) +
                   " duplicates";
        });
    };
    scanRow("Light from the fresh summary", 1, true);
    scanRow("Light from fetched header fields", 1, false);
    scanRow("Standard from fetched messages", 0, false);
    // Logs out and stops the server after every row has run.
    session.Logout();
    server.Stop();
    return 0;
}
