#include "actions/MessageActions.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "actions/UndoJournal.h"
#include "core/MboxFormat.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileGuards.h"
#include "platform/FileIo.h"

namespace {

constexpr size_t kSeparatorProbe = 33;  // separator text and CR LF
constexpr int64_t kChunk = 64 * 1024;
constexpr std::string_view kJournalTitle = "Tavix transfer journal 2";

// Locked, or the file system cannot lock at all (then no other program can hold a lock either).
bool Usable(FileLock lock) { return lock == FileLock::Locked || lock == FileLock::Unsupported; }

// --- Transfer journal ---

// Noted beside the destination before a transfer appends: enough to cut a partial copy away,
// and, once the copy is complete and synced ("copied"), to finish the transfer by wiping its
// source. The source is wiped only in the "copied" state, and the journal is removed only
// after that wipe, so after any interruption exactly one of the two stays live.
struct STR_TRANSFER_JOURNAL {
    int64_t formerLength = 0;
    int64_t finalLength = 0;
    STR_FILE_IDENTITY destination;
    uint32_t crc = 0;  // of everything appended: line end, message, "\r\n"
    int64_t lineEndLength = 0;
    std::string sourcePath;
    STR_FILE_IDENTITY source;
    int64_t sourceOffset = 0;
    int64_t sourceSize = 0;
    int64_t sourceStatusOffset = 0;
    std::string sourceDigits;  // the source's status digits when it was copied
    STR_UNDO_CONTEXT undo;     // where the wipe of the source is recorded
    bool copied = false;
};

constexpr std::string_view kCopiedLine = "copied\n";
constexpr std::string_view kWipedDigits = kWipedStatusLine.substr(18);

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string FormatJournal(const STR_TRANSFER_JOURNAL& j) {
    std::string out(kJournalTitle);
    out += "\nformer " + std::to_string(j.formerLength);
    out += "\nfinal " + std::to_string(j.finalLength);
    out += "\ndevice " + std::to_string(j.destination.device);
    out += "\ninode " + std::to_string(j.destination.inode);
    out += "\ncrc " + std::to_string(j.crc);
    out += "\nlineend " + std::to_string(j.lineEndLength);
    out += "\nsource " + HexText(j.sourcePath);
    out += "\nsourcedevice " + std::to_string(j.source.device);
    out += "\nsourceinode " + std::to_string(j.source.inode);
    out += "\noffset " + std::to_string(j.sourceOffset);
    out += "\nsize " + std::to_string(j.sourceSize);
    out += "\nstatus " + std::to_string(j.sourceStatusOffset);
    out += "\ndigits " + j.sourceDigits;
    out += "\nundo " + (j.undo.journalPath.empty() ? std::string("-") : HexText(j.undo.journalPath));
    out += "\nrecord " + (j.undo.recordId.empty() ? std::string("-") : j.undo.recordId);
    out += "\nend\n";
    return out;
}

// False for anything but a complete journal: a torn one was being written when the process
// ended, which was before the append began. After "end" comes nothing, or the "copied" line
// (a torn "copied" line was never synced, so the source was not wiped).
bool ParseJournal(std::string_view text, STR_TRANSFER_JOURNAL& j) {
    const size_t endAt = text.find("\nend\n");
    if (endAt == std::string_view::npos) return false;
    const std::string_view rest = text.substr(endAt + 5);
    if (rest.size() > kCopiedLine.size() || kCopiedLine.substr(0, rest.size()) != rest) return false;
    j.copied = rest == kCopiedLine;
    text = text.substr(0, endAt + 5);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 17 || lines[0] != kJournalTitle || lines[16] != "end") return false;
    auto field = [&](size_t i, std::string_view key) -> std::string_view {
        const std::string_view line = lines[i];
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return {};
        return line.substr(key.size() + 1);
    };
    j.destination.valid = true;
    j.source.valid = true;
    const std::string_view undo = field(14, "undo");
    const std::string_view record = field(15, "record");
    if (undo.empty() || record.empty()) return false;
    if (undo != "-" && !FromHexText(undo, j.undo.journalPath)) return false;
    j.undo.recordId = record == "-" ? std::string() : std::string(record);
    j.sourceDigits = std::string(field(13, "digits"));
    return ParseNumber(field(1, "former"), j.formerLength) && ParseNumber(field(2, "final"), j.finalLength) &&
           ParseNumber(field(3, "device"), j.destination.device) &&
           ParseNumber(field(4, "inode"), j.destination.inode) && ParseNumber(field(5, "crc"), j.crc) &&
           ParseNumber(field(6, "lineend"), j.lineEndLength) && FromHexText(field(7, "source"), j.sourcePath) &&
           ParseNumber(field(8, "sourcedevice"), j.source.device) &&
           ParseNumber(field(9, "sourceinode"), j.source.inode) && ParseNumber(field(10, "offset"), j.sourceOffset) &&
           ParseNumber(field(11, "size"), j.sourceSize) && ParseNumber(field(12, "status"), j.sourceStatusOffset) &&
           j.sourceDigits.size() == 4 && j.formerLength >= 0 && j.finalLength > j.formerLength &&
           j.lineEndLength >= 0 && j.lineEndLength <= 2 && j.sourceSize >= 0 &&
           j.finalLength == j.formerLength + j.lineEndLength + j.sourceSize + 2;
}

