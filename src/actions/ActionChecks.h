#pragma once
// The checks that decide whether a mailfolder may be changed now, and the profile locks a
// changing run holds. The action pipeline (actions/ActionPipeline.h) and undo ask here;
// nothing else decides it.
#include <memory>
#include <string>
#include <vector>

#include "actions/ActionOutcome.h"
#include "core/Records.h"
#include "platform/FileIo.h"

class CLockFile;
class CTavixTApp;

// Name of the lock file a changing run holds in each profile folder it acts on.
inline constexpr const char* kProfileLockName = ".tavix.lock";

// The exclusive locks (a lock file in each profile folder) of a run that changes mail files.
class CProfileLocks {
public:
    // Locks the profiles of these mailfolders; null with refusal set when one is held by
    // another run or cannot be locked (the locks taken so far are released).
    static std::unique_ptr<CProfileLocks> Acquire(const CTavixTApp& app, const std::vector<STR_MAILFOLDER>& mailfolders,
                                                  std::string& refusal);
    // The same for profile folders given as paths (ending in "/").
    static std::unique_ptr<CProfileLocks> AcquireFolders(const std::vector<std::string>& folders, std::string& refusal);
    ~CProfileLocks();
    bool Holds(const CTavixTApp& app, const STR_MAILFOLDER& node) const;
    bool HoldsFolder(const std::string& folder) const;

private:
    bool Add(const std::string& folder, std::string& refusal);
    std::vector<std::unique_ptr<CLockFile>> locks;
    std::vector<STR_FILE_IDENTITY> profiles;  // the folders they lock, as files
};

// The transfer destination named by path: a mailfolder node of the tree (the same file,
// whatever path spelling reaches it) that may be changed. False for anything else: a
// summary file, prefs.js, a file outside the scanned profiles, a missing file.
bool FindDestinationMailfolder(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node);
// True when the program may change this node's mailfolder: a mailfolder node of the tree
// that is not marked read-only (IsWritableMailfolder).
bool MailfolderMayBeChanged(const CTavixTApp& app, const STR_MAILFOLDER& node);
// The profile folder (ending in "/") that holds a mailfolder: the longest entry of
// app.profiles above it, else the folder above the account's "Mail/" directory, else the
// account directory; the lock of a changing run lives there.
std::string ProfileFolderOf(const CTavixTApp& app, const STR_MAILFOLDER& node);

// True when the mailfolder file is still the one this program read (or last changed).
bool MailfolderSameAsRead(const CTavixTApp& app, const STR_MAILFOLDER& node);
// After the program's own change: the file as it is now counts as read.
void RestampMailfolder(CTavixTApp& app, const STR_MAILFOLDER& node);

// Why the action may not change this mailfolder now; Done when it may. A writable mailfolder
// node of the tree, its profile locked by this run (locks; null: none held), the file still
// the one that was read (needsStamp: it must have been read; otherwise only when it was),
// and every change to it possible in full (CanChangeMailfolder; detail says why not).
ActionOutcome MailfolderActionProblem(const CTavixTApp& app, const STR_MAILFOLDER& node, const CProfileLocks* locks,
                                      bool needsStamp, std::string* detail = nullptr);

// Whether the original of a duplicate is still the live message the scan compared: its
// mailfolder is unchanged since it was read, or the message at its offset is live and has
// the extent and message id the scan saw. Done, or OriginalChanged.
ActionOutcome OriginalAsScanned(const CTavixTApp& app, const STR_MESSAGE& original);
