/*
 * Keeps the registry variant's values in the Windows registry: each section is the key
 * Software\<product>\<section> under the root chosen by allUsers, integers are REG_DWORD values
 * and text is REG_SZ. Text is converted between UTF-8 and UTF-16 at the edges. Each call opens a
 * key, does one read or write and closes it again. A failed open, query or set gives false and
 * leaves the output value untouched.
 */
#include "storage/SystemStore.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {
// Two passes: the first call with no buffer returns the length in UTF-16 units, and the second
// fills a string of exactly that size.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

HKEY Root(bool allUsers) { return allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring ProductKey(const std::string& product) { return L"Software\\" + Wide(product); }

std::wstring SectionKey(const std::string& product, std::string_view section) {
    return ProductKey(product) + L"\\" + Wide(section);
}

// Query rights only; a missing section key makes the read fail.
bool OpenForQuery(bool allUsers, const std::string& product, std::string_view section, HKEY& key) {
    return RegOpenKeyExW(Root(allUsers), SectionKey(product, section).c_str(), 0, KEY_QUERY_VALUE, &key) ==
           ERROR_SUCCESS;
}

// Makes sure the product key and the section key exist, then opens the section for setting values.
bool OpenForSet(bool allUsers, const std::string& product, std::string_view section, HKEY& key) {
    // The product key is handled before the section key beneath it; a key that already opens is
    // left alone, and one that can neither be opened nor created ends the call with false.
    for (const std::wstring& path : {ProductKey(product), SectionKey(product, section)}) {
        HKEY k = nullptr;
        if (RegOpenKeyExW(Root(allUsers), path.c_str(), 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
            RegCloseKey(k);
            continue;
        }
        if (RegCreateKeyExW(Root(allUsers), path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
    }
    // The section is opened again with only the right to set values, for the caller to close.
    return RegOpenKeyExW(Root(allUsers), SectionKey(product, section).c_str(), 0, KEY_SET_VALUE, &key) ==
           ERROR_SUCCESS;
}

bool RegistryReadInt(bool allUsers, const std::string& product, std::string_view section, std::string_view key,
                     int& value) {
    HKEY k = nullptr;
    if (!OpenForQuery(allUsers, product, section, k)) return false;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LONG rc = RegQueryValueExW(k, Wide(key).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(k);
    // A value counts only when the query succeeds and exactly four bytes come back.
    if (rc != ERROR_SUCCESS || size != sizeof data) return false;
    // The bits are taken back as a signed int, so a stored 0xFFFFFFFB reads as -5.
    value = static_cast<int>(data);
    return true;
}

bool RegistryReadString(bool allUsers, const std::string& product, std::string_view section,
                        std::string_view key, std::string& value) {
    HKEY k = nullptr;
    if (!OpenForQuery(allUsers, product, section, k)) return false;
    const std::wstring name = Wide(key);
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<wchar_t> buffer;
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        // Room for the reported bytes plus two wide characters, one kept out of the request so the
        // text stays terminated. Example: "abc" with its terminator is 8 bytes, giving 6
        // characters and a request of 10 bytes.
        buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
        DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        rc = RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (rc == ERROR_SUCCESS) {
            size = got;
            break;
        }
        // On ERROR_MORE_DATA, got holds the larger size now needed and the loop allocates again.
        size = got;
    }
    RegCloseKey(k);
    // Only REG_SZ and REG_EXPAND_SZ count as text; an expandable value is returned with its
    // variables unexpanded.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The length comes from the bytes read, and trailing terminators are trimmed, so 8 bytes
    // holding "abc" yield the 3 characters abc.
    std::wstring_view text(buffer.data(), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    value = Narrow(text);
    return true;
}

bool RegistryWriteInt(bool allUsers, const std::string& product, std::string_view section, std::string_view key,
                      int value) {
    HKEY k = nullptr;
    if (!OpenForSet(allUsers, product, section, k)) return false;
    const DWORD data = static_cast<DWORD>(value);
    const LONG rc =
        RegSetValueExW(k, Wide(key).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

bool RegistryWriteString(bool allUsers, const std::string& product, std::string_view section,
                         std::string_view key, std::string_view value) {
    HKEY k = nullptr;
    if (!OpenForSet(allUsers, product, section, k)) return false;
    const std::wstring text = Wide(value);
    // The size in bytes includes the terminating character: "abc" is written as 8 bytes.
    const LONG rc = RegSetValueExW(k, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}
}  // namespace

bool SystemStoreReadInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int& value) {
    return RegistryReadInt(store.allUsers, store.productName, section, key, value);
}

bool SystemStoreReadString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                           std::string& value) {
    return RegistryReadString(store.allUsers, store.productName, section, key, value);
}

bool SystemStoreWriteInt(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key, int value) {
    return RegistryWriteInt(store.allUsers, store.productName, section, key, value);
}

bool SystemStoreWriteString(const STR_SYSTEM_STORE& store, std::string_view section, std::string_view key,
                            std::string_view value) {
    return RegistryWriteString(store.allUsers, store.productName, section, key, value);
}

// Example for product Tavix without allUsers: "registry HKEY_CURRENT_USER\Software\Tavix".
std::string SystemStoreLocation(const STR_SYSTEM_STORE& store) {
    return std::string("registry ") + (store.allUsers ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") +
           "\\Software\\" + store.productName;
}

std::string SystemStoreLocationPath(const STR_SYSTEM_STORE& store) { return SystemStoreLocation(store); }