bool ReadJournal(const std::string& path, STR_TRANSFER_JOURNAL& j) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    std::array<char, 8192> buffer{};
    const int64_t got = file.ReadAt(0, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got <= 0 || got == static_cast<int64_t>(buffer.size())) return false;
    return ParseJournal(std::string_view(buffer.data(), static_cast<size_t>(got)), j);
}

// The new name must reach the disk before the append can: a power loss must never leave a
// partial copy without its journal.
bool WriteJournal(const std::string& path, const STR_TRANSFER_JOURNAL& j) {
    CFile file;
    bool created = false;
    if (!file.Open(path, CFile::Mode::ReadWriteCreate, &created)) return false;
    const std::string text = FormatJournal(j);
    if (!(file.Truncate(0) && file.WriteAt(0, text) && file.Sync() && SyncFolderOf(path))) {
        file.Close();
        RemoveFile(path);
        return false;
    }
    return true;
}

// The copy is complete and on the disk: from now on the source's wipe is due.
bool MarkJournalCopied(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::Mode::ReadWrite)) return false;
    const int64_t size = file.Size();
    return size > 0 && file.WriteAt(size, kCopiedLine) && file.Sync();
}

uint32_t Crc(uint32_t crc, std::string_view bytes) {
    while (!bytes.empty()) {
        const uInt n = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n));
        bytes.remove_prefix(n);
    }
    return crc;
}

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

uint32_t FileCrc(CFile& file, int64_t from, int64_t to, bool& ok) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    std::string buffer;
    ok = true;
    while (from < to) {
        const int64_t piece = std::min(kChunk, to - from);
        buffer.resize(static_cast<size_t>(piece));
        if (file.ReadAt(from, buffer.data(), piece) != piece) {
            ok = false;
            return 0;
        }
        crc = Crc(crc, buffer);
        from += piece;
    }
    return crc;
}

std::string LineEndFor(char lastByte) {
    if (lastByte == '\n') return {};
    if (lastByte == '\r') return "\n";
    return "\r\n";
}

std::string LineEndOfLength(int64_t length) { return length == 2 ? "\r\n" : length == 1 ? "\n" : ""; }

uint32_t AppendedCrc(std::string_view lineEnd, std::string_view message) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    crc = Crc(crc, lineEnd);
    crc = Crc(crc, message);
    return Crc(crc, "\r\n");
}

// The source message as it was copied: its bytes, with the status digits it had then (a
// wipe since, by this transfer or by another scan, changes only those four).
bool SourceAsCopied(const STR_TRANSFER_JOURNAL& j, std::string& message) {
    CFile source;
    if (!source.Open(j.sourcePath, CFile::Mode::Read) || !Usable(source.TryLock(false))) return false;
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

// The message a wipe is about to change, as undo will recognise it again.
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
    if (!TakeStoredIdentity(file, target.offset, entry)) return false;
    return AppendUndoEntry(undo.journalPath, entry);
}

