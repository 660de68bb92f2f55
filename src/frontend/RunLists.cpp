/*
 * Reads and writes the data folder's list files. At the start of a run it fills the application's
 * profile collection and prioritized mailfolders from them, and at the end it saves both.
 */
#include "frontend/RunLists.h"

#include "storage/AppState.h"
#include "storage/DataFiles.h"
#include "thunderbird/Profiles.h"

bool ReadListFile(const std::string& path, std::vector<std::string>& list) {
    std::vector<std::string> lines;
    // Reading into a local vector first keeps the caller's list unchanged when the read fails.
    if (!ReadTextLines(path, true, false, lines)) return false;
    list = std::move(lines);
    return true;
}

bool WriteListFile(const std::vector<std::string>& list, const std::string& path) { return WriteTextLines(list, path); }

void LoadProfileCollection(CTavixTApp& app) {
    std::vector<std::string> saved;
    // The read's result is ignored: a missing Profiles.lst leaves saved empty, and
    // DiscoverProfiles still gets the default folders and the command-line profile.
    ReadListFile(app.dataFolder + kProfilesFileName, saved);
    DiscoverProfiles(app.profiles, saved, DefaultProfilesFolders(), app.settings.commandLineProfile);
}

void LoadPrioritizedList(CTavixTApp& app) {
    ReadListFile(app.dataFolder + kPrioritizedFileName, app.prioritizedMailfolders);
}

bool SaveRunLists(const CTavixTApp& app) {
    // The profiles are saved first and their result is kept, so the prioritized list is still
    // written when saving the profiles fails.
    const bool profiles = SaveProfiles(app.profiles, app.dataFolder + kProfilesFileName, WriteListFile);
    return SavePrioritizedMailfolders(app) && profiles;
}
