#pragma once
// prefs.js of a Thunderbird profile that holds IMAP accounts, written the way Thunderbird
// writes it: one user_pref line per preference, sorted by name.
#include <string>
#include <vector>

namespace gen {

// One IMAP account: mail.account.accountN.server is serverN, and serverN's preferences are
// these. Values left at their "none" are not written, so Thunderbird's defaults apply.
struct ImapAccountPrefs {
    std::string hostname;
    std::string name;          // the account's name in Thunderbird
    std::string userName;
    int port = 0;              // 0: none (the socket type's usual port)
    int socketType = 3;        // 3 TLS, 2 STARTTLS, 0 plain
    int authMethod = 0;        // 0: none; 3 normal password, 10 OAuth2
    std::string directoryRel;  // empty: none
};

// The text of prefs.js with these accounts, numbered from 1 in the order given.
std::string ImapPrefsJs(const std::vector<ImapAccountPrefs>& accounts);
// Writes that text as profileDir + "prefs.js". False when the file cannot be written.
bool WriteImapPrefsJs(const std::string& profileDir, const std::vector<ImapAccountPrefs>& accounts);

}  // namespace gen
