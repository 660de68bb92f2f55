#pragma once
// The scan driver: runs a scan from the command to the summary. Front ends (GUI and
// command line) give it an observer and the few services that live outside the core.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scan/Matching.h"
#include "core/Records.h"
#include "core/ScanObserver.h"
#include "platform/FileIo.h"

class CLockFile;
class CProfileLocks;

class CTavixTApp;
class CFile;
class cwtEnumerateMessages;

struct CScanServices {
    // Appends a text block to the log file; true on success.
    std::function<bool(const std::string&)> appendLog;
    // Adds to the session statistics: scans, compared messages, duplicates.
    std::function<void(int64_t, int64_t, int64_t)> addStatistics;
    // True while a Thunderbird process runs.
    std::function<bool()> isThunderbirdRunning;
};

// What the action of a scan did with one duplicate.
enum ActionResult : int32_t {
    ACTION_DONE = 0,            // wiped, or copied to the destination and wiped
    ACTION_IN_DESTINATION = 1,  // it already lies in the transfer's destination: left alone
    ACTION_NOT_CHANGED = 2,     // left alone: a check failed, or the first write failed
    ACTION_PARTLY_DONE = 3,     // some of it was written (see the reason)
};

struct STR_ACTION_OUTCOME {
    int32_t messageId = 0;  // id of the duplicate
    int32_t result = ACTION_DONE;
    std::string reason;  // empty for ACTION_DONE
};

// Name of the lock file an acting scan holds in each profile folder it acts on.
inline constexpr const char* kProfileLockName = ".tavix.lock";

class CScanDriver {
public:
    CScanDriver(CTavixTApp& app, IScanObserver& observer, CScanServices services);
    ~CScanDriver();

    // Values the main window holds while it is open (initialised from the application settings).
    int comparisonMethod = 0;    // 0 Standard, 1 Light
    int actionOnDuplicates = 2;  // 0 wipe, 1 transfer, 2 display
    std::string fullPathDestination;

    // Results of the last scan.
    MessageArray originals;
    MessageArray duplicates;
    std::string lastSummary;
    int64_t totalCompared = 0;
    int64_t actionCount = 0;  // duplicates the action changed completely
    // One entry per duplicate the action went through, in the order it went (last found
    // first); empty after a display scan.
    std::vector<STR_ACTION_OUTCOME> actionOutcomes;
    // Bytes of messages read to prepare them during the last comparison.
    int64_t bytesReadForPreparation = 0;

    // Runs the pre-scan checks (a failed check is given to observer.Notice and false is
    // returned), reads the unread checked mailfolders and runs the comparison.
    bool StartScan();
    void RunComparison();

    // The text of a failed pre-scan check, or empty when a scan can start.
    std::string PreScanCheck() const;

    // The action this scan carries out: actionOnDuplicates, where anything but 0 (wipe)
    // and 1 (transfer) means 2 (display).
    int Action() const;
    // Duplicates of the last scan that the action left alone or changed only in part.
    int64_t NotChangedCount() const;
    int64_t PartlyDoneCount() const;
    // "Not changed: N duplicated messages (reasons)" and "Changed only in part: ..." lines,
    // each ending in "\r\n", for the counts that are not 0; empty when all went well.
    std::string ActionFailureText() const;

private:
    // One round of matching: places in messageTable, and what went wrong.
    struct STR_MATCHING {
        std::vector<size_t> originalSlots;                    // each original met
        std::vector<int32_t> duplicateCounts;                 // per original met
        std::vector<std::pair<size_t, size_t>> duplicateSlots;  // (duplicate, ordinal of its original)
        std::vector<std::string> logTexts;                    // per mailfolder compared
        std::set<int32_t> distrusted;  // mailfolders whose summary rows proved wrong
    };
    // Matches every live record of the checked mailfolders; false when a summary row it had
    // to check proved wrong (pass.distrusted names its mailfolder).
    bool MatchMessages(const STR_MATCH_RULES& rules, STR_MATCHING& pass);
    // Checks the summary records the results rely on (duplicates and originals that have
    // one); false when one proved wrong or turned out deleted: the matching must go round again.
    bool ConfirmResults(STR_MATCHING& pass);
    // Standard: prepares, on every processor, the records of slots from `from` on that the
    // matching would prepare in full (a batch of them); returns the slot after the batch.
    size_t PrepareAhead(const STR_MAILFOLDER& node, const std::vector<size_t>& slots, size_t from,
                        bool takenAtTheirWord);
    // Replaces the records of a mailfolder by what its file says, read without its summary.
    void ReadFromMailfolderFile(int32_t mailfolderId);
    void TakeWorkerReport(cwtEnumerateMessages& worker);
    bool PrepareMessage(CFile& file, STR_MESSAGE& message, bool headersOnly);
    void CarryOutAction();
    // Takes the profile locks an acting scan needs; on refusal the text says why.
    bool AcquireProfileLocks(std::string& refusal);
    void ReleaseProfileLocks();
    bool ProfileLocked(const STR_MAILFOLDER& node) const;
    std::string MailfolderLogText(const STR_MAILFOLDER& node, int64_t compared, int64_t filteredOut,
                                  int64_t duplicatesHere) const;
    std::string SummaryText() const;
    void AppendLog(const std::string& text);