enum FinishResult { kFinishWiped, kFinishAlreadyWiped, kFinishUnverifiable, kFinishRetry };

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
        case StatusRewrite::Written: RemoveSummaryFile(NodeOfPath(j.sourcePath)); return kFinishWiped;
        case StatusRewrite::AlreadyThere: return kFinishAlreadyWiped;
        case StatusRewrite::Mismatch: return kFinishUnverifiable;
        case StatusRewrite::Busy: return kFinishRetry;
        case StatusRewrite::Failed:
            return alreadyWiped ? kFinishAlreadyWiped : unverifiable ? kFinishUnverifiable : kFinishRetry;
    }
    return kFinishRetry;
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
int RecoverOpen(CFile& destination, const std::string& journalPath, STR_TRANSFER_JOURNAL* seen) {
    if (!FileExists(journalPath)) return kRecoveryNothing;
    STR_TRANSFER_JOURNAL j;
    const auto discard = [&]() { return RemoveFile(journalPath) ? kRecoveryDiscarded : kRecoveryFailed; };
    if (!ReadJournal(journalPath, j)) return discard();  // torn: written before any append
    if (seen) *seen = j;
    if (!(destination.Identity() == j.destination)) return discard();
    const int64_t current = destination.Size();
    if (current < 0) return kRecoveryFailed;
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
        if (!ok) return kRecoveryFailed;
        if (crc != j.crc || StatusMeansDeleted(copyDigits)) return discard();
        const FinishResult finished = FinishSource(j);
        if (finished == kFinishRetry || !RemoveFile(journalPath)) return kRecoveryFailed;
        RemoveSummaryFile(NodeOfPath(destination.Path()));
        return finished == kFinishWiped ? kRecoveryFinished : kRecoveryKeptCopy;
    }
    // Appending: the source was never wiped by this transfer, so the copy goes, whole or not.
    if (current <= j.formerLength || current > j.finalLength) return discard();
    bool ours = false;
    if (current == j.finalLength) {
        const uint32_t crc = FileCrc(destination, j.formerLength, current, ok);
        if (!ok) return kRecoveryFailed;
        ours = crc == j.crc;
    }
    if (!ours && !TailIsStartOfCopy(destination, current, j)) return discard();
    if (!(destination.Truncate(j.formerLength) && destination.Sync())) return kRecoveryFailed;
    return RemoveFile(journalPath) ? kRecoveryCutBack : kRecoveryFailed;
}

int Recover(const std::string& mailfolderPath, STR_TRANSFER_JOURNAL* seen) {
    const std::string journalPath = TransferJournalPath(mailfolderPath);
    if (mailfolderPath.empty() || !FileExists(journalPath)) return kRecoveryNothing;
    CFile destination;
    if (!destination.Open(mailfolderPath, CFile::Mode::ReadWrite)) {
        if (FileExists(mailfolderPath)) return kRecoveryFailed;
        return RemoveFile(journalPath) ? kRecoveryDiscarded : kRecoveryFailed;  // mailfolder gone
    }
    if (!Usable(destination.TryLock(true))) return kRecoveryFailed;
    return RecoverOpen(destination, journalPath, seen);
}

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

void MarkDeleted(CTavixTApp& app, const std::string& path, int64_t fromOffset, int64_t onlyOffset) {
    for (auto& record : app.messageTable) {
        if (!PathsEqual(record.mailfolder->path, path)) continue;
        if (onlyOffset >= 0 ? record.offset != onlyOffset : record.offset < fromOffset) continue;
        STR_MESSAGE changed = record;
        changed.deleted = 1;
        record = changed;
    }
}

// A transfer whose source could not be wiped is taken back, so that the message stays live
// once: the copy is cut away while it is still the destination's tail as written. Otherwise
// (the destination is locked now) the journal stays, and the next recovery of the
// destination finishes the transfer instead.
void RollBackTransfer(CTavixTApp& app, const STR_PENDING_TRANSFER& p) {
    CFile destination;
    if (!destination.Open(p.destinationPath, CFile::Mode::ReadWrite) || !Usable(destination.TryLock(true))) return;
    STR_TRANSFER_JOURNAL j;
    if (!ReadJournal(p.journalPath, j) || !j.copied || !(destination.Identity() == j.destination)) return;
    bool ok = false;
    if (destination.Size() == j.finalLength && FileCrc(destination, j.formerLength, j.finalLength, ok) == j.crc && ok) {
        if (!(destination.Truncate(j.formerLength) && destination.Sync())) return;
        MarkDeleted(app, p.destinationPath, j.formerLength, -1);
        for (auto& node : app.mailfolderTable)
            if (node.kind == KIND_MAILFOLDER && PathsEqual(node.path, p.destinationPath) && node.messageCount > 0) {
                STR_MAILFOLDER changed = node;
                changed.messageCount -= 1;
                node = changed;
            }
    }
    RemoveFile(p.journalPath);
}

