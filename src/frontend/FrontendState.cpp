/*
 * Wires the app object to its files and services the same way for both front ends. List files are
 * whole-line reads and writes; the profile collection combines the saved list with discovered
 * folders; and the check-state hooks and scan services are closures holding a file path or the app
 * for later calls.
 */
#include "frontend/FrontendState.h"

#include "storage/AppState.h"
#include "storage/DataFiles.h"
#include "storage/Log.h"
#include "thunderbird/ProcessControl.h"
#include "thunderbird/Profiles.h"

bool ReadListFile(const std::string& path, std::vector<std::string>& list) {
    std::vector<std::string> lines;
    // The list is replaced only after a successful read, so a missing file leaves its earlier
    // contents.
    if (!ReadTextLines(path, true, false, lines)) return false;
    list = std::move(lines);
    return true;
}

bool WriteListFile(const std::vector<std::string>& list, const std::string& path) { return WriteTextLines(list, path); }

void LoadProfileCollection(CTavixTApp& app) {
    std::vector<std::string> saved;
    ReadListFile(app.dataFolder + kProfilesFileName, saved);
    DiscoverProfiles(app.profiles, saved, DefaultProfilesFolders(), app.settings.commandLineProfile);
}

void LoadPrioritizedList(CTavixTApp& app) {
    ReadListFile(app.dataFolder + kPrioritizedFileName, app.prioritizedMailfolders);
}

bool SaveRunLists(const CTavixTApp& app) {
    // Profiles are saved first into a variable so the prioritized list is still saved when that
    // fails; the result is true only if both succeed.
    const bool profiles = SaveProfiles(app.profiles, app.dataFolder + kProfilesFileName, WriteListFile);
    return SavePrioritizedMailfolders(app) && profiles;
}

void ConnectCheckStates(CMailfolderTree& tree, const std::string& dataFolder) {
    const std::string stats = dataFolder + kStatsFileName;
    // The path is captured by value, so the hooks do not depend on dataFolder after this call.
    tree.saveCheckStates = [stats](const CTavixTApp& a) { SaveCheckStates(a.mailfolderTable, stats); };
    tree.loadCheckStates = [stats](CTavixTApp& a) { LoadCheckStates(a.mailfolderTable, stats); };
}

CScanServices MakeScanServices(CTavixTApp& app, std::function<void(const std::string&)> beforeAppend) {
    CScanServices services;
    const std::string logPath = LogFilePath(app);
    services.appendLog = [logPath, beforeAppend](const std::string& block) {
        if (beforeAppend) beforeAppend(block);
        return AppendLog(logPath, block);
    };
    // app is captured by reference, so the services must not outlive it. A call with scans 0 and
    // nothing compared or found still records a scan end with zero counts.
    services.addStatistics = [&app](int64_t scans, int64_t compared, int64_t dups) {
        if (scans) CountScanStarted(app.sessionStatistics);
        if (compared || dups || !scans) CountScanEnded(app.sessionStatistics, compared, dups);
    };
    services.isThunderbirdRunning = [] { return IsThunderbirdRunning(); };
    return services;
}
