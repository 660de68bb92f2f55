#pragma once
// Rules of the settings dialog and of its pages that hold plain values: categories, titles,
// button texts, the starting category, and for the General, Scan on Schedule and Misc
// pages their values as loaded, reset and applied. The widgets only bind these.
#include <array>
#include <string>
#include <vector>

#include "core/AppSettings.h"

class CTavixTApp;
class SettingsStore;

// ---- Categories and pages -------------------------------------------------------------

enum SettingsCategory : int {
    CATEGORY_COMPARISON = 0,
    CATEGORY_ODR = 1,
    CATEGORY_FILTERS = 2,
    CATEGORY_SCHEDULE = 3,
    CATEGORY_MISC = 4,
};
inline constexpr int kSettingsCategoryCount = 5;

// The seven pages, in the order OK applies them.
enum class SettingsPageId { General, Headers, Attachments, ODR, Filters, Schedule, Misc };
inline constexpr std::array<SettingsPageId, 7> kSettingsPagesInApplyOrder{
    SettingsPageId::General, SettingsPageId::Headers, SettingsPageId::Attachments, SettingsPageId::ODR,
    SettingsPageId::Filters, SettingsPageId::Schedule, SettingsPageId::Misc};

// "Comparison Criteria", "Originals Detection Rules", "Filters", "Scan on Schedule", "Misc";
// empty outside 0-4.
std::string SettingsCategoryText(int category);
// "Settings - " and the category's text ("Settings" alone outside 0-4).
std::string SettingsWindowTitle(int category);
int CategoryOfPage(SettingsPageId page);
// The pages a category shows: three tabs for category 0, one page otherwise.
std::vector<SettingsPageId> PagesOfCategory(int category);
// Tab texts of category 0: "General", "Headers Comparison", "Attachments Comparison".
std::string ComparisonTabText(int tab);
// The category shown when the dialog opens: the requested one when it is 0-4, otherwise
// the stored last category; a stored value outside 0-4 shows the first category, so the
// dialog never opens without a page.
int ResolveStartingCategory(int requested, int lastCategory);
// "&Apply" is enabled while any page of the shown category has unapplied changes (so a
// change on one comparison tab stays visible after switching tabs).
bool ApplyEnabled(const std::vector<bool>& changedOfCategoryPages);

struct STR_DIALOG_BUTTON {
    int id;
    const char* text;
    const char* tooltip;  // empty: none
};
// "&Apply" 1018, "&Reset" 1021, "&OK" 1016, "&Cancel" 1014.
const std::vector<STR_DIALOG_BUTTON>& SettingsDialogButtons();
inline constexpr const char* kCategoryListTooltip = "User settings categories";

// ---- General page ----------------------------------------------------------------------

struct STR_GENERAL_PAGE {
    int trimTextLeading = 0;
    int trimTextTrailing = 0;
    LightAlternative lightAlternative = LightAlternative::SkipMessage;

    bool operator==(const STR_GENERAL_PAGE&) const = default;
};
STR_GENERAL_PAGE LoadGeneralPage(const CAppSettings& settings);
STR_GENERAL_PAGE ResetGeneralPage();
// Into the application object and the store. False when the store refused a value.
bool ApplyGeneralPage(const STR_GENERAL_PAGE& page, CTavixTApp& app, SettingsStore& store);

// ---- Scan on Schedule page -------------------------------------------------------------

struct STR_SCHEDULE_PAGE {
    int windowsStartup = 0;
    std::array<int, 7> days{};  // Monday first

    bool operator==(const STR_SCHEDULE_PAGE&) const = default;
};
// "Monday" ... "Sunday".
std::string WeekdayText(int mondayFirstIndex);
// The check box of the autostart entry: "Start with Windows" names what the entry does on
// Windows; on Linux the entry starts the program when the user logs in.
#ifdef _WIN32
inline constexpr const char* kStartWithSessionText = "Start with Windows";
#else
inline constexpr const char* kStartWithSessionText = "Start when I log in";
#endif
STR_SCHEDULE_PAGE LoadSchedulePage(const CAppSettings& settings);
STR_SCHEDULE_PAGE ResetSchedulePage();
// Stores the values, then creates or removes the autostart entry (SetStartWithWindows) of
// the given executable; a failure of the entry is silent.
bool ApplySchedulePage(const STR_SCHEDULE_PAGE& page, CTavixTApp& app, SettingsStore& store,
                       const std::string& executablePath, const std::vector<std::string>& arguments = {});

// ---- Misc page -------------------------------------------------------------------------

struct STR_MISC_PAGE {
    // The two checks of the crossing scope (settings' crossScope); Accounts only with Mailfolders.
    bool crossMailfolders = true;
    bool crossAccounts = true;
    int displayExtraWarnings = 1;
    int playSound = 0;
    int showScanSummary = 0;
    int scanningSpeed = 2;  // slider position 0-4
    int useMorkFiles = 1;

    bool operator==(const STR_MISC_PAGE&) const = default;
};
inline constexpr int kScanningSpeedMinimum = 0;
inline constexpr int kScanningSpeedMaximum = 4;
// "Nirvana", "Snail", "Standard", "Rabbit", "Electric Rabbit".
std::string ScanningSpeedText(int position);
// "Accounts" is cleared and disabled while "Mailfolders" is off; a stored speed outside the
// slider's range is shown at the nearest end.
STR_MISC_PAGE LoadMiscPage(const CAppSettings& settings);
STR_MISC_PAGE ResetMiscPage();
bool AccountsEnabled(const STR_MISC_PAGE& page);
// "Mailfolders" clicked: on enables "Accounts" (whose check stays as it was); off clears it
// and clears "Accounts".
void ToggleCrossMailfolders(STR_MISC_PAGE& page);
// Writes the seven values in table order and derives the scan throttle from the speed.
bool ApplyMiscPage(const STR_MISC_PAGE& page, CTavixTApp& app, SettingsStore& store);

// Settings dialog closed with OK: the shown category becomes Settings/LastCategory.
bool StoreLastCategory(int category, CTavixTApp& app, SettingsStore& store);
