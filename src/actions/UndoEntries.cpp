/*
 * Records a wipe in the undo journal before its digits change: the entry keeps the target's place
 * and present digits, then the stored message's own extent and identity, which undo compares
 * again.
 */
#include "actions/UndoEntries.h"

#include "mailstore/StoredMessage.h"

bool TakeStoredIdentity(CFile& file, int64_t offset, STR_UNDO_ENTRY& entry) {
    STR_STORED_IDENTITY found;
    if (!IdentifyStoredMessage(file, offset, found)) return false;
    entry.identified = true;
    entry.size = found.size;  // its real extent, which undo finds again
    entry.headerCrc = found.headerCrc;
    entry.idHash = found.idHash;
    return true;
}

bool RecordWipe(const STR_UNDO_CONTEXT& undo, CFile& file, const STR_STATUS_TARGET& target,
                const STR_FILE_IDENTITY& identity, std::string_view digits) {
    if (undo.journalPath.empty()) return true;
    STR_UNDO_ENTRY entry;
    entry.type = UndoEntryType::Wipe;
    entry.recordId = undo.recordId;
    entry.path = target.path;
    entry.identity = identity;
    entry.offset = target.offset;
    entry.size = target.size;
    entry.statusOffset = target.statusOffset;
    entry.digits = std::string(digits);
    // When the message cannot be identified, no entry is written and the caller gets false.
    if (!TakeStoredIdentity(file, target.offset, entry)) return false;
    return AppendUndoEntry(undo.journalPath, entry);
}

