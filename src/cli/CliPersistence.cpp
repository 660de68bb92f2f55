/*
 * Thin forwards from the command-line tool to the shared storage functions for the data folder,
 * list files and Stats.xml.
 */
#include "cli/CliPersistence.h"

#include "frontend/RunLists.h"
#include "platform/StoragePlaces.h"
#include "storage/AppState.h"
#include "storage/DataFiles.h"
#include "storage/SettingsStore.h"

std::string CliDataFolder(const CliContext& ctx) {
    // A throwaway app and settings store: only the folder that SetUpStorage returns is kept.
    CTavixTApp app;
    SettingsStore store;
    return SetUpStorage(app, store, ctx.dataDir);
}

bool CliReadListFile(const std::string& path, std::vector<std::string>& list) { return ReadListFile(path, list); }

bool CliWriteListFile(const std::vector<std::string>& list, const std::string& path) { return WriteListFile(list, path); }

bool CliSaveCheckStates(const CTavixTApp& app, const std::string& path) {
    return SaveCheckStates(app.mailfolderTable, path);
}

void CliLoadCheckStates(CTavixTApp& app, const std::string& path) { LoadCheckStates(app.mailfolderTable, path); }
