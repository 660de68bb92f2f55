#pragma once
// What every command that works on the mailfolder tree needs: the profile collection
// (Profiles.lst, the default profiles folders, --profile folders for this run), the
// prioritized mailfolders, and the tree with the stored check states applied.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "thunderbird/MailfolderTree.h"

// The data folder ("--data-dir", else $XDG_DATA_HOME/Tavix/, else ~/.local/share/Tavix/),
// created when missing; ends in "/".
std::string CliDataFolder(const CliContext& ctx);
// Adds a repeatable "--profile DIR" option (profile folders used for this run only).
void AddProfileOption(CLI::App* sub, std::vector<std::string>& profileOverrides);
// An absolute, normalised folder path with one trailing "/".
std::string CliFolderPath(const std::string& folder);
// The profile collection as a run starts with it: Profiles.lst of the data folder, then the
// default profiles folders, then the stored command-line profile (app.settings). Sets
// app.dataFolder from the context unless it is already set.
void LoadCliProfiles(const CliContext& ctx, CTavixTApp& app);
// Fills app.dataFolder, app.profiles (plus the overrides) and app.prioritizedMailfolders,
// then builds the tree (with tree, or an internal one) and applies Stats.xml. False, with a
// message on stderr, when an override is not a folder.
bool LoadCliState(const CliContext& ctx, const std::vector<std::string>& profileOverrides, CTavixTApp& app,
                  CMailfolderTree* tree = nullptr);
