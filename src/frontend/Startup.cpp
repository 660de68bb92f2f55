/*
 * Turns the command line into a name-to-value table and reads the data-folder and autostart
 * switches from it. It also builds the single-instance names, the Thunderbird notice, the server
 * tool's path and arguments, and the help file path. When the main window closes, it copies that
 * window's state into the settings. ParseCommandLineOptions comes first; DataDirOption,
 * WinStartOption and DataChoosingArguments only read its table.
 */
#include "frontend/Startup.h"

#include <filesystem>

#include "core/AppSettings.h"

OptionTable ParseCommandLineOptions(const std::vector<std::string>& arguments) {
    OptionTable table;
    // pending is the last switch still waiting for a value; longPending marks that it was written
    // with "--".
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
        // A lone "/" or "-" has size 1 and counts as a plain value. Example: {"/WinStart",
        // "--data-dir", "/home/u/d"} records WinStart=TRUE, then data-dir=TRUE, which the
        // long-pending branch replaces with "/home/u/d".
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
    // A switch given without a value keeps "TRUE", which counts as no folder.
    if (found == options.end() || found->second == "TRUE") return {};
    return found->second;
}

bool WinStartOption(const OptionTable& options) { return options.count("WinStart") != 0; }

std::vector<std::string> DataChoosingArguments(const OptionTable& options) {
    const std::string dataDir = DataDirOption(options);
    if (dataDir.empty()) return {};
    std::error_code error;
    // When making the path absolute fails, the folder is passed on as given rather than dropped.
    const std::filesystem::path absolute = std::filesystem::absolute(dataDir, error);
    return {"--data-dir", error ? dataDir : absolute.string()};
}

// Both names share the prefix and GUID, so the lock and the server of one program match; only the
// lock adds ".lock".
std::string InstanceLockName() { return std::string("Tavix4ThunderbirdMainWindow-") + kInstanceGuid + ".lock"; }
std::string InstanceServerName() { return std::string("Tavix4ThunderbirdMainWindow-") + kInstanceGuid; }

STR_THUNDERBIRD_NOTICE ThunderbirdNotice(const std::string& productName) {
    STR_THUNDERBIRD_NOTICE n;
    n.caption = productName;
    n.text = productName + " will now close running instance of Thunderbird.\r\n"
                           "If you are in the middle of something save your work, then hit 'Proceed'.";
    n.extraText =
        "Thunderbird can not be used while current session is active. When you end the session Thunderbird will be "
        "re-started automatically.\r\n\r\n"
        "To turn off extra warnings, click 'Settings/Misc' from the main menu, and uncheck related box.";
    n.button1 = "&Proceed";
    return n;
}

// The folder is joined without adding a separator, so it must already end in one; the same holds
// for the data folder below.
std::string ServerToolPath(const std::string& executableFolder) { return executableFolder + "kelvo"; }

std::vector<std::string> ServerToolArguments(const std::string& dataFolder) {
    return {"/import:thunderbird", dataFolder + "Profiles.lst"};
}

std::string HelpFilePath(const std::string& executableFolder) { return executableFolder + kUserGuideFileName; }

void ApplyClosingWindowState(CAppSettings& s, bool maximised, bool minimised, const STR_RECT& r, int mainView,
                             bool menuShown) {
    // Maximised wins over minimised; the rectangle is written only for state 0, so closing
    // maximised or minimised keeps the rectangle stored earlier.
    if (maximised) s.mainState = 2;
    else if (minimised) s.mainState = 1;
    else {
        s.mainState = 0;
        s.mainLeft = r.left;
        s.mainTop = r.top;
        s.mainRight = r.right;
        s.mainBottom = r.bottom;
    }
    s.mainView = mainView;
    s.showMainMenu = menuShown ? 1 : 0;
}