    CTavixTApp& app;
    IScanObserver& observer;
    CScanServices services;
    // The profile locks held while an acting scan runs; null when none are held.
    std::unique_ptr<CProfileLocks> profileLocks;
};

// The exclusive locks (a lock file in each profile folder) of a run that changes mail files.
class CProfileLocks {
public:
    // Locks the profiles of these mailfolders; null with refusal set when one is held by
    // another run or cannot be locked (the locks taken so far are released).
    static std::unique_ptr<CProfileLocks> Acquire(const CTavixTApp& app, const std::vector<STR_MAILFOLDER>& mailfolders,
                                                  std::string& refusal);
    ~CProfileLocks();
    bool Holds(const CTavixTApp& app, const STR_MAILFOLDER& node) const;

private:
    std::vector<std::unique_ptr<CLockFile>> locks;
    std::vector<STR_FILE_IDENTITY> profiles;  // the folders they lock, as files
};

// The transfer destination named by path: a mailfolder node of the tree (the same file,
// whatever path spelling reaches it) that may be changed. False for anything else: a
// summary file, prefs.js, a file outside the scanned profiles, a missing file.
bool FindDestinationMailfolder(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node);
// True when the program may change this node's mailfolder: a mailfolder node of the tree
// that is not marked read-only (IsWritableMailfolder).
bool MailfolderMayBeChanged(const CTavixTApp& app, const STR_MAILFOLDER& node);
// The profile folder (ending in "/") that holds a mailfolder: the longest entry of
// app.profiles above it, else the folder above the account's "Mail/" directory, else the
// account directory; the lock of an acting scan lives there.
std::string ProfileFolderOf(const CTavixTApp& app, const STR_MAILFOLDER& node);

// Why the action may not change this mailfolder now; empty when it may. The one rule for
// the scan's action and for wipes and transfers chosen in the results lists: a writable
// mailfolder node of the tree, its profile locked by this run (locks; null: none held), the
// file still the one that was read (needsStamp: it must have been read; otherwise only when
// it was), and every change to it possible in full (CanChangeMailfolder).
std::string MailfolderActionProblem(const CTavixTApp& app, const STR_MAILFOLDER& node, const CProfileLocks* locks,
                                    bool needsStamp);
// True when the mailfolder file is still the one this program read (or last changed).
bool MailfolderSameAsRead(const CTavixTApp& app, const STR_MAILFOLDER& node);
// After the program's own change: the file as it is now counts as read.
void RestampMailfolder(CTavixTApp& app, const STR_MAILFOLDER& node);

// Decimal, except 0 as "Zero" and 1 as "One".
std::string CountInWords(int64_t n);
// The local date alone and the time alone, in the user's locale format.
std::string LocaleDateText();
std::string LocaleTimeText();

// Prepares a record as a scan does, from its open mailfolder file: reads the stored message
// the record names (mailstore/StoredMessage.h: a separator line at its offset, its own id
// the record's; its real extent, status line and own id replace the record's), refuses a
// message whose stored status marks it deleted, parses it, takes its header values and,
// unless headersOnly, computes its signature. On failure the record is unchanged and error
// (when given) says why. bytesRead adds the bytes read.
bool PrepareStoredMessage(CFile& file, const CTavixTApp& app, STR_MESSAGE& message, IScanObserver* observer,
                          bool headersOnly, std::string* error, int64_t* bytesRead = nullptr);

// What the check of a record that holds a summary row's values found.
enum class SummaryRecordCheck {
    Confirmed,  // the row's message is there; the record now holds its header values
    Deleted,    // it is there, and its stored status marks it deleted (the record says so now)
    Mismatch,   // the row does not name the message at its place: read the mailfolder file instead
};
// Checks such a record against its open mailfolder file (mailstore ConfirmSummaryRecord) and
// takes its real extent, status line and header values from the message, as the Light
// preparation takes them; no body is read. On Mismatch the record is unchanged.
SummaryRecordCheck CheckSummaryRecord(CFile& file, const CTavixTApp& app, STR_MESSAGE& record, std::string* why);
