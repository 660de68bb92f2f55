#pragma once
// The server tool's scan: duplicates among the messages of the IMAP accounts' folders, found
// with the same preparation, signatures, filters and originals rules as a local scan, and
// moved to the account's Trash (or flagged deleted) on the server with every change checked
// and journaled first. See imap/ServerJournal.h for what a cut-short action leaves.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/ScanObserver.h"
#include "imap/ImapSession.h"
#include "imap/ServerJournal.h"
#include "thunderbird/ImapAccounts.h"

class CTavixTApp;

enum class ServerAction { Display = 0, MoveToTrash = 1, MarkDeleted = 2 };

// What the action did with one duplicate (or undo with one message). The text of each is
// made in ServerOutcomeText only.
enum class ServerOutcome : int32_t {
    Moved = 0,           // moved to the Trash
    MarkedDeleted,       // flagged \Deleted
    FlaggedOnly,         // a move was asked, the server offers neither MOVE nor UIDPLUS: only flagged
    MovedBack,           // undo: back in its folder
    Unflagged,           // undo: \Deleted taken away
    UidValidityChanged,  // the folder's UIDVALIDITY is not the one scanned: left alone
    Gone,                // no longer in its folder, or flagged \Deleted by someone else
    Changed,             // its Message-ID or size is not what was compared
    OriginalGone,        // its original is gone, flagged or changed: left alone
    ServerRefused,       // the server answered NO or BAD
    ConnectionLost,      // the connection dropped: it is at most copied and flagged (see the journal)
    NotConnected,        // its account could not be signed in to
    NoTrash,             // the account's Trash folder does not exist
    JournalFailed,       // the journal could not be written: nothing sent
    Stopped,             // not attempted: the user stopped
};
std::string ServerOutcomeText(ServerOutcome outcome);
// True for the outcomes that changed something as asked.
bool ServerOutcomeDone(ServerOutcome outcome);

// One message of a server folder: record.mailfolder names the folder (path "imap://...");
// record.offset is the UID and record.size the RFC822.SIZE, so that one server message is one
// stored message for the originals index.
struct STR_SERVER_MESSAGE {
    STR_MESSAGE record;
    int32_t account = 0;  // index into CServerScan::accounts
    std::string folder;
    uint32_t uid = 0;
    uint32_t uidValidity = 0;
};

struct STR_SERVER_FOLDER_REPORT {
    int32_t account = 0;
    std::string folder;
    uint32_t uidValidity = 0;
    int64_t messages = 0;
    int64_t compared = 0;
    int64_t duplicates = 0;
    std::string source;   // "summary", "headers" or "messages": where the compared values came from
    std::string problem;  // why it was skipped, when it was
};

struct STR_SERVER_ACCOUNT_REPORT {
    ImapStatus status = ImapStatus::NotConnected;
    std::string text;         // empty when signed in
    std::string fingerprint;  // with CertificateRefused
};

struct STR_SERVER_OUTCOME {
    int32_t recordId = 0;  // the duplicate's record id (undo: 0)
    int32_t account = 0;
    std::string folder;
    uint32_t uid = 0;
    ServerOutcome outcome = ServerOutcome::Moved;
};

// What the front end supplies: passwords, the answer to an untrusted certificate, and what
// the user allowed for this run. Passwords are asked when connecting and held in memory only.
struct STR_SERVER_CONNECTOR {
    // The password of the account; false: skip the account.
    std::function<bool(const STR_IMAP_ACCOUNT&, std::string& password)> password;
    // Asked when a certificate fails verification and its fingerprint was not accepted
    // beforehand: true accepts it for this run. May be empty (refused).
    std::function<bool(const STR_IMAP_ACCOUNT&, const std::string& fingerprint, const std::string& problem)> acceptCertificate;
    std::vector<std::string> acceptedFingerprints;
    bool allowPlain = false;
    int timeoutSeconds = 60;
    // Tests: called before each batch of the action is sent (a connection killed mid-batch).
    std::function<void(int64_t batch)> beforeBatchSent;
    // Tests: the server is treated as offering neither MOVE nor UIDPLUS.
    bool ignoreMoveAndUidPlus = false;
};

class CServerScan {
public:
    CServerScan(CTavixTApp& app, IScanObserver& observer, std::vector<STR_IMAP_ACCOUNT> accounts,
                STR_SERVER_CONNECTOR connector);
    ~CServerScan();

    ComparisonMethod method = ComparisonMethod::Light;
    bool useSummaries = true;     // Light: ids from a fresh offline summary where there is one
    std::vector<std::string> onlyFolders;  // empty: every folder but the Trash
    std::atomic<bool>* stopRequested = nullptr;
    size_t batchSize = 200;       // messages per UID FETCH and per action batch
    std::string journalPath;

    const std::vector<STR_IMAP_ACCOUNT>& Accounts() const { return accounts; }
    std::vector<STR_SERVER_ACCOUNT_REPORT> accountReports;
    std::vector<STR_SERVER_FOLDER_REPORT> folderReports;
    std::vector<STR_SERVER_MESSAGE> messages;  // every message compared
    // The results as the lists show them: originals with duplicateCount, duplicates with originalId.
    MessageArray originals;
    MessageArray duplicates;
    int64_t totalCompared = 0;

    // Signs in to each account and reads and compares its folders; false when no account
    // could be scanned. A stop before the action changes nothing.
    bool Scan();
    // The action on the duplicates of the last scan (all of them, or those ids).
    std::vector<STR_SERVER_OUTCOME> Act(ServerAction action, const std::vector<int32_t>& onlyIds = {});
    // Takes back the last run recorded in the journal.
    std::vector<STR_SERVER_OUTCOME> Undo();
    // The scanned message of a record id; null when there is none.
    const STR_SERVER_MESSAGE* MessageOfRecord(int32_t recordId) const;
    // The message's whole text from the server (for the viewer); empty on failure.
    std::string FetchMessage(int32_t recordId);
    void Disconnect();

private:
    CImapSession* Session(int32_t account);
    bool ScanAccount(int32_t account);
    bool ReadFolder(int32_t account, const STR_IMAP_FOLDER& folder, int32_t folderId);
    void Match();
    bool Stopping() const { return stopRequested && stopRequested->load(); }
    std::string TrashOf(int32_t account);

    CTavixTApp& app;
    IScanObserver& observer;
    std::vector<STR_IMAP_ACCOUNT> accounts;
    STR_SERVER_CONNECTOR connector;
    std::map<int32_t, std::unique_ptr<CImapSession>> sessions;
    std::map<int32_t, std::string> passwords;  // in memory only; wiped when the scan ends
    std::map<int32_t, std::vector<STR_IMAP_FOLDER>> folders;
    std::vector<std::string> folderOrder;  // "account/folder" in the order compared
};

// The journal account of a Thunderbird account, and whether a journal line names it.
STR_JOURNAL_ACCOUNT JournalAccountOf(const STR_IMAP_ACCOUNT& account);
bool JournalNames(const STR_JOURNAL_ACCOUNT& journal, const STR_IMAP_ACCOUNT& account);
