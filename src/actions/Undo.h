#pragma once
// Reversing a record of the undo journal: the wiped messages get their former status digits
// back, and the copies its transfers appended are cut away (when they are still the
// destination's tail, unchanged) or wiped. Undo changes only mailfolders of the tree that
// the actions themselves may change (actions/ActionChecks.h: a writable mailfolder of the
// registered profiles, the same file as recorded), under the locks of their profiles and
// never while Thunderbird runs; a message is restored only when it is still the message
// that was wiped (its extent, header block and message id, as recorded). Anything else is
// reported and left alone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/UndoJournal.h"

class CTavixTApp;

struct STR_UNDO_OUTCOME {
    bool found = false;  // the record exists and was not undone before
    std::string recordId;
    // Set when nothing was tried: Thunderbird runs, or a profile is locked by another run.
    // The record stays as it was, to be undone later.
    std::string refusal;
    int64_t restored = 0;           // wiped messages live again
    int64_t neverWiped = 0;         // recorded wipes that never reached the file (already live)
    int64_t left = 0;               // wipes that could not be reversed
    int64_t copiesCutAway = 0;      // copies cut away: the destination is as it was before them
    int64_t copiesWipedInPlace = 0; // copies marked deleted where they are (not the file's tail)
    int64_t copiesAlreadyGone = 0;  // copies cut back by a recovery, or already marked deleted
    int64_t copiesLeft = 0;         // copies kept: their source could not be made live again
    int64_t outsideTree = 0;        // of those left: their mailfolder is no mailfolder of the tree
    std::vector<std::string> changedMailfolders;  // their summary files were removed
    std::vector<std::string> notes;               // what was left, and why

    int64_t CopiesRemoved() const { return copiesCutAway + copiesWipedInPlace + copiesAlreadyGone; }
    bool Complete() const { return refusal.empty() && left == 0 && copiesLeft == 0; }
};

// The last record with wipes or copies that has not been undone; empty when there is none.
std::string LastUndoableRecord(const std::vector<STR_UNDO_RECORD>& records);

// Reverses the record of app's undo journal and marks it undone (also when part of it could
// not be reversed, so that a second undo changes nothing; not when it was refused).
// Interrupted transfers into or out of its mailfolders are finished first. app's mailfolder
// tree says which mailfolders may be changed. Not found, or undone before: found is false.
STR_UNDO_OUTCOME UndoRecord(const CTavixTApp& app, const std::string& recordId,
                            const std::function<bool()>& thunderbirdRunning = {});
