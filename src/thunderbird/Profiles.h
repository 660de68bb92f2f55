#pragma once
// The profile folders the system works on, where they are found, and the "&Profile" menu's
// add and remove operations. Folder paths end with exactly one "/".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TavixTApp.h"
#include "thunderbird/MenuModel.h"

using ProfilesCollection = std::vector<std::string>;

inline constexpr const char* kProfileFolderNotValid = "This folder does not appear as valid Mozilla Profile-folder.";
inline constexpr const char* kProfileFolderAlreadyAdded = "This folder was already added to Profiles-collection.";

// A file exists when the path has at least 4 characters, is not a directory, and is there.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Trailing "/" removed, then one added (an empty text stays empty).
std::string WithOneTrailingSlash(std::string_view folder);

// The folders in which Thunderbird keeps its profiles for the current user ($HOME):
// ~/.thunderbird/, the snap and the flatpak variants, in this order, existing or not.
std::vector<std::string> DefaultProfilesFolders();

// Fills the collection at start-up: the saved list (exact repeats dropped), then every
// sub-folder holding prefs.js of each existing default profiles folder, then the
// command-line profile when it is an existing directory; a folder already in the
// collection (by path, or the same folder through another path) is not added again.
void DiscoverProfiles(ProfilesCollection& profiles, const std::vector<std::string>& savedList,
                      const std::vector<std::string>& defaultProfilesFolders, std::string_view commandLineProfile);

// Appends folder (given one trailing "/") after the two checks (a folder that is already in
// the collection through another path counts as added); on refusal returns false
// with message set to one of the two texts above and leaves the collection unchanged.
bool AddProfileFolder(ProfilesCollection& profiles, std::string_view folder, std::string& message);
// Removes the first entry equal to path exactly; false when there is none.
bool RemoveProfileFolder(ProfilesCollection& profiles, std::string_view path);
// The "&Remove" sub-menu: one item per entry, in collection order, text = last path
// component, kind 1, numbers from the dynamic command counter.
std::vector<STR_MENU_ENTRY> BuildRemoveMenu(CMenuCommands& commands, const ProfilesCollection& profiles);

// Writes the collection as the list file "Profiles.lst" through the given list writer.
using WriteListFunction = std::function<bool(const std::vector<std::string>& list, const std::string& path)>;
bool SaveProfiles(const ProfilesCollection& profiles, const std::string& listPath, const WriteListFunction& writeTextLines);
