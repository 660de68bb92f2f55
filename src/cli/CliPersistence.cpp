#include "cli/CliPersistence.h"

#include "platform/StoragePlaces.h"
#include "storage/AppState.h"
#include "storage/DataFiles.h"
#include "storage/SettingsStore.h"

std::string CliDataFolder(const CliContext& ctx) {
    CTavixTApp app;
    SettingsStore store;
    return SetUpStorage(app, store, ctx.dataDir);
}

bool CliReadListFile(const std::string& path, std::vector<std::string>& list) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, true, false, lines)) return false;
    list = std::move(lines);
    return true;
}

bool CliWriteListFile(const std::vector<std::string>& list, const std::string& path) {
    return WriteTextLines(list, path);
}

bool CliSaveCheckStates(const CTavixTApp& app, const std::string& path) {
    return SaveCheckStates(app.mailfolderTable, path);
}

void CliLoadCheckStates(CTavixTApp& app, const std::string& path) { LoadCheckStates(app.mailfolderTable, path); }
