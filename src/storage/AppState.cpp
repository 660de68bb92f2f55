/*
 * Loads and saves the settings and list files held on the application object. Single keys go
 * through the settings table lookup, whole pages through LoadSettingsGroup and SaveSettingsGroup,
 * and lists through line files in the data folder. SetUpStorage or InspectStorage must run first,
 * since they set app.dataFolder and store.settingsFilePath, on which every DataFilePath and store
 * access here depends. LoadApplicationState stores the incremented session count and then does the
 * same reads as LoadSettingsAndLists.
 */
#include "storage/AppState.h"

#include <climits>

#include "core/TavixTApp.h"
#include "platform/FileLayer.h"
#include "platform/StoragePlaces.h"
#include "storage/DataFiles.h"
#include "storage/SessionInformation.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsTable.h"

namespace {
// A key the settings table does not know is skipped silently, and the setting keeps its current
// value.
void Load(const SettingsStore& store, CAppSettings& settings, const char* section, const char* key) {
    if (const STR_SETTING* s = FindSetting(section, key)) LoadSetting(store, *s, settings);
}

// False both when the key is not in the table and when the write fails.
bool Save(SettingsStore& store, const CAppSettings& settings, const char* section, const char* key) {
    const STR_SETTING* s = FindSetting(section, key);
    return s && SaveSetting(store, *s, settings);
}

}  // namespace

const std::vector<std::string>& DefaultHeaderNames() {
    // A function-local static, built once, so the returned reference stays valid for the whole
    // run.
    static const std::vector<std::string> names{"From", "Subject", "To", "CC", "Date"};
    return names;
}

std::string SetUpStorage(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride) {
    // ChooseStorage must come first: the data folder chosen next depends on the store's allUsers
    // and portableConfigFiles values.
    store.ChooseStorage();
    return SetUpDataFolder(app, store, dataDirOverride, ExecutableFolder());
}

std::string InspectStorage(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride) {
    store.ChooseStorage();
    // The same path SetUpDataFolder computes, but the folder is never created.
    app.dataFolder = DataFolderFor(store, dataDirOverride, ExecutableFolder());
    store.settingsFilePath = app.dataFolder + kSettingsFileName;
    return app.dataFolder;
}

bool LoadApplicationState(CTavixTApp& app, SettingsStore& store) {
    CAppSettings& s = app.settings;

    // Session count: every start counts, also one that ends at once.
    const int previous = ReadSettingInt(store, "Session", "Number");
    // Saturates instead of overflowing: a stored INT_MAX stays INT_MAX rather than wrapping to
    // INT_MIN.
    s.sessionNumber = previous == INT_MAX ? INT_MAX : previous + 1;
    // Written before anything else is loaded, so the count survives a run that ends during the
    // later loads.
    const bool counted = Save(store, s, "Session", "Number");
    app.SessionStartText = SessionStartTextNow();
    app.sessionStatistics = SessionStatistics{};
    LoadSettingsAndLists(app, store);
    return counted;
}

void LoadSettingsAndLists(CTavixTApp& app, const SettingsStore& store) {
    CAppSettings& s = app.settings;
    Load(store, s, "Comparison", "TrimTextLeading");
    Load(store, s, "Comparison", "TrimTextTrailing");
    Load(store, s, "Comparison", "LightAlternative");
    Load(store, s, "Comparison", "CompareHeaders");
    app.headerNames.clear();
    // ReadTextLines returns false only when the file does not exist. An existing empty or
    // unreadable file gives an empty list and keeps the CompareHeaders value just loaded. The
    // override must follow the Load above, or the stored value would replace it.
    if (!ReadTextLines(DataFilePath(app, kHeadersFileName), true, false, app.headerNames)) {
        // No list yet: the usual headers, compared as listed (kept in memory only).
        app.headerNames = DefaultHeaderNames();
        s.compareHeaders = NameSelection::OnlyListed;
    }
    Load(store, s, "Comparison", "CompareAttachments");
    app.attachmentNames.clear();
    // A missing file simply leaves the cleared list empty.
    ReadTextLines(DataFilePath(app, kAttachmentsFileName), true, false, app.attachmentNames);
    Load(store, s, "Filters", "Match");
    // LoadFilters appends and skips entries equal to ones already listed, so without the clear the
    // old filters would stay.
    app.filters.clear();
    LoadFilters(DataFilePath(app, kFiltersFileName), app.filters);
    LoadSettingsGroup(store, SettingGroup::SchedulePage, s);
    Load(store, s, "Comparison", "CrossMailfolders");  // before CrossAccounts, which counts only with it
    Load(store, s, "Comparison", "CrossAccounts");
    Load(store, s, "Misc", "DisplayExtraWarnings");
    Load(store, s, "Notifications", "PlaySound");
    Load(store, s, "Notifications", "ShowScanSummary");
    Load(store, s, "Performance", "ScanningSpeed");
    Load(store, s, "Performance", "UseMorkFiles");

    LoadSettingsGroup(store, SettingGroup::Thunderbird, s);
    LoadMainWindowSettings(store, s);

    app.prioritizedMailfolders.clear();
    ReadTextLines(DataFilePath(app, kPrioritizedFileName), true, false, app.prioritizedMailfolders);
}

