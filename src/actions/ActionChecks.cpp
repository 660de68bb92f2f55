/*
 * Decides whether the program may change a mailfolder now, and holds the profile locks that a
 * changing run needs. Nodes are matched against the app's tree by id and path. ProfileFolderOf
 * maps a node to the profile folder whose lock file CProfileLocks takes, and
 * MailfolderActionProblem combines tree membership, read-only marks, held locks and the stamps in
 * app.mailfolderStamps into one ActionOutcome. A stamp taken at read time is compared with the
 * file's current stamp. RestampMailfolder refreshes a stamp after the program's own write, so that
 * write is not later taken for a foreign change.
 */
#include "actions/ActionChecks.h"

#include <algorithm>

#include "actions/SummaryFiles.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileGuards.h"
#include "platform/FileIo.h"
#include "thunderbird/MailfolderFiles.h"

// The id must still name a tree node with the same path, so an id that now points elsewhere is
// refused.
bool MailfolderMayBeChanged(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    STR_MAILFOLDER current;
    return app.FindMailfolderById(node.id, current) && IsWritableMailfolder(current) && PathsEqual(current.path, node.path);
}

// A missing or unreadable path gives an invalid stamp and returns false before the tree is
// searched.
bool FindDestinationMailfolder(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node) {
    const STR_FILE_STAMP wanted = FileStampOf(path);
    if (!wanted.valid) return false;
    STR_MAILFOLDER found;
    if (!FindMailfolderByFile(app, path, found) || !MailfolderMayBeChanged(app, found)) return false;
    // A summary file or anything else that merely sits where a mailfolder is expected is
    // not a mailfolder: the node's own file must be this file.
    const STR_FILE_IDENTITY own = FileIdentityOf(found.path);
    // Device and inode are compared, so any path spelling of the node's own file matches, while
    // another file found by that path does not.
    if (own.device != wanted.device || own.inode != wanted.inode) return false;
    node = found;
    return true;
}

// The longest matching profile entry wins: with entries "/p/" and "/p/sub/", the node
// "/p/sub/Mail/h/Inbox" gets "/p/sub/". The node path must be longer than the entry, so a node
// equal to the folder itself does not match.
std::string ProfileFolderOf(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    std::string best;
    for (const auto& entry : app.profiles) {
        if (entry.empty()) continue;
        const std::string folder = entry.back() == '/' ? entry : entry + "/";
        if (folder.size() > best.size() && node.path.size() > folder.size() && PathsEqual(node.path.substr(0, folder.size()), folder))
            best = folder;
    }
    if (!best.empty()) return best;
    STR_MAILFOLDER account;
    std::string directory;
    if (app.FindMailfolderById(node.accountId, account) && account.kind == KIND_ACCOUNT && !account.path.empty())
        directory = account.path.back() == '/' ? account.path : account.path + "/";
    else
        directory = node.path.substr(0, node.path.rfind('/') + 1);
    // An account directory is the profile folder, "Mail/" and the host name.
    const size_t hostStart = directory.size() >= 2 ? directory.rfind('/', directory.size() - 2) : std::string::npos;
    if (hostStart != std::string::npos && hostStart >= 5 && directory.compare(hostStart - 5, 6, "/Mail/") == 0)
        return directory.substr(0, hostStart - 4);
    return directory;
}

CProfileLocks::~CProfileLocks() = default;