std::string PlannedKey(const STR_FILE_IDENTITY& identity, int64_t offset, int64_t statusOffset, std::string_view digits) {
    return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + std::to_string(offset) + " " +
           std::to_string(statusOffset) + " " + std::string(digits);
}

bool IsPending(CTavixTApp& app, const std::string& journalPath) {
    for (const auto& p : ActionsSessionOf(app).pending)
        if (p.journalPath == journalPath) return true;
    return false;
}

}  // namespace

bool BeginsWithSeparatorLine(std::string_view bytes) {
    const size_t nl = bytes.substr(0, kSeparatorProbe).find('\n');
    return nl != std::string_view::npos && IsSeparatorLine(LineWithoutEnd(bytes.substr(0, nl + 1)));
}

bool VerifySeparatorAt(const std::string& path, int64_t offset) {
    CFile file;
    return file.Open(path, CFile::Mode::Read) && SeparatorStartsAt(file, offset);
}

bool VerifyWipeTarget(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset) {
    CFile file;
    return file.Open(path, CFile::Mode::Read) && IsWipeTarget(file, offset, size, statusOffset);
}

std::string ReadStoredMessage(const STR_MESSAGE& message) {
    CFile file;
    if (!file.Open(message.mailfolder->path, CFile::Mode::Read)) return {};
    if (!Usable(file.TryLock(false))) return {};
    // Never more than the stored message at offset, whatever the record's size says.
    std::string bytes;
    if (!ReadStoredMessagePrefix(file, message.offset, message.size, bytes)) return {};
    return bytes;
}

bool ReadStatusDigits(const STR_STATUS_TARGET& target, std::string& digits) {
    CFile file;
    if (!file.Open(target.path, CFile::Mode::Read) || !Usable(file.TryLock(false))) return false;
    if (target.identity.valid && !(file.Identity() == target.identity)) return false;
    return IsWipeTarget(file, target.offset, target.size, target.statusOffset, &digits);
}

StatusRewrite RewriteStatusDigits(const STR_STATUS_TARGET& target, std::string_view expected,
                                  std::string_view replacement, const StatusWriteCheck& beforeWrite, bool sync) {
    if (replacement.size() != 4) return StatusRewrite::Failed;
    CFile file;
    if (!file.Open(target.path, CFile::Mode::ReadWrite)) return FileExists(target.path) ? StatusRewrite::Failed : StatusRewrite::Mismatch;
    const FileLock lock = file.TryLock(true);
    if (lock == FileLock::Busy) return StatusRewrite::Busy;
    if (!Usable(lock)) return StatusRewrite::Failed;
    if (target.identity.valid && !(file.Identity() == target.identity)) return StatusRewrite::Mismatch;
    std::string digits;
    if (!IsWipeTarget(file, target.offset, target.size, target.statusOffset, &digits))
        return StatusRewrite::Mismatch;
    if (!expected.empty()) {
        if (digits == replacement) return StatusRewrite::AlreadyThere;
        if (!EqualsNoCase(digits, expected)) return StatusRewrite::Mismatch;
    }
    if (beforeWrite && !beforeWrite(file, digits)) return StatusRewrite::Failed;
    // The whole status line as it now reads: the field name checked above, then the digits.
    const std::string line = std::string(kStatusFieldName) + std::string(replacement);
    if (!file.WriteAt(target.offset + target.statusOffset, line)) return StatusRewrite::Failed;
    if (sync && !file.Sync()) return StatusRewrite::Failed;
    return StatusRewrite::Written;
}

bool WipeStatusLine(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset) {
    return RewriteStatusDigits({path, {}, offset, size, statusOffset}, {}, kWipedDigits, nullptr, false) ==
           StatusRewrite::Written;
}

