#pragma once
// The complete list of settings: section, key, type, default, the settings page or
// moment that writes it, and the field of CAppSettings that holds it in memory. Every
// read of a setting goes through this table, so each default is written down once.
#include <span>
#include <string>
#include <string_view>

#include "core/AppSettings.h"

class SettingsStore;

enum class SettingType { Int, Text };

// Who writes the setting (and so which values are saved together).
enum class SettingGroup {
    Storage,          // read from the configuration file only, never written
    Session,          // start-up
    ComparisonPage,   // Comparison page applied
    HeadersPage,      // Headers page applied (with Headers.lst)
    AttachmentsPage,  // Attachments page applied (with Attachments.lst)
    FiltersPage,      // Filters page applied (with Filters.xml)
    SchedulePage,     // Scan-on-Schedule page applied
    MiscPage,         // Misc page applied
    Thunderbird,      // start-up, when Thunderbird was running
    MainWindow,       // main-window close
    WindowRect,       // main-window close, only when the window is neither maximised nor minimised
    Splitters,        // every move of a splitter
    SettingsDialog,   // settings dialog closed with OK
};

// An integer setting's place in memory, read and written as the number the store keeps.
// Coded settings are enums in memory; this is where they become numbers and back. The two
// crossing keys share one scope: CrossAccounts is taken only where CrossMailfolders is on,
// so CrossMailfolders is loaded first (the table's order).
class SettingIntRef {
public:
    using Getter = int (*)(const CAppSettings&);
    using Setter = void (*)(CAppSettings&, int);
    SettingIntRef(CAppSettings& settings, Getter get, Setter set) : settings(settings), get(get), set(set) {}
    int Value() const { return get(settings); }
    operator int() const { return Value(); }
    SettingIntRef& operator=(int value) {
        set(settings, value);
        return *this;
    }

private:
    CAppSettings& settings;
    Getter get;
    Setter set;
};

struct STR_SETTING {
    const char* section;
    const char* key;
    SettingType type;
    int intDefault;
    // The values an integer setting may hold, both ends included; a stored value outside
    // them reads as the default. (The storage choice takes 1 or anything else.)
    int intMin;
    int intMax;
    const char* textDefault;
    SettingGroup group;
    // The field in memory; nullptr for the storage choice.
    SettingIntRef (*intField)(CAppSettings&);
    std::string& (*textField)(CAppSettings&);
};

std::span<const STR_SETTING> SettingsTable();
// Section and key ignoring ASCII case; nullptr when the table has no such setting.
const STR_SETTING* FindSetting(std::string_view section, std::string_view key);

// True when value lies in the setting's range (always true for text settings).
bool SettingAccepts(const STR_SETTING& setting, int value);
// "0 to 4", the range as the command line and the settings list show it.
std::string SettingRangeText(const STR_SETTING& setting);

// Reads a setting of the table with the table's default; an integer outside its range
// reads as the default too, so no part of the program works with a value it does not know. A setting missing from the
// table reads as 0 / empty (a programming error that the tests catch).
int ReadSettingInt(const SettingsStore& store, std::string_view section, std::string_view key);
std::string ReadSettingText(const SettingsStore& store, std::string_view section, std::string_view key);
// The effective value as text, whatever the type.
std::string ReadSettingAsText(const SettingsStore& store, const STR_SETTING& setting);

// Reads / writes one setting between the store and its field in memory.
void LoadSetting(const SettingsStore& store, const STR_SETTING& setting, CAppSettings& settings);
bool SaveSetting(SettingsStore& store, const STR_SETTING& setting, const CAppSettings& settings);
// Writes every setting of a group, in table order. True when all of them reached the store.
bool SaveSettingsGroup(SettingsStore& store, SettingGroup group, const CAppSettings& settings);
// Reads every setting of a group, in table order.
void LoadSettingsGroup(const SettingsStore& store, SettingGroup group, CAppSettings& settings);
// Whether the result lists' column widths were ever stored (a main window closed before);
// without them the first start fits the columns to the lists instead of taking the defaults.
bool ColumnWidthsStored(const SettingsStore& store);
