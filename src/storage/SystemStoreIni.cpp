/*
 * Keeps the registry variant's values in an initialization file at iniFilePath, one key per value
 * under its section. Integers are written as decimal text and read back only when the whole text
 * is one number in the int range; each write first makes sure the file's folder exists.
 */
#include "storage/SystemStore.h"

#include <filesystem>
#include <string>

#include "storage/IniFile.h"
#include "storage/SettingsStore.h"

namespace {
// create_directories reports through ec instead of throwing and returns false for a folder that
// already exists, so success is judged by is_directory afterwards; a bare file name has no parent
// and needs nothing.
bool EnsureParentFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::filesystem::create_directories(parent, ec);
    return std::filesystem::is_directory(parent, ec);
}
}  // namespace

bool SystemStoreReadInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int& value) {
    std::string text;
    return IniReadValue(store.iniFilePath, section, key, text) && SettingsStore::ParseWholeInt(text, value);
}

bool SystemStoreReadString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                           std::string& value) {
    return IniReadValue(store.iniFilePath, section, key, value);
}

bool SystemStoreWriteInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int value) {
    return EnsureParentFolder(store.iniFilePath) &&
           IniWriteValue(store.iniFilePath, section, key, std::to_string(value));
}

bool SystemStoreWriteString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                            std::string_view value) {
    return EnsureParentFolder(store.iniFilePath) && IniWriteValue(store.iniFilePath, section, key, value);
}

std::string SystemStoreLocation(const STR_SYSTEM_STORE& store) { return "registry " + store.iniFilePath; }

std::string SystemStoreLocationPath(const STR_SYSTEM_STORE& store) { return store.iniFilePath; }
