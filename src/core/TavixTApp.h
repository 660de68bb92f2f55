#pragma once
// The application object of the core: the state holder that owns, for the whole run,
// the paths, the settings held in memory, the lists and the record tables.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Filter.h"
#include "core/AppSettings.h"
#include "core/RecordIds.h"
#include "core/Records.h"
#include "core/ScanThrottle.h"
#include "core/SessionStatistics.h"
#include "platform/FileStamp.h"

class CActionsSession;  // actions/UndoJournal.h

class CTavixTApp {
public:
    // Node ids and message ids come from this one sequence.
    CRecordIds recordIds;

    MailfolderArray mailfolderTable;
    MessageArray messageTable;
    std::vector<std::string> prioritizedMailfolders;  // mailfolder paths, highest priority first
    // Mailfolder id -> the mailfolder file as it was when its records in messageTable were
    // read (updated after each change this program makes). A mailfolder that is no longer
    // that file is not acted upon. Ids are never reused, so a rebuilt tree needs no clearing.
    std::unordered_map<int32_t, STR_FILE_STAMP> mailfolderStamps;

    // Application-wide flags.
    bool ScanInProgress = false;
    bool ThunderbirdClosedAtStart = false;

    // Settings and lists held in memory.
    CAppSettings settings;
    // Derived from settings.scanningSpeed at start-up and whenever that setting is applied.
    ScanThrottle scanThrottle = DeriveScanThrottle(2);
    std::vector<std::string> headerNames;      // Headers.lst
    std::vector<std::string> attachmentNames;  // Attachments.lst
    FilterArray filters;                       // Filters.xml, in the user's order
    std::vector<std::string> profiles;         // profile folders, each ending in "/"
    std::string dataFolder;                    // ends in "/"

    // The current session: its counters and its local start time as text.
    SessionStatistics sessionStatistics;
    std::string SessionStartText;

    // State of the actions layer: the undo record being written and the transfers whose
    // source is not yet wiped. Made on first use.
    std::shared_ptr<CActionsSession> actionsSession;

    int32_t NextRecordId() { return recordIds.Next(); }

    STR_MAILFOLDER MakeMailfolderNode(std::string_view path, int32_t accountId, std::string_view accountName);
    bool FindMailfolderById(int32_t id, STR_MAILFOLDER& node) const;
    bool FindMailfolderByPath(std::string_view path, STR_MAILFOLDER& node) const;
    int IndexOfMailfolder(std::string_view path) const;
    int CountCheckedMailfolders() const;
};
