#pragma once
// The demo Thunderbird profile: prefs.js with a "Local Folders" account (type none) and a
// POP3 account, mailfolders with sub-folders in ".sbd" directories, known duplicates and
// deleted messages. Everything is made here; nothing is downloaded.
#include <string>
#include <vector>

namespace gen {

struct DemoProfileInfo {
    std::string root;        // the folder given to WriteDemoProfile
    std::string profileDir;  // root + "thunderbird/demo.default/"
    std::string dataDir;     // root + "data/" (a Tavix data folder for the demo)
    std::string localFolders;  // profileDir + "Mail/Local Folders/"
    std::string popAccount;    // profileDir + "Mail/pop.demo.invalid/"
    // Every mailfolder file written, in directory-walk order per account.
    std::vector<std::string> mailfolders;
    // Messages that a Standard scan with the default settings finds as duplicates
    // when every mailfolder is checked.
    int expectedDuplicates = 0;
    int expectedOriginals = 0;
};

// Writes the demo profile below root (created when missing). False when a file cannot be written.
bool WriteDemoProfile(const std::string& root, DemoProfileInfo* info = nullptr);

}  // namespace gen
