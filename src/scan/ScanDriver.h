#pragma once
// The scan driver: runs a scan from the command to the summary. Front ends (GUI and
// command line) give it an observer and the few services that live outside the core.
#include <cstdint>
#include <functional>
#include <string>

#include "scan/Matching.h"
#include "core/Records.h"
#include "core/ScanObserver.h"

class CTavixTApp;
class CFile;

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

    // Values the main window holds while it is open (initialised from the application settings).
    int comparisonMethod = 0;    // 0 Standard, 1 Light
    int actionOnDuplicates = 2;  // 0 wipe, 1 transfer, 2 display
    std::string fullPathDestination;

    // Results of the last scan.
    MessageArray originals;
    MessageArray duplicates;
    std::string lastSummary;
    int64_t totalCompared = 0;
    int64_t actionCount = 0;
    // Bytes of messages read to prepare them during the last comparison.
    int64_t bytesReadForPreparation = 0;

    // Runs the pre-scan checks (a failed check is given to observer.Notice and false is
    // returned), reads the unread checked mailfolders and runs the comparison.
    bool StartScan();
    void RunComparison();

    // The text of a failed pre-scan check, or empty when a scan can start.
    std::string PreScanCheck() const;

private:
    bool PrepareMessage(CFile& file, STR_MESSAGE& message, bool headersOnly);
    void CarryOutAction();
    std::string MailfolderLogText(const STR_MAILFOLDER& node, int64_t compared, int64_t filteredOut,
                                  int64_t duplicatesHere) const;
    std::string SummaryText() const;
    void AppendLog(const std::string& text);

    CTavixTApp& app;
    IScanObserver& observer;
    CScanServices services;
};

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
