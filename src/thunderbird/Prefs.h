#pragma once
// Reader of a Thunderbird profile's prefs.js: the user_pref lines as name/value texts.
#include <string>
#include <string_view>
#include <vector>

struct PrefTable {
    // Parallel lists: names[i] belongs to values[i]. Values are kept as written between the
    // separators (no unescaping; booleans and numbers stay text).
    std::vector<std::string> names;
    std::vector<std::string> values;

    // prefix + "." + suffix (or prefix alone when suffix is empty); the first name equal to it
    // ignoring ASCII case gives the value; empty when none.
    std::string Lookup(std::string_view prefix, std::string_view suffix) const;
};

// Splits one line of prefs.js; false for anything but user_pref("name", value);
bool ParsePrefLine(std::string_view line, std::string& name, std::string& value);
// The recognised lines of already read text lines, in order.
PrefTable ParsePrefLines(const std::vector<std::string>& lines);
// Reads prefs.js whole-line, UTF-8; empty table when the file is missing or unreadable.
PrefTable ReadPrefsFile(const std::string& path);
