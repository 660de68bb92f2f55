#pragma once
// Reversing a record of the undo journal: the wiped messages get their former status digits
// back, and the copies its transfers appended are cut away (when they are still the
// destination's tail, unchanged) or wiped. Each change is made only where the file is still
// the one recorded (device and inode) and the status line passes the wipe's own check and
// still reads what the record left there; anything else is reported and left alone.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/UndoJournal.h"

struct STR_UNDO_OUTCOME {
    bool found = false;  // the record exists and was not undone before
    std::string recordId;
    int64_t restored = 0;       // wiped messages live again
    int64_t neverWiped = 0;     // recorded wipes that never reached the file (already live)
    int64_t left = 0;           // wipes that could not be reversed
    int64_t copiesRemoved = 0;  // copies cut away or wiped (or found wiped already)
    int64_t copiesLeft = 0;     // copies kept: their source could not be made live again
    std::vector<std::string> changedMailfolders;  // their summary files were removed
    std::vector<std::string> notes;               // what was left, and why

    bool Complete() const { return left == 0 && copiesLeft == 0; }
};

// The last record with wipes or copies that has not been undone; empty when there is none.
std::string LastUndoableRecord(const std::vector<STR_UNDO_RECORD>& records);

// Reverses the record and marks it undone in the journal (also when part of it could not
// be reversed, so that a second undo changes nothing). Interrupted transfers into or out of
// its mailfolders are finished first. Not found, or undone before: found is false.
STR_UNDO_OUTCOME UndoRecord(const std::string& journalPath, const std::string& recordId);
