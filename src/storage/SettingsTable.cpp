/*
 * Holds the one table of settings and the functions that go through it. Each entry names a section
 * and key, a type, a default, a range, the group that saves it and an accessor for its field in
 * CAppSettings. Lookups scan kTable with case-insensitive names. Reads ask the SettingsStore with
 * the table's default and replace an integer outside the range by that default. LoadSetting and
 * SaveSetting move one entry between the store and memory, and the group functions repeat them
 * over a group in table order.
 */
#include "storage/SettingsTable.h"

#include <climits>

#include "core/Text.h"
#include "storage/SettingsStore.h"

namespace {
using G = SettingGroup;
using T = SettingType;

// Pixels and screen coordinates: generous, only nonsense is kept out.
constexpr int kMaxPixels = 1000000;

// Each macro builds a lambda without captures, so it converts to the plain function pointer that
// STR_SETTING holds; the getter and setter inside are captureless too and become SettingIntRef's
// Getter and Setter. CODE_FIELD casts the number straight to the enum with no check of its own; on
// load the value has already passed the entry's range in ReadInRange.
#define INT_FIELD(member)                                                                            \
    [](CAppSettings& s) {                                                                            \
        return SettingIntRef(s, [](const CAppSettings& a) { return a.member; },                      \
                             [](CAppSettings& a, int value) { a.member = value; });                   \
    }
// A coded setting: its enum's values are the stored numbers.
#define CODE_FIELD(member)                                                                           \
    [](CAppSettings& s) {                                                                            \
        return SettingIntRef(s, [](const CAppSettings& a) { return static_cast<int>(a.member); },    \
                             [](CAppSettings& a, int value) { a.member = decltype(a.member)(value); }); \
    }
// Text settings need no conversion, so the accessor hands back a reference to the string member
// itself.
#define TEXT_FIELD(member) [](CAppSettings& s) -> std::string& { return s.member; }
// The index picks an element of scheduleDays; the table uses 0 for Monday through 6 for Sunday.
#define DAY_FIELD(index)                                                                             \
    [](CAppSettings& s) {                                                                            \
        return SettingIntRef(s, [](const CAppSettings& a) { return a.scheduleDays[index]; },         \
                             [](CAppSettings& a, int value) { a.scheduleDays[index] = value; });      \
    }

// Keeps the mailfolder half of crossScope as 0 or 1. The setter rebuilds the scope from the new
// half and the accounts half read back from the current scope, and only the value 1 counts as on.
SettingIntRef CrossMailfoldersField(CAppSettings& s) {
    return SettingIntRef(
        s, [](const CAppSettings& a) { return CrossesMailfolders(a.crossScope) ? 1 : 0; },
        [](CAppSettings& a, int value) { a.crossScope = CrossScopeOf(value == 1, CrossesAccounts(a.crossScope)); });
}
// The mirror of CrossMailfoldersField for the accounts half; its setter reads the mailfolder half
// of the current scope, so its result depends on what was set before it.
SettingIntRef CrossAccountsField(CAppSettings& s) {
    return SettingIntRef(
        s, [](const CAppSettings& a) { return CrossesAccounts(a.crossScope) ? 1 : 0; },
        [](CAppSettings& a, int value) { a.crossScope = CrossScopeOf(CrossesMailfolders(a.crossScope), value == 1); });
}

// Storage entries have no accessor, so LoadSetting skips them and SaveSetting returns false for
// them, and their range INT_MIN to INT_MAX accepts every stored number. Text entries carry 0 for
// default, minimum and maximum because only textDefault is used for them. Window and splitter
// positions may go down to -kMaxPixels, while widths start at 0.
const STR_SETTING kTable[] = {
    {"Storage", "SettingsInFile", T::Int, 1, INT_MIN, INT_MAX, "", G::Storage, nullptr, nullptr},
    {"Storage", "AllUsers", T::Int, 0, INT_MIN, INT_MAX, "", G::Storage, nullptr, nullptr},
    {"Storage", "PortableConfigFiles", T::Int, 0, INT_MIN, INT_MAX, "", G::Storage, nullptr, nullptr},
    {"Session", "Number", T::Int, 0, 0, INT_MAX, "", G::Session, INT_FIELD(sessionNumber), nullptr},
    {"Comparison", "TrimTextLeading", T::Int, 0, 0, 1, "", G::ComparisonPage, INT_FIELD(trimTextLeading), nullptr},
    {"Comparison", "TrimTextTrailing", T::Int, 0, 0, 1, "", G::ComparisonPage, INT_FIELD(trimTextTrailing), nullptr},
    {"Comparison", "LightAlternative", T::Int, 0, 0, 1, "", G::ComparisonPage, CODE_FIELD(lightAlternative), nullptr},
    {"Comparison", "CompareHeaders", T::Int, 1, 0, 3, "", G::HeadersPage, CODE_FIELD(compareHeaders), nullptr},
    {"Comparison", "CompareAttachments", T::Int, 3, 0, 3, "", G::AttachmentsPage, CODE_FIELD(compareAttachments), nullptr},
    {"Comparison", "CrossMailfolders", T::Int, 1, 0, 1, "", G::MiscPage, CrossMailfoldersField, nullptr},
    {"Comparison", "CrossAccounts", T::Int, 1, 0, 1, "", G::MiscPage, CrossAccountsField, nullptr},
    {"Filters", "Match", T::Int, 0, 0, 2, "", G::FiltersPage, CODE_FIELD(filterMatch), nullptr},
    {"Schedule", "WindowsStartup", T::Int, 0, 0, 1, "", G::SchedulePage, INT_FIELD(windowsStartup), nullptr},
    {"Schedule", "Monday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(0), nullptr},
    {"Schedule", "Tuesday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(1), nullptr},
    {"Schedule", "Wednesday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(2), nullptr},
    {"Schedule", "Thursday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(3), nullptr},
    {"Schedule", "Friday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(4), nullptr},
    {"Schedule", "Saturday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(5), nullptr},
    {"Schedule", "Sunday", T::Int, 0, 0, 1, "", G::SchedulePage, DAY_FIELD(6), nullptr},
    {"Misc", "DisplayExtraWarnings", T::Int, 1, 0, 1, "", G::MiscPage, INT_FIELD(displayExtraWarnings), nullptr},
    {"Notifications", "PlaySound", T::Int, 0, 0, 1, "", G::MiscPage, INT_FIELD(playSound), nullptr},
    {"Notifications", "ShowScanSummary", T::Int, 0, 0, 1, "", G::MiscPage, INT_FIELD(showScanSummary), nullptr},
    {"Performance", "ScanningSpeed", T::Int, 2, 0, 4, "", G::MiscPage, INT_FIELD(scanningSpeed), nullptr},
    {"Performance", "UseMorkFiles", T::Int, 1, 0, 1, "", G::MiscPage, INT_FIELD(useMorkFiles), nullptr},
    {"Apps", "Thunderbird", T::Text, 0, 0, 0, "", G::Thunderbird, nullptr, TEXT_FIELD(thunderbirdPath)},
    {"Profiles", "CommandLine", T::Text, 0, 0, 0, "", G::Thunderbird, nullptr, TEXT_FIELD(commandLineProfile)},
    {"Settings", "ComparisonMethod", T::Int, 0, 0, 1, "", G::MainWindow, CODE_FIELD(comparisonMethod), nullptr},
    {"Settings", "ActionOnDuplicates", T::Int, 2, 0, 2, "", G::MainWindow, CODE_FIELD(actionOnDuplicates), nullptr},
    {"Settings", "FullPathDestination", T::Text, 0, 0, 0, "", G::MainWindow, nullptr, TEXT_FIELD(fullPathDestination)},
    {"Settings", "LastCategory", T::Int, 0, 0, 4, "", G::SettingsDialog, INT_FIELD(lastCategory), nullptr},
    {"ColumnWidths", "Account", T::Int, 95, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnAccount), nullptr},
    {"ColumnWidths", "Mailfolder", T::Int, 95, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnMailfolder), nullptr},
    {"ColumnWidths", "From", T::Int, 160, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnFrom), nullptr},
    {"ColumnWidths", "Subject", T::Int, 160, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnSubject), nullptr},
    {"ColumnWidths", "To", T::Int, 130, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnTo), nullptr},
    {"ColumnWidths", "Date", T::Int, 200, 0, kMaxPixels, "", G::MainWindow, INT_FIELD(columnDate), nullptr},
    {"Duplicates", "SortKey", T::Int, 0, 0, 5, "", G::MainWindow, INT_FIELD(duplicatesSortKey), nullptr},
    {"Duplicates", "SortOrder", T::Int, 0, 0, 1, "", G::MainWindow, INT_FIELD(duplicatesSortOrder), nullptr},
    {"Originals", "SortKey", T::Int, 0, 0, 5, "", G::MainWindow, INT_FIELD(originalsSortKey), nullptr},
    {"Originals", "SortOrder", T::Int, 0, 0, 1, "", G::MainWindow, INT_FIELD(originalsSortOrder), nullptr},
    {"GUI", "SplitterLeft", T::Int, 180, -kMaxPixels, kMaxPixels, "", G::Splitters, INT_FIELD(splitterLeft), nullptr},
    {"GUI", "SplitterTop", T::Int, 250, -kMaxPixels, kMaxPixels, "", G::Splitters, INT_FIELD(splitterTop), nullptr},
    {"Windows", "MainLeft", T::Int, 10, -kMaxPixels, kMaxPixels, "", G::WindowRect, INT_FIELD(mainLeft), nullptr},
    {"Windows", "MainRight", T::Int, 900, -kMaxPixels, kMaxPixels, "", G::WindowRect, INT_FIELD(mainRight), nullptr},
    {"Windows", "MainTop", T::Int, 10, -kMaxPixels, kMaxPixels, "", G::WindowRect, INT_FIELD(mainTop), nullptr},
    {"Windows", "MainBottom", T::Int, 600, -kMaxPixels, kMaxPixels, "", G::WindowRect, INT_FIELD(mainBottom), nullptr},
    {"Windows", "MainState", T::Int, 0, 0, 2, "", G::MainWindow, INT_FIELD(mainState), nullptr},
    {"Windows", "MainView", T::Int, 1, 0, 1, "", G::MainWindow, INT_FIELD(mainView), nullptr},
    {"View", "ShowMainMenu", T::Int, 1, 0, 1, "", G::MainWindow, INT_FIELD(showMainMenu), nullptr},
};

#undef INT_FIELD
#undef TEXT_FIELD
#undef DAY_FIELD
#undef CODE_FIELD
}  // namespace

// The span covers the whole static array, so it stays valid for the life of the program.
std::span<const STR_SETTING> SettingsTable() { return kTable; }

// Linear scan in table order that returns the first match. Example: ("comparison",
// "trimtextleading") finds the TrimTextLeading entry.
const STR_SETTING* FindSetting(std::string_view section, std::string_view key) {
    for (const STR_SETTING& s : kTable)
        if (EqualsNoCase(s.section, section) && EqualsNoCase(s.key, key)) return &s;
    return nullptr;
}

// Both ends count: ScanningSpeed (0 to 4) accepts 4 and refuses 5 and -1.
bool SettingAccepts(const STR_SETTING& s, int value) {
    return s.type != SettingType::Int || (value >= s.intMin && value <= s.intMax);
}

// Uses the integer range even for text entries, where it reads "0 to 0"; a Storage entry shows the
// full int range.
std::string SettingRangeText(const STR_SETTING& s) {
    return std::to_string(s.intMin) + " to " + std::to_string(s.intMax);
}

namespace {
// The one read of an integer setting: a stored value outside the range is not used.
int ReadInRange(const SettingsStore& store, const STR_SETTING& s) {
    const int value = store.ReadInt(s.section, s.key, s.intDefault);
    // Example: CompareHeaders stored as 7 lies outside 0 to 3, so the default 1 is returned
    // instead.
    return SettingAccepts(s, value) ? value : s.intDefault;
}
}  // namespace

int ReadSettingInt(const SettingsStore& store, std::string_view section, std::string_view key) {
    const STR_SETTING* s = FindSetting(section, key);
    // An unknown name or a text entry gives 0 without asking the store.
    if (!s || s->type != SettingType::Int) return 0;
    return ReadInRange(store, *s);
}

std::string ReadSettingText(const SettingsStore& store, std::string_view section, std::string_view key) {
    const STR_SETTING* s = FindSetting(section, key);
    // Likewise an unknown name or an integer entry gives an empty string.
    if (!s || s->type != SettingType::Text) return {};
    // The lookup ignores case, but the store is asked with the table's own spelling of section and
    // key.
    return store.ReadString(s->section, s->key, s->textDefault);
}

std::string ReadSettingAsText(const SettingsStore& store, const STR_SETTING& s) {
    if (s.type == SettingType::Text) return store.ReadString(s.section, s.key, s.textDefault);
    // Integers pass the same range check as ReadSettingInt, so a stored 9 for ScanningSpeed shows
    // as "2".
    return std::to_string(ReadInRange(store, s));
}

void LoadSetting(const SettingsStore& store, const STR_SETTING& s, CAppSettings& settings) {
    // Entries without an accessor leave settings untouched; the integer assignment goes through
    // SettingIntRef's operator=, which calls the entry's setter.
    if (s.type == SettingType::Int && s.intField)
        s.intField(settings) = ReadInRange(store, s);
    else if (s.type == SettingType::Text && s.textField)
        s.textField(settings) = store.ReadString(s.section, s.key, s.textDefault);
}

bool SaveSetting(SettingsStore& store, const STR_SETTING& s, const CAppSettings& settings) {
    CAppSettings held = settings;  // the field references take a mutable object
    // The in-memory value is written as it is; the range check happens only when it is read back.
    if (s.type == SettingType::Int && s.intField) return store.WriteInt(s.section, s.key, s.intField(held).Value());
    if (s.type == SettingType::Text && s.textField) return store.WriteString(s.section, s.key, s.textField(held));
    // Reached only by entries without an accessor, so a Storage entry counts as a failed write.
    return false;
}

bool SaveSettingsGroup(SettingsStore& store, SettingGroup group, const CAppSettings& settings) {
    // A failure does not stop the loop: every entry of the group is still tried, and one failed
    // write makes the result false; a group with no entries gives true.
    bool ok = true;
    for (const STR_SETTING& s : kTable)
        if (s.group == group && !SaveSetting(store, s, settings)) ok = false;
    return ok;
}

void LoadSettingsGroup(const SettingsStore& store, SettingGroup group, CAppSettings& settings) {
    // Entries of other groups keep their current values in settings.
    for (const STR_SETTING& s : kTable)
        if (s.group == group) LoadSetting(store, s, settings);
}

// The default -1 lies below any width the table accepts, so a missing Date key reads as not stored
// while a stored 0 still counts; the value is read directly, without the range check.
bool ColumnWidthsStored(const SettingsStore& store) {
    // The main window writes every width at once; the last key of the group stands for them all.
    return store.ReadInt("ColumnWidths", "Date", -1) >= 0;
}
