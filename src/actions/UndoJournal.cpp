/*
 * Keeps the undo journal, a text file whose lines each end in a CRC-32 check: record start (S),
 * end (E) and undone (U) lines, plus entry lines whose first field is the entry type's character.
 * Every append goes through AppendLines, which opens and exclusively locks the journal, sets aside
 * a file that is not a journal at all, and syncs what it writes; starting a record also trims old
 * records under that lock. ReadUndoRecords rebuilds records from the lines that pass their checks
 * and skips the rest. The session functions keep the current record id in the app's actions
 * session, so its start line is written once, just before the first action that needs it.
 */
#include "actions/UndoJournal.h"

#include <sys/random.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "core/TavixTApp.h"
#include "core/Text.h"
#include "platform/FileLayer.h"
#include "platform/LockUsable.h"

namespace {

// The first line of every journal written here; a file whose opening bytes match it is taken as
// ours without reading further.
constexpr std::string_view kJournalTitle = "Tavix undo journal 1";

// CRC-32 of a line's text from an initial value of 0; the same function makes and verifies every
// line's trailing check.
uint32_t LineCrc(std::string_view text) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Paths are stored as lowercase hex, so spaces or line ends in them cannot break the
// space-separated fields; e.g. "/a" becomes "2f61". An empty path becomes "-" so the field is
// never empty.
std::string PathToken(const std::string& path) { return path.empty() ? "-" : HexText(path); }
// Reverses PathToken; a hex token that decodes to an empty path is refused, so only "-" stands for
// an empty path.
bool PathFromToken(std::string_view token, std::string& path) {
    if (token == "-") {
        path.clear();
        return true;
    }
    return FromHexText(token, path) && !path.empty();
}

std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (const auto& f : fields) {
        if (!line.empty()) line += ' ';
        line += f;
    }
    return line;
}

std::string N(int64_t v) { return std::to_string(v); }
std::string U(uint64_t v) { return std::to_string(v); }

// Field layout shared with ParseEntry: type, record id, device, inode, then per type. Wipes and
// copy wipes add offset, size, status offset, digits, an optional header CRC and id hash, then the
// path (9 or 11 fields); copies end in the source's device, inode, offset and path (17 fields);
// cut-aways add former length, size and path (7 fields).
std::string FormatEntry(const STR_UNDO_ENTRY& e) {
    std::vector<std::string> f = {std::string(1, static_cast<char>(e.type)), e.recordId, U(e.identity.device),
                                  U(e.identity.inode)};
    switch (e.type) {
        case UndoEntryType::Wipe:
        case UndoEntryType::CopyWiped:
            f.insert(f.end(), {N(e.offset), N(e.size), N(e.statusOffset), e.digits});
            // The identity fields are written only for an identified message; their presence is
            // what ParseEntry reads back as identified.
            if (e.identified) f.insert(f.end(), {U(e.headerCrc), U(e.idHash)});
            f.push_back(PathToken(e.path));
            break;
        case UndoEntryType::Copy:
            f.insert(f.end(), {N(e.offset), N(e.size), N(e.statusOffset), e.digits, N(e.formerLength),
                               N(e.appendedLength), U(e.appendedCrc), e.created ? "1" : "0", PathToken(e.path),
                               U(e.sourceIdentity.device), U(e.sourceIdentity.inode), N(e.sourceOffset),
                               PathToken(e.sourcePath)});
            break;
        case UndoEntryType::CopyCutAway:
            f.insert(f.end(), {N(e.formerLength), N(e.size), PathToken(e.path)});
            break;
    }
    return Join(f);
}