ActionOutcome WipeMessage(CTavixTApp& app, const STR_MESSAGE& message) {
    const std::string& path = message.mailfolder->path;
    // A transfer into this mailfolder that was cut short is finished first.
    if (RecoverInterruptedTransfer(app, path) == kRecoveryFailed) return ActionOutcome::MailfolderUnusable;
    // The source of a transfer joins the record of its copy, and its wipe completes the
    // transfer (the journal beside the destination goes).
    CActionsSession& session = ActionsSessionOf(app);
    auto pending = std::find_if(session.pending.begin(), session.pending.end(), [&](const STR_PENDING_TRANSFER& p) {
        return p.sourceOffset == message.offset && PathsEqual(p.sourcePath, path);
    });
    STR_UNDO_CONTEXT undo;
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
            if (!undo.journalPath.empty() && undo.recordId == session.recordId) {
                const std::string key = PlannedKey(identity, message.offset, message.statusOffset, digits);
                if (session.planned.count(key) != 0) return true;
            }
            journalFailed = !RecordWipe(undo, file, target, identity, digits);
            return !journalFailed;
        },
        false);
    if (r != StatusRewrite::Written) {
        if (pending != session.pending.end()) {
            const STR_PENDING_TRANSFER taken = *pending;
            session.pending.erase(pending);
            RollBackTransfer(app, taken);
        }
        switch (r) {
            case StatusRewrite::Busy: return ActionOutcome::MailfolderUnusable;
            case StatusRewrite::Mismatch: {
                CFile file;
                if (!file.Open(path, CFile::Mode::Read)) return ActionOutcome::MailfolderUnusable;
                switch (CheckWipeTarget(file, message.offset, message.size, message.statusOffset)) {
                    case WipeTargetState::NoStatusLine: return ActionOutcome::NoStatusLine;
                    case WipeTargetState::StatusLineMoved: return ActionOutcome::StatusLineMoved;
                    default: return ActionOutcome::NoMessageThere;
                }
            }
            default: return journalFailed ? ActionOutcome::JournalUnwritable : ActionOutcome::WriteFailed;
        }
    }
    if (pending != session.pending.end()) {
        RemoveFile(pending->journalPath);
        session.pending.erase(pending);
    }
    RemoveSummaryFile(message.mailfolder);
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
    if (session.recordId.empty() || app.dataFolder.empty()) return false;
    STR_UNDO_CONTEXT undo;
    if (!UndoContextForAction(app, undo)) return false;
    std::vector<STR_UNDO_ENTRY> entries;
    std::vector<std::string> keys;
    for (const auto& m : messages) {
        if (m.deleted != 0) continue;
        CFile file;
        if (!file.Open(m.mailfolder->path, CFile::Mode::Read) || !Usable(file.TryLock(false))) continue;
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
        if (!TakeStoredIdentity(file, m.offset, entry)) continue;
        keys.push_back(PlannedKey(entry.identity, m.offset, m.statusOffset, digits));
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) return true;
    if (!AppendUndoEntries(undo.journalPath, entries)) return false;
    session.planned.insert(keys.begin(), keys.end());
    return true;
}

std::string TransferJournalPath(const std::string& mailfolderPath) {
    const size_t slash = mailfolderPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : mailfolderPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? mailfolderPath : mailfolderPath.substr(slash + 1);
    return folder + "." + name + ".tavix-transfer";
}

bool ParseTransferJournalText(std::string_view text) {
    STR_TRANSFER_JOURNAL j;
    return ParseJournal(text, j);
}

int RecoverInterruptedTransfer(const std::string& mailfolderPath) { return Recover(mailfolderPath, nullptr); }