void LoadMainWindowSettings(const SettingsStore& store, CAppSettings& settings) {
    LoadSettingsGroup(store, SettingGroup::MainWindow, settings);
    LoadSettingsGroup(store, SettingGroup::WindowRect, settings);
    LoadSettingsGroup(store, SettingGroup::Splitters, settings);
    LoadSettingsGroup(store, SettingGroup::SettingsDialog, settings);
    // A rectangle too small to work with is replaced by the default one.
    if (static_cast<long long>(settings.mainRight) - settings.mainLeft <= 800) {
        settings.mainLeft = 10;
        settings.mainRight = 900;
    }
    if (static_cast<long long>(settings.mainBottom) - settings.mainTop <= 500) {
        settings.mainTop = 10;
        settings.mainBottom = 600;
    }
}

bool SaveMainWindowSettings(SettingsStore& store, const CAppSettings& settings) {
    bool ok = SaveSettingsGroup(store, SettingGroup::MainWindow, settings);
    // The save is written before "&& ok" so it is attempted even after an earlier failure; the
    // same pattern holds on the next line.
    if (settings.mainState == 0) ok = SaveSettingsGroup(store, SettingGroup::WindowRect, settings) && ok;
    return SaveSettingsGroup(store, SettingGroup::Splitters, settings) && ok;
}

bool SaveSplitterSettings(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::Splitters, settings);
}

bool SaveLastCategory(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::SettingsDialog, settings);
}

bool SaveComparisonSettings(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::ComparisonPage, settings);
}

bool SaveHeadersSettings(const CTavixTApp& app, SettingsStore& store) {
    const bool stored = SaveSettingsGroup(store, SettingGroup::HeadersPage, app.settings);
    const std::string path = DataFilePath(app, kHeadersFileName);
    bool anyEntry = false;
    // WriteTextLines skips empty entries and writes nothing when the result is empty and no file
    // exists yet, so a list of only empty names is detected here.
    for (const std::string& name : app.headerNames) anyEntry = anyEntry || !name.empty();
    // An emptied list must reach the disk as an empty file: a missing file would bring the
    // five default headers and "compare only the listed" back at the next start, and
    // change which messages count as duplicates.
    if (!anyEntry) return ReplaceFileAtomically(path, "") && stored;
    return WriteTextLines(app.headerNames, path) && stored;
}

bool SaveAttachmentsSettings(const CTavixTApp& app, SettingsStore& store) {
    const bool stored = SaveSettingsGroup(store, SettingGroup::AttachmentsPage, app.settings);
    // Unlike headers, an emptied list with no file may stay without one: a missing Attachments.lst
    // loads as the same empty list.
    return WriteTextLines(app.attachmentNames, DataFilePath(app, kAttachmentsFileName)) && stored;
}

bool SaveFiltersSettings(const CTavixTApp& app, SettingsStore& store) {
    const bool stored = SaveSettingsGroup(store, SettingGroup::FiltersPage, app.settings);
    return SaveFilters(app.filters, DataFilePath(app, kFiltersFileName)) && stored;
}

bool SaveScheduleSettings(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::SchedulePage, settings);
}

bool SaveMiscSettings(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::MiscPage, settings);
}

bool SaveThunderbirdSettings(SettingsStore& store, const CAppSettings& settings) {
    return SaveSettingsGroup(store, SettingGroup::Thunderbird, settings);
}

bool SavePrioritizedMailfolders(const CTavixTApp& app) {
    return WriteTextLines(app.prioritizedMailfolders, DataFilePath(app, kPrioritizedFileName));
}
