#pragma once
// Start-up loading and the matching saves of the settings and data files held by the
// application object. The settings table (storage/SettingsTable.h) gives every section,
// key and default; these functions add the order and the rules that go with it.
//
// Start-up order for a front end (GUI or command-line tool):
//   SettingsStore store;
//   SetUpStorage(app, store, dataDirOverride);   // storage choice, data folder, settings file
//   LoadApplicationState(app, store);            // session count, settings, lists
//   ... Thunderbird check, DiscoverProfiles, main window / command ...
//   SavePrioritizedMailfolders(app);             // at the end of the run
#include <string>
#include <vector>

class CTavixTApp;
class SettingsStore;
struct CAppSettings;

// The storage choice (administrators: "TavixT.cfg" beside the executable) and the data
// folder (dataDirOverride when not empty, created one level deep when missing); sets
// app.dataFolder and store.settingsFilePath. Returns the data folder.
std::string SetUpStorage(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride);
// The same without creating the data folder: for commands that only look.
std::string InspectStorage(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride);

// The header names compared when "Headers.lst" does not exist yet (and the Headers
// settings page's reset list): From, Subject, To, CC, Date.
const std::vector<std::string>& DefaultHeaderNames();

// The start-up reads that are not windows, in the start-up order:
//  1. Session/Number is read, increased by one and written back at once; the session
//     start text is set and the session statistics start at 0.
//  2. Comparison/TrimTextLeading, TrimTextTrailing, LightAlternative, CompareHeaders,
//     then "Headers.lst" (missing file: From, Subject, To, CC, Date and CompareHeaders 1);
//     CompareAttachments and "Attachments.lst"; Filters/Match and "Filters.xml";
//     Schedule/*; CrossMailfolders and CrossAccounts (CrossAccounts is 0 whenever
//     CrossMailfolders is 0); Misc, Notifications and Performance.
//  3. Apps/Thunderbird and Profiles/CommandLine (the Thunderbird check overwrites and
//     saves them when Thunderbird is running).
//  4. The main window's settings (LoadMainWindowSettings), so that a front end without
//     a main window has the comparison method, action and destination too.
//  5. "MailfoldersPrioritized.lst".
// The lists named above are replaced. Missing or unreadable files and values give the
// defaults silently. Returns false only when the session count could not be stored.
bool LoadApplicationState(CTavixTApp& app, SettingsStore& store);
// Steps 2 to 5 alone: reads only, nothing is written (also for commands that only look).
void LoadSettingsAndLists(CTavixTApp& app, const SettingsStore& store);

// The main window's settings, with the rule for the window rectangle: a width of 800 or
// less gives left 10 and right 900, a height of 500 or less gives top 10 and bottom 600.
void LoadMainWindowSettings(const SettingsStore& store, CAppSettings& settings);
// Main-window close: method, action, destination, column widths, sort keys, state,
// view, menu and splitters; the rectangle only when mainState is 0 (normal).
bool SaveMainWindowSettings(SettingsStore& store, const CAppSettings& settings);
// Every move of a splitter.
bool SaveSplitterSettings(SettingsStore& store, const CAppSettings& settings);
// Settings dialog closed with OK.
bool SaveLastCategory(SettingsStore& store, const CAppSettings& settings);

// Settings pages applied; each writes its values and, where it has one, its file.
bool SaveComparisonSettings(SettingsStore& store, const CAppSettings& settings);  // trims, LightAlternative
// CompareHeaders + Headers.lst (an empty list is stored as an empty file, never as none).
bool SaveHeadersSettings(const CTavixTApp& app, SettingsStore& store);
bool SaveAttachmentsSettings(const CTavixTApp& app, SettingsStore& store);        // CompareAttachments + Attachments.lst
bool SaveFiltersSettings(const CTavixTApp& app, SettingsStore& store);            // Filters/Match + Filters.xml
bool SaveScheduleSettings(SettingsStore& store, const CAppSettings& settings);    // WindowsStartup + weekdays
bool SaveMiscSettings(SettingsStore& store, const CAppSettings& settings);        // cross, warnings, sound, speed, mork
// Start-up, when Thunderbird was running: Apps/Thunderbird and Profiles/CommandLine.
bool SaveThunderbirdSettings(SettingsStore& store, const CAppSettings& settings);

// End of the run: "MailfoldersPrioritized.lst".
bool SavePrioritizedMailfolders(const CTavixTApp& app);
