#pragma once
// The one way a duplicate is wiped or transferred: the scan's action and the results lists'
// Wipe and Transfer all come here, so that the checks made before a message is touched are
// the same whoever asks. For every duplicate, before anything is written:
// - Thunderbird is not running, and this run holds the lock of every profile involved;
// - its mailfolder is a writable mailfolder of the tree and still the file that was read;
// - its original is still live and still the message that was compared;
// - the change can be written to the undo journal first and made in full.
// Each duplicate gets one typed outcome (actions/ActionOutcome.h); the texts and counts of
// every front end are made from those.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "actions/ActionOutcome.h"
#include "core/Records.h"

class CTavixTApp;
class CProfileLocks;

enum class DuplicateAction { Wipe, Transfer };

struct STR_ACTION_REQUEST {
    DuplicateAction action = DuplicateAction::Wipe;
    std::string destinationPath;  // Transfer: the destination mailfolder
    // The locks the caller holds; null: the pipeline takes those it needs for the call.
    const CProfileLocks* locks = nullptr;
    std::function<bool()> thunderbirdRunning;  // empty: not checked
    std::function<bool()> stopRequested;       // asked before each duplicate; empty: never
    std::function<void()> pump;                // after each duplicate changed
    // The kind of the undo record the changes go to when none is open ("scan", "selection").
    std::string recordKind = "selection";
};

struct STR_ACTION_REPORT {
    // Set when the whole request was refused before any duplicate was looked at (Thunderbird
    // runs, a profile is locked by another run): the text for the user.
    std::string refusal;
    // One per row asked for, in the order the rows were given.
    std::vector<STR_ACTION_OUTCOME> outcomes;
    std::vector<size_t> rows;  // the row of each outcome
    int64_t done = 0;          // outcomes that are Done
    bool stopped = false;      // stopRequested said so before the last row
};

// Wipes or transfers duplicates[row] for each row, in that order. The original of a
// duplicate is the record of originals whose id is its originalId. A duplicate changed gets
// `deleted` = 1 in duplicates (and in app.messageTable).
STR_ACTION_REPORT ActOnDuplicates(CTavixTApp& app, const STR_ACTION_REQUEST& request, MessageArray& duplicates,
                                  const std::vector<size_t>& rows, const MessageArray& originals);
