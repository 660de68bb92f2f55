#pragma once
// The IMAP accounts of the profiles, from prefs.js, with the offline store of each
// (ImapMail/<host>/ and its summary files). What the server tool connects to.
#include <string>
#include <vector>

#include "core/TavixTApp.h"
#include "imap/ImapSession.h"

struct STR_IMAP_ACCOUNT {
    std::string profileFolder;  // ends in "/"
    std::string serverKey;      // "server1" of mail.server.server1.*
    std::string name;           // the account's name in Thunderbird ("tester@127.0.0.1")
    std::string host;
    int port = 0;
    int socketType = 0;         // 0 plain, 1 or 2 STARTTLS, 3 TLS
    int authMethod = 3;         // Thunderbird's numbers: 3 normal password, 10 OAuth2, ...
    std::string user;
    std::string offlineFolder;  // the offline store's folder, ending in "/"
    std::string trashFolderName;  // trash_folder_name, default "Trash"
    // Empty when the tool can sign in to it; else why it cannot (shown, never acted on).
    std::string refusal;
};

// Every account of type "imap" of the profiles, in profile order, then account order.
// An account reached twice (the same profile through two paths) is listed once.
std::vector<STR_IMAP_ACCOUNT> FindImapAccounts(const std::vector<std::string>& profileFolders);

// Where and how to connect to the account (the password is asked separately).
STR_IMAP_ENDPOINT EndpointOf(const STR_IMAP_ACCOUNT& account);

// The summary file of a server folder in the offline store (components of the folder's
// name below ".sbd" directories); it may not exist.
std::string OfflineSummaryPath(const STR_IMAP_ACCOUNT& account, const std::string& folder, char delimiter);

// "name (user@host:port)" as lists show the account.
std::string AccountLabel(const STR_IMAP_ACCOUNT& account);
