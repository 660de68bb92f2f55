#include "actions/Transfer.h"

#include <span>
#include <vector>

#include "actions/StatusLine.h"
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

// Puts the destination back to its former length after a failed append.
void CutBack(CFile& destination, int64_t formerLength, const std::string& journalPath, bool created) {
    if (destination.Truncate(formerLength) && destination.Sync()) {
        RemoveFile(journalPath);
        if (created && formerLength == 0) {
            const std::string path = destination.Path();
            destination.Close();
            RemoveFile(path);
        }
    }
    // Otherwise the journal stays, and the next operation on this destination retries.
}

}  // namespace

void RollBackTransfer(CTavixTApp& app, const STR_PENDING_TRANSFER& p) {
    CFile destination;
    if (!destination.Open(p.destinationPath, CFile::Mode::ReadWrite) || !LockUsable(destination.TryLock(true))) return;
    STR_TRANSFER_JOURNAL j;
    if (!ReadTransferJournal(p.journalPath, j) || !j.copied || !(destination.Identity() == j.destination)) return;
    bool ok = false;
    if (destination.Size() == j.finalLength && FileCrc(destination, j.formerLength, j.finalLength, ok) == j.crc && ok) {
        if (!(destination.Truncate(j.formerLength) && destination.Sync())) return;
        MarkRecordsDeleted(app, p.destinationPath, j.formerLength, -1);
        for (auto& node : app.mailfolderTable)
            if (node.kind == KIND_MAILFOLDER && PathsEqual(node.path, p.destinationPath) && node.messageCount > 0) {
                STR_MAILFOLDER changed = node;
                changed.messageCount -= 1;
                node = changed;
            }
    }
    RemoveFile(p.journalPath);
}

int64_t AppendMessageCopy(const STR_MESSAGE& message, const std::string& destinationPath, const STR_UNDO_CONTEXT* undo,
                          ActionOutcome* why) {
    ActionOutcome ignored;
    ActionOutcome& outcome = why ? *why : ignored;
    const std::string& sourcePath = message.mailfolder->path;
    // Never into the message's own mailfolder, whatever path spelling leads there.
    outcome = ActionOutcome::InDestination;
    if (destinationPath.empty()) outcome = ActionOutcome::DestinationUnusable;
    if (destinationPath.empty() || PathsEqual(sourcePath, destinationPath)) return -1;

    // Read the message once, with the byte before it and the start of what follows, so
    // that both of its ends are checked: it must begin with a separator line at a line
    // start and end at the end of the file or right before the next separator line. Its
    // status line must pass the wipe's check: a copy whose source cannot be wiped would
    // leave the message live twice.
    std::string bytes;
    STR_FILE_IDENTITY sourceId;
    std::string digits;
    {
        CFile source;
        outcome = ActionOutcome::MailfolderUnusable;
        if (!source.Open(sourcePath, CFile::Mode::Read) || !LockUsable(source.TryLock(false))) return -1;
        sourceId = source.Identity();
        switch (CheckWipeTarget(source, message.offset, message.size, message.statusOffset, &digits)) {
            case WipeTargetState::Ok: break;
            case WipeTargetState::NoStatusLine: outcome = ActionOutcome::NoStatusLine; return -1;
            case WipeTargetState::StatusLineMoved: outcome = ActionOutcome::StatusLineMoved; return -1;
            case WipeTargetState::NoMessage: outcome = ActionOutcome::NoMessageThere; return -1;
        }
        outcome = ActionOutcome::NoMessageThere;
        if (!ReadExactStoredMessage(source, message.offset, message.size, bytes)) return -1;
    }

    CFile destination;
    bool created = false;
    outcome = ActionOutcome::DestinationProblem;
    if (!destination.Open(destinationPath, CFile::Mode::ReadWriteCreate, &created)) return -1;
    const STR_FILE_IDENTITY destinationId = destination.Identity();
    if (!destinationId.valid) return -1;
    if (destinationId == sourceId) {
        outcome = ActionOutcome::InDestination;
        return -1;
    }
    if (!LockUsable(destination.TryLock(true))) return -1;

    const std::string journalPath = TransferJournalPath(destinationPath);
    const auto giveUp = [&]() -> int64_t {
        if (created && destination.Size() == 0) {
            destination.Close();
            RemoveFile(destinationPath);
        }
        return -1;
    };
    const RecoveryResult recovery = RecoverOpenDestination(destination, journalPath);
    if (recovery == RecoveryResult::Failed) return giveUp();

    const int64_t formerLength = destination.Size();
    if (formerLength < 0) return giveUp();
    std::string lineEnd;
    if (formerLength > 0) {
        char last = 0;
        if (destination.ReadAt(formerLength - 1, &last, 1) != 1) return giveUp();
        lineEnd = LineEndFor(last);
    }
    static constexpr std::string_view kTrailer = "\r\n";

    STR_TRANSFER_JOURNAL journal;
    journal.formerLength = formerLength;
    journal.lineEndLength = static_cast<int64_t>(lineEnd.size());
    journal.finalLength = formerLength + journal.lineEndLength + message.size + static_cast<int64_t>(kTrailer.size());
    journal.destination = destinationId;
    journal.crc = AppendedCrc(lineEnd, bytes);
    journal.sourcePath = sourcePath;
    journal.source = sourceId;
    journal.sourceOffset = message.offset;
    journal.sourceSize = message.size;
    journal.sourceStatusOffset = message.statusOffset;
    journal.sourceDigits = digits;
    if (undo) journal.undo = *undo;

    // The copy goes into the undo journal before it is made.
    if (undo && !undo->journalPath.empty()) {
        STR_UNDO_ENTRY entry;
        entry.type = UndoEntryType::Copy;
        entry.recordId = undo->recordId;
        entry.path = destinationPath;
        entry.identity = destinationId;
        entry.offset = formerLength + journal.lineEndLength;
        entry.size = message.size;
        entry.statusOffset = message.statusOffset;
        entry.digits = digits;
        entry.formerLength = formerLength;
        entry.appendedLength = journal.finalLength - formerLength;
        entry.appendedCrc = journal.crc;
        entry.created = created;
        entry.sourcePath = sourcePath;
        entry.sourceIdentity = sourceId;
        entry.sourceOffset = message.offset;
        outcome = ActionOutcome::JournalUnwritable;
        if (!AppendUndoEntry(undo->journalPath, entry)) return giveUp();
    }
    outcome = ActionOutcome::CopyFailed;
    if (!WriteTransferJournal(journalPath, journal)) return giveUp();

    // One gather write for the whole copy; the copy is durable before the journal says
    // "copied", and only then may the caller wipe the source.
    const std::string_view pieces[3] = {lineEnd, bytes, kTrailer};
    const bool written = destination.WriteAt(formerLength, std::span<const std::string_view>(pieces)) &&
                         destination.Sync() && (!created || SyncFolderOf(destinationPath)) &&
                         MarkTransferJournalCopied(journalPath);
    if (!written) {
        CutBack(destination, formerLength, journalPath, created);
        return -1;
    }
    outcome = ActionOutcome::Done;
    return formerLength + journal.lineEndLength;
}

