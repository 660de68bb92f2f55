/*
 * Turns undo journal records and undo outcomes into what the user reads: the question before an
 * undo, the detailed result and a one-line status. CountsOf reduces a record's entries to wiped
 * and transferred counts for the question. ForgetMailfoldersRead drops the loaded messages of
 * changed mailfolders so the next scan reads them again.
 */
#include "frontend/UndoText.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <tuple>

#include "core/LocalTime.h"
#include "core/Text.h"

STR_UNDO_COUNTS CountsOf(const STR_UNDO_RECORD& r) {
    using Place = std::tuple<uint64_t, uint64_t, int64_t>;
    std::set<Place> moved, wiped;
    for (const auto& c : r.entries)
        if (c.type == UndoEntryType::Copy) moved.insert({c.sourceIdentity.device, c.sourceIdentity.inode, c.sourceOffset});
    for (const auto& w : r.entries) {
        const Place place{w.identity.device, w.identity.inode, w.offset};
        // The set counts repeated wipes of one place once.
        if (w.type == UndoEntryType::Wipe && moved.count(place) == 0) wiped.insert(place);
    }
    STR_UNDO_COUNTS counts;
    counts.wiped = static_cast<int64_t>(wiped.size());
    counts.transferred = r.CountOf(UndoEntryType::Copy);
    return counts;
}

std::string UndoTimeText(int64_t seconds) {
    // Zero or a negative time is shown as unknown rather than as a date.
    if (seconds <= 0) return "(time unknown)";
    return LocalTimeText(LocalTimeOf(static_cast<std::time_t>(seconds)), "%Y-%m-%d %H:%M:%S");
}

namespace {
// Only 1 takes the singular; 0 gives "0 messages".
std::string Messages(int64_t n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }
}  // namespace

std::string UndoQuestionText(const STR_UNDO_RECORD& r) {
    const STR_UNDO_COUNTS counts = CountsOf(r);
    std::string what;
    if (counts.wiped > 0) what = "wiped " + Messages(counts.wiped);
    // Example: 2 wiped and 1 transferred give "wiped 2 messages and transferred 1 message".
    if (counts.transferred > 0) what += (what.empty() ? "" : " and ") + std::string("transferred ") + Messages(counts.transferred);
    // Any kind other than "selection" is called a scan.
    const std::string kind = r.kind == "selection" ? "action on selected duplicates" : "scan";
    std::string text = "Undo the " + kind + " of " + UndoTimeText(r.startTime) + "?\n\nIt " + what + ", in:\n";
    for (const auto& path : r.Mailfolders()) text += "\n" + path;
    text += "\n\nEach message is given back its former status only where it is still the message that was changed; "
            "the others are left alone and listed.";
    return text;
}

std::string UndoOutcomeText(const STR_UNDO_OUTCOME& o) {
    // A refusal replaces the whole report; below, each count gets a line only when above zero,
    // except restored, which always has one.
    if (!o.refusal.empty()) return o.refusal + "\n";
    std::string text = "Messages restored: " + std::to_string(o.restored) + "\n";
    if (o.neverWiped > 0) text += "Messages that were never wiped: " + std::to_string(o.neverWiped) + "\n";
    if (o.copiesCutAway > 0) text += "Transferred copies cut away: " + std::to_string(o.copiesCutAway) + "\n";
    if (o.copiesWipedInPlace > 0)
        text += "Transferred copies marked deleted where they are: " + std::to_string(o.copiesWipedInPlace) + "\n";
    if (o.copiesAlreadyGone > 0) text += "Transferred copies already gone: " + std::to_string(o.copiesAlreadyGone) + "\n";
    if (o.left > 0) text += "Messages left wiped: " + std::to_string(o.left) + "\n";
    if (o.copiesLeft > 0) text += "Transferred copies kept: " + std::to_string(o.copiesLeft) + "\n";
    for (const auto& path : o.changedMailfolders) text += "Changed: " + path + "\n";
    for (const auto& note : o.notes) text += "Left alone: " + note + "\n";
    return text;
}

std::string UndoStatusText(const STR_UNDO_OUTCOME& o) {
    // found is checked before refusal, so a missing record reports nothing to undo even if a
    // refusal is set.
    if (!o.found) return "There is nothing to undo.";
    if (!o.refusal.empty()) return "Nothing was undone.";
    std::string text = "Undone: " + Messages(o.restored) + " restored";
    if (o.CopiesRemoved() > 0) text += ", " + std::to_string(o.CopiesRemoved()) + " transferred copies removed";
    // left and copiesLeft are summed; e.g. 3 restored, 2 copies removed and 1 left give "Undone: 3
    // messages restored, 2 transferred copies removed; 1 left as they were."
    if (o.left + o.copiesLeft > 0) text += "; " + std::to_string(o.left + o.copiesLeft) + " left as they were";
    return text + ".";
}

void ForgetMailfoldersRead(CTavixTApp& app, const std::vector<std::string>& paths) {
    auto named = [&](const std::string& path) {
        return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return PathsEqual(p, path); });
    };
    // Paths compare with PathsEqual rather than ==; messages of a named mailfolder leave
    // messageTable and its node's parsed flag is cleared, so the next scan reads it again.
    std::erase_if(app.messageTable, [&](const STR_MESSAGE& m) { return named(m.mailfolder->path); });
    for (auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && named(node.path)) node.parsed = 0;
}
