#pragma once
// The settings store: small named integer and text values grouped in sections, kept
// either in the settings file "Tavix.ini" in the data folder (file variant) or in the
// registry (registry variant; on Linux an initialization file in the XDG configuration
// folder, on Windows the registry itself). Nothing is cached: every read goes to the
// store. Reads fall back to their default silently; failed writes change nothing.
// Text values are kept whole in both variants.
#include <string>
#include <string_view>

#include "storage/SystemStore.h"

class SettingsStore {
public:
    int inFile = 1;               // 1: the settings file; anything else: the registry
    int allUsers = 0;             // 1: shared by all users of the machine
    int portableConfigFiles = 0;  // 1 (with allUsers 1): the data folder is the executable's folder
    std::string settingsFilePath;  // "Tavix.ini" in the data folder; empty until that is known
    std::string configFilePath;    // "TavixT.cfg" in the executable's folder
    std::string productName = "Tavix";
    // Linux stand-in for the registry: $XDG_CONFIG_HOME/<product>/registry.ini, or
    // /etc/xdg/<product>/registry.ini when allUsers is 1. Set by ChooseStorage.
    std::string registryFilePath;

    int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // True when the value reached the store.
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Start-up choice of the storage: an administrator's configuration file (section
    // "Storage" of executableFolder + "TavixT.cfg") decides; everyone else uses the registry
    // under the current user. Also sets configFilePath and registryFilePath.
    void ChooseStorage(const std::string& executableFolder, bool isAdministrator);
    // The same with the running executable's folder and the current user's rights.
    void ChooseStorage();

    bool InFile() const { return inFile == 1; }
    // Where the values live: the settings file, or the registry (its stand-in file on Linux).
    std::string Location() const;
    // Where the settings are, without the kind: the file's path (on Linux the registry too is a
    // file); on Windows with the registry, the key as Location() names it.
    std::string LocationPath() const;
    // Integer text of the file variant: leading white space and a sign allowed, text that
    // does not start with a number gives 0, values beyond the int range are clamped.
    static int ParseProfileInt(std::string_view text);
    // Strict integer text: the whole text (white space around allowed) is one decimal
    // number in the int range.
    static bool ParseWholeInt(std::string_view text, int& value);

private:
    // The registry variant's store as chosen now.
    STR_SYSTEM_STORE SystemStore() const;
};
