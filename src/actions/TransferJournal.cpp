/*
 * Writes, reads and checks the transfer journal kept beside a destination mailfolder, and computes
 * the CRC of what a transfer appends. FormatTransferJournal lays out seventeen lines ending in
 * "end". WriteTransferJournal puts them on disk, and MarkTransferJournalCopied later adds the
 * "copied" line after them. ReadTransferJournal and ParseTransferJournal accept only a complete
 * text whose lengths agree. AppendedCrc checksums the intended append from memory and FileCrc
 * checksums the same range from the file, so the two values can be compared.
 */
#include "actions/TransferJournal.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/Text.h"
#include "platform/FileGuards.h"

namespace {

constexpr int64_t kChunk = 64 * 1024;
constexpr std::string_view kJournalTitle = "Tavix transfer journal 2";
constexpr std::string_view kCopiedLine = "copied\n";

}  // namespace

// For example, "/m/Inbox" gives "/m/.Inbox.tavix-transfer", and "Inbox" with no slash gives
// ".Inbox.tavix-transfer".
std::string TransferJournalPath(const std::string& mailfolderPath) {
    const size_t slash = mailfolderPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : mailfolderPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? mailfolderPath : mailfolderPath.substr(slash + 1);
    return folder + "." + name + ".tavix-transfer";
}

// Paths are hex-encoded so a newline in them cannot split a line. An empty undo path or record id
// is written as "-", since the parser rejects an empty value there.
std::string FormatTransferJournal(const STR_TRANSFER_JOURNAL& j) {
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

bool ParseTransferJournal(std::string_view text, STR_TRANSFER_JOURNAL& j) {
    const size_t endAt = text.find("\nend\n");
    if (endAt == std::string_view::npos) return false;
    // Only a prefix of "copied\n" may follow "end\n". A partial prefix parses with copied false,
    // and anything else rejects the whole journal.
    const std::string_view rest = text.substr(endAt + 5);
    if (rest.size() > kCopiedLine.size() || kCopiedLine.substr(0, rest.size()) != rest) return false;
    j.copied = rest == kCopiedLine;
    text = text.substr(0, endAt + 5);
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The text now ends with '\n', so this yields one piece per line and no empty trailing piece:
    // the title, fifteen fields and "end" make seventeen.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 17 || lines[0] != kJournalTitle || lines[16] != "end") return false;
    // The lambda returns an empty view when line i lacks the key, the following space, or any
    // value.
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
    // The lengths must add up. For example, with former 1000, line end 2 and size 500, final must
    // be 1000 + 2 + 500 + 2 = 1504.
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

bool ParseTransferJournalText(std::string_view text) {
    STR_TRANSFER_JOURNAL j;
    return ParseTransferJournal(text, j);
}

bool ReadTransferJournal(const std::string& path, STR_TRANSFER_JOURNAL& j) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    std::array<char, 8192> buffer{};
    const int64_t got = file.ReadAt(0, buffer.data(), static_cast<int64_t>(buffer.size()));
    // A read that fills all 8192 bytes may have cut the file short, so it is rejected rather than
    // parsed, as is an empty or unreadable file.
    if (got <= 0 || got == static_cast<int64_t>(buffer.size())) return false;
    return ParseTransferJournal(std::string_view(buffer.data(), static_cast<size_t>(got)), j);
}

bool WriteTransferJournal(const std::string& path, const STR_TRANSFER_JOURNAL& j) {
    CFile file;
    bool created = false;
    if (!file.Open(path, CFile::Mode::ReadWriteCreate, &created)) return false;
    const std::string text = FormatTransferJournal(j);
    // Syncing the folder makes the journal's name durable before the caller appends. On any
    // failure the file is removed, so no incomplete journal is left behind.
    if (!(file.Truncate(0) && file.WriteAt(0, text) && file.Sync() && SyncFolderOf(path))) {
        file.Close();
        RemoveFile(path);
        return false;
    }
    return true;
}

bool MarkTransferJournalCopied(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::Mode::ReadWrite)) return false;
    const int64_t size = file.Size();
    // The line is appended after the existing text and only the file is synced. Its name already
    // reached the disk when the journal was written.
    return size > 0 && file.WriteAt(size, kCopiedLine) && file.Sync();
}

// A last byte of '\r' needs only "\n" to complete its CRLF, '\n' needs nothing, and any other byte
// needs "\r\n".
std::string LineEndFor(char lastByte) {
    if (lastByte == '\n') return {};
    if (lastByte == '\r') return "\n";
    return "\r\n";
}

// Rebuilds the line end from a journal's lineEndLength, matching LineEndFor's three outcomes.
std::string LineEndOfLength(int64_t length) { return length == 2 ? "\r\n" : length == 1 ? "\n" : ""; }

uint32_t Crc(uint32_t crc, std::string_view bytes) {
    while (!bytes.empty()) {
        // zlib's crc32 takes a uInt length, so large views are fed in pieces of at most 1 GiB.
        const uInt n = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n));
        bytes.remove_prefix(n);
    }
    return crc;
}

uint32_t AppendedCrc(std::string_view lineEnd, std::string_view message) {
    // crc32(0, nullptr, 0) gives zlib's initial value. The three parts are fed in file order, so
    // the result equals FileCrc over [former, final) of a correct append.
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    crc = Crc(crc, lineEnd);
    crc = Crc(crc, message);
    return Crc(crc, "\r\n");
}

uint32_t FileCrc(CFile& file, int64_t from, int64_t to, bool& ok) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    std::string buffer;
    ok = true;
    while (from < to) {
        // The range is read in 64 KiB pieces. A short read sets ok false and returns 0, which
        // callers cannot tell from a real CRC without ok.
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

