#include "actions/MessageActions.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "core/MboxFormat.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"

namespace {

constexpr size_t kSeparatorProbe = 33;  // separator text and CR LF
constexpr int64_t kChunk = 64 * 1024;
constexpr std::string_view kJournalTitle = "Tavix transfer journal 1";

// Locked, or the file system cannot lock at all (then no other program can hold a lock either).
bool Usable(FileLock lock) { return lock == FileLock::Locked || lock == FileLock::Unsupported; }

// --- Transfer journal ---

struct STR_TRANSFER_JOURNAL {
    int64_t formerLength = 0;
    int64_t finalLength = 0;
    STR_FILE_IDENTITY destination;
    uint32_t crc = 0;  // of everything appended: line end, message, "\r\n"
    int64_t lineEndLength = 0;
    std::string sourcePath;
    int64_t sourceOffset = 0;
    int64_t sourceSize = 0;
};

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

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
    out += "\nsource " + Hex(j.sourcePath);
    out += "\noffset " + std::to_string(j.sourceOffset);
    out += "\nsize " + std::to_string(j.sourceSize);
    out += "\nend\n";
    return out;
}

// False for anything but a complete journal: a torn one was being written when the process
// ended, which was before the append began.
bool ParseJournal(std::string_view text, STR_TRANSFER_JOURNAL& j) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return false;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 11 || lines[0] != kJournalTitle || lines[10] != "end") return false;
    auto field = [&](size_t i, std::string_view key) -> std::string_view {
        const std::string_view line = lines[i];
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return {};
        return line.substr(key.size() + 1);
    };
    j.destination.valid = true;
    return ParseNumber(field(1, "former"), j.formerLength) && ParseNumber(field(2, "final"), j.finalLength) &&
           ParseNumber(field(3, "device"), j.destination.device) &&
           ParseNumber(field(4, "inode"), j.destination.inode) && ParseNumber(field(5, "crc"), j.crc) &&
           ParseNumber(field(6, "lineend"), j.lineEndLength) && FromHex(field(7, "source"), j.sourcePath) &&
           ParseNumber(field(8, "offset"), j.sourceOffset) && ParseNumber(field(9, "size"), j.sourceSize) &&
           j.formerLength >= 0 && j.finalLength > j.formerLength && j.lineEndLength >= 0 && j.lineEndLength <= 2 &&
           j.sourceSize >= 0 && j.finalLength == j.formerLength + j.lineEndLength + j.sourceSize + 2;
}

bool ReadJournal(const std::string& path, STR_TRANSFER_JOURNAL& j) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    std::array<char, 4096> buffer{};
    const int64_t got = file.ReadAt(0, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got <= 0 || got == static_cast<int64_t>(buffer.size())) return false;
    return ParseJournal(std::string_view(buffer.data(), static_cast<size_t>(got)), j);
}

