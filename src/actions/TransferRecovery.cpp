#include "actions/TransferRecovery.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "actions/StatusLine.h"
#include "actions/SummaryFiles.h"
#include "actions/TransferJournal.h"
#include "actions/UndoEntries.h"
#include "core/MboxFormat.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileGuards.h"
#include "platform/LockUsable.h"

namespace {

constexpr int64_t kChunk = 64 * 1024;

// True when the bytes of the file from `from` on are the expected bytes, where a NUL may
// stand for any expected byte: after a power loss a file can keep its new length while the
// data written last reads as zeros.
bool FileBytesMatch(CFile& file, int64_t from, std::string_view expected) {
    std::string buffer;
    while (!expected.empty()) {
        const int64_t piece = std::min<int64_t>(kChunk, static_cast<int64_t>(expected.size()));
        buffer.resize(static_cast<size_t>(piece));
        if (file.ReadAt(from, buffer.data(), piece) != piece) return false;
        for (size_t i = 0; i < buffer.size(); ++i)
            if (buffer[i] != expected[i] && buffer[i] != '\0') return false;
        expected.remove_prefix(static_cast<size_t>(piece));
        from += piece;
    }
    return true;
}

// The source message as it was copied: its bytes, with the status digits it had then (a
// wipe since, by this transfer or by another scan, changes only those four).
bool SourceAsCopied(const STR_TRANSFER_JOURNAL& j, std::string& message) {
    CFile source;
    if (!source.Open(j.sourcePath, CFile::Mode::Read) || !LockUsable(source.TryLock(false))) return false;
    if (!(source.Identity() == j.source)) return false;
    if (!ReadExactStoredMessage(source, j.sourceOffset, j.sourceSize, message)) return false;
    const size_t at = static_cast<size_t>(j.sourceStatusOffset);
    if (at + kWipedStatusLine.size() > message.size() || message.compare(at, kStatusFieldName.size(), kStatusFieldName) != 0)
        return false;
    message.replace(at + kStatusFieldName.size(), 4, j.sourceDigits);
    return true;
}

// Is the destination's tail [former, current) the start of the copy the journal describes?
bool TailIsStartOfCopy(CFile& destination, int64_t current, const STR_TRANSFER_JOURNAL& j) {
    std::string message;
    if (!SourceAsCopied(j, message)) return false;
    std::string lastByte(1, '\0');
    if (j.formerLength > 0 && destination.ReadAt(j.formerLength - 1, lastByte.data(), 1) != 1) return false;
    const std::string lineEnd = j.formerLength > 0 ? LineEndFor(lastByte[0]) : std::string();
    if (static_cast<int64_t>(lineEnd.size()) != j.lineEndLength) return false;
    std::string expected = lineEnd + message + "\r\n";
    if (static_cast<int64_t>(expected.size()) != j.finalLength - j.formerLength) return false;
    expected.resize(static_cast<size_t>(current - j.formerLength));
    return FileBytesMatch(destination, j.formerLength, expected);
}

STR_MAILFOLDER NodeOfPath(const std::string& path) {
    STR_MAILFOLDER node;
    node.kind = KIND_MAILFOLDER;
    node.path = path;
    node.summaryPath = path + ".msf";
    return node;
}

// What became of the source of a complete copy. Retry: it could not be settled now (busy,
// or a failure); the journal stays for the next start.
enum class FinishResult { Wiped, AlreadyWiped, Unverifiable, Retry };

// Wipes the source of a complete copy, when it is still the message copied. Its status
// digits may have changed since (Thunderbird marks a message read in place); a source
// marked deleted meanwhile is wiped already.
FinishResult FinishSource(const STR_TRANSFER_JOURNAL& j) {
    const STR_STATUS_TARGET target{j.sourcePath, j.source, j.sourceOffset, j.sourceSize, j.sourceStatusOffset};
    bool unverifiable = false;
    bool alreadyWiped = false;
    const StatusRewrite r = RewriteStatusDigits(
        target, {}, kWipedDigits,
        [&](CFile& file, std::string_view digits) {
            if (StatusMeansDeleted(digits)) {
                alreadyWiped = true;
                return false;
            }
            std::string message;
            const size_t at = static_cast<size_t>(j.sourceStatusOffset) + kStatusFieldName.size();
            if (!ReadExactStoredMessage(file, j.sourceOffset, j.sourceSize, message) || at + 4 > message.size()) {
                unverifiable = true;
                return false;
            }
            message.replace(at, 4, j.sourceDigits);
            if (AppendedCrc(LineEndOfLength(j.lineEndLength), message) != j.crc) {
                unverifiable = true;
                return false;
            }
            return RecordWipe(j.undo, file, target, file.Identity(), digits);
        },
        true);
    switch (r) {
        case StatusRewrite::Written: RemoveSummaryFile(NodeOfPath(j.sourcePath)); return FinishResult::Wiped;
        case StatusRewrite::AlreadyThere: return FinishResult::AlreadyWiped;
        case StatusRewrite::Mismatch: return FinishResult::Unverifiable;
        case StatusRewrite::Busy: return FinishResult::Retry;
        case StatusRewrite::Failed:
            return alreadyWiped ? FinishResult::AlreadyWiped : unverifiable ? FinishResult::Unverifiable : FinishResult::Retry;
    }
    return FinishResult::Retry;
}

// The CRC of a complete copy in the destination, with its status digits taken as they were
// copied; copyDigits gets the digits it has now.
uint32_t CopyCrcAsCopied(CFile& destination, const STR_TRANSFER_JOURNAL& j, std::string& copyDigits, bool& ok) {
    ok = false;
    const int64_t length = j.finalLength - j.formerLength;
    std::string bytes(static_cast<size_t>(length), '\0');
    if (destination.ReadAt(j.formerLength, bytes.data(), length) != length) return 0;
    const size_t at = static_cast<size_t>(j.lineEndLength + j.sourceStatusOffset) + kStatusFieldName.size();
    if (at + 4 > bytes.size()) return 0;
    copyDigits = bytes.substr(at, 4);
    bytes.replace(at, 4, j.sourceDigits);
    ok = true;
    return Crc(static_cast<uint32_t>(crc32(0, nullptr, 0)), bytes);
}

// Called with the destination open and exclusively locked.
RecoveryResult RecoverOpenWith(CFile& destination, const std::string& journalPath, STR_TRANSFER_JOURNAL* seen) {
    if (!FileExists(journalPath)) return RecoveryResult::Nothing;
    STR_TRANSFER_JOURNAL j;
    const auto discard = [&]() { return RemoveFile(journalPath) ? RecoveryResult::Discarded : RecoveryResult::Failed; };
    if (!ReadTransferJournal(journalPath, j)) return discard();  // torn: written before any append
    if (seen) *seen = j;
    if (!(destination.Identity() == j.destination)) return discard();
    const int64_t current = destination.Size();
    if (current < 0) return RecoveryResult::Failed;
    bool ok = false;
    if (j.copied) {
        // The copy reached the disk whole before the journal said so; the wipe of its source
        // may be missing. A copy changed since (by another program, or wiped by a later scan)
        // is left as it is, and so is its source.
        // A copy marked read in Thunderbird since is still the copy; one marked deleted is
        // not live, so its source must stay.
        if (current < j.finalLength) return discard();
        std::string copyDigits;
        const uint32_t crc = CopyCrcAsCopied(destination, j, copyDigits, ok);
        if (!ok) return RecoveryResult::Failed;
        if (crc != j.crc || StatusMeansDeleted(copyDigits)) return discard();
        const FinishResult finished = FinishSource(j);
        if (finished == FinishResult::Retry || !RemoveFile(journalPath)) return RecoveryResult::Failed;
        RemoveSummaryFile(NodeOfPath(destination.Path()));
        return finished == FinishResult::Wiped ? RecoveryResult::Finished : RecoveryResult::KeptCopy;
    }
    // Appending: the source was never wiped by this transfer, so the copy goes, whole or not.
    if (current <= j.formerLength || current > j.finalLength) return discard();
    bool ours = false;
    if (current == j.finalLength) {
        const uint32_t crc = FileCrc(destination, j.formerLength, current, ok);
        if (!ok) return RecoveryResult::Failed;
        ours = crc == j.crc;
    }
    if (!ours && !TailIsStartOfCopy(destination, current, j)) return discard();
    if (!(destination.Truncate(j.formerLength) && destination.Sync())) return RecoveryResult::Failed;
    return RemoveFile(journalPath) ? RecoveryResult::CutBack : RecoveryResult::Failed;
}

RecoveryResult Recover(const std::string& mailfolderPath, STR_TRANSFER_JOURNAL* seen) {
    const std::string journalPath = TransferJournalPath(mailfolderPath);
    if (mailfolderPath.empty() || !FileExists(journalPath)) return RecoveryResult::Nothing;
    CFile destination;
    if (!destination.Open(mailfolderPath, CFile::Mode::ReadWrite)) {
        if (FileExists(mailfolderPath)) return RecoveryResult::Failed;
        return RemoveFile(journalPath) ? RecoveryResult::Discarded : RecoveryResult::Failed;  // mailfolder gone
    }
    if (!LockUsable(destination.TryLock(true))) return RecoveryResult::Failed;
    return RecoverOpenWith(destination, journalPath, seen);
}

}  // namespace

