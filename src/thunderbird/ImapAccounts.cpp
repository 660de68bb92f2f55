/*
 * Finds the IMAP accounts of Thunderbird profiles by reading each profile's prefs.js and fills one
 * STR_IMAP_ACCOUNT per account, with connection data, trash folder name, offline store folder and
 * a refusal text. EndpointOf builds the connection data from an account, OfflineSummaryPath maps a
 * server folder name to its .msf file in the offline store, and AccountLabel gives the account's
 * display text.
 */
#include "thunderbird/ImapAccounts.h"

#include <cstdlib>

#include "core/Text.h"
#include "thunderbird/MailfolderFiles.h"
#include "thunderbird/MailfolderTree.h"
#include "thunderbird/Prefs.h"
#include "thunderbird/Profiles.h"

namespace {

// Accepts only a whole decimal number from 0 to 65535: "993" gives 993, while "", "99x" and "-1"
// give the fallback.
int IntegerOr(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 65535) return fallback;
    return static_cast<int>(value);
}

// Thunderbird's authentication methods the tool cannot use, with the reason shown.
std::string AuthRefusal(int authMethod) {
    // Any method not listed gives an empty text, meaning the account is not refused for its
    // sign-in.
    switch (authMethod) {
        case 10: return "OAuth2 sign-in is not supported: the server tool signs in with a password only";
        case 5: return "Kerberos (GSSAPI) sign-in is not supported: the server tool signs in with a password only";
        case 6: return "NTLM sign-in is not supported: the server tool signs in with a password only";
        case 7: return "TLS certificate sign-in is not supported: the server tool signs in with a password only";
        default: return {};
    }
}

}  // namespace

std::vector<STR_IMAP_ACCOUNT> FindImapAccounts(const std::vector<std::string>& profileFolders) {
    std::vector<STR_IMAP_ACCOUNT> accounts;
    // Profiles are told apart by FileKey, so one folder listed twice, or under two names, is read
    // once; a folder whose key cannot be read is not checked for duplicates.
    FileKeySet profilesSeen;
    for (const auto& entry : profileFolders) {
        const std::string folder = WithOneTrailingSlash(entry);
        if (folder.empty() || !FileExists(folder + "prefs.js")) continue;
        FileKey key;
        if (FileKeyOf(folder, key) && !profilesSeen.insert(key).second) continue;
        const PrefTable prefs = ReadPrefsFile(folder + "prefs.js");
        for (const auto& accountKey : SplitAccounts(prefs.Lookup("mail.accountmanager", "accounts"))) {
            const std::string server = prefs.Lookup("mail.account." + TrimWhite(accountKey), "server");
            if (server.empty() || !EqualsNoCase(prefs.Lookup("mail.server." + server, "type"), "imap")) continue;
            const std::string prefix = "mail.server." + server;
            STR_IMAP_ACCOUNT a;
            a.profileFolder = folder;
            a.serverKey = server;
            a.host = prefs.Lookup(prefix, "hostname");
            a.user = prefs.Lookup(prefix, "userName");
            a.name = prefs.Lookup(prefix, "name");
            if (a.name.empty()) a.name = a.user + "@" + a.host;
            a.socketType = IntegerOr(prefs.Lookup(prefix, "socketType"), 0);
            // A missing or unusable port, and the explicit 0 below, take 993 for socketType 3 and
            // 143 otherwise.
            a.port = IntegerOr(prefs.Lookup(prefix, "port"), a.socketType == 3 ? 993 : 143);
            if (a.port == 0) a.port = a.socketType == 3 ? 993 : 143;
            // Without a readable authMethod the value 3 is taken, which AuthRefusal does not
            // refuse.
            a.authMethod = IntegerOr(prefs.Lookup(prefix, "authMethod"), 3);
            a.trashFolderName = prefs.Lookup(prefix, "trash_folder_name");
            if (a.trashFolderName.empty()) a.trashFolderName = "Trash";
            // The offline store: ImapMail/<host>/ of the profile ("[ProfD]" paths are the
            // profile's own; a host name that is not a plain name gets no offline store).
            const std::string relative = prefs.Lookup(prefix, "directory-rel");
            const std::string profileMarker = "[ProfD]";
            // Example: "[ProfD]ImapMail/host1" gives the profile folder plus "ImapMail/host1/"; a
            // value containing ".." or lacking the prefix falls through to the host-based folder.
            if (StartsWithNoCase(relative, profileMarker) && relative.find("..") == std::string::npos)
                a.offlineFolder = WithOneTrailingSlash(folder + relative.substr(profileMarker.size()));
            else if (IsPlainFolderName(a.host))
                a.offlineFolder = folder + "ImapMail/" + a.host + "/";
            a.refusal = AuthRefusal(a.authMethod);
            // The sign-in refusal comes first, and refused accounts are still added to the list.
            if (a.refusal.empty() && (a.host.empty() || a.user.empty())) a.refusal = "the account has no server name or user name";
            accounts.push_back(a);
        }
    }
    return accounts;
}

STR_IMAP_ENDPOINT EndpointOf(const STR_IMAP_ACCOUNT& account) {
    STR_IMAP_ENDPOINT e;
    e.host = account.host;
    e.port = account.port;
    e.user = account.user;
    // 1 (STARTTLS when offered) is taken as 2: a password is never sent unencrypted by chance.
    e.security = account.socketType == 3 ? ImapSecurity::Tls
                 : account.socketType == 0 ? ImapSecurity::Plain
                                           : ImapSecurity::StartTls;
    return e;
}

// Each part between delimiters must pass IsPlainFolderName, or the path is empty. Example with
// '/': "INBOX/Lists" gives offlineFolder + "INBOX.sbd/Lists.msf".
std::string OfflineSummaryPath(const STR_IMAP_ACCOUNT& account, const std::string& folder, char delimiter) {
    if (account.offlineFolder.empty()) return {};
    std::string path = account.offlineFolder;
    size_t start = 0;
    while (true) {
        const size_t end = folder.find(delimiter, start);
        const std::string part = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!IsPlainFolderName(part)) return {};
        path += part;
        if (end == std::string::npos) break;
        path += ".sbd/";
        start = end + 1;
    }
    return path + ".msf";
}

// Example: name Work, user u, host h, port 993 gives "Work (u@h:993)".
std::string AccountLabel(const STR_IMAP_ACCOUNT& account) {
    return account.name + " (" + account.user + "@" + account.host + ":" + std::to_string(account.port) + ")";
}