int RecoverInterruptedTransfer(CTavixTApp& app, const std::string& mailfolderPath) {
    if (mailfolderPath.empty() || !FileExists(TransferJournalPath(mailfolderPath))) return kRecoveryNothing;
    // A transfer of this run whose source is still to be wiped was not interrupted.
    if (IsPending(app, TransferJournalPath(mailfolderPath))) return kRecoveryNothing;
    STR_TRANSFER_JOURNAL j;
    j.formerLength = -1;
    const int result = Recover(mailfolderPath, &j);
    if (result == kRecoveryFailed) return result;
    // What the tables hold of the files changed: records of a cut-away copy, and the
    // source now wiped, are deleted messages.
    if (result == kRecoveryCutBack && j.formerLength >= 0) MarkDeleted(app, mailfolderPath, j.formerLength, -1);
    if (result == kRecoveryFinished) MarkDeleted(app, j.sourcePath, 0, j.sourceOffset);
    const std::string journalPath = TransferJournalPath(mailfolderPath);
    auto& pending = ActionsSessionOf(app).pending;
    std::erase_if(pending, [&](const STR_PENDING_TRANSFER& p) { return p.journalPath == journalPath; });
    return result;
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
        if (!source.Open(sourcePath, CFile::Mode::Read) || !Usable(source.TryLock(false))) return -1;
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
    if (!Usable(destination.TryLock(true))) return -1;

    const std::string journalPath = TransferJournalPath(destinationPath);
    const auto giveUp = [&]() -> int64_t {
        if (created && destination.Size() == 0) {
            destination.Close();
            RemoveFile(destinationPath);
        }
        return -1;
    };
    const int recovery = RecoverOpen(destination, journalPath, nullptr);
    if (recovery == kRecoveryFailed) return giveUp();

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
    if (!WriteJournal(journalPath, journal)) return giveUp();

    // One gather write for the whole copy; the copy is durable before the journal says
    // "copied", and only then may the caller wipe the source.
    const std::string_view pieces[3] = {lineEnd, bytes, kTrailer};
    const bool written = destination.WriteAt(formerLength, std::span<const std::string_view>(pieces)) &&
                         destination.Sync() && (!created || SyncFolderOf(destinationPath)) &&
                         MarkJournalCopied(journalPath);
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
    if (RecoverInterruptedTransfer(app, duplicate.mailfolder->path) == kRecoveryFailed)
        return ActionOutcome::MailfolderUnusable;
    // An earlier transfer of this run into the destination whose source the caller did not
    // wipe: the caller kept both, and its journal makes room for this one.
    const std::string journalPath = TransferJournalPath(destination.path);
    auto& pending = ActionsSessionOf(app).pending;
    if (IsPending(app, journalPath)) {
        if (!RemoveFile(journalPath)) return ActionOutcome::DestinationProblem;
        std::erase_if(pending, [&](const STR_PENDING_TRANSFER& p) { return p.journalPath == journalPath; });
    }
    if (RecoverInterruptedTransfer(app, destination.path) == kRecoveryFailed) return ActionOutcome::DestinationProblem;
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

namespace {

// The summary file a mailfolder may have removed: its own, and only when it is another file.
bool IsOwnSummaryPath(const STR_MAILFOLDER& node) {
    const std::string& summary = node.summaryPath;
    return !node.path.empty() && summary.size() == node.path.size() + 4 && summary.compare(0, node.path.size(), node.path) == 0 &&
           EndsWithNoCase(summary, ".msf");
}

}  // namespace

bool IsMorkFile(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    std::string start(kMorkFileStart.size(), '\0');
    return file.ReadAt(0, start.data(), static_cast<int64_t>(start.size())) == static_cast<int64_t>(start.size()) &&
           start == kMorkFileStart;
}

bool RemoveSummaryFile(const STR_MAILFOLDER& node) {
    const std::string& summary = node.summaryPath;
    if (!IsOwnSummaryPath(node)) return false;
    const STR_FILE_IDENTITY summaryId = FileIdentityOf(summary);
    if (!summaryId.valid) return true;  // none there
    if (summaryId == FileIdentityOf(node.path)) return false;
    if (!IsMorkFile(summary)) return true;  // not a summary; Thunderbird will not read it as one
    return RemoveFile(summary);
}

bool CanRemoveSummaryFile(const STR_MAILFOLDER& node, std::string* reason) {
    if (!IsOwnSummaryPath(node)) {
        if (reason) *reason = "its summary file is not named after it";
        return false;
    }
    const STR_FILE_IDENTITY summaryId = FileIdentityOf(node.summaryPath);
    if (!summaryId.valid || !IsMorkFile(node.summaryPath)) return true;
    if (summaryId == FileIdentityOf(node.path)) {
        if (reason) *reason = "its summary file is the mailfolder itself";
        return false;
    }
    std::string why;
    if (CanRemoveFile(node.summaryPath, &why)) return true;
    if (reason) *reason = "its summary file cannot be removed: " + why;
    return false;
}

bool CanChangeMailfolder(const STR_MAILFOLDER& node, std::string* reason) {
    std::string why;
    if (!CanWriteFile(node.path, &why)) {
        if (reason) *reason = "the mailfolder " + why;
        return false;
    }
    return CanRemoveSummaryFile(node, reason);
}
