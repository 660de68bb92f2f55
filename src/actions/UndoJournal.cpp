#include "actions/UndoJournal.h"

#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/TavixTApp.h"

namespace {

constexpr std::string_view kJournalTitle = "Tavix undo journal 1";

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

uint32_t LineCrc(std::string_view text) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string PathToken(const std::string& path) { return path.empty() ? "-" : HexText(path); }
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

std::string FormatEntry(const STR_UNDO_ENTRY& e) {
    std::vector<std::string> f = {std::string(1, static_cast<char>(e.type)), e.recordId, U(e.identity.device),
                                  U(e.identity.inode)};
    switch (e.type) {
        case UndoEntryType::Wipe:
        case UndoEntryType::CopyWiped:
            f.insert(f.end(), {N(e.offset), N(e.size), N(e.statusOffset), e.digits, PathToken(e.path)});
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

bool ValidDigits(std::string_view d) {
    if (d.size() != 4) return false;
    for (char c : d)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool ParseEntry(const std::vector<std::string_view>& f, STR_UNDO_ENTRY& e) {
    if (f.size() < 4 || f[0].size() != 1) return false;
    e.type = static_cast<UndoEntryType>(f[0][0]);
    e.recordId = std::string(f[1]);
    e.identity.valid = ParseNumber(f[2], e.identity.device) && ParseNumber(f[3], e.identity.inode);
    if (!e.identity.valid) return false;
    switch (e.type) {
        case UndoEntryType::Wipe:
        case UndoEntryType::CopyWiped:
            e.digits = std::string(f.size() == 9 ? f[7] : std::string_view());
            return f.size() == 9 && ParseNumber(f[4], e.offset) && ParseNumber(f[5], e.size) &&
                   ParseNumber(f[6], e.statusOffset) && ValidDigits(e.digits) && PathFromToken(f[8], e.path);
        case UndoEntryType::Copy: {
            if (f.size() != 17) return false;
            e.digits = std::string(f[7]);
            e.created = f[11] == "1";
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

// Appends one line with its check, under an exclusive lock so that two processes never mix
// their lines, and syncs it.
bool AppendLines(const std::string& journalPath, const std::vector<std::string>& texts) {
    if (journalPath.empty()) return false;
    CFile file;
    bool created = false;
    if (!file.Open(journalPath, CFile::Mode::ReadWriteCreate, &created)) return false;
    FileLock lock = file.TryLock(true);
    for (int tries = 0; lock == FileLock::Busy && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock = file.TryLock(true);
    }
    if (lock != FileLock::Locked && lock != FileLock::Unsupported) return false;
    const int64_t size = file.Size();
    if (size < 0) return false;
    std::string out;
    if (size == 0) {
        out = std::string(kJournalTitle) + "\n";
    } else {
        char last = 0;
        if (file.ReadAt(size - 1, &last, 1) != 1) return false;
        if (last != '\n') out = "\n";  // a line torn by a crash stays a line of its own
    }
    for (const auto& text : texts) {
        char check[16];
        std::snprintf(check, sizeof check, "%08x", LineCrc(text));
        out += text + " " + check + "\n";
    }
    if (!(file.WriteAt(size, out) && file.Sync())) return false;
    return !created || SyncFolderOf(journalPath);
}

bool AppendLine(const std::string& journalPath, const std::string& text) {
    return AppendLines(journalPath, std::vector<std::string>{text});
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    const int64_t size = file.Size();
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    const int64_t got = file.ReadAt(0, bytes.data(), size);
    if (got < 0) return false;
    bytes.resize(static_cast<size_t>(got));
    return true;
}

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

std::string NewRecordId(CActionsSession& session, int64_t startTime) {
    return std::to_string(startTime) + "-" + std::to_string(static_cast<long>(::getpid())) + "-" +
           std::to_string(++session.sequence);
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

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

std::string UndoJournalPath(const std::string& dataFolder) {
    if (dataFolder.empty()) return {};
    return dataFolder + (dataFolder.back() == '/' ? "" : "/") + std::string(kUndoJournalName);
}

bool AppendUndoEntry(const std::string& journalPath, const STR_UNDO_ENTRY& entry) {
    return AppendLine(journalPath, FormatEntry(entry));
}

bool AppendUndoEntries(const std::string& journalPath, const std::vector<STR_UNDO_ENTRY>& entries) {
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& e : entries) lines.push_back(FormatEntry(e));
    return lines.empty() || AppendLines(journalPath, lines);
}

bool AppendUndoRecordStart(const std::string& journalPath, const std::string& recordId, int64_t startTime,
                           std::string_view kind) {
    return AppendLine(journalPath, "S " + recordId + " " + N(startTime) + " " + std::string(kind));
}

bool AppendUndoRecordEnd(const std::string& journalPath, const std::string& recordId, int64_t endTime) {
    return AppendLine(journalPath, "E " + recordId + " " + N(endTime));
}

bool AppendUndoRecordUndone(const std::string& journalPath, const std::string& recordId, int64_t time,
                            int64_t restored, int64_t left) {
    return AppendLine(journalPath, "U " + recordId + " " + N(time) + " " + N(restored) + " " + N(left));
}

bool ReadUndoRecords(const std::string& journalPath, std::vector<STR_UNDO_RECORD>& records) {
    records.clear();
    if (journalPath.empty() || !FileExists(journalPath)) return true;
    std::string bytes;
    if (!ReadWholeFile(journalPath, bytes)) return false;
    auto recordOf = [&](const std::string& id) -> STR_UNDO_RECORD& {
        for (auto& r : records)
            if (r.id == id) return r;
        records.emplace_back();
        records.back().id = id;
        return records.back();
    };
    size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;  // torn last line
        const std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            if (line != kJournalTitle) return false;
            continue;
        }
        const size_t space = line.rfind(' ');
        if (space == std::string_view::npos || line.size() - space - 1 != 8) continue;
        uint32_t check = 0;
        const std::string_view checkText = line.substr(space + 1);
        const auto r = std::from_chars(checkText.data(), checkText.data() + checkText.size(), check, 16);
        if (r.ec != std::errc() || r.ptr != checkText.data() + checkText.size()) continue;
        const std::string_view text = line.substr(0, space);
        if (LineCrc(text) != check) continue;
        const auto f = Split(text);
        if (f.size() < 2 || f[0].size() != 1) continue;
        const std::string id(f[1]);
        switch (f[0][0]) {
            case 'S': {
                STR_UNDO_RECORD& rec = recordOf(id);
                if (f.size() >= 4) {
                    ParseNumber(f[2], rec.startTime);
                    rec.kind = std::string(f[3]);
                }
                break;
            }
            case 'E':
                if (f.size() >= 3) ParseNumber(f[2], recordOf(id).endTime);
                break;
            case 'U':
                if (f.size() >= 5) {
                    STR_UNDO_RECORD& rec = recordOf(id);
                    ParseNumber(f[2], rec.undoneTime);
                    ParseNumber(f[3], rec.restoredCount);
                    ParseNumber(f[4], rec.leftCount);
                    if (rec.undoneTime == 0) rec.undoneTime = 1;
                }
                break;
            default: {
                STR_UNDO_ENTRY e;
                if (ParseEntry(f, e)) recordOf(id).entries.push_back(std::move(e));
                break;
            }
        }
    }
    return true;
}

CActionsSession& ActionsSessionOf(CTavixTApp& app) {
    if (!app.actionsSession) app.actionsSession = std::make_shared<CActionsSession>();
    return *app.actionsSession;
}

void BeginUndoRecord(CTavixTApp& app, std::string_view kind) {
    CActionsSession& s = ActionsSessionOf(app);
    s.startTime = Now();
    s.recordId = NewRecordId(s, s.startTime);
    s.kind = std::string(kind);
    s.headerWritten = false;
}

void EndUndoRecord(CTavixTApp& app) {
    CActionsSession& s = ActionsSessionOf(app);
    if (s.recordId.empty()) return;
    if (s.headerWritten) AppendUndoRecordEnd(UndoJournalPath(app.dataFolder), s.recordId, Now());
    s.recordId.clear();
    s.planned.clear();
    s.headerWritten = false;
}

CUndoRecordScope::CUndoRecordScope(CTavixTApp& app, std::string_view kind) : app(app) {
    if (ActionsSessionOf(app).recordId.empty()) {
        BeginUndoRecord(app, kind);
        began = true;
    }
}

CUndoRecordScope::~CUndoRecordScope() {
    if (began) EndUndoRecord(app);
}

bool UndoContextForAction(CTavixTApp& app, STR_UNDO_CONTEXT& context) {
    context.journalPath = UndoJournalPath(app.dataFolder);
    context.recordId.clear();
    if (context.journalPath.empty()) return true;
    CActionsSession& s = ActionsSessionOf(app);
    if (s.recordId.empty()) {
        // An action outside any record is a record of its own.
        const int64_t now = Now();
        context.recordId = NewRecordId(s, now);
        return AppendUndoRecordStart(context.journalPath, context.recordId, now, "selection");
    }
    context.recordId = s.recordId;
    if (!s.headerWritten) {
        if (!AppendUndoRecordStart(context.journalPath, s.recordId, s.startTime, s.kind)) return false;
        s.headerWritten = true;
    }
    return true;
}
