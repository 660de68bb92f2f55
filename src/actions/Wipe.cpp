/*
 * Wipes messages in their mailfolder files through RewriteStatusDigits, writing each wipe to the
 * undo journal from inside the rewrite callback, and keeps the actions session in step.
 * WipeMessage picks the undo record (a pending transfer's, else the one UndoContextForAction
 * gives) and rewrites the digits. On success it finishes any pending transfer and marks the
 * in-memory record deleted; on failure it takes the transfer back and sorts out which check
 * failed. RecordPlannedWipes journals many wipes in one append and stores their PlannedKey strings
 * in session.planned, and a later WipeMessage under the same open record that builds a matching
 * key writes no entry of its own.
 */
#include "actions/Wipe.h"

#include <algorithm>
#include <vector>

#include "actions/StatusLine.h"
#include "actions/SummaryFiles.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"
#include "actions/TransferRecovery.h"
#include "actions/UndoEntries.h"
#include "actions/UndoJournal.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileGuards.h"
#include "platform/FileIo.h"
#include "platform/LockUsable.h"

namespace {

// The key both functions build and compare. For example, device 2049, inode 12, offset 0,
// statusOffset 60 and digits "0001" give "2049 12 0 60 0001". The digits are the ones found in the
// file, so a status line changed after planning gives another key and gets its own entry.
std::string PlannedKey(const STR_FILE_IDENTITY& identity, int64_t offset, int64_t statusOffset, std::string_view digits) {
    return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + std::to_string(offset) + " " +
           std::to_string(statusOffset) + " " + std::string(digits);
}

}  // namespace

ActionOutcome WipeMessage(CTavixTApp& app, const STR_MESSAGE& message) {
    const std::string& path = message.mailfolder->path;
    // A transfer into this mailfolder that was cut short is finished first.
    if (RecoverInterruptedTransfer(app, path) == RecoveryResult::Failed) return ActionOutcome::MailfolderUnusable;
    // The source of a transfer joins the record of its copy, and its wipe completes the
    // transfer (the journal beside the destination goes).
    CActionsSession& session = ActionsSessionOf(app);
    // A pending transfer whose source is this very message: the same offset and a path PathsEqual
    // accepts.
    auto pending = std::find_if(session.pending.begin(), session.pending.end(), [&](const STR_PENDING_TRANSFER& p) {
        return p.sourceOffset == message.offset && PathsEqual(p.sourcePath, path);
    });
    STR_UNDO_CONTEXT undo;
    // The transfer's record is reused directly, without UndoContextForAction, so the wipe joins
    // the copy's record even when another record is open.
    if (pending != session.pending.end()) {
        undo.journalPath = UndoJournalPath(app.dataFolder);
        undo.recordId = pending->recordId;
    } else if (!UndoContextForAction(app, undo)) {
        return ActionOutcome::JournalUnwritable;  // a wipe that cannot be recorded is not made
    }
    const STR_STATUS_TARGET target{path, {}, message.offset, message.size, message.statusOffset};
    bool journalFailed = false;
    const StatusRewrite r = RewriteStatusDigits(
        target, {}, kWipedDigits,
        [&](CFile& file, std::string_view digits) {
            const STR_FILE_IDENTITY identity = file.Identity();
            // Planned entries belong only to the session's open record, so they are skipped for a
            // wipe going to a pending transfer's other record or with no journal.
            if (!undo.journalPath.empty() && undo.recordId == session.recordId) {
                const std::string key = PlannedKey(identity, message.offset, message.statusOffset, digits);
                // Already journaled by RecordPlannedWipes with the same file, place and digits, so
                // no entry is written here.
                if (session.planned.count(key) != 0) return true;
            }
            journalFailed = !RecordWipe(undo, file, target, identity, digits);
            return !journalFailed;
        },
        false);
    // Any result but Written leaves the file unchanged. The pending transfer is copied out and
    // erased before RollBackTransfer, so the iterator is not used after the erase and the session
    // no longer lists the transfer.
    if (r != StatusRewrite::Written) {
        if (pending != session.pending.end()) {
            const STR_PENDING_TRANSFER taken = *pending;
            session.pending.erase(pending);
            RollBackTransfer(app, taken);
        }
        switch (r) {
            case StatusRewrite::Busy: return ActionOutcome::MailfolderUnusable;
            // The file is reopened read-only only to tell the caller which check failed.
            case StatusRewrite::Mismatch: {
                CFile file;
                if (!file.Open(path, CFile::Mode::Read)) return ActionOutcome::MailfolderUnusable;
                switch (CheckWipeTarget(file, message.offset, message.size, message.statusOffset)) {
                    case WipeTargetState::NoStatusLine: return ActionOutcome::NoStatusLine;
                    case WipeTargetState::StatusLineMoved: return ActionOutcome::StatusLineMoved;
                    default: return ActionOutcome::NoMessageThere;
                }
            }
            // A false return from the journal callback ends up here and is reported apart from
            // other write failures.
            default: return journalFailed ? ActionOutcome::JournalUnwritable : ActionOutcome::WriteFailed;
        }
    }
    // Success completes the transfer: its journal beside the destination is removed and the
    // transfer leaves the session.
    if (pending != session.pending.end()) {
        RemoveFile(pending->journalPath);
        session.pending.erase(pending);
    }
    RemoveSummaryFile(message.mailfolder);
    // Only the first record with this id is marked.
    for (auto& record : app.messageTable)
        if (record.id == message.id) {
            STR_MESSAGE changed = record;
            changed.deleted = 1;
            record = changed;
            break;
        }
    return ActionOutcome::Done;
}

bool RecordPlannedWipes(CTavixTApp& app, const MessageArray& messages) {
    CActionsSession& session = ActionsSessionOf(app);
    // Without an open record there is nothing to join, and without a data folder there is no
    // journal; both cases return false.
    if (session.recordId.empty() || app.dataFolder.empty()) return false;
    STR_UNDO_CONTEXT undo;
    if (!UndoContextForAction(app, undo)) return false;
    std::vector<STR_UNDO_ENTRY> entries;
    std::vector<std::string> keys;
    for (const auto& m : messages) {
        // Messages already marked deleted, files that cannot be opened or locked, and places that
        // are no longer a wipe target are skipped instead of failing the batch. Each of those
        // wipes later writes its own entry.
        if (m.deleted != 0) continue;
        CFile file;
        if (!file.Open(m.mailfolder->path, CFile::Mode::Read) || !LockUsable(file.TryLock(false))) continue;
        std::string digits;
        if (!IsWipeTarget(file, m.offset, m.size, m.statusOffset, &digits)) continue;
        STR_UNDO_ENTRY entry;
        entry.type = UndoEntryType::Wipe;
        entry.recordId = undo.recordId;
        entry.path = m.mailfolder->path;
        entry.identity = file.Identity();
        entry.offset = m.offset;
        entry.size = m.size;
        entry.statusOffset = m.statusOffset;
        entry.digits = digits;
        // Fills the stored-message identification fields; a message that cannot be identified is
        // left out.
        if (!TakeStoredIdentity(file, m.offset, entry)) continue;
        keys.push_back(PlannedKey(entry.identity, m.offset, m.statusOffset, digits));
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) return true;
    if (!AppendUndoEntries(undo.journalPath, entries)) return false;
    // Keys are added only after the append has succeeded, so a failed append leaves every wipe to
    // journal itself.
    session.planned.insert(keys.begin(), keys.end());
    return true;
}
