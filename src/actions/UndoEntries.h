#pragma once
// The undo entry of a wipe, taken from the file it is about to change (actions/UndoJournal.h).
#include <string_view>

#include "actions/StatusLine.h"
#include "actions/UndoJournal.h"
#include "platform/FileIo.h"

// The message a wipe is about to change, as undo will recognise it again.
bool TakeStoredIdentity(CFile& file, int64_t offset, STR_UNDO_ENTRY& entry);
// Writes the wipe of target (the file open as file, its digits now digits) to the undo
// journal; true without writing when undo has no journal.
bool RecordWipe(const STR_UNDO_CONTEXT& undo, CFile& file, const STR_STATUS_TARGET& target,
                const STR_FILE_IDENTITY& identity, std::string_view digits);
