#pragma once
// One connection to an IMAP server, over libetpan (its parser, UIDPLUS and MOVE): connect
// with TLS, STARTTLS or (only when asked) plain text, verify the server's certificate, log
// in, and the few commands the server tool needs. Failures are typed (ImapStatus); nothing
// here throws, prints or logs, and the password is only handed to the LOGIN command.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class ImapSecurity { Plain = 0, StartTls = 2, Tls = 3 };

struct STR_IMAP_ENDPOINT {
    std::string host;
    int port = 993;
    ImapSecurity security = ImapSecurity::Tls;
    std::string user;
    // A plain connection (no TLS at all) is made only when this is set.
    bool allowPlain = false;
    // SHA-256 fingerprints ("AB:CD:..." or bare hex, any case) the user accepted for this
    // run: a certificate that fails verification is taken when its fingerprint is listed.
    std::vector<std::string> acceptedFingerprints;
    int timeoutSeconds = 60;
};

enum class ImapStatus {
    Ok = 0,
    ConnectFailed,        // no TCP connection (host, port)
    TlsFailed,            // the TLS handshake failed
    CertificateRefused,   // not trusted by the system store and its fingerprint not accepted
    StartTlsMissing,      // STARTTLS asked for and not offered (or refused)
    PlainRefused,         // a plain connection without the explicit option
    LoginRefused,         // wrong user name or password
    ConnectionLost,       // the connection dropped or timed out
    CommandFailed,        // the server answered NO or BAD
    FolderMissing,        // SELECT failed
    NotConnected,
};

// The text of a status, made here only.
std::string ImapStatusText(ImapStatus status);

// What a UID FETCH gave for one message.
struct STR_IMAP_FETCHED {
    uint32_t uid = 0;
    uint32_t size = 0;          // RFC822.SIZE
    bool deleted = false;       // carries the \Deleted flag
    std::string bytes;          // the header fields or the whole message, as fetched
};

// A folder of the server.
struct STR_IMAP_FOLDER {
    std::string name;       // as the server spells it (modified UTF-7)
    char delimiter = '/';
    bool selectable = true;
    bool trash = false;     // marked \Trash (special use)
};

// Pairs of (source UID, destination UID) that a COPY or MOVE reported by COPYUID.
struct STR_IMAP_COPIED {
    uint32_t destinationUidValidity = 0;
    std::vector<std::pair<uint32_t, uint32_t>> uids;
};

struct mailimap_set;

class CImapSession {
public:
    CImapSession();
    ~CImapSession();
    CImapSession(const CImapSession&) = delete;
    CImapSession& operator=(const CImapSession&) = delete;

    // Connects and verifies the certificate; on CertificateRefused, fingerprint holds the
    // certificate's SHA-256 fingerprint (to show the user) and certificateProblem says why.
    ImapStatus Connect(const STR_IMAP_ENDPOINT& endpoint);
    // LOGIN; the password is not kept.
    ImapStatus Login(const std::string& password);
    void Logout();
    bool Connected() const;

    bool HasMove() const { return move; }
    bool HasUidPlus() const { return uidPlus; }
    // Test hook: pretend the server lacks these extensions.
    void ForgetExtensions() { move = uidPlus = false; }

    ImapStatus ListFolders(std::vector<STR_IMAP_FOLDER>& folders);
    // SELECT (readOnly: EXAMINE); uidValidity and the message count of the folder.
    ImapStatus Select(const std::string& folder, bool readOnly, uint32_t& uidValidity, uint32_t& exists);
    const std::string& SelectedFolder() const { return selected; }
    // STATUS of a folder that need not be selected: its UIDVALIDITY and UIDNEXT.
    ImapStatus Status(const std::string& folder, uint32_t& uidValidity, uint32_t& uidNext);

    // UID FETCH of the listed UIDs (empty list: 1:*) with UID, RFC822.SIZE and FLAGS, and:
    // headerFields not empty: BODY.PEEK[HEADER.FIELDS (those)]; wholeMessage: BODY.PEEK[].
    // Never sets \Seen. Messages the server did not return are absent from out.
    ImapStatus Fetch(const std::vector<uint32_t>& uids, const std::vector<std::string>& headerFields,
                     bool wholeMessage, std::vector<STR_IMAP_FETCHED>& out);
    // The same for the messages of UID firstUid and above (UID FETCH firstUid:*; a message
    // below firstUid that the server adds for "*" is left out).
    ImapStatus FetchFrom(uint32_t firstUid, const std::vector<std::string>& headerFields, std::vector<STR_IMAP_FETCHED>& out);
    // UID MOVE (with the COPYUID answer when the server gives one).
    ImapStatus UidMove(const std::vector<uint32_t>& uids, const std::string& destination, STR_IMAP_COPIED& copied);
    // UID COPY with its COPYUID answer (UIDPLUS).
    ImapStatus UidCopy(const std::vector<uint32_t>& uids, const std::string& destination, STR_IMAP_COPIED& copied);
    // UID STORE +FLAGS.SILENT (\Deleted), or -FLAGS.SILENT when add is false.
    ImapStatus StoreDeleted(const std::vector<uint32_t>& uids, bool add);
    // UID EXPUNGE of exactly these UIDs (UIDPLUS). A bare EXPUNGE is never sent.
    ImapStatus UidExpunge(const std::vector<uint32_t>& uids);
    // CREATE (for tests and a missing Trash); an existing folder is not an error here.
    ImapStatus Create(const std::string& folder);
    // APPEND (tests and benchmarks fill a server with it).
    ImapStatus Append(const std::string& folder, const std::string& message);

    // Set after Connect: the SHA-256 fingerprint of the server's certificate ("AB:CD:...").
    std::string fingerprint;
    std::string certificateProblem;
    // The server's text of the last failed command (never holds the password).
    std::string lastResponse;

private:
    ImapStatus FetchSet(struct mailimap_set* set, const std::vector<std::string>& headerFields, bool wholeMessage,
                        std::vector<STR_IMAP_FETCHED>& out);
    ImapStatus Failed(int code);
    ImapStatus VerifyCertificate(const STR_IMAP_ENDPOINT& endpoint);
    void ReadCapabilities();
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool move = false;
    bool uidPlus = false;
    std::string selected;
};

// "AB:CD:..." upper-case with colons, from any spelling (colons, spaces, case).
std::string NormalizeFingerprint(const std::string& text);
