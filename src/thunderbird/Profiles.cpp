/*
 * Keeps the collection of profile folders as paths ending in one "/". It provides stat-based
 * existence tests and path normalisation, and discovery from the saved list, the default profiles
 * folders and the command-line profile. It also adds and removes folders, builds the Remove menu
 * and finds a menu item by command number. Contains counts a folder as present when its path or
 * the folder itself matches, so a link to a known folder is not added twice.
 */
#include "thunderbird/Profiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/Text.h"
#include "thunderbird/MailfolderFiles.h"

namespace fs = std::filesystem;

bool FileExists(std::string_view path) {
    // A path under 4 characters never counts as a file. stat follows links, and anything that is
    // not a directory counts.
    if (path.size() < 4) return false;
    struct stat st {};
    if (stat(std::string(path).c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(std::string(path).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

// "/home/u///" gives "/home/u/"; "///" gives "/".
std::string WithOneTrailingSlash(std::string_view folder) {
    if (folder.empty()) return {};
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    std::string out(folder);
    if (out != "/") out += '/';
    return out;
}

std::vector<std::string> DefaultProfilesFolders() {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, no default folders are returned.
    if (!home || !*home) return {};
    const std::string base = WithOneTrailingSlash(home);
    return {base + ".thunderbird/", base + "snap/thunderbird/common/.thunderbird/",
            base + ".var/app/org.mozilla.Thunderbird/.thunderbird/"};
}

namespace {
// A profile is the folder it is: another path to the same folder (a link) is the same profile.
bool Contains(const ProfilesCollection& profiles, std::string_view folder) {
    // Both sides are normalised first, so "/p" and "/p/" match.
    const std::string wanted = WithOneTrailingSlash(folder);
    return std::any_of(profiles.begin(), profiles.end(), [&](const std::string& entry) {
        const std::string known = WithOneTrailingSlash(entry);
        return PathsEqual(known, wanted) || SameFile(known, wanted);
    });
}

void AppendIfProfile(ProfilesCollection& profiles, const std::string& candidate) {
    // Only a folder holding prefs.js counts. The candidate must already end in "/".
    if (FileExists(candidate + "prefs.js") && !Contains(profiles, candidate)) profiles.push_back(candidate);
}
}  // namespace

void DiscoverProfiles(ProfilesCollection& profiles, const std::vector<std::string>& savedList,
                      const std::vector<std::string>& defaultProfilesFolders, std::string_view commandLineProfile) {
    // Saved entries are taken as written: not normalised and not checked for prefs.js. Only empty
    // entries and exact repeats are dropped.
    profiles.clear();
    for (const auto& entry : savedList)
        if (!entry.empty() && std::find(profiles.begin(), profiles.end(), entry) == profiles.end())
            profiles.push_back(entry);

    for (const auto& folder : defaultProfilesFolders) {
        if (!DirectoryExists(folder)) continue;
        // Listed by name so that discovery does not depend on the file system's order.
        std::vector<std::string> names;
        std::error_code ec;
        // A listing error stops that folder silently, and an entry whose type cannot be read is
        // skipped.
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        const std::string base = WithOneTrailingSlash(folder);
        for (const auto& name : names) AppendIfProfile(profiles, base + name + "/");
    }

    // The command-line profile comes last, so it is appended only when no earlier entry is the
    // same folder.
    if (DirectoryExists(commandLineProfile)) AppendIfProfile(profiles, WithOneTrailingSlash(commandLineProfile));
}

bool AddProfileFolder(ProfilesCollection& profiles, std::string_view folder, std::string& message) {
    message.clear();
    const std::string chosen = WithOneTrailingSlash(folder);
    // A size of 2 or less refuses "/" and single-letter folders such as "a/".
    if (chosen.size() <= 2 || !FileExists(chosen + "prefs.js")) {
        message = kProfileFolderNotValid;
        return false;
    }
    if (Contains(profiles, chosen)) {
        message = kProfileFolderAlreadyAdded;
        return false;
    }
    // Stored in its normalised form, one trailing "/".
    profiles.push_back(chosen);
    return true;
}

bool RemoveProfileFolder(ProfilesCollection& profiles, std::string_view path) {
    // Matches the exact text only: "/p" does not remove "/p/".
    const auto it = std::find(profiles.begin(), profiles.end(), path);
    if (it == profiles.end()) return false;
    profiles.erase(it);
    return true;
}

std::vector<STR_MENU_ENTRY> BuildRemoveMenu(CMenuCommands& commands, const ProfilesCollection& profiles) {
    std::vector<STR_MENU_ENTRY> menu;
    for (const auto& entry : profiles) {
        std::string_view text = entry;
        // Trailing slashes and whitespace go first, then everything up to the last '/':
        // "/home/u/.thunderbird/abc.default/" shows as "abc.default".
        while (!text.empty() && (text.back() == '/' || text.back() == ' ' || text.back() == '\t' ||
                                 text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        const size_t slash = text.rfind('/');
        if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
        STR_MENU_ENTRY item;
        item.text = std::string(text);
        // Each build draws new numbers, so a rebuilt menu never reuses the previous build's
        // numbers.
        item.commandNumber = commands.Next();
        item.kind = MENU_ITEM_PROFILE_FOLDER;
        item.path = entry;
        menu.push_back(std::move(item));
    }
    return menu;
}

bool SaveProfiles(const ProfilesCollection& profiles, const std::string& listPath, const WriteListFunction& writeTextLines) {
    // False when no writer is given.
    return writeTextLines && writeTextLines(profiles, listPath);
}

const STR_MENU_ENTRY* FindMenuCommand(const std::vector<STR_MENU_ENTRY>& menu, int32_t commandNumber) {
    for (const auto& entry : menu) {
        // A pop-up never matches itself, but its children are still searched depth-first. The
        // first match in menu order is returned.
        if (entry.kind != MENU_ITEM_POPUP && entry.commandNumber == commandNumber) return &entry;
        if (const STR_MENU_ENTRY* found = FindMenuCommand(entry.children, commandNumber)) return found;
    }
    return nullptr;
}
