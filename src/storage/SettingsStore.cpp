/*
 * Keeps settings either in an initialization file or in the system store, and each read and write
 * dispatches on InFile(). ChooseStorage must run first: it sets the configuration file path beside
 * the executable and reads the storage choice for administrators. It also derives
 * registryFilePath. Integer text is parsed two ways: leniently for profile values, or strictly as
 * a whole number.
 */
#include "storage/SettingsStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/StoragePlaces.h"
#include "storage/IniFile.h"
#include "storage/SystemStore.h"

namespace {
constexpr const char* kConfigFileName = "TavixT.cfg";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

// Lenient parse: leading white space and one sign, then digits up to the first other byte; no
// digits gives 0. The magnitude is capped at INT_MAX + 1 inside the loop, then clamped; e.g. "
// 42abc" gives 42, and "-99999999999" gives INT_MIN.
int SettingsStore::ParseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

// Strict parse: after trimming, the whole text must be an optional sign and at least one digit,
// else false with value untouched. "2147483648" fails, while "-2147483648" passes because the cap
// allows INT_MAX + 1 before negation.
bool SettingsStore::ParseWholeInt(std::string_view text, int& value) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    long long v = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
        v = v * 10 + (text[k] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (text[0] == '-') v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

int SettingsStore::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::string text;
    if (InFile()) {
        // Before the data folder is known, the configuration file answers.
        const std::string& path = settingsFilePath.empty() ? configFilePath : settingsFilePath;
        if (!IniReadValue(path, section, key, text)) return defaultValue;
        return ParseProfileInt(text);
    }
    int value = 0;
    return SystemStoreReadInt(SystemStore(), section, key, value) ? value : defaultValue;
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    std::string text;
    if (InFile()) {
        if (!IniReadValue(settingsFilePath, section, key, text)) return std::string(defaultValue);
        return text;
    }
    if (!SystemStoreReadString(SystemStore(), section, key, text)) text.clear();
    // The registry gives the default for an empty text as well as for a missing one.
    return text.empty() ? std::string(defaultValue) : text;
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view key, int value) {
    // Integers go into the file as decimal text, which ParseProfileInt reads back.
    if (InFile()) return IniWriteValue(settingsFilePath, section, key, std::to_string(value));
    return SystemStoreWriteInt(SystemStore(), section, key, value);
}

bool SettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (InFile()) return IniWriteValue(settingsFilePath, section, key, value);
    return SystemStoreWriteString(SystemStore(), section, key, value);
}

void SettingsStore::ChooseStorage(const std::string& executableFolder, bool isAdministrator) {
    std::string folder = executableFolder;
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    configFilePath = folder + kConfigFileName;
    if (isAdministrator) {
        // Read with the file variant whatever the choice is at this moment; the
        // configuration file is never written.
        const std::string savedSettingsFile = settingsFilePath;
        // Setting inFile to 1 and emptying settingsFilePath points ReadInt at configFilePath. A
        // missing configuration file gives the defaults: in file, not all users, not portable.
        inFile = 1;
        settingsFilePath.clear();
        const int settingsInFile = ReadInt("Storage", "SettingsInFile", 1);
        allUsers = ReadInt("Storage", "AllUsers", 0);
        portableConfigFiles = ReadInt("Storage", "PortableConfigFiles", 0);
        inFile = settingsInFile;
        settingsFilePath = savedSettingsFile;
    } else {
        // A non-administrator always uses the current user's system store, whatever the
        // configuration file says.
        inFile = 0;
        allUsers = 0;
        portableConfigFiles = 0;
    }
    // The shared configuration home is used only when allUsers is exactly 1.
    const std::string configHome = allUsers == 1 ? CommonConfigHome() : UserConfigHome();
    registryFilePath = configHome + productName + "/registry.ini";
}

void SettingsStore::ChooseStorage() { ChooseStorage(ExecutableFolder(), IsUserAdministrator()); }

std::string SettingsStore::LocationPath() const {
    return InFile() ? settingsFilePath : SystemStoreLocationPath(SystemStore());
}

std::string SettingsStore::Location() const {
    if (InFile()) return "settings file " + settingsFilePath;
    return SystemStoreLocation(SystemStore());
}

// Built anew on each call, so values set by ChooseStorage apply to the next read or write.
STR_SYSTEM_STORE SettingsStore::SystemStore() const { return {allUsers == 1, productName, registryFilePath}; }
