#pragma once
// What both front ends say about an undo, and what the program forgets after one.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/Undo.h"
#include "core/TavixTApp.h"

// What a record holds, counted as the user knows it: a wipe that is the second half of a
// transfer counts as transferred, and a message counts once however many entries it has.
struct STR_UNDO_COUNTS {
    int64_t wiped = 0;
    int64_t transferred = 0;
};
STR_UNDO_COUNTS CountsOf(const STR_UNDO_RECORD& record);

// The local date and time of seconds since 1970, "2026-12-13 21:04:05".
std::string UndoTimeText(int64_t seconds);

// The question asked before an undo: when, which action, how many messages, which mailfolders.
std::string UndoQuestionText(const STR_UNDO_RECORD& record);

// The lines reporting an undo: what came back, what went, what was left and why. No record
// id: that is the program's business, not the user's.
std::string UndoOutcomeText(const STR_UNDO_OUTCOME& outcome);

// One line for the status bar after an undo.
std::string UndoStatusText(const STR_UNDO_OUTCOME& outcome);

// The messages read from these mailfolders no longer say what the files hold (an undo
// changed their status lines): they are dropped and the mailfolders read again by the next scan.
void ForgetMailfoldersRead(CTavixTApp& app, const std::vector<std::string>& paths);