RecoveryResult RecoverOpenDestination(CFile& destination, const std::string& journalPath) {
    return RecoverOpenWith(destination, journalPath, nullptr);
}

void MarkRecordsDeleted(CTavixTApp& app, const std::string& path, int64_t fromOffset, int64_t onlyOffset) {
    for (auto& record : app.messageTable) {
        if (!PathsEqual(record.mailfolder->path, path)) continue;
        if (onlyOffset >= 0 ? record.offset != onlyOffset : record.offset < fromOffset) continue;
        STR_MESSAGE changed = record;
        changed.deleted = 1;
        record = changed;
    }
}

bool IsPendingTransfer(CTavixTApp& app, const std::string& journalPath) {
    for (const auto& p : ActionsSessionOf(app).pending)
        if (p.journalPath == journalPath) return true;
    return false;
}

RecoveryResult RecoverInterruptedTransfer(const std::string& mailfolderPath) { return Recover(mailfolderPath, nullptr); }

RecoveryResult RecoverInterruptedTransfer(CTavixTApp& app, const std::string& mailfolderPath) {
    if (mailfolderPath.empty() || !FileExists(TransferJournalPath(mailfolderPath))) return RecoveryResult::Nothing;
    // A transfer of this run whose source is still to be wiped was not interrupted.
    if (IsPendingTransfer(app, TransferJournalPath(mailfolderPath))) return RecoveryResult::Nothing;
    STR_TRANSFER_JOURNAL j;
    j.formerLength = -1;
    const RecoveryResult result = Recover(mailfolderPath, &j);
    if (result == RecoveryResult::Failed) return result;
    // What the tables hold of the files changed: records of a cut-away copy, and the
    // source now wiped, are deleted messages.
    if (result == RecoveryResult::CutBack && j.formerLength >= 0) MarkRecordsDeleted(app, mailfolderPath, j.formerLength, -1);
    if (result == RecoveryResult::Finished) MarkRecordsDeleted(app, j.sourcePath, 0, j.sourceOffset);
    const std::string journalPath = TransferJournalPath(mailfolderPath);
    auto& pending = ActionsSessionOf(app).pending;
    std::erase_if(pending, [&](const STR_PENDING_TRANSFER& p) { return p.journalPath == journalPath; });
    return result;
}

