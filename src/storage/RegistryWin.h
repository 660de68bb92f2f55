#pragma once
// The Windows registry under "Software\<product>\<section>" of HKEY_CURRENT_USER or,
// for all users, HKEY_LOCAL_MACHINE. Integers are REG_DWORD values, texts REG_SZ.
// Built on Windows only.
#ifdef _WIN32
#include <string>
#include <string_view>

bool RegistryReadInt(bool allUsers, const std::string& product, std::string_view section, std::string_view key,
                     int& value);
// Reads the whole text, however long.
bool RegistryReadString(bool allUsers, const std::string& product, std::string_view section,
                        std::string_view key, std::string& value);
bool RegistryWriteInt(bool allUsers, const std::string& product, std::string_view section, std::string_view key,
                      int value);
bool RegistryWriteString(bool allUsers, const std::string& product, std::string_view section,
                         std::string_view key, std::string_view value);
#endif
