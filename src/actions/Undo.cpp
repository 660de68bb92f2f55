#include "actions/Undo.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "actions/MessageActions.h"
#include "core/MboxFormat.h"
#include "core/Text.h"
#include "platform/FileIo.h"

namespace {

constexpr std::string_view kWipedDigits = "0009";
constexpr size_t kFieldLength = 18;  // "X-Mozilla-Status: "

const STR_UNDO_RECORD* FindRecord(const std::vector<STR_UNDO_RECORD>& records, const std::string& id) {
    for (const auto& r : records)
        if (r.id == id) return &r;
    return nullptr;
}

std::string Where(const std::string& path, int64_t offset) { return path + " @" + std::to_string(offset); }

void NoteChanged(STR_UNDO_OUTCOME& out, const std::string& path) {
    if (std::find(out.changedMailfolders.begin(), out.changedMailfolders.end(), path) == out.changedMailfolders.end())
        out.changedMailfolders.push_back(path);
}

enum class CopyState {
    Intact,        // byte for byte as appended
    FlagsChanged,  // only its status digits differ, and they are not deleted (read in Thunderbird)
    Wiped,         // only its status digits differ, and they mark it deleted
    NotThere,      // not our copy: never made, cut away by a recovery, or changed since
};

// Looks at a copy in the open destination: the appended bytes, with the copy's status digits
// taken as recorded, must give the recorded checksum.
CopyState ExamineCopy(CFile& destination, const STR_UNDO_ENTRY& copy) {
    const int64_t fileSize = destination.Size();
    if (fileSize < 0 || copy.formerLength < 0 || copy.appendedLength <= 0 ||
        copy.formerLength > fileSize - copy.appendedLength)
        return CopyState::NotThere;
    std::string bytes(static_cast<size_t>(copy.appendedLength), '\0');
    if (destination.ReadAt(copy.formerLength, bytes.data(), copy.appendedLength) != copy.appendedLength)
        return CopyState::NotThere;
    const int64_t lineEnd = copy.offset - copy.formerLength;
    const size_t at = static_cast<size_t>(lineEnd + copy.statusOffset) + kFieldLength;
    if (lineEnd < 0 || at + 4 > bytes.size() ||
        bytes.compare(at - kFieldLength, kFieldLength, "X-Mozilla-Status: ") != 0)
        return CopyState::NotThere;
    const std::string digits = bytes.substr(at, 4);
    bytes.replace(at, 4, copy.digits);
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    if (crc != copy.appendedCrc) return CopyState::NotThere;
    if (digits == copy.digits) return CopyState::Intact;
    return StatusMeansDeleted(digits) ? CopyState::Wiped : CopyState::FlagsChanged;
}

// True when the source of a copy is a live message again (restored, or never wiped).
bool SourceIsLive(const STR_UNDO_ENTRY& copy) {
    std::string digits;
    const STR_STATUS_TARGET source{copy.sourcePath, copy.sourceIdentity, copy.sourceOffset, copy.size, copy.statusOffset};
    return ReadStatusDigits(source, digits) && !StatusMeansDeleted(digits);
}

void RestoreWipes(const STR_UNDO_RECORD& record, STR_UNDO_OUTCOME& out) {
    // A message's last entry holds the digits it had right before its wipe; an earlier one
    // (written ahead, before the digits changed) is outdated.
    std::set<std::tuple<uint64_t, uint64_t, int64_t>> seen;
    for (auto e = record.entries.rbegin(); e != record.entries.rend(); ++e) {
        if (e->type != UndoEntryType::Wipe) continue;
        if (!seen.insert({e->identity.device, e->identity.inode, e->offset}).second) continue;
        const STR_STATUS_TARGET target{e->path, e->identity, e->offset, e->size, e->statusOffset};
        switch (RewriteStatusDigits(target, kWipedDigits, e->digits, nullptr, true)) {
            case StatusRewrite::Written:
                ++out.restored;
                NoteChanged(out, e->path);
                break;
            case StatusRewrite::AlreadyThere:
                ++out.neverWiped;
                break;
            case StatusRewrite::Mismatch:
                ++out.left;
                out.notes.push_back(Where(e->path, e->offset) +
                                    ": the mailfolder was compacted or changed since; left as it is");
                break;
            case StatusRewrite::Busy:
            case StatusRewrite::Failed:
                ++out.left;
                out.notes.push_back(Where(e->path, e->offset) + ": cannot be written now; left as it is");
                break;
        }
    }
}

// The copies of one destination file, in the order of their places in it.
void RemoveCopies(const std::string& journalPath, const std::string& recordId, std::vector<STR_UNDO_ENTRY> copies,
                  STR_UNDO_OUTCOME& out) {
    std::sort(copies.begin(), copies.end(),
              [](const STR_UNDO_ENTRY& a, const STR_UNDO_ENTRY& b) { return a.formerLength < b.formerLength; });
    const std::string& path = copies.front().path;
    std::vector<CopyState> states(copies.size(), CopyState::NotThere);
    std::vector<bool> removable(copies.size(), false);
    std::vector<bool> done(copies.size(), false);
    {
        CFile destination;
        if (!destination.Open(path, CFile::Mode::ReadWrite) || destination.TryLock(true) == FileLock::Busy ||
            !(destination.Identity() == copies.front().identity)) {
            for (const auto& c : copies)
                if (FileExists(path)) {
                    ++out.copiesLeft;
                    out.notes.push_back(Where(path, c.offset) + ": the copy's mailfolder cannot be written or was replaced; copy kept");
                }
            return;
        }
        for (size_t i = 0; i < copies.size(); ++i) {
            states[i] = ExamineCopy(destination, copies[i]);
            const bool ours = states[i] == CopyState::Intact || states[i] == CopyState::FlagsChanged;
            removable[i] = ours && SourceIsLive(copies[i]);
            if (ours && !removable[i]) {
                ++out.copiesLeft;
                out.notes.push_back(Where(path, copies[i].offset) + ": its source could not be made live again; copy kept");
            }
            if (states[i] == CopyState::Wiped) {
                ++out.copiesRemoved;
                done[i] = true;
            }
        }
        // The copies that are still the file's tail, unchanged, are cut away: the file is
        // then as it was before the transfers.
        int64_t end = destination.Size();
        size_t first = copies.size();
        while (first > 0) {
            const auto& c = copies[first - 1];
            if (!(removable[first - 1] && states[first - 1] == CopyState::Intact && c.formerLength + c.appendedLength == end))
                break;
            end = c.formerLength;
            --first;
        }
        if (first < copies.size()) {
            STR_UNDO_ENTRY cut;
            cut.type = UndoEntryType::CopyCutAway;
            cut.recordId = recordId;
            cut.path = path;
            cut.identity = copies.front().identity;
            cut.formerLength = end;
            cut.size = destination.Size();
            if (AppendUndoEntry(journalPath, cut) && destination.Truncate(end) && destination.Sync()) {
                for (size_t i = first; i < copies.size(); ++i) {
                    ++out.copiesRemoved;
                    done[i] = true;
                }
                NoteChanged(out, path);
            }
        }
    }
    // The others are wiped in place, checked again under the lock.
    for (size_t i = 0; i < copies.size(); ++i) {
        if (done[i] || !removable[i]) continue;
        const STR_UNDO_ENTRY& c = copies[i];
        const STR_STATUS_TARGET target{path, c.identity, c.offset, c.size, c.statusOffset};
        const StatusRewrite r = RewriteStatusDigits(
            target, {}, kWipedDigits,
            [&](CFile& file, std::string_view digits) {
                if (StatusMeansDeleted(digits)) return false;
                const CopyState now = ExamineCopy(file, c);
                if (now != CopyState::Intact && now != CopyState::FlagsChanged) return false;
                STR_UNDO_ENTRY wiped = c;
                wiped.type = UndoEntryType::CopyWiped;
                wiped.recordId = recordId;
                wiped.digits = std::string(digits);
                return AppendUndoEntry(journalPath, wiped);
            },
            true);
        if (r == StatusRewrite::Written) {
            ++out.copiesRemoved;
            NoteChanged(out, path);
        } else {
            ++out.copiesLeft;
            out.notes.push_back(Where(path, c.offset) + ": the copy cannot be wiped now; copy kept");
        }
    }
}

}  // namespace

