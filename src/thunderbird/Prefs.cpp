/*
 * Reads a Thunderbird prefs.js into a PrefTable of parallel name and value lists. ReadPrefsFile
 * gets whole UTF-8 lines through ReadTextLines and passes them to ParsePrefLines. ParsePrefLines
 * keeps only the lines that ParsePrefLine accepts, in file order. Lookup searches that table one
 * entry at a time.
 */
#include "thunderbird/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "core/Text.h"
#include "storage/DataFiles.h"

namespace {
// Strips every leading and trailing double quote, not just one pair: "\"mail.server\"" becomes
// mail.server. Quotes inside the text stay.
std::string_view TrimQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}
}  // namespace

std::string PrefTable::Lookup(std::string_view prefix, std::string_view suffix) const {
    // For example, prefix "mail.server.server1" and suffix "hostname" give the key
    // "mail.server.server1.hostname".
    std::string key(prefix);
    if (!suffix.empty()) {
        key += '.';
        key += suffix;
    }
    // Bounded by both sizes so that lists of different lengths are never overrun. The first match
    // wins, so an earlier entry with a repeated name hides a later one.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (EqualsNoCase(names[i], key)) return values[i];
    return {};
}

bool ParsePrefLine(std::string_view line, std::string& name, std::string& value) {
    constexpr std::string_view head = "user_pref(";
    constexpr std::string_view tail = ");";
    // A line shorter than "user_pref(" plus ");" cannot carry both ends.
    if (line.size() < head.size() + tail.size()) return false;
    if (line.substr(0, head.size()) != head || line.substr(line.size() - tail.size()) != tail) return false;
    // For example, user_pref("a.b", true); leaves "a.b", true for the split below.
    line = line.substr(head.size(), line.size() - head.size() - tail.size());
    // Splits at the first ", ", so a comma and space inside the value stays in the value.
    const size_t separator = line.find(", ");
    if (separator == std::string_view::npos) return false;
    const std::string_view n = TrimQuotes(line.substr(0, separator));
    // A name that is empty after trimming is refused; an empty value is accepted.
    if (n.empty()) return false;
    name = std::string(n);
    value = std::string(TrimQuotes(line.substr(separator + 2)));
    return true;
}

PrefTable ParsePrefLines(const std::vector<std::string>& lines) {
    PrefTable table;
    std::string name, value;
    for (const auto& line : lines) {
        // The buffers are reused and are overwritten only when a line is accepted.
        if (!ParsePrefLine(line, name, value)) continue;
        table.names.push_back(name);
        table.values.push_back(value);
    }
    return table;
}

PrefTable ReadPrefsFile(const std::string& path) {
    std::vector<std::string> lines;
    // Whole lines, UTF-8: the reader of the list files.
    if (!ReadTextLines(path, true, false, lines)) return {};
    return ParsePrefLines(lines);
}
