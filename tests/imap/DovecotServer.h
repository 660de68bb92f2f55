#pragma once
// A real Dovecot IMAP server for the tests: started as an unprivileged process (the current
// user, or "nobody" when the tests run as root, since Dovecot's login processes refuse root)
// on 127.0.0.1 with free ports, a passwd-file of test users, a temporary mail folder and a
// self-signed certificate made at start; stopped, with every process of it, by Stop or the
// destructor.
#include <sys/types.h>

#include <string>
#include <vector>

struct STR_DOVECOT_OPTIONS {
    bool moveAndUidPlus = true;  // false: the server offers neither MOVE nor UIDPLUS
    int users = 16;              // "user1" ... with the password "secret"
};

class CDovecotServer {
public:
    CDovecotServer() = default;
    ~CDovecotServer();
    CDovecotServer(const CDovecotServer&) = delete;
    CDovecotServer& operator=(const CDovecotServer&) = delete;

    // False with why set when it cannot run here.
    bool Start(const STR_DOVECOT_OPTIONS& options = {});
    void Stop();

    // doveadm with this server's configuration, as the server's user; its exit code.
    int Doveadm(const std::vector<std::string>& arguments);
    // Kills the IMAP processes that serve connections (the connections drop at once).
    int KillConnections();

    std::string why;
    std::string folder;       // the temporary folder of everything
    int tlsPort = 0;          // implicit TLS
    int plainPort = 0;        // STARTTLS offered
    std::string fingerprint;  // SHA-256 of the certificate, "AB:CD:..."
    std::string password = "secret";

private:
    std::vector<std::string> AsServerUser(const std::vector<std::string>& command) const;
    pid_t master = -1;
    bool asNobody = false;
};

// Runs a program (no shell) and returns its exit code; output, when given, gets its stdout.
int RunTool(const std::vector<std::string>& command, std::string* output = nullptr);