std::string LastUndoableRecord(const std::vector<STR_UNDO_RECORD>& records) {
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->undoneTime == 0 && (r->CountOf(UndoEntryType::Wipe) > 0 || r->CountOf(UndoEntryType::Copy) > 0))
            return r->id;
    return {};
}

STR_UNDO_OUTCOME UndoRecord(const std::string& journalPath, const std::string& recordId) {
    STR_UNDO_OUTCOME out;
    out.recordId = recordId;
    std::vector<STR_UNDO_RECORD> records;
    if (!ReadUndoRecords(journalPath, records)) return out;
    const STR_UNDO_RECORD* record = FindRecord(records, recordId);
    if (!record || record->undoneTime != 0) return out;

    // Transfers into or out of these mailfolders that were cut short are finished first;
    // finishing may add the wipe of a source to this record, so it is read again.
    std::vector<std::string> paths = record->Mailfolders();
    for (const auto& e : record->entries)
        if (e.type == UndoEntryType::Copy) paths.push_back(e.sourcePath);
    for (const auto& path : paths) RecoverInterruptedTransfer(path);
    if (!ReadUndoRecords(journalPath, records) || !(record = FindRecord(records, recordId))) return out;
    out.found = true;

    // Sources first: a copy goes only once its source is live again.
    RestoreWipes(*record, out);
    std::map<std::pair<uint64_t, uint64_t>, std::vector<STR_UNDO_ENTRY>> copiesByFile;
    for (const auto& e : record->entries)
        if (e.type == UndoEntryType::Copy) copiesByFile[{e.identity.device, e.identity.inode}].push_back(e);
    for (auto& [file, copies] : copiesByFile) RemoveCopies(journalPath, recordId, std::move(copies), out);

    // Thunderbird rebuilds the summaries of the mailfolders changed.
    for (const auto& path : out.changedMailfolders) {
        STR_MAILFOLDER node;
        node.kind = KIND_MAILFOLDER;
        node.path = path;
        node.summaryPath = path + ".msf";
        RemoveSummaryFile(node);
    }
    AppendUndoRecordUndone(journalPath, recordId, static_cast<int64_t>(std::time(nullptr)),
                           out.restored + out.copiesRemoved, out.left + out.copiesLeft);
    return out;
}
