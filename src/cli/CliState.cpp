/*
 * Prepares the application object for commands that work on the tree. It fills in the data folder,
 * the profile collection plus any --profile folders, and the prioritized list, then builds a
 * mailfolder tree connected to the stored check states and reloads it.
 */
#include "cli/CliState.h"

#include <filesystem>
#include <iostream>

#include "core/Text.h"
#include "frontend/CheckStates.h"
#include "frontend/RunLists.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/Profiles.h"

std::string CliDataFolder(const CliContext& ctx) {
    CTavixTApp app;
    SettingsStore store;
    return SetUpStorage(app, store, ctx.dataDir);
}

namespace fs = std::filesystem;

void AddProfileOption(CLI::App* sub, std::vector<std::string>& profileOverrides) {
    sub->add_option("--profile", profileOverrides, "Thunderbird profile folder to use for this run (repeatable)")
        ->type_name("DIR");
}

std::string CliFolderPath(const std::string& folder) {
    std::error_code ec;
    // If absolute() fails, the folder is kept as given; either way one trailing slash is added, so
    // "/a/b/../c" gives "/a/c/".
    std::string path = fs::absolute(folder, ec).lexically_normal().string();
    if (ec) path = folder;
    return WithOneTrailingSlash(path);
}

void LoadCliProfiles(const CliContext& ctx, CTavixTApp& app) {
    // A data folder already chosen by the settings storage is kept.
    if (app.dataFolder.empty()) app.dataFolder = CliDataFolder(ctx);
    LoadProfileCollection(app);
}

bool LoadCliState(const CliContext& ctx, const std::vector<std::string>& profileOverrides, CTavixTApp& app,
                  CMailfolderTree* tree) {
    LoadCliProfiles(ctx, app);
    // Overrides are checked in order. The first missing folder stops with false, and the overrides
    // before it stay added.
    for (const auto& folder : profileOverrides) {
        if (!DirectoryExists(folder)) {
            std::cerr << "tavixt-cli: profile folder not found: " << folder << "\n";
            return false;
        }
        const std::string path = CliFolderPath(folder);
        bool known = false;
        // Each existing profile is compared with a trailing slash added, so "/p" and "/p/" count
        // as the same folder.
        for (const auto& entry : app.profiles) known = known || PathsEqual(WithOneTrailingSlash(entry), path);
        if (!known) app.profiles.push_back(path);
    }
    LoadPrioritizedList(app);
    // The local tree is used when the caller passes none, and it is discarded on return.
    CMailfolderTree local(app);
    CMailfolderTree& target = tree ? *tree : local;
    // Stats.xml of the data folder is connected to the tree before the tree is reloaded.
    ConnectCheckStates(target, app.dataFolder);
    target.ReloadMailfolderTree(true);
    return true;
}
