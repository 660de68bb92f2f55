#include "actions/Undo.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "actions/ActionChecks.h"
#include "actions/SummaryFiles.h"
#include "actions/TransferRecovery.h"
#include "actions/StatusLine.h"
#include "core/MboxFormat.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"
#include "thunderbird/MailfolderFiles.h"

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

// The mailfolders of a record that undo may change: each path of the journal mapped to the
// node of the tree that is that file (as recorded), when the actions may change it.
class CUndoPlaces {
public:
    explicit CUndoPlaces(const CTavixTApp& app) : app(app) {}
    // The node for a recorded path and file; false when undo must leave it alone.
    bool Find(const std::string& path, const STR_FILE_IDENTITY& identity, STR_MAILFOLDER& node) const {
        STR_MAILFOLDER found;
        if (!FindMailfolderByFile(app, path, found) || !MailfolderMayBeChanged(app, found)) return false;
        if (!identity.valid || !(FileIdentityOf(found.path) == identity)) return false;
        node = found;
        return true;
    }

private:
    const CTavixTApp& app;
};

constexpr const char* kNotOurs =
    "not a mailfolder of the registered profiles that may be changed, or no longer the file recorded; left alone";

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
bool SourceIsLive(const CUndoPlaces& places, const STR_UNDO_ENTRY& copy) {
    STR_MAILFOLDER node;
    if (!places.Find(copy.sourcePath, copy.sourceIdentity, node)) return false;
    std::string digits;
    const STR_STATUS_TARGET source{node.path, copy.sourceIdentity, copy.sourceOffset, copy.size, copy.statusOffset};
    return ReadStatusDigits(source, digits) && !StatusMeansDeleted(digits);
}

void RestoreWipes(const CUndoPlaces& places, const STR_UNDO_RECORD& record, STR_UNDO_OUTCOME& out) {
    // A message's last entry holds the digits it had right before its wipe; an earlier one
    // (written ahead, before the digits changed) is outdated.
    std::set<std::tuple<uint64_t, uint64_t, int64_t>> seen;
    for (auto e = record.entries.rbegin(); e != record.entries.rend(); ++e) {
        if (e->type != UndoEntryType::Wipe) continue;
        if (!seen.insert({e->identity.device, e->identity.inode, e->offset}).second) continue;
        STR_MAILFOLDER node;
        if (!places.Find(e->path, e->identity, node)) {
            ++out.left;
            ++out.outsideTree;
            out.notes.push_back(Where(e->path, e->offset) + ": " + kNotOurs);
            continue;
        }
        if (!e->identified) {
            ++out.left;
            out.notes.push_back(Where(e->path, e->offset) +
                                ": recorded without what identifies the message, so it cannot be told from "
                                "another at its place; left as it is");
            continue;
        }
        // Only the message that was wiped comes back: after a compaction another (perhaps
        // deleted by the user) may stand at its place.
        bool otherMessage = false;
        const STR_STATUS_TARGET target{node.path, e->identity, e->offset, e->size, e->statusOffset};
        const StatusRewrite r = RewriteStatusDigits(
            target, kWipedDigits, e->digits,
            [&](CFile& file, std::string_view) {
                STR_STORED_IDENTITY now;
                otherMessage = !IdentifyStoredMessage(file, e->offset, now) || now.size != e->size ||
                               now.headerCrc != e->headerCrc || now.idHash != e->idHash;
                return !otherMessage;
            },
            true);
        switch (r) {
            case StatusRewrite::Written:
                ++out.restored;
                NoteChanged(out, node.path);
                break;
            case StatusRewrite::AlreadyThere:
                ++out.neverWiped;
                break;
            case StatusRewrite::Mismatch:
                ++out.left;
                out.notes.push_back(Where(node.path, e->offset) +
                                    ": the mailfolder was compacted or changed since; left as it is");
                break;
            case StatusRewrite::Busy:
            case StatusRewrite::Failed:
                ++out.left;
                out.notes.push_back(Where(node.path, e->offset) +
                                    (otherMessage ? ": another message stands there now; left as it is"
                                                  : ": cannot be written now; left as it is"));
                break;
        }
    }
}

