// tavixt-cli settings [--json] | settings get SECTION KEY | settings set SECTION KEY VALUE
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsTable.h"

namespace {
// One instance is shared by the bare settings command and its get and set subcommands, and CLI11
// writes the parsed arguments into it; json is read only by the listing, and value only by set.
struct SettingsOptions {
    bool json = false;
    std::string section;
    std::string key;
    std::string value;
};

// The value the program works with: the stored value or default after the start-up rules
// (for example CrossAccounts is 0 while CrossMailfolders is 0).
std::string EffectiveValue(const STR_SETTING& s, const SettingsStore& store, const CAppSettings& settings) {
    // The field accessors are called on this local copy, so they never touch the settings object
    // that was passed in.
    CAppSettings held = settings;
    // Storage settings come from the store's own fields, not from CAppSettings; any Storage key
    // other than SettingsInFile and AllUsers reports portableConfigFiles.
    if (s.group == SettingGroup::Storage) {
        if (std::string(s.key) == "SettingsInFile") return std::to_string(store.inFile);
        if (std::string(s.key) == "AllUsers") return std::to_string(store.allUsers);
        return std::to_string(store.portableConfigFiles);
    }
    if (s.group == SettingGroup::Session) return ReadSettingAsText(store, s);
    // Int and Text settings that have an accessor report the loaded CAppSettings value, where the
    // start-up rules have already been applied; those without one fall back to the store's text.
    if (s.type == SettingType::Int && s.intField) return std::to_string(s.intField(held));
    if (s.type == SettingType::Text && s.textField) return s.textField(held);
    return ReadSettingAsText(store, s);
}

// Returns null for an unknown section/key pair after printing the hint to stderr; each caller
// turns null into kExitUsage before opening any storage.
const STR_SETTING* FindOrComplain(const SettingsOptions& o) {
    const STR_SETTING* s = FindSetting(o.section, o.key);
    if (!s)
        std::cerr << "Unknown setting: " << o.section << "/" << o.key
                  << " (tavixt-cli settings lists every setting)\n";
    return s;
}

// Uses InspectStorage rather than the SetUpStorage that SetSetting calls before writing, so
// listing only reads.
void ListSettings(const CliContext& ctx, const SettingsOptions& o) {
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    LoadSettingsAndLists(app, store);
    if (o.json) {
        nlohmann::json out;
        out["store"] = store.Location();
        out["dataFolder"] = app.dataFolder;
        out["settings"] = nlohmann::json::array();
        for (const STR_SETTING& s : SettingsTable()) {
            nlohmann::json entry;
            entry["section"] = s.section;
            entry["key"] = s.key;
            // Only Int is reported as "integer"; every other type is reported as "text".
            entry["type"] = s.type == SettingType::Int ? "integer" : "text";
            const std::string value = EffectiveValue(s, store, app.settings);
            if (s.type == SettingType::Int) {
                // EffectiveValue always returns text, so integer values are parsed back to put a
                // JSON number in the output, e.g. "0" becomes 0, next to the default and bounds.
                entry["value"] = SettingsStore::ParseProfileInt(value);
                entry["default"] = s.intDefault;
                entry["min"] = s.intMin;
                entry["max"] = s.intMax;
            } else {
                entry["value"] = value;
                entry["default"] = s.textDefault;
            }
            out["settings"].push_back(entry);
        }
        std::cout << out.dump(2) << "\n";
        return;
    }
    std::cout << "Settings store: " << store.Location() << "\n";
    std::cout << "Data folder: " << app.dataFolder << "\n";
    // Plain output has one line per table row, e.g. Comparison/CrossAccounts=0.
    for (const STR_SETTING& s : SettingsTable())
        std::cout << s.section << "/" << s.key << "=" << EffectiveValue(s, store, app.settings) << "\n";
}

// The name is checked before anything is loaded, so a mistyped setting fails fast with kExitUsage.
int GetSetting(const CliContext& ctx, const SettingsOptions& o) {
    const STR_SETTING* s = FindOrComplain(o);
    if (!s) return kExitUsage;
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    LoadSettingsAndLists(app, store);
    std::cout << EffectiveValue(*s, store, app.settings) << "\n";
    return kExitOk;
}

int SetSetting(const CliContext& ctx, const SettingsOptions& o) {
    const STR_SETTING* s = FindOrComplain(o);
    if (!s) return kExitUsage;
    // Storage settings are reported by EffectiveValue from the store's fields, but they are never
    // written here.
    if (s->group == SettingGroup::Storage) {
        std::cerr << "Storage/" << s->key << " is read from TavixT.cfg beside the executable and cannot be set here\n";
        return kExitUsage;
    }
    // number stays 0 for Text settings, so SettingAccepts is given 0 for them.
    int number = 0;
    // The value must parse completely as a whole integer; for example "12abc" is refused here,
    // before the range check.
    if (s->type == SettingType::Int && !SettingsStore::ParseWholeInt(o.value, number)) {
        std::cerr << "Setting " << s->section << "/" << s->key << " takes an integer; \"" << o.value
                  << "\" is not one\n";
        return kExitUsage;
    }
    if (!SettingAccepts(*s, number)) {
        std::cerr << "Setting " << s->section << "/" << s->key << " takes " << SettingRangeText(*s) << "; " << number
                  << " is outside that range\n";
        return kExitUsage;
    }
    // The line-break check happens before storage is set up, so a refused value never opens or
    // creates the store.
    if (s->type == SettingType::Text && o.value.find_first_of("\r\n") != std::string::npos) {
        std::cerr << "Setting " << s->section << "/" << s->key << " cannot hold a line break\n";
        return kExitUsage;
    }
    CTavixTApp app;
    SettingsStore store;
    // Storage is set up only after every check has passed; WriteInt is used for Int settings and
    // WriteString for all the others.
    SetUpStorage(app, store, ctx.dataDir);
    const bool ok = s->type == SettingType::Int ? store.WriteInt(s->section, s->key, number)
                                                 : store.WriteString(s->section, s->key, o.value);
    // A failed write is kExitFailure, not kExitUsage, because the arguments themselves were valid.
    if (!ok) {
        std::cerr << "Cannot write " << s->section << "/" << s->key << " to the " << store.Location() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

CommandRegistration registration(80, [](CLI::App& app, CliContext& ctx) {
    auto* o = new SettingsOptions;  // lives for the whole run, like the parsed options
    auto* sub = app.add_subcommand("settings", "List every setting with its effective value and where the store lives");
    sub->add_flag("--json", o->json, "Print the list as JSON");
    auto* get = sub->add_subcommand("get", "Print the effective value of one setting");
    get->add_option("SECTION", o->section, "Section, e.g. Comparison")->required();
    get->add_option("KEY", o->key, "Key, e.g. CrossAccounts")->required();
    auto* set = sub->add_subcommand("set", "Store a value (integers for integer settings)");
    set->add_option("SECTION", o->section, "Section, e.g. Comparison")->required();
    set->add_option("KEY", o->key, "Key, e.g. CrossAccounts")->required();
    set->add_option("VALUE", o->value, "The new value")->required();
    // Allows settings on its own or with exactly one of get and set.
    sub->require_subcommand(0, 1);
    get->callback([&ctx, o] { ctx.exitCode = GetSetting(ctx, *o); });
    set->callback([&ctx, o] { ctx.exitCode = SetSetting(ctx, *o); });
    // This parent callback also runs when get or set was given, so it returns early then, and it
    // lists only for a bare settings.
    sub->callback([&ctx, o, get, set] {
        if (get->parsed() || set->parsed()) return;
        ListSettings(ctx, *o);
        ctx.exitCode = kExitOk;
    });
});
}  // namespace