ActionOutcome TransferMessage(CTavixTApp& app, const STR_MESSAGE& duplicate, const STR_MAILFOLDER& destination) {
    // Transfers into either mailfolder that were cut short are finished first: the source's
    // tail may be a partial copy, and the destination's is cut back or kept.
    if (RecoverInterruptedTransfer(app, duplicate.mailfolder->path) == RecoveryResult::Failed)
        return ActionOutcome::MailfolderUnusable;
    // An earlier transfer of this run into the destination whose source the caller did not
    // wipe: the caller kept both, and its journal makes room for this one.
    const std::string journalPath = TransferJournalPath(destination.path);
    auto& pending = ActionsSessionOf(app).pending;
    if (IsPendingTransfer(app, journalPath)) {
        if (!RemoveFile(journalPath)) return ActionOutcome::DestinationProblem;
        std::erase_if(pending, [&](const STR_PENDING_TRANSFER& p) { return p.journalPath == journalPath; });
    }
    if (RecoverInterruptedTransfer(app, destination.path) == RecoveryResult::Failed) return ActionOutcome::DestinationProblem;
    STR_UNDO_CONTEXT undo;
    if (!UndoContextForAction(app, undo)) return ActionOutcome::JournalUnwritable;
    ActionOutcome why = ActionOutcome::CopyFailed;
    const int64_t copyOffset = AppendMessageCopy(duplicate, destination.path, &undo, &why);
    if (copyOffset < 0) return why == ActionOutcome::Done ? ActionOutcome::CopyFailed : why;
    pending.push_back({duplicate.mailfolder->path, duplicate.offset, destination.path, journalPath, undo.recordId});
    STR_MESSAGE copy = duplicate;
    copy.id = app.NextRecordId();
    STR_MAILFOLDER holder = destination;
    holder.messageCount += 1;
    copy.mailfolder = holder;
    copy.offset = copyOffset;
    copy.size = duplicate.size;
    app.messageTable.push_back(copy);
    for (auto& node : app.mailfolderTable)
        if (node.id == destination.id) {
            STR_MAILFOLDER changed = node;
            changed.messageCount += 1;
            node = changed;
            break;
        }
    return ActionOutcome::Done;
}
