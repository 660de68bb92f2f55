/*
 * Turns the argument list into a map of names to values, then reads the data-folder and autostart
 * options from it; DataChoosingArguments rebuilds the data-folder arguments so that a later run
 * can be given them.
 */
#include "frontend/OptionTable.h"

#include <filesystem>

OptionTable ParseCommandLineOptions(const std::vector<std::string>& arguments) {
    OptionTable table;
    std::string pending;
    bool longPending = false;
    for (const auto& a : arguments) {
        // A long option ("--data-dir DIR") takes the next argument even when it is an
        // absolute path, which would otherwise read as a "/" switch.
        if (longPending && !a.empty() && a[0] != '-') {
            table[pending] = a;
            pending.clear();
            longPending = false;
            continue;
        }
        // A lone "/" or "-" is one character long, so it counts as a value. A new switch replaces
        // any pending one, so "/a /b" leaves a as "TRUE".
        if (a.size() > 1 && (a[0] == '/' || a[0] == '-')) {
            longPending = a.rfind("--", 0) == 0;
            std::string name = a.substr(longPending ? 2 : 1);
            table[name] = "TRUE";
            pending = name;
        } else if (!pending.empty()) {
            table[pending] = a;
            pending.clear();
        }
    }
    return table;
}

std::string DataDirOption(const OptionTable& options) {
    const auto found = options.find("data-dir");
    // A bare "--data-dir" keeps the value "TRUE" and counts as no folder.
    if (found == options.end() || found->second == "TRUE") return {};
    return found->second;
}

// Being present is enough and the value is ignored; the case must match, so "/winstart" is not
// found.
bool WinStartOption(const OptionTable& options) { return options.count("WinStart") != 0; }

std::vector<std::string> DataChoosingArguments(const OptionTable& options) {
    const std::string dataDir = DataDirOption(options);
    if (dataDir.empty()) return {};
    std::error_code error;
    // If making the path absolute fails, the folder is passed on as given.
    const std::filesystem::path absolute = std::filesystem::absolute(dataDir, error);
    return {"--data-dir", error ? dataDir : absolute.string()};
}
