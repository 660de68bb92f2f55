/*
 * Builds prefs.js text for a list of IMAP accounts and can write it into a profile folder. Account
 * i becomes accountN pointing at serverN, with N = i + 1. Every preference goes into a map sorted
 * by name, the comma-joined account list is added last, and each entry is printed as one user_pref
 * line.
 */
#include "generators/PrefsJs.h"

#include <map>

#include "generators/MboxWriter.h"

namespace gen {

std::string ImapPrefsJs(const std::vector<ImapAccountPrefs>& accounts) {
    std::map<std::string, std::string> prefs;  // name -> value as written; the map keeps Thunderbird's order
    const auto text = [](const std::string& s) { return "\"" + s + "\""; };
    std::string list;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const ImapAccountPrefs& a = accounts[i];
        const std::string number = std::to_string(i + 1);
        const std::string server = "mail.server.server" + number + ".";
        // The comma goes before every name but the first, so two accounts give
        // "account1,account2".
        list += (list.empty() ? "account" : ",account") + number;
        prefs["mail.account.account" + number + ".server"] = text("server" + number);
        prefs[server + "type"] = text("imap");
        prefs[server + "hostname"] = text(a.hostname);
        prefs[server + "name"] = text(a.name);
        prefs[server + "userName"] = text(a.userName);
        // socketType is always written, even at its default 3; port, authMethod and directory-rel
        // are written only when they are set.
        prefs[server + "socketType"] = std::to_string(a.socketType);
        if (a.port != 0) prefs[server + "port"] = std::to_string(a.port);
        if (a.authMethod != 0) prefs[server + "authMethod"] = std::to_string(a.authMethod);
        if (!a.directoryRel.empty()) prefs[server + "directory-rel"] = text(a.directoryRel);
    }
    prefs["mail.accountmanager.accounts"] = text(list);
    std::string out;
    for (const auto& [name, value] : prefs) out += "user_pref(\"" + name + "\", " + value + ");\n";
    return out;
}

bool WriteImapPrefsJs(const std::string& profileDir, const std::vector<ImapAccountPrefs>& accounts) {
    return WriteWholeFile(profileDir + "prefs.js", ImapPrefsJs(accounts));
}

}  // namespace gen
