/*
 * Keeps the settings dialog's rules apart from its widgets: category and tab texts, which pages
 * each category shows, the starting category, the Apply state and the button table. For the
 * General, Scan on Schedule and Misc pages it also has the load, reset and apply steps. A page is
 * loaded from CAppSettings into its plain STR_ struct and edited or reset there. Apply writes it
 * back into app.settings, saves it through the store and returns only the save's result. On load,
 * any stored flag value other than 1 reads as 0.
 */
#include "frontend/SettingsRules.h"

#include <algorithm>

#include "core/TavixTApp.h"
#include "frontend/Autostart.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"

std::string SettingsCategoryText(int category) {
    static const char* const kTexts[] = {"Comparison Criteria", "Originals Detection Rules", "Filters",
                                         "Scan on Schedule", "Misc"};
    // The bounds check keeps an index from reading past the five texts; the empty string it
    // returns is what SettingsWindowTitle tests to fall back to plain "Settings".
    if (category < 0 || category >= kSettingsCategoryCount) return {};
    return kTexts[category];
}

std::string SettingsWindowTitle(int category) {
    const std::string text = SettingsCategoryText(category);
    // Example: 3 gives "Settings - Scan on Schedule"; -1 or 5 give "Settings".
    return text.empty() ? std::string("Settings") : "Settings - " + text;
}

// The three Comparison pages share category 0, which is why PagesOfCategory yields three pages
// there and one page for each other category.
int CategoryOfPage(SettingsPageId page) {
    switch (page) {
        case SettingsPageId::General:
        case SettingsPageId::Headers:
        case SettingsPageId::Attachments: return CATEGORY_COMPARISON;
        case SettingsPageId::ODR: return CATEGORY_ODR;
        case SettingsPageId::Filters: return CATEGORY_FILTERS;
        case SettingsPageId::Schedule: return CATEGORY_SCHEDULE;
        case SettingsPageId::Misc: return CATEGORY_MISC;
    }
    // Reached only for a value outside the seven named pages; -1 matches no category, so such a
    // page appears in no category's list.
    return -1;
}

std::vector<SettingsPageId> PagesOfCategory(int category) {
    std::vector<SettingsPageId> pages;
    // Walking kSettingsPagesInApplyOrder keeps each category's pages in apply order, e.g. category
    // 0 gives General, Headers, Attachments.
    for (SettingsPageId page : kSettingsPagesInApplyOrder)
        if (CategoryOfPage(page) == category) pages.push_back(page);
    return pages;
}

std::string ComparisonTabText(int tab) {
    static const char* const kTexts[] = {"General", "Headers Comparison", "Attachments Comparison"};
    // The limit 2 is the last index of the three tab texts.
    if (tab < 0 || tab > 2) return {};
    return kTexts[tab];
}

int ResolveStartingCategory(int requested, int lastCategory) {
    // Example: requested 7 with lastCategory 3 opens category 3; requested 7 with lastCategory 9
    // opens category 0.
    if (requested >= 0 && requested < kSettingsCategoryCount) return requested;
    if (lastCategory >= 0 && lastCategory < kSettingsCategoryCount) return lastCategory;
    return CATEGORY_COMPARISON;
}

bool ApplyEnabled(const std::vector<bool>& changedOfCategoryPages) {
    // An empty vector gives false, so a category with no change flags leaves Apply disabled.
    return std::any_of(changedOfCategoryPages.begin(), changedOfCategoryPages.end(), [](bool b) { return b; });
}

const std::vector<STR_DIALOG_BUTTON>& SettingsDialogButtons() {
    // Built on the first call and returned by reference, so the text pointers stay valid for the
    // program's life; an empty tooltip means the button has none.
    static const std::vector<STR_DIALOG_BUTTON> kButtons{
        {1018, "&Apply", "Apply commited changes for this category"},
        {1021, "&Reset", ""},
        {1016, "&OK", "Apply changes to all changed categories and close Settings dialog"},
        {1014, "&Cancel", "Do not apply commited changes and close Settings dialog"},
    };
    return kButtons;
}

// ---- General ----

STR_GENERAL_PAGE LoadGeneralPage(const CAppSettings& settings) {
    // Only a stored 1 turns a trim option on, any other value reads as 0; lightAlternative is
    // taken as it is.
    return {settings.trimTextLeading == 1 ? 1 : 0, settings.trimTextTrailing == 1 ? 1 : 0,
            settings.lightAlternative};
}

// A value-initialised page carries the struct's member defaults: both trims 0 and SkipMessage.
STR_GENERAL_PAGE ResetGeneralPage() { return {}; }

bool ApplyGeneralPage(const STR_GENERAL_PAGE& page, CTavixTApp& app, SettingsStore& store) {
    app.settings.trimTextLeading = page.trimTextLeading;
    app.settings.trimTextTrailing = page.trimTextTrailing;
    app.settings.lightAlternative = page.lightAlternative;
    // app.settings takes the new values before the save, so the program holds them even when the
    // store refuses; the result reports the save only.
    return SaveComparisonSettings(store, app.settings);
}

// ---- Scan on Schedule ----