// The four status digits must be hexadecimal in either case; e.g. "1a2B" passes, while "1a2" or
// "1x2B" fails.
bool ValidDigits(std::string_view d) {
    if (d.size() != 4) return false;
    for (char c : d)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Accepts only the exact field counts FormatEntry writes for each type; a bad number or an unknown
// type fails, and the caller counts the line as skipped.
bool ParseEntry(const std::vector<std::string_view>& f, STR_UNDO_ENTRY& e) {
    if (f.size() < 4 || f[0].size() != 1) return false;
    // Any character is cast to the enum; one that no case matches falls through the switch to
    // false.
    e.type = static_cast<UndoEntryType>(f[0][0]);
    e.recordId = std::string(f[1]);
    // A line whose device or inode does not parse is rejected before its type is looked at.
    e.identity.valid = ParseNumber(f[2], e.identity.device) && ParseNumber(f[3], e.identity.inode);
    if (!e.identity.valid) return false;
    switch (e.type) {
        case UndoEntryType::Wipe:
        case UndoEntryType::CopyWiped:
            // Nine fields without identity, eleven with; the digits sit at index 7 in both and the
            // path is always last.
            if (f.size() != 9 && f.size() != 11) return false;
            e.digits = std::string(f[7]);
            e.identified = f.size() == 11;
            if (e.identified && !(ParseNumber(f[8], e.headerCrc) && ParseNumber(f[9], e.idHash))) return false;
            return ParseNumber(f[4], e.offset) && ParseNumber(f[5], e.size) && ParseNumber(f[6], e.statusOffset) &&
                   ValidDigits(e.digits) && PathFromToken(f[f.size() - 1], e.path);
        case UndoEntryType::Copy: {
            if (f.size() != 17) return false;
            e.digits = std::string(f[7]);
            // Any value other than "1" reads as not created.
            e.created = f[11] == "1";
            // The source identity must parse too, or the whole copy entry is rejected.
            e.sourceIdentity.valid = ParseNumber(f[13], e.sourceIdentity.device) &&
                                     ParseNumber(f[14], e.sourceIdentity.inode);
            return ParseNumber(f[4], e.offset) && ParseNumber(f[5], e.size) && ParseNumber(f[6], e.statusOffset) &&
                   ValidDigits(e.digits) && ParseNumber(f[8], e.formerLength) &&
                   ParseNumber(f[9], e.appendedLength) && ParseNumber(f[10], e.appendedCrc) &&
                   PathFromToken(f[12], e.path) && e.sourceIdentity.valid && ParseNumber(f[15], e.sourceOffset) &&
                   PathFromToken(f[16], e.sourcePath);
        }
        case UndoEntryType::CopyCutAway:
            return f.size() == 7 && ParseNumber(f[4], e.formerLength) && ParseNumber(f[5], e.size) &&
                   PathFromToken(f[6], e.path);
    }
    return false;
}

// The check that ends every line: the CRC-32 of what precedes it, in eight hexadecimal digits.
std::string WithCheck(const std::string& text) {
    // Room for eight hex digits and the terminator; e.g. a check of 0x1f is written as "0000001f".
    char check[16];
    std::snprintf(check, sizeof check, "%08x", LineCrc(text));
    return text + " " + check;
}

// The text of a line without its check; false when the check fails (torn, damaged, not ours).
bool CheckedText(std::string_view line, std::string_view& text) {
    // The check is whatever follows the last space, so the text may contain spaces of its own; it
    // must be exactly eight characters.
    const size_t space = line.rfind(' ');
    if (space == std::string_view::npos || line.size() - space - 1 != 8) return false;
    uint32_t check = 0;
    const std::string_view checkText = line.substr(space + 1);
    // Base-16 parsing must consume all eight characters, so any non-hex character fails the line.
    const auto r = std::from_chars(checkText.data(), checkText.data() + checkText.size(), check, 16);
    if (r.ec != std::errc() || r.ptr != checkText.data() + checkText.size()) return false;
    text = line.substr(0, space);
    return LineCrc(text) == check;
}

// Every line of the bytes (without line ends); a last line without its line end was torn.
std::vector<std::string_view> Lines(std::string_view bytes) {
    // Bytes after the last newline are never returned, so a line torn mid-write is dropped; e.g.
    // "a\nb" gives only "a". An empty line between two newlines comes back as an empty view.
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) break;
        out.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// True when the bytes are a journal of ours, whatever became of some of its lines: its
// title, or at least one line that passes its check.
bool IsOurJournal(std::string_view bytes) {
    // Compares the title together with its newline; a file shorter than that cannot match here but
    // may still pass through a checked line.
    if (bytes.substr(0, kJournalTitle.size() + 1) == std::string(kJournalTitle) + "\n") return true;
    std::string_view text;
    // One intact line is enough, so a journal with a damaged title and some torn lines is still
    // kept in place.
    for (const auto line : Lines(bytes))
        if (CheckedText(line, text)) return true;
    return false;
}

// Names a file beside the journal from ".damaged-" and the current time, adding -2, -3 and so on
// while the name is taken.
std::string SetAsidePath(const std::string& journalPath) {
    std::string path = journalPath + ".damaged-" + std::to_string(static_cast<int64_t>(std::time(nullptr)));
    for (int n = 2; FileExists(path); ++n) path = journalPath + ".damaged-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
    return path;
}

// Opens the journal and locks it exclusively; retried while another process holds the lock,
// and reopened when the journal was replaced (trimmed, set aside) while we waited.
bool OpenLocked(const std::string& journalPath, CFile& file, bool& created) {
    // Up to 400 tries, sleeping 10 ms only while the lock is busy, so it waits about four seconds
    // for another holder before giving up.
    for (int tries = 0; tries < 400; ++tries) {
        file.Close();
        created = false;
        // created tells whether this open made the file; AppendLines uses it to sync the folder
        // entry.
        if (!file.Open(journalPath, CFile::Mode::ReadWriteCreate, &created)) return false;
        const FileLock lock = file.TryLock(true);
        if (lock == FileLock::Busy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A lock result that is neither busy nor usable ends the attempt with false.
        if (!LockUsable(lock)) return false;
        // The locked handle must still be the file now at the path; if the journal was renamed or
        // replaced meanwhile, the loop closes and reopens it.
        if (file.Identity() == FileIdentityOf(journalPath)) return true;
    }
    return false;
}

// The newest 100 records are always kept; records not undone that started within the last 90 days
// are kept as well.
constexpr size_t kKeptRecords = 100;
constexpr int64_t kKeptUndoableSeconds = 90 * 24 * 3600;

// Rewrites the open, locked journal with the lines of the records it keeps: the last
// kKeptRecords, and any younger than kKeptUndoableSeconds that is not undone. Lines of
// other records go; lines that fail their check go too (they were already ignored).
void TrimOpenJournal(const std::string& journalPath, CFile& file) {
    const int64_t size = file.Size();
    if (size <= 0) return;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.ReadAt(0, bytes.data(), size) != size) return;
    const auto lines = Lines(bytes);
    struct Seen {
        size_t order = 0;
        int64_t start = 0;
        bool undone = false;
    };
    std::map<std::string, Seen> records;
    std::vector<std::pair<std::string, std::string_view>> kept;  // record id, line
    for (const auto line : lines) {
        std::string_view text;
        // Lines failing their check are left out of the rewrite.
        if (!CheckedText(line, text)) continue;
        const size_t a = text.find(' ');
        // Only lines with a one-character type followed by a record id count; the id runs to the
        // next space or the end of the text.
        if (a != 1) continue;
        const size_t b = text.find(' ', a + 1);
        const std::string id(text.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1));
        auto [it, added] = records.try_emplace(id);
        // order is the map size after insertion, so records are numbered 1, 2, 3 in order of first
        // appearance.
        if (added) it->second.order = records.size();
        // Only a start line carries the start time, as its third field.
        if (text[0] == 'S' && b != std::string_view::npos) {
            const size_t c = text.find(' ', b + 1);
            ParseNumber(text.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1), it->second.start);
        }
        if (text[0] == 'U') it->second.undone = true;
        kept.emplace_back(id, line);
    }
    // With 100 records or fewer, nothing is rewritten.
    if (records.size() <= kKeptRecords) return;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // E.g. with 130 records firstKept is 31, so orders 31 through 130, the newest 100, are kept.
    const size_t firstKept = records.size() - kKeptRecords + 1;  // orders count from 1
    std::set<std::string> keep;
    for (const auto& [id, r] : records)
        if (r.order >= firstKept || (!r.undone && r.start > 0 && now - r.start < kKeptUndoableSeconds)) keep.insert(id);
    // The rewrite begins with a fresh title and keeps the surviving lines in their original order,
    // with their original checks.
    std::string out = std::string(kJournalTitle) + "\n";
    for (const auto& [id, line] : kept)
        if (keep.count(id) != 0) out.append(line).append("\n");
    // Replaced whole; a process waiting for the lock reopens it by name.
    ReplaceFileAtomically(journalPath, out);
}

