#pragma once
// Small Thunderbird profiles made by the tests: prefs.js with the given accounts, and the
// files of each account directory.
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tbtest {

struct Account {
    std::string id;        // "account1"
    std::string server;    // "server1"
    std::string type;      // "pop3", "none", "imap", ...
    std::string hostname;  // directory name below Mail/
    std::string name;      // display name
};

inline std::string PrefsFor(const std::vector<Account>& accounts) {
    std::string list, body;
    for (const auto& a : accounts) {
        if (!list.empty()) list += ",";
        list += a.id;
        body += "user_pref(\"mail.account." + a.id + ".server\", \"" + a.server + "\");\r\n";
        body += "user_pref(\"mail.server." + a.server + ".type\", \"" + a.type + "\");\r\n";
        body += "user_pref(\"mail.server." + a.server + ".hostname\", \"" + a.hostname + "\");\r\n";
        body += "user_pref(\"mail.server." + a.server + ".name\", \"" + a.name + "\");\r\n";
    }
    return "// Mozilla User Preferences\r\n\r\nuser_pref(\"mail.accountmanager.accounts\", \"" + list + "\");\r\n" + body;
}

// Writes prefs.js into profile (a folder path ending in "/") and an empty file for every
// relative path in files (below profile + "Mail/"); a path ending in "/" makes a folder.
inline void MakeProfile(const std::string& profile, const std::vector<Account>& accounts,
                        const std::vector<std::string>& files) {
    testsupport::WriteFile(profile + "prefs.js", PrefsFor(accounts));
    for (const auto& f : files) {
        const std::string full = profile + "Mail/" + f;
        if (!f.empty() && f.back() == '/') std::filesystem::create_directories(full);
        else testsupport::WriteFile(full, "");
    }
}

}  // namespace tbtest
