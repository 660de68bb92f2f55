#pragma once
// The store behind the settings when they are not kept in the settings file (the registry
// variant): on Windows the registry under "Software\<product>\<section>" of HKEY_CURRENT_USER
// or, for all users, HKEY_LOCAL_MACHINE; elsewhere an initialization file in the XDG
// configuration folder that stands in for it. The build adds the one implementation of the
// platform (SystemStoreRegistry.cpp on Windows, SystemStoreIni.cpp elsewhere).
#include <string>
#include <string_view>

struct STR_SYSTEM_STORE {
    bool allUsers = false;
    std::string productName;
    std::string iniFilePath;  // the stand-in file; unused by the registry
};

bool SystemStoreReadInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int& value);
// Reads the whole text, however long.
bool SystemStoreReadString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                           std::string& value);
// True when the value reached the store.
bool SystemStoreWriteInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int value);
bool SystemStoreWriteString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                            std::string_view value);
// "registry " and where the values are, as the settings dialog shows it.
std::string SystemStoreLocation(const STR_SYSTEM_STORE& store);
// Where the values are without the kind: the stand-in file's path, or the registry key.
std::string SystemStoreLocationPath(const STR_SYSTEM_STORE& store);
