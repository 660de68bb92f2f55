#pragma once
// What both front ends say about an undo, and what the program forgets after one.
#include <string>
#include <vector>

#include "actions/Undo.h"
#include "core/TavixTApp.h"

// The lines reporting an undo: restored and removed counts, what was left and why.
std::string UndoOutcomeText(const STR_UNDO_OUTCOME& outcome);

// The messages read from these mailfolders no longer say what the files hold (an undo
// changed their status lines): they are dropped and the mailfolders read again by the next scan.
void ForgetMailfoldersRead(CTavixTApp& app, const std::vector<std::string>& paths);