bool WriteJournal(const std::string& path, const STR_TRANSFER_JOURNAL& j) {
    CFile file;
    bool created = false;
    if (!file.Open(path, CFile::Mode::ReadWriteCreate, &created)) return false;
    const std::string text = FormatJournal(j);
    if (!(file.Truncate(0) && file.WriteAt(0, text) && file.Sync())) {
        file.Close();
        RemoveFile(path);
        return false;
    }
    return true;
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

// Is the destination's tail [former, current) the start of the copy the journal describes?
// Compared byte for byte with the source message, which is untouched while a journal
// exists (the source is wiped only after the journal is gone).
bool TailIsStartOfCopy(CFile& destination, int64_t current, const STR_TRANSFER_JOURNAL& j) {
    CFile source;
    if (!source.Open(j.sourcePath, CFile::Mode::Read) || !Usable(source.TryLock(false))) return false;
    std::string message;
    if (!ReadExactStoredMessage(source, j.sourceOffset, j.sourceSize, message)) return false;
    std::string lastByte(1, '\0');
    if (j.formerLength > 0 && destination.ReadAt(j.formerLength - 1, lastByte.data(), 1) != 1) return false;
    const std::string lineEnd = j.formerLength > 0 ? LineEndFor(lastByte[0]) : std::string();
    if (static_cast<int64_t>(lineEnd.size()) != j.lineEndLength) return false;
    std::string expected = lineEnd + message + "\r\n";
    if (static_cast<int64_t>(expected.size()) != j.finalLength - j.formerLength) return false;
    expected.resize(static_cast<size_t>(current - j.formerLength));
    return FileBytesMatch(destination, j.formerLength, expected);
}

// Called with the destination open and exclusively locked.
int RecoverOpen(CFile& destination, const std::string& journalPath) {
    if (!FileExists(journalPath)) return kRecoveryNothing;
    STR_TRANSFER_JOURNAL j;
    const auto discard = [&]() { return RemoveFile(journalPath) ? kRecoveryDiscarded : kRecoveryFailed; };
    if (!ReadJournal(journalPath, j)) return discard();  // torn: written before any append
    if (!(destination.Identity() == j.destination)) return discard();
    const int64_t current = destination.Size();
    if (current < 0) return kRecoveryFailed;
    if (current <= j.formerLength || current > j.finalLength) return discard();
    if (current == j.finalLength) {
        // Complete: it may already have been synced and its source wiped, so it stays.
        bool ok = false;
        const uint32_t crc = FileCrc(destination, j.formerLength, current, ok);
        if (!ok) return kRecoveryFailed;
        if (crc == j.crc) return RemoveFile(journalPath) ? kRecoveryKeptCopy : kRecoveryFailed;
        // Otherwise it never reached the disk whole, so its source was never wiped.
    }
    if (!TailIsStartOfCopy(destination, current, j)) return discard();
    if (!(destination.Truncate(j.formerLength) && destination.Sync())) return kRecoveryFailed;
    return RemoveFile(journalPath) ? kRecoveryCutBack : kRecoveryFailed;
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
    if (!file.Open(message.mailfolder.path, CFile::Mode::Read)) return {};
    if (!Usable(file.TryLock(false))) return {};
    // Never more than the stored message at offset, whatever the record's size says.
    std::string bytes;
    if (!ReadStoredMessagePrefix(file, message.offset, message.size, bytes)) return {};
    return bytes;
}

bool WipeStatusLine(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset) {
    CFile file;
    if (!file.Open(path, CFile::Mode::ReadWrite)) return false;
    if (!Usable(file.TryLock(true))) return false;
    if (!IsWipeTarget(file, offset, size, statusOffset)) return false;
    return file.WriteAt(offset + statusOffset, kWipedStatusLine);
}

bool WipeMessage(CTavixTApp& app, const STR_MESSAGE& message) {
    if (!WipeStatusLine(message.mailfolder.path, message.offset, message.size, message.statusOffset)) return false;
    RemoveSummaryFile(message.mailfolder);
    for (auto& record : app.messageTable)
        if (record.id == message.id) {
            STR_MESSAGE changed = record;
            changed.deleted = 1;
            record = changed;
            break;
        }
    return true;
}

std::string TransferJournalPath(const std::string& mailfolderPath) {
    const size_t slash = mailfolderPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : mailfolderPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? mailfolderPath : mailfolderPath.substr(slash + 1);
    return folder + "." + name + ".tavix-transfer";
}

int RecoverInterruptedTransfer(const std::string& mailfolderPath) {
    const std::string journalPath = TransferJournalPath(mailfolderPath);
    if (mailfolderPath.empty() || !FileExists(journalPath)) return kRecoveryNothing;
    CFile destination;
    if (!destination.Open(mailfolderPath, CFile::Mode::ReadWrite)) {
        if (FileExists(mailfolderPath)) return kRecoveryFailed;
        return RemoveFile(journalPath) ? kRecoveryDiscarded : kRecoveryFailed;  // mailfolder gone
    }
    if (!Usable(destination.TryLock(true))) return kRecoveryFailed;
    return RecoverOpen(destination, journalPath);
}

int64_t AppendMessageCopy(const STR_MESSAGE& message, const std::string& destinationPath) {
    const std::string& sourcePath = message.mailfolder.path;
    // Never into the message's own mailfolder, whatever path spelling leads there.
    if (destinationPath.empty() || PathsEqual(sourcePath, destinationPath)) return -1;

    // The message must be exactly the stored message at its offset: a separator line at a
    // line start there, and the end of the file or the next separator line after size bytes.
    std::string bytes;
    STR_FILE_IDENTITY sourceId;
    {
        CFile source;
        if (!source.Open(sourcePath, CFile::Mode::Read) || !Usable(source.TryLock(false))) return -1;
        sourceId = source.Identity();
        if (!ReadExactStoredMessage(source, message.offset, message.size, bytes)) return -1;
    }

    CFile destination;
    bool created = false;
    if (!destination.Open(destinationPath, CFile::Mode::ReadWriteCreate, &created)) return -1;
    const STR_FILE_IDENTITY destinationId = destination.Identity();
    if (!destinationId.valid || destinationId == sourceId) return -1;
    if (!Usable(destination.TryLock(true))) return -1;

    const std::string journalPath = TransferJournalPath(destinationPath);
    const auto giveUp = [&]() -> int64_t {
        if (created && destination.Size() == 0) {
            destination.Close();
            RemoveFile(destinationPath);
        }
        return -1;
    };
    const int recovery = RecoverOpen(destination, journalPath);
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
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    crc = Crc(crc, lineEnd);
    crc = Crc(crc, bytes);
    crc = Crc(crc, kTrailer);
    journal.crc = crc;
    journal.sourcePath = sourcePath;
    journal.sourceOffset = message.offset;
    journal.sourceSize = message.size;
    if (!WriteJournal(journalPath, journal)) return giveUp();

    // One gather write for the whole copy; the copy is durable before true is returned, so
    // that the caller's wipe of the source can never outlive it.
    const std::string_view pieces[3] = {lineEnd, bytes, kTrailer};
    const bool written = destination.WriteAt(formerLength, std::span<const std::string_view>(pieces)) &&
                         destination.Sync() && (!created || SyncFolderOf(destinationPath));
    if (!written) {
        CutBack(destination, formerLength, journalPath, created);
        return -1;
    }
    // A journal that cannot be removed is harmless: the copy it describes is complete, and
    // recovery keeps complete copies.
    RemoveFile(journalPath);
    return formerLength + journal.lineEndLength;
}

bool TransferMessage(CTavixTApp& app, const STR_MESSAGE& duplicate, const STR_MAILFOLDER& destination) {
    const int64_t copyOffset = AppendMessageCopy(duplicate, destination.path);
    if (copyOffset < 0) return false;
    STR_MESSAGE copy = duplicate;
    copy.id = app.NextRecordId();
    copy.mailfolder = destination;
    copy.mailfolder.messageCount += 1;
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
    return true;
}

bool RemoveSummaryFile(const STR_MAILFOLDER& node) {
    const std::string& summary = node.summaryPath;
    if (summary.empty() || !EndsWithNoCase(summary, ".msf") || PathsEqual(summary, node.path)) return false;
    const STR_FILE_IDENTITY summaryId = FileIdentityOf(summary);
    if (!summaryId.valid) return true;  // none there
    if (summaryId == FileIdentityOf(node.path)) return false;
    return RemoveFile(summary);
}
