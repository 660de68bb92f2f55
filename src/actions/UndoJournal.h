#pragma once
// The undo journal: "Undo.jnl" in the data folder, append-only. Every wipe is written to it,
// synced, before its 22 bytes reach the mailfolder; every copy a transfer appends is written
// to it before the append. Entries belong to a record (one scan's action, or one action on
// a selection), so that the last record can be reversed as a whole (see actions/Undo.h).
//
// One entry per line, fields separated by spaces, paths in hexadecimal, each line ending in
// the CRC-32 of what precedes it: a line torn by a crash or damaged fails its check and is
// ignored, and the others stay usable. A file under that name that is not a journal at all
// is set aside (renamed "Undo.jnl.damaged-<time>") before the next line is written. Record
// ids are 128 random bits. When a record begins, the journal keeps the last 100 records and
// any younger than 90 days that is not undone; the others are trimmed away.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/FileIo.h"

class CTavixTApp;

inline constexpr std::string_view kUndoJournalName = "Undo.jnl";

// Where the entries of an action go. An empty journalPath records nothing (an application
// object without a data folder: library use and tests).
struct STR_UNDO_CONTEXT {
    std::string journalPath;
    std::string recordId;
};

enum class UndoEntryType : char {
    Wipe = 'W',         // a status line rewritten to the wiped value
    Copy = 'C',         // a copy appended to a destination by a transfer
    CopyWiped = 'V',    // an undo wiped a copy it could not cut away
    CopyCutAway = 'T',  // an undo cut a destination back to its former length
};

struct STR_UNDO_ENTRY {
    UndoEntryType type = UndoEntryType::Wipe;
    std::string recordId;
    // The mailfolder written (Wipe, CopyWiped: the message's; Copy, CopyCutAway: the destination).
    std::string path;
    STR_FILE_IDENTITY identity;
    // Wipe, CopyWiped: the message. Copy: the copy's separator line in the destination.
    int64_t offset = 0;
    int64_t size = 0;
    int64_t statusOffset = 0;
    std::string digits;  // the four status digits before the change ("0001")
    // Wipe, CopyWiped: the message as mailstore IdentifyStoredMessage saw it before the change
    // (its extent is size). Entries written before this was kept have identified false, and
    // undo leaves their messages alone: it could not tell them from others at their place.
    bool identified = false;
    uint32_t headerCrc = 0;
    uint64_t idHash = 0;
    // Copy: the destination's length before the append, and what was appended after it
    // (a line end when the file did not end with one, the message, "\r\n") with its CRC-32.
    // CopyCutAway: formerLength is the length cut back to, size the length before.
    int64_t formerLength = 0;
    int64_t appendedLength = 0;
    uint32_t appendedCrc = 0;
    bool created = false;  // the destination file was made by this copy
    // Copy: the message copied.
    std::string sourcePath;
    STR_FILE_IDENTITY sourceIdentity;
    int64_t sourceOffset = 0;
};

// A record as read back from the journal.
struct STR_UNDO_RECORD {
    std::string id;
    std::string kind;        // "scan", "selection"
    int64_t startTime = 0;   // seconds since 1970
    int64_t endTime = 0;     // 0 while open, or when the process ended without closing it
    int64_t undoneTime = 0;  // 0 unless undone
    int64_t restoredCount = 0, leftCount = 0;  // as written when undone
    std::vector<STR_UNDO_ENTRY> entries;       // in the order written
    // Distinct paths of the mailfolders that Wipe and Copy entries name, in order of appearance.
    std::vector<std::string> Mailfolders() const;
    int64_t CountOf(UndoEntryType type) const;
};

// The undo journal of a data folder ("" without one).
std::string UndoJournalPath(const std::string& dataFolder);

// Appends one entry and syncs it. When the record's header is not yet in the journal and
// header is given, the header line (record id, start time, kind) is written with it.
bool AppendUndoEntry(const std::string& journalPath, const STR_UNDO_ENTRY& entry);
// Several entries with one write and one sync.
bool AppendUndoEntries(const std::string& journalPath, const std::vector<STR_UNDO_ENTRY>& entries);
bool AppendUndoRecordStart(const std::string& journalPath, const std::string& recordId, int64_t startTime,
                           std::string_view kind);
bool AppendUndoRecordEnd(const std::string& journalPath, const std::string& recordId, int64_t endTime);
bool AppendUndoRecordUndone(const std::string& journalPath, const std::string& recordId, int64_t time,
                            int64_t restored, int64_t left);

// Every record of the journal, in the order their first lines were written. Lines that fail
// their check (torn by a crash, damaged, not ours) are skipped, and counted in skippedLines;
// the others stay usable. False only when the journal exists but cannot be read.
bool ReadUndoRecords(const std::string& journalPath, std::vector<STR_UNDO_RECORD>& records,
                     int64_t* skippedLines = nullptr);

// --- The record that the actions of an application object are written to ---

// A transfer whose copy is complete and synced and whose source is not yet wiped: its
// journal beside the destination says "copied" until the wipe of the source removes it.
struct STR_PENDING_TRANSFER {
    std::string sourcePath;
    int64_t sourceOffset = 0;
    std::string destinationPath;
    std::string journalPath;  // the transfer journal beside the destination
    std::string recordId;     // the undo record of the copy; the source's wipe joins it
};

// Held by the application object (actionsSession) for the actions layer.
class CActionsSession {
public:
    std::string recordId;  // the open record; empty when none is open
    int64_t startTime = 0;
    std::string kind;
    bool headerWritten = false;
    int64_t sequence = 0;  // only where no random source is to be had
    std::vector<STR_PENDING_TRANSFER> pending;
    // Wipes of the open record written to the journal ahead of time (RecordPlannedWipes),
    // as "device inode offset statusOffset digits": such a wipe needs no entry of its own.
    std::unordered_set<std::string> planned;
};
CActionsSession& ActionsSessionOf(CTavixTApp& app);

// Begins a record: every wipe and transfer until EndUndoRecord belongs to it. Its header is
// written when its first action asks for it, so a scan that changes nothing leaves no record.
void BeginUndoRecord(CTavixTApp& app, std::string_view kind);
void EndUndoRecord(CTavixTApp& app);

// Begins a record for the lifetime of the object (unless one is open already).
class CUndoRecordScope {
public:
    CUndoRecordScope(CTavixTApp& app, std::string_view kind);
    ~CUndoRecordScope();
    CUndoRecordScope(const CUndoRecordScope&) = delete;
    CUndoRecordScope& operator=(const CUndoRecordScope&) = delete;

private:
    CTavixTApp& app;
    bool began = false;
};

// The context an action of app writes to: the open record, or else a record of its own for
// this one action; the record's header is written first when it is not yet in the journal.
// An empty journalPath without a data folder. False when the header cannot be written.
bool UndoContextForAction(CTavixTApp& app, STR_UNDO_CONTEXT& context);

// --- Small text helpers shared by the journals of this folder ---
std::string HexText(std::string_view bytes);
bool FromHexText(std::string_view hex, std::string& out);