// The folder is compared as a file identity, so any spelling of a locked folder counts; a folder
// whose identity is invalid is never held.
bool CProfileLocks::HoldsFolder(const std::string& folder) const {
    const STR_FILE_IDENTITY profile = FileIdentityOf(folder);
    return profile.valid && std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

bool CProfileLocks::Holds(const CTavixTApp& app, const STR_MAILFOLDER& node) const {
    return HoldsFolder(ProfileFolderOf(app, node));
}

// A profile already held returns true without a second lock, so a list that names one profile many
// times takes one lock. Busy and other failures get different refusals, the latter carrying
// Acquire's reason.
bool CProfileLocks::Add(const std::string& folder, std::string& refusal) {
    const STR_FILE_IDENTITY profile = FileIdentityOf(folder);
    if (profile.valid && std::find(profiles.begin(), profiles.end(), profile) != profiles.end()) return true;
    auto lock = std::make_unique<CLockFile>();
    std::string why;
    const FileLock result = lock->Acquire(folder + kProfileLockName, &why);
    if (result != FileLock::Locked) {
        if (result == FileLock::Busy)
            refusal = "Another scan is wiping or transferring duplicates in the profile " + folder +
                      ". Start this scan again when it has finished.";
        else
            refusal = "The profile " + folder + " cannot be locked for this scan: " + why + ".";
        return false;
    }
    profiles.push_back(FileIdentityOf(folder));
    locks.push_back(std::move(lock));
    return true;
}

std::unique_ptr<CProfileLocks> CProfileLocks::Acquire(const CTavixTApp& app, const std::vector<STR_MAILFOLDER>& mailfolders,
                                                      std::string& refusal) {
    std::vector<std::string> folders;
    for (const auto& node : mailfolders) folders.push_back(ProfileFolderOf(app, node));
    return AcquireFolders(folders, refusal);
}

// The loop stops at the first refusal; an empty list gives a non-null holder with no locks.
std::unique_ptr<CProfileLocks> CProfileLocks::AcquireFolders(const std::vector<std::string>& folders, std::string& refusal) {
    std::unique_ptr<CProfileLocks> held(new CProfileLocks);
    for (const auto& folder : folders)
        if (!held->Add(folder, refusal)) return nullptr;  // the locks taken so far go with `held`
    return held;
}

// This is false when the node was never stamped or its stamp is invalid, so an unread mailfolder
// never passes.
bool MailfolderSameAsRead(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    const auto stamp = app.mailfolderStamps.find(node.id);
    return stamp != app.mailfolderStamps.end() && stamp->second.valid && FileStampOf(node.path) == stamp->second;
}

// Only an existing valid stamp is replaced, so restamping never turns an unread mailfolder into a
// read one.
void RestampMailfolder(CTavixTApp& app, const STR_MAILFOLDER& node) {
    const auto stamp = app.mailfolderStamps.find(node.id);
    if (stamp != app.mailfolderStamps.end() && stamp->second.valid) stamp->second = FileStampOf(node.path);
}

// The checks run in order and the first that fails decides; locks are looked at only once the node
// is known to be in the tree and writable.
ActionOutcome MailfolderActionProblem(const CTavixTApp& app, const STR_MAILFOLDER& node, const CProfileLocks* locks,
                                      bool needsStamp, std::string* detail) {
    STR_MAILFOLDER current;
    if (!app.FindMailfolderById(node.id, current) || current.kind != KIND_MAILFOLDER || !PathsEqual(current.path, node.path))
        return ActionOutcome::NotInTree;
    // Read-only in the tree, or in the copy of the node the record holds.
    const int32_t readOnly = node.readOnly != 0 ? node.readOnly : current.readOnly;
    if (readOnly != 0)
        return readOnly == kReadOnlySummaryLeaves ? ActionOutcome::SummaryOutsideProfile : ActionOutcome::OutsideProfile;
    if (!locks || !locks->Holds(app, node)) return ActionOutcome::ProfileNotLocked;
    // Any entry counts as read, even an invalid one, which then fails the next check as
    // MailfolderChanged. A node that was never read passes when needsStamp is false.
    const bool read = app.mailfolderStamps.count(node.id) != 0;
    if (needsStamp && !read) return ActionOutcome::NotRead;
    if (read && !MailfolderSameAsRead(app, node)) return ActionOutcome::MailfolderChanged;
    std::string why;
    if (!CanChangeMailfolder(node, &why)) {
        if (detail) *detail = why;
        return ActionOutcome::MailfolderUnusable;
    }
    return ActionOutcome::Done;
}

ActionOutcome OriginalAsScanned(const CTavixTApp& app, const STR_MESSAGE& original) {
    if (original.deleted != 0) return ActionOutcome::OriginalChanged;
    // Nothing has changed the file since it was read (our own changes restamp it, and they
    // never touch an original).
    if (MailfolderSameAsRead(app, original.mailfolder)) return ActionOutcome::Done;
    CFile file;
    if (!file.Open(original.mailfolder->path, CFile::Mode::Read)) return ActionOutcome::OriginalChanged;
    STR_STORED_IDENTITY now;
    // The message at the recorded offset must still be live and of the recorded size. When the
    // scan had a message id, its hash must match too; without one, size and liveness alone decide.
    if (!IdentifyStoredMessage(file, original.offset, now) || now.deleted) return ActionOutcome::OriginalChanged;
    if (now.size != original.size) return ActionOutcome::OriginalChanged;
    const std::string_view id = original.messageId;
    if (!id.empty() && MessageIdHash(id) != now.idHash) return ActionOutcome::OriginalChanged;
    return ActionOutcome::Done;
}
