/*
 * Finds this user's Thunderbird processes, reads their executable and profile, closes them and
 * starts Thunderbird again. SelectedThunderbirds is the shared filter: it takes
 * FindProcessesByName's result for the Thunderbird names and applies the optional selector.
 * Callers then drop Gecko content processes. FindThunderbirdProcesses turns each main process into
 * an executable and a profile, both made absolute against that process's working folder.
 * CheckThunderbirdAtStart stores these into app.settings and then runs the guard. StartThunderbird
 * later relaunches Thunderbird from those settings as an argument vector.
 */
#include "thunderbird/ProcessControl.h"

#include <algorithm>
#include <filesystem>

#include "core/Text.h"
#include "thunderbird/Profiles.h"

namespace {
// Returns the text after the last '/', or the whole text when there is none:
// "/usr/lib/thunderbird/thunderbird-bin" gives "thunderbird-bin".
std::string BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string StripQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

// Compares ignoring ASCII case, so "Thunderbird" also matches.
bool IsThunderbirdName(std::string_view name) {
    return std::any_of(kThunderbirdExecutableNames.begin(), kThunderbirdExecutableNames.end(),
                       [&](const std::string& n) { return EqualsNoCase(name, n); });
}

// Gecko's helper processes carry "-contentproc"; only the main process is asked to end.
bool IsContentProcess(const STR_PROCESS& p) {
    return std::any_of(p.arguments.begin(), p.arguments.end(),
                       [](const std::string& a) { return a == "-contentproc"; });
}

// An empty or absolute path, or a missing working folder, returns the path unchanged. Otherwise
// the two are joined and normalised: "../p" with "/home/u/x" gives "/home/u/p".
std::string Absolute(const std::string& path, const std::string& workingFolder) {
    if (path.empty() || path.front() == '/' || workingFolder.empty()) return path;
    return (std::filesystem::path(workingFolder) / path).lexically_normal().string();
}

// The current user's Thunderbird processes that the selector takes; otherUsers counts the
// main processes of other users it would have taken.
std::vector<STR_PROCESS> SelectedThunderbirds(const ProcessSelector& select, int* otherUsers = nullptr) {
    // Other users' processes are collected only when the caller asks for the count.
    std::vector<STR_PROCESS> others;
    std::vector<STR_PROCESS> all = FindProcessesByName(kThunderbirdExecutableNames, otherUsers ? &others : nullptr);
    std::vector<STR_PROCESS> chosen;
    for (auto& p : all)
        if (!select || select(p)) chosen.push_back(std::move(p));
    if (otherUsers) {
        *otherUsers = 0;
        for (const auto& p : others)
            if ((!select || select(p)) && !IsContentProcess(p)) ++*otherUsers;
    }
    return chosen;
}
}  // namespace

bool IsProcessRunning(std::string_view executableName) {
    return !FindProcessesByName({std::string(executableName)}).empty();
}

bool IsThunderbirdRunning(const ProcessSelector& select) { return !SelectedThunderbirds(select).empty(); }

std::vector<std::string> GetProcessCommandLine(std::string_view executableName) {
    const auto found = FindProcessesByName({std::string(executableName)});
    // Skips content processes, so the main process's arguments are returned.
    for (const auto& p : found)
        if (!IsContentProcess(p)) return p.arguments;
    return {};
}

bool ParseThunderbirdCommandLine(const std::vector<std::string>& arguments, std::string& executablePath,
                                 std::string& profile) {
    // arguments.size() marks that no executable was found.
    size_t executable = arguments.size();
    for (size_t i = 0; i < arguments.size(); ++i)
        if (IsThunderbirdName(BaseName(StripQuotes(arguments[i])))) {
            executable = i;
            break;
        }
    if (executable == arguments.size()) return false;
    executablePath = StripQuotes(arguments[executable]);
    // The search starts after the executable, so options before it are ignored. i + 1 < size
    // ignores a "-profile" given as the last argument. Example: {"/usr/bin/thunderbird",
    // "-profile", "p"} gives profile "p".
    for (size_t i = executable + 1; i + 1 < arguments.size(); ++i)
        if (EqualsNoCase(arguments[i], "-profile") || EqualsNoCase(arguments[i], "--profile")) {
            profile = StripQuotes(arguments[i + 1]);
            break;
        }
    return true;
}