// Appends lines with their checks, under an exclusive lock so that two processes never mix
// their lines, and syncs them. A journal that is not ours at all (no title, no line that
// passes its check) is set aside under a new name first, so that what is recorded now
// can be read back.
bool AppendLines(const std::string& journalPath, const std::vector<std::string>& texts, bool trim = false) {
    // Without a journal path nothing can be recorded, so the append reports false.
    if (journalPath.empty()) return false;
    CFile file;
    bool created = false;
    if (!OpenLocked(journalPath, file, created)) return false;
    int64_t size = file.Size();
    if (size < 0) return false;
    if (size > 0) {
        // The title is all that is read, unless it is damaged: then the whole file tells.
        const std::string title = std::string(kJournalTitle) + "\n";
        // Reads at most the title's length first; the whole file is read only when those bytes
        // differ from the title.
        std::string bytes(std::min<size_t>(static_cast<size_t>(size), title.size()), '\0');
        if (file.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
            return false;
        if (bytes != title) {
            bytes.resize(static_cast<size_t>(size));
            if (file.ReadAt(0, bytes.data(), size) != size) return false;
        }
        // A nonempty file with neither the title nor any checked line is renamed aside, and a new
        // journal is opened and locked under the original name.
        if (bytes != title && !IsOurJournal(bytes)) {
            std::error_code ec;
            std::filesystem::rename(journalPath, SetAsidePath(journalPath), ec);
            if (ec || !OpenLocked(journalPath, file, created)) return false;
            size = file.Size();
            if (size < 0) return false;
        }
    }
    std::string out;
    // An empty file, new or emptied, gets the title before its first lines.
    if (size == 0) {
        out = std::string(kJournalTitle) + "\n";
    } else {
        char last = 0;
        // The last byte is checked so that new lines never join a torn last line.
        if (file.ReadAt(size - 1, &last, 1) != 1) return false;
        if (last != '\n') out = "\n";  // a line torn by a crash stays a line of its own
    }
    for (const auto& text : texts) out += WithCheck(text) + "\n";
    // The new text goes at the current end in one write and is synced before anything else runs.
    if (!(file.WriteAt(size, out) && file.Sync())) return false;
    // A newly created journal also needs its folder synced, so that the new name itself survives a
    // crash.
    if (created && !SyncFolderOf(journalPath)) return false;
    // Trimming runs after the append while the lock from OpenLocked is still held; it returns
    // nothing, so it cannot change the result.
    if (trim) TrimOpenJournal(journalPath, file);
    return true;
}

bool AppendLine(const std::string& journalPath, const std::string& text) {
    return AppendLines(journalPath, std::vector<std::string>{text});
}

// Splits on every single space and keeps empty fields: "a  b" gives "a", "", "b", and an empty
// line gives one empty field.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t space = line.find(' ', start);
        const size_t end = space == std::string_view::npos ? line.size() : space;
        out.push_back(line.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return out;
}

// 128 random bits: two runs never share a record, whatever their process ids and clocks.
std::string NewRecordId(CActionsSession& session) {
    // Fills 16 bytes from getrandom, looping over short reads; a zero or negative return stops the
    // loop.
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        // No random source: the time, the process and a count still tell runs apart here.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // The fallback mixes the steady clock with the wall time shifted left by 20 bits, and puts
        // the process id in the upper 32 bits with the session's incremented sequence below it, so
        // two ids of one process still differ.
        const uint64_t mix[2] = {static_cast<uint64_t>(now) ^ static_cast<uint64_t>(std::time(nullptr)) << 20,
                                 static_cast<uint64_t>(::getpid()) << 32 | static_cast<uint64_t>(++session.sequence)};
        std::memcpy(bytes, mix, sizeof bytes);
    }
    // The 16 bytes become 32 lowercase hex characters, the id carried by every line of the record.
    return HexText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// Two lowercase hex digits per byte, high nibble first; e.g. byte 0x2f gives "2f".
std::string HexText(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Odd lengths fail, and each pair must parse completely as base 16. out is cleared first and may
// hold a partial result when false is returned.
bool FromHexText(std::string_view hex, std::string& out) {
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

// The path field of wipe and copy entries (for a copy, its destination), each once, in order of
// first appearance; copy sources are not included.
std::vector<std::string> STR_UNDO_RECORD::Mailfolders() const {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.type != UndoEntryType::Wipe && e.type != UndoEntryType::Copy) continue;
        bool known = false;
        for (const auto& p : out) known = known || p == e.path;
        if (!known) out.push_back(e.path);
    }
    return out;
}

int64_t STR_UNDO_RECORD::CountOf(UndoEntryType type) const {
    int64_t n = 0;
    for (const auto& e : entries) n += e.type == type ? 1 : 0;
    return n;
}

// An empty data folder gives an empty path, which appends refuse and reads treat as no journal; a
// slash is added only when the folder lacks one.
std::string UndoJournalPath(const std::string& dataFolder) {
    if (dataFolder.empty()) return {};
    return dataFolder + (dataFolder.back() == '/' ? "" : "/") + std::string(kUndoJournalName);
}

bool AppendUndoEntry(const std::string& journalPath, const STR_UNDO_ENTRY& entry) {
    return AppendLine(journalPath, FormatEntry(entry));
}

// An empty list writes nothing and counts as success; otherwise all the lines go in one locked
// append.
bool AppendUndoEntries(const std::string& journalPath, const std::vector<STR_UNDO_ENTRY>& entries) {
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& e : entries) lines.push_back(FormatEntry(e));
    return lines.empty() || AppendLines(journalPath, lines);
}