// The copies of one destination file, in the order of their places in it.
void RemoveCopies(const CUndoPlaces& places, const std::string& journalPath, const std::string& recordId,
                  std::vector<STR_UNDO_ENTRY> copies, STR_UNDO_OUTCOME& out) {
    std::sort(copies.begin(), copies.end(),
              [](const STR_UNDO_ENTRY& a, const STR_UNDO_ENTRY& b) { return a.formerLength < b.formerLength; });
    STR_MAILFOLDER node;
    if (!places.Find(copies.front().path, copies.front().identity, node)) {
        for (const auto& c : copies) {
            ++out.copiesLeft;
            ++out.outsideTree;
            out.notes.push_back(Where(c.path, c.offset) + ": " + kNotOurs);
        }
        return;
    }
    const std::string& path = node.path;
    std::vector<CopyState> states(copies.size(), CopyState::NotThere);
    std::vector<bool> removable(copies.size(), false);
    std::vector<bool> done(copies.size(), false);
    {
        CFile destination;
        if (!destination.Open(path, CFile::Mode::ReadWrite) || destination.TryLock(true) == FileLock::Busy ||
            !(destination.Identity() == copies.front().identity)) {
            for (const auto& c : copies) {
                ++out.copiesLeft;
                out.notes.push_back(Where(path, c.offset) + ": the copy's mailfolder cannot be written now; copy kept");
            }
            return;
        }
        const int64_t size = destination.Size();
        for (size_t i = 0; i < copies.size(); ++i) {
            states[i] = ExamineCopy(destination, copies[i]);
            const bool ours = states[i] == CopyState::Intact || states[i] == CopyState::FlagsChanged;
            removable[i] = ours && SourceIsLive(places, copies[i]);
            if (ours && !removable[i]) {
                ++out.copiesLeft;
                out.notes.push_back(Where(path, copies[i].offset) + ": its source could not be made live again; copy kept");
            }
            if (states[i] == CopyState::Wiped) {
                ++out.copiesAlreadyGone;
                done[i] = true;
            }
            // A copy a recovery cut back (an interrupted transfer) left nothing behind.
            if (states[i] == CopyState::NotThere && copies[i].formerLength >= size) {
                ++out.copiesAlreadyGone;
                done[i] = true;
            }
        }
        // The copies that are still the file's tail, unchanged, are cut away: the file is
        // then as it was before the transfers.
        int64_t end = size;
        size_t first = copies.size();
        while (first > 0) {
            const auto& c = copies[first - 1];
            if (done[first - 1] && c.formerLength >= end) {  // gone already
                --first;
                continue;
            }
            if (!(removable[first - 1] && states[first - 1] == CopyState::Intact && c.formerLength + c.appendedLength == end))
                break;
            end = c.formerLength;
            --first;
        }
        if (end < size) {
            STR_UNDO_ENTRY cut;
            cut.type = UndoEntryType::CopyCutAway;
            cut.recordId = recordId;
            cut.path = path;
            cut.identity = copies.front().identity;
            cut.formerLength = end;
            cut.size = size;
            if (AppendUndoEntry(journalPath, cut) && destination.Truncate(end) && destination.Sync()) {
                for (size_t i = first; i < copies.size(); ++i) {
                    if (done[i]) continue;
                    ++out.copiesCutAway;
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
            ++out.copiesWipedInPlace;
            NoteChanged(out, path);
        } else {
            ++out.copiesLeft;
            out.notes.push_back(Where(path, c.offset) + ": the copy cannot be wiped now; copy kept");
        }
    }
}

// The mailfolders of the record that undo may change, for their locks and recoveries.
std::vector<STR_MAILFOLDER> PlacesOf(const CUndoPlaces& places, const STR_UNDO_RECORD& record) {
    std::vector<STR_MAILFOLDER> nodes;
    const auto add = [&](const std::string& path, const STR_FILE_IDENTITY& identity) {
        STR_MAILFOLDER node;
        if (!places.Find(path, identity, node)) return;
        for (const auto& n : nodes)
            if (n.id == node.id) return;
        nodes.push_back(node);
    };
    for (const auto& e : record.entries) {
        if (e.type != UndoEntryType::Wipe && e.type != UndoEntryType::Copy) continue;
        add(e.path, e.identity);
        if (e.type == UndoEntryType::Copy) add(e.sourcePath, e.sourceIdentity);
    }
    return nodes;
}

}  // namespace

std::string LastUndoableRecord(const std::vector<STR_UNDO_RECORD>& records) {
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->undoneTime == 0 && (r->CountOf(UndoEntryType::Wipe) > 0 || r->CountOf(UndoEntryType::Copy) > 0))
            return r->id;
    return {};
}

STR_UNDO_OUTCOME UndoRecord(const CTavixTApp& app, const std::string& recordId,
                            const std::function<bool()>& thunderbirdRunning) {
    STR_UNDO_OUTCOME out;
    out.recordId = recordId;
    const std::string journalPath = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    if (!ReadUndoRecords(journalPath, records)) return out;
    const STR_UNDO_RECORD* record = FindRecord(records, recordId);
    if (!record || record->undoneTime != 0) return out;
    out.found = true;

    // As a wipe: never beside Thunderbird, and never beside another run that changes these
    // profiles (a scan could take a restored message for a duplicate while its copy goes).
    if (thunderbirdRunning && thunderbirdRunning()) {
        out.refusal = "Thunderbird is running. Close it first: nothing was undone while it can write to the mailfolders.";
        return out;
    }
    const CUndoPlaces places(app);
    const auto locks = CProfileLocks::Acquire(app, PlacesOf(places, *record), out.refusal);
    if (!locks) {
        if (out.refusal.empty()) out.refusal = "The profiles of the record cannot be locked.";
        return out;
    }

    // Transfers into or out of these mailfolders that were cut short are finished first;
    // finishing may add the wipe of a source to this record, so it is read again.
    for (const auto& node : PlacesOf(places, *record)) RecoverInterruptedTransfer(node.path);
    if (!ReadUndoRecords(journalPath, records) || !(record = FindRecord(records, recordId))) return out;

    // Sources first: a copy goes only once its source is live again.
    RestoreWipes(places, *record, out);
    std::map<std::pair<uint64_t, uint64_t>, std::vector<STR_UNDO_ENTRY>> copiesByFile;
    for (const auto& e : record->entries)
        if (e.type == UndoEntryType::Copy) copiesByFile[{e.identity.device, e.identity.inode}].push_back(e);
    for (auto& [file, copies] : copiesByFile) RemoveCopies(places, journalPath, recordId, std::move(copies), out);

    // Thunderbird rebuilds the summaries of the mailfolders changed.
    for (const auto& path : out.changedMailfolders) {
        STR_MAILFOLDER node;
        if (FindMailfolderByFile(app, path, node)) RemoveSummaryFile(node);
    }
    AppendUndoRecordUndone(journalPath, recordId, static_cast<int64_t>(std::time(nullptr)),
                           out.restored + out.CopiesRemoved(), out.left + out.copiesLeft);
    return out;
}