std::string WeekdayText(int mondayFirstIndex) {
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Indices 0-6 map Monday to Sunday; anything else gives an empty string.
    if (mondayFirstIndex < 0 || mondayFirstIndex > 6) return {};
    return kDays[mondayFirstIndex];
}

STR_SCHEDULE_PAGE LoadSchedulePage(const CAppSettings& settings) {
    STR_SCHEDULE_PAGE page;
    page.windowsStartup = settings.windowsStartup == 1 ? 1 : 0;
    // Day i of the page reads scheduleDays at the same index, Monday first; a stored value other
    // than 1 reads as unchecked.
    for (size_t i = 0; i < page.days.size(); ++i) page.days[i] = settings.scheduleDays[i] == 1 ? 1 : 0;
    return page;
}

STR_SCHEDULE_PAGE ResetSchedulePage() { return {}; }

bool ApplySchedulePage(const STR_SCHEDULE_PAGE& page, CTavixTApp& app, SettingsStore& store,
                       const std::string& executablePath, const std::vector<std::string>& arguments) {
    app.settings.windowsStartup = page.windowsStartup;
    app.settings.scheduleDays = page.days;
    // This result is all that is returned; the autostart call that follows has no effect on it.
    const bool stored = SaveScheduleSettings(store, app.settings);
    // The setting counts even when the entry cannot be written.
    SetStartWithWindows(page.windowsStartup == 1, AutostartFolder(store.allUsers), store.productName, executablePath,
                        arguments);
    return stored;
}

// ---- Misc ----

std::string ScanningSpeedText(int position) {
    static const char* const kTexts[] = {"Nirvana", "Snail", "Standard", "Rabbit", "Electric Rabbit"};
    // The slider range is checked before indexing the five names, e.g. position 2 gives
    // "Standard".
    if (position < kScanningSpeedMinimum || position > kScanningSpeedMaximum) return {};
    return kTexts[position];
}

STR_MISC_PAGE LoadMiscPage(const CAppSettings& settings) {
    STR_MISC_PAGE page;
    page.crossMailfolders = CrossesMailfolders(settings.crossScope);
    page.crossAccounts = CrossesAccounts(settings.crossScope);
    page.displayExtraWarnings = settings.displayExtraWarnings == 1 ? 1 : 0;
    page.playSound = settings.playSound == 1 ? 1 : 0;
    page.showScanSummary = settings.showScanSummary == 1 ? 1 : 0;
    // A stored speed outside the slider is clamped to the nearer end, e.g. 9 shows as 4 and -3 as
    // 0.
    page.scanningSpeed = std::clamp(settings.scanningSpeed, kScanningSpeedMinimum, kScanningSpeedMaximum);
    page.useMorkFiles = settings.useMorkFiles == 1 ? 1 : 0;
    return page;
}

// Reset differs from the struct's member defaults: speed 1 instead of 2 and useMorkFiles 0 instead
// of 1, so a reset page and a default STR_MISC_PAGE compare unequal.
STR_MISC_PAGE ResetMiscPage() {
    STR_MISC_PAGE page;
    page.crossMailfolders = true;
    page.crossAccounts = true;
    page.displayExtraWarnings = 1;
    page.playSound = 0;
    page.showScanSummary = 0;
    page.scanningSpeed = 1;  // "Snail"
    page.useMorkFiles = 0;
    return page;
}

// Accounts is offered only while Mailfolders is checked, matching the rule kept by
// ToggleCrossMailfolders.
bool AccountsEnabled(const STR_MISC_PAGE& page) { return page.crossMailfolders; }

void ToggleCrossMailfolders(STR_MISC_PAGE& page) {
    // Turning Mailfolders off also clears Accounts, so the pair never ends up with Accounts alone;
    // turning it on leaves Accounts as it was.
    if (page.crossMailfolders) {
        page.crossMailfolders = false;
        page.crossAccounts = false;
    } else {
        page.crossMailfolders = true;
    }
}

bool ApplyMiscPage(const STR_MISC_PAGE& page, CTavixTApp& app, SettingsStore& store) {
    CAppSettings& s = app.settings;
    // The two checks fold into the single crossScope value that LoadMiscPage splits with
    // CrossesMailfolders and CrossesAccounts.
    s.crossScope = CrossScopeOf(page.crossMailfolders, page.crossAccounts);
    s.displayExtraWarnings = page.displayExtraWarnings;
    s.playSound = page.playSound;
    s.showScanSummary = page.showScanSummary;
    s.scanningSpeed = page.scanningSpeed;
    s.useMorkFiles = page.useMorkFiles;
    const bool stored = SaveMiscSettings(store, s);
    // The throttle is derived from the new speed whatever the save returned, so app.scanThrottle
    // follows the page even when storing fails.
    app.scanThrottle = DeriveScanThrottle(s.scanningSpeed);
    return stored;
}

bool StoreLastCategory(int category, CTavixTApp& app, SettingsStore& store) {
    // app.settings keeps the category even if the save fails; only the save's result is returned.
    app.settings.lastCategory = category;
    return SaveLastCategory(store, app.settings);
}