bool AppendUndoRecordStart(const std::string& journalPath, const std::string& recordId, int64_t startTime,
                           std::string_view kind) {
    // A new record is where the journal is trimmed: under the same lock, before anything of
    // the new record is changed.
    return AppendLines(journalPath, {"S " + recordId + " " + N(startTime) + " " + std::string(kind)}, true);
}

bool AppendUndoRecordEnd(const std::string& journalPath, const std::string& recordId, int64_t endTime) {
    return AppendLine(journalPath, "E " + recordId + " " + N(endTime));
}

// ReadUndoRecords takes this line as marking the record undone, together with the counts of
// reversed and left items.
bool AppendUndoRecordUndone(const std::string& journalPath, const std::string& recordId, int64_t time,
                            int64_t restored, int64_t left) {
    return AppendLine(journalPath, "U " + recordId + " " + N(time) + " " + N(restored) + " " + N(left));
}

// With no path or no file, the result is true with no records; only a failed read returns false.
// Bad lines are counted in skippedLines when it is given.
bool ReadUndoRecords(const std::string& journalPath, std::vector<STR_UNDO_RECORD>& records, int64_t* skippedLines) {
    records.clear();
    if (skippedLines) *skippedLines = 0;
    if (journalPath.empty() || !FileExists(journalPath)) return true;
    std::string bytes;
    if (!ReadWholeFile(journalPath, bytes)) return false;
    // Records are looked up by id and created on first sight, so they appear in order of their
    // first line, and a record whose start line was lost still collects its entries.
    auto recordOf = [&](const std::string& id) -> STR_UNDO_RECORD& {
        for (auto& r : records)
            if (r.id == id) return r;
        records.emplace_back();
        records.back().id = id;
        return records.back();
    };
    const auto skipped = [&]() {
        if (skippedLines) ++*skippedLines;
    };
    bool first = true;
    for (const auto line : Lines(bytes)) {
        // The title; a damaged one costs nothing but itself.
        if (first) {
            first = false;
            // Only the very first line may be the title, which is matched without a check; any
            // other first line goes through the normal check.
            if (line == kJournalTitle) continue;
        }
        std::string_view text;
        if (!CheckedText(line, text)) {
            skipped();
            continue;
        }
        const auto f = Split(text);
        // Skips lines with fewer than two fields or a type field longer than one character.
        if (f.size() < 2 || f[0].size() != 1) {
            skipped();
            continue;
        }
        const std::string id(f[1]);
        switch (f[0][0]) {
            case 'S': {
                STR_UNDO_RECORD& rec = recordOf(id);
                // A short start line still creates the record but sets no time or kind.
                if (f.size() >= 4) {
                    ParseNumber(f[2], rec.startTime);
                    rec.kind = std::string(f[3]);
                }
                break;
            }
            case 'E':
                // Short end or undone lines are ignored and not counted as skipped.
                if (f.size() >= 3) ParseNumber(f[2], recordOf(id).endTime);
                break;
            case 'U':
                if (f.size() >= 5) {
                    STR_UNDO_RECORD& rec = recordOf(id);
                    ParseNumber(f[2], rec.undoneTime);
                    ParseNumber(f[3], rec.restoredCount);
                    ParseNumber(f[4], rec.leftCount);
                    // An undone time of 0, or one that did not parse, becomes 1, so any undone
                    // line leaves undoneTime nonzero, which is what the undo code tests.
                    if (rec.undoneTime == 0) rec.undoneTime = 1;
                }
                break;
            default: {
                STR_UNDO_ENTRY e;
                // Every other type goes to ParseEntry, and the entry joins its record in journal
                // order.
                if (ParseEntry(f, e)) recordOf(id).entries.push_back(std::move(e));
                else skipped();
                break;
            }
        }
    }
    return true;
}

