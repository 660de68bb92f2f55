#pragma once
// The scan driver: runs a scan from the command to the summary. Front ends (GUI and
// command line) give it an observer and the few services that live outside the core.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actions/ActionChecks.h"
#include "actions/ActionOutcome.h"
#include "scan/Matching.h"
#include "compare/SignatureOptions.h"
#include "core/Records.h"
#include "core/SettingCodes.h"
#include "core/ScanObserver.h"
#include "platform/FileIo.h"

class CTavixTApp;
class CFile;
class cwtEnumerateMessages;
class CRowChecks;

struct CScanServices {
    // Appends a text block to the log file; true on success.
    std::function<bool(const std::string&)> appendLog;
    // Adds to the session statistics: scans, compared messages, duplicates.
    std::function<void(int64_t, int64_t, int64_t)> addStatistics;
    // True while a Thunderbird process runs.
    std::function<bool()> isThunderbirdRunning;
};

class CScanDriver {
public:
    CScanDriver(CTavixTApp& app, IScanObserver& observer, CScanServices services);
    ~CScanDriver();

    // Values the main window holds while it is open (initialised from the application settings).
    ComparisonMethod comparisonMethod = ComparisonMethod::Standard;
    ScanAction actionOnDuplicates = ScanAction::Display;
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
    // The action was stopped before it went through every duplicate.
    bool actionStopped = false;
    // Bytes of messages read to prepare them during the last comparison.
    int64_t bytesReadForPreparation = 0;
    // The last scan was stopped (IScanObserver::StopRequested) before it had compared every
    // message: the results are what was compared until then.
    bool Stopped() const { return stopped; }

    // Runs the pre-scan checks (a failed check is given to observer.Notice and false is
    // returned), reads the unread checked mailfolders and runs the comparison.
    bool StartScan();
    void RunComparison();

    // The text of a failed pre-scan check, or empty when a scan can start.
    std::string PreScanCheck() const;

    // The action this scan carries out: actionOnDuplicates, where anything but Wipe and
    // Transfer means Display.
    ScanAction Action() const;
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
    // to check proved wrong (pass.distrusted names its mailfolder). The summary records the
    // results come to rely on (duplicates and originals that have one) go to checks as they
    // are met.
    bool MatchMessages(const STR_MATCH_RULES& rules, STR_MATCHING& pass, CRowChecks& checks);
    // Waits for those checks and gives their findings to the table; false when a row proved
    // wrong or turned out deleted: the matching must go round again.
    bool ConfirmResults(STR_MATCHING& pass, CRowChecks& checks);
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
    // The progress bar shows the share of the checked mailfolders' bytes compared; it never
    // goes back (a second round of matching starts its count again).
    void ShowProgress(int64_t done, int64_t total);

    bool stopped = false;
    int shownPercent = 0;
    CTavixTApp& app;
    // The comparison options of the running comparison, taken from the settings as it starts.
    STR_SIGNATURE_OPTIONS signatureOptions;
    IScanObserver& observer;
    CScanServices services;
    // The profile locks held while an acting scan runs; null when none are held.
    std::unique_ptr<CProfileLocks> profileLocks;
};