std::vector<STR_THUNDERBIRD_PROCESS> FindThunderbirdProcesses(const ProcessSelector& select, int* otherUsers) {
    std::vector<STR_THUNDERBIRD_PROCESS> result;
    for (const auto& p : SelectedThunderbirds(select, otherUsers)) {
        if (IsContentProcess(p)) continue;
        STR_THUNDERBIRD_PROCESS t;
        t.pid = p.pid;
        t.uid = p.uid;
        t.arguments = p.arguments;
        // The result is ignored. When no argument names Thunderbird, both fields stay empty.
        ParseThunderbirdCommandLine(p.arguments, t.executablePath, t.profile);
        // A bare name such as "thunderbird" is replaced by the process's own executable path when
        // that path's file name is a Thunderbird name; otherwise it is looked up on PATH.
        if (!t.executablePath.empty() && t.executablePath.find('/') == std::string::npos) {
            // Found through PATH when it was started.
            if (IsThunderbirdName(BaseName(p.executablePath))) t.executablePath = p.executablePath;
            else t.executablePath = FindOnPath(t.executablePath);
        }
        t.executablePath = Absolute(t.executablePath, p.workingFolder);
        // Thunderbird takes a relative profile against its working folder.
        t.profile = Absolute(t.profile, p.workingFolder);
        result.push_back(std::move(t));
    }
    return result;
}

bool CheckThunderbirdAtStart(CTavixTApp& app, const std::function<void()>& showNotice,
                             const std::function<void(const CTavixTApp&)>& storeSettings,
                             const ProcessSelector& select, const std::function<void()>& closeWindows) {
    if (!IsThunderbirdRunning(select)) return false;
    // Set before the processes are read, so it holds even if they have ended by then.
    app.ThunderbirdClosedAtStart = true;
    const auto processes = FindThunderbirdProcesses(select);
    std::string executable, profile;
    // Only the first main process counts. With none, empty strings replace the stored executable
    // and profile.
    if (!processes.empty()) {
        executable = processes.front().executablePath;
        profile = processes.front().profile;
    }
    app.settings.thunderbirdPath = executable;
    app.settings.commandLineProfile = profile;
    // The settings are stored before the notice and before any window is closed.
    if (storeSettings) storeSettings(app);
    if (app.settings.displayExtraWarnings == 1 && showNotice) showNotice();
    // A given closeWindows replaces the default guard entirely.
    if (closeWindows) closeWindows();
    else CloseThunderbirdWindows(select);
    return true;
}

int CloseThunderbirdWindows(const ProcessSelector& select) {
    // Counts only requests that RequestProcessEnd accepted; it does not wait for the processes to
    // end.
    int asked = 0;
    for (const auto& p : SelectedThunderbirds(select)) {
        if (IsContentProcess(p)) continue;
        if (RequestProcessEnd(p.pid)) ++asked;
    }
    return asked;
}

bool StartThunderbird(const CTavixTApp& app, const std::vector<std::string>& extraArguments) {
    std::string executable = app.settings.thunderbirdPath;
    // A bare name is resolved on PATH; an empty path stays empty and fails the next check.
    if (!executable.empty() && executable.find('/') == std::string::npos) executable = FindOnPath(executable);
    // FileExists also refuses paths shorter than 4 characters and directories.
    if (!FileExists(executable)) return false;
    std::vector<std::string> arguments{executable};
    const std::string& profile = app.settings.commandLineProfile;
    // Trailing slashes are trimmed but a lone "/" is kept: "/home/u/p//" is passed as "/home/u/p".
    if (DirectoryExists(profile)) {
        std::string folder = profile;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        arguments.push_back("-profile");
        arguments.push_back(folder);
    }
    // Extra arguments come after the profile option, in their given order.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return StartDetachedProcess(arguments);
}