CActionsSession& ActionsSessionOf(CTavixTApp& app) {
    // The session is created on first use and shared by every later call through the app.
    if (!app.actionsSession) app.actionsSession = std::make_shared<CActionsSession>();
    return *app.actionsSession;
}

// Only sets up the session; nothing is written until the first action asks for a context, so a
// record without actions leaves no lines.
void BeginUndoRecord(CTavixTApp& app, std::string_view kind) {
    CActionsSession& s = ActionsSessionOf(app);
    s.startTime = Now();
    s.recordId = NewRecordId(s);
    s.kind = std::string(kind);
    s.headerWritten = false;
}

void EndUndoRecord(CTavixTApp& app) {
    CActionsSession& s = ActionsSessionOf(app);
    if (s.recordId.empty()) return;
    // The end line is written only when the start line was, so a record that recorded nothing
    // leaves no trace.
    if (s.headerWritten) AppendUndoRecordEnd(UndoJournalPath(app.dataFolder), s.recordId, Now());
    s.recordId.clear();
    s.planned.clear();
    s.headerWritten = false;
}

CUndoRecordScope::CUndoRecordScope(CTavixTApp& app, std::string_view kind) : app(app) {
    // Only the outermost scope begins and ends a record; nested scopes join the one already open.
    if (ActionsSessionOf(app).recordId.empty()) {
        BeginUndoRecord(app, kind);
        began = true;
    }
}

CUndoRecordScope::~CUndoRecordScope() {
    if (began) EndUndoRecord(app);
}

// With no data folder the context gets an empty path and id and the result is true: actions
// proceed unrecorded, and RecordWipe then writes nothing.
bool UndoContextForAction(CTavixTApp& app, STR_UNDO_CONTEXT& context) {
    context.journalPath = UndoJournalPath(app.dataFolder);
    context.recordId.clear();
    if (context.journalPath.empty()) return true;
    CActionsSession& s = ActionsSessionOf(app);
    if (s.recordId.empty()) {
        // An action outside any record is a record of its own.
        const int64_t now = Now();
        // This id is not stored in the session, so each such action starts its own record, and no
        // end line is ever written for it.
        context.recordId = NewRecordId(s);
        return AppendUndoRecordStart(context.journalPath, context.recordId, now, "selection");
    }
    context.recordId = s.recordId;
    // The start line is written once, with the time taken when the record began; if that write
    // fails, headerWritten stays false, this action gets false, and the next action tries again.
    if (!s.headerWritten) {
        if (!AppendUndoRecordStart(context.journalPath, s.recordId, s.startTime, s.kind)) return false;
        s.headerWritten = true;
    }
    return true;
}
