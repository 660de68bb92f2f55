#pragma once
// The journal of the server tool's changes on IMAP servers: one line per step of each batch,
// synced to disk before the next step is sent to the server, so that after a dropped
// connection or a kill the journal tells what may have happened, and undo can take it back.
//
// Steps of one batch, in this order: "intent" (what is about to be changed), then for a move
// "moved" (UID MOVE done, with the Trash UIDs from COPYUID) or "copied" (UID COPY done, with
// them), "flagged" (\Deleted set), "expunged" (UID EXPUNGE done); for a mark only "flagged".
// Undo writes "undone" for the batch. A batch whose last step is "intent" or "copied" was cut
// short: its messages may be untouched, copied or flagged, and after an "intent" of a move they
// may already be in the Trash (UID MOVE done, not yet journaled), at or above trashUidNext.
#include <cstdint>
#include <string>
#include <vector>

struct STR_JOURNAL_MESSAGE {
    uint32_t uid = 0;
    std::string messageId;
    int64_t size = 0;
};

struct STR_JOURNAL_ACCOUNT {
    std::string profile;  // profile folder
    std::string server;   // serverKey of prefs.js
    std::string host;
    int port = 0;
    std::string user;
};

struct STR_JOURNAL_STEP {
    std::string run;    // one id per acting run
    int64_t batch = 0;  // numbered within the run
    std::string step;   // intent, moved, copied, flagged, expunged, undone
    std::string action; // "move" or "mark"
    STR_JOURNAL_ACCOUNT account;
    std::string folder;
    uint32_t uidValidity = 0;
    std::string trash;
    uint32_t trashUidValidity = 0;
    // intent of a move: the Trash's UIDNEXT just before it (0: unknown). A move the journal
    // could not follow to its end put its copies at or above it, where undo looks for them.
    uint32_t trashUidNext = 0;
    std::vector<STR_JOURNAL_MESSAGE> messages;           // intent
    std::vector<std::pair<uint32_t, uint32_t>> pairs;    // moved, copied: (source UID, Trash UID)
    std::vector<uint32_t> uids;                          // flagged, expunged, undone
    int64_t time = 0;
};

// The journal file in the data folder.
std::string ServerJournalPath(const std::string& dataFolder);
// Appends one line and syncs it to disk; false when that failed (the caller then stops
// before changing anything more).
bool AppendJournalStep(const std::string& path, const STR_JOURNAL_STEP& step);
// Every readable line, in file order; a damaged line costs that line only.
std::vector<STR_JOURNAL_STEP> ReadJournal(const std::string& path);

// One batch of a run as the journal tells it.
struct STR_JOURNAL_BATCH {
    STR_JOURNAL_STEP intent;
    std::vector<STR_JOURNAL_STEP> steps;  // after the intent, in order
    bool Has(const std::string& name) const;
    const STR_JOURNAL_STEP* Last(const std::string& name) const;
};
// The batches of the last run that has any not yet undone (empty when none), and its id.
std::vector<STR_JOURNAL_BATCH> LastRunBatches(const std::vector<STR_JOURNAL_STEP>& steps, std::string& run);
// A fresh run id (time and process).
std::string NewJournalRunId();
