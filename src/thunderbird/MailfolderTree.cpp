/*
 * Builds the account and mailfolder tree as plain data from the profiles' prefs.js and Mail
 * folders, together with two "Transfer to" menus, and keeps check boxes in step between tree items
 * and mailfolderTable nodes. ReloadMailfolderTree adds one node per local or POP3 account, then
 * BuildTree walks each account's directory through WalkFolder. WalkFolder appends mailfolder and
 * sub-folder nodes to the table and items to the tree. Items point to nodes by id and to each
 * other by index into items. Check changes go through SetNodeCheck, which moves ancestors and
 * descendants along.
 */
#include "thunderbird/MailfolderTree.h"

#include <algorithm>
#include <filesystem>

#include "core/Text.h"
#include "thunderbird/Prefs.h"
#include "thunderbird/Profiles.h"

namespace fs = std::filesystem;

bool IsTransferDestination(const STR_MAILFOLDER& node, const CAppSettings& settings) {
    // Only a mailfolder node can be the destination, and only when the action is Transfer and a
    // destination is set.
    if (node.kind != KIND_MAILFOLDER || settings.actionOnDuplicates != ScanAction::Transfer || settings.fullPathDestination.empty())
        return false;
    // The destination is the file it names, also when the setting reaches it through a link.
    return PathsEqual(node.path, settings.fullPathDestination) || SameFile(node.path, settings.fullPathDestination);
}

int32_t NodeImage(const STR_MAILFOLDER& node, const CAppSettings& settings) {
    switch (node.kind) {
        case KIND_MAILFOLDER:
            return IsTransferDestination(node, settings) ? IMAGE_MAILFOLDER_DESTINATION : IMAGE_MAILFOLDER;
        case KIND_SUBFOLDERS:
            return IMAGE_SUBFOLDERS_CLOSED;
        // Accounts and any other kind get the closed account image; open images are set only by
        // SetItemExpanded.
        default:
            return IMAGE_ACCOUNT_CLOSED;
    }
}

std::string CheckedMailfoldersText(const CTavixTApp& app) {
    // Example: with three checked mailfolders this gives "3 mailfolders checked."
    return std::to_string(app.CountCheckedMailfolders()) + " mailfolders checked.";
}

std::vector<std::string> SplitAccounts(const std::string& list) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The loop runs once past the last comma so that the final piece is taken. Example: "a,,b,"
    // gives "a" and "b", dropping empty pieces; spaces are kept, so "a, b" gives " b"; an empty
    // list gives nothing.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) pieces.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

namespace {
// Compares texts as the tree control sorts its items: ASCII letters folded.
bool TextBefore(const std::string& a, const std::string& b) { return ToLowerAscii(a) < ToLowerAscii(b); }
}  // namespace

std::string AccountLabel(const std::string& name, const std::string& profileFolder, size_t profilesWithAccounts) {
    if (profilesWithAccounts < 2) return name;
    std::string folder = profileFolder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    const std::string folderName = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // Example: "/p/abcd.default/" with two profiles gives "Local Folders (abcd.default)"; a folder
    // made only of slashes leaves the name as it is.
    return folderName.empty() ? name : name + " (" + folderName + ")";
}

void CMailfolderTree::ReloadMailfolderTree(bool firstBuild) {
    if (!firstBuild) {
        // Check states are saved before the table is cleared, since the nodes that hold them are
        // about to go.
        if (saveCheckStates) saveCheckStates(app);
        app.mailfolderTable.clear();
        app.messageTable.clear();
    }
    mailRoots.clear();
    FileKeySet profilesSeen, accountsSeen;
    std::vector<std::string> accountProfiles;  // the profile folder of each account, in table order
    const size_t firstAccount = app.mailfolderTable.size();
    for (const auto& entry : app.profiles) {
        const std::string folder = WithOneTrailingSlash(entry);
        if (folder.empty() || !FileExists(folder + "prefs.js")) continue;
        FileKey profileKey;
        // A second path to the same profile has the same file key and is skipped; a profile whose
        // key cannot be read is never treated as a repeat.
        if (FileKeyOf(folder, profileKey) && !profilesSeen.insert(profileKey).second) continue;  // same profile again
        // Empty when the Mail folder cannot be resolved; LeavesFolder then treats everything as
        // outside, so it becomes read-only.
        const std::string mailRoot = RealFolderPath(folder + "Mail");
        const PrefTable prefs = ReadPrefsFile(folder + "prefs.js");
        for (const auto& account : SplitAccounts(prefs.Lookup("mail.accountmanager", "accounts"))) {
            const std::string server = prefs.Lookup("mail.account." + account, "server");
            const std::string type = prefs.Lookup("mail.server." + server, "type");
            // Only accounts of type "pop3" or "none" are kept; other types, such as IMAP, are left
            // out of this tree.
            if (!EqualsNoCase(type, "pop3") && !EqualsNoCase(type, "none")) continue;
            const std::string host = prefs.Lookup("mail.server." + server, "hostname");
            if (EqualsNoCase(host, "Smart Mailboxes") || EqualsNoCase(host, "Feeds")) continue;
            // The host name becomes a folder name below "Mail/"; "../x" or "a/b" would lead elsewhere.
            if (!IsPlainFolderName(host)) continue;
            const std::string name = prefs.Lookup("mail.server." + server, "name");
            STR_MAILFOLDER node = app.MakeMailfolderNode(folder + "Mail/" + host + "/", -1, name);
            // An account whose path is already in the table, for example a second account naming
            // the same host, is listed once.
            if (app.IndexOfMailfolder(node.path) >= 0) continue;
            FileKey accountKey;
            if (FileKeyOf(node.path, accountKey) && !accountsSeen.insert(accountKey).second) continue;
            // An account directory that does not exist stays writable; one that exists but
            // resolves outside Mail is read-only.
            node.readOnly = DirectoryExists(node.path) && LeavesFolder(node.path, mailRoot) ? kReadOnlyLeaves : 0;
            mailRoots[node.id] = mailRoot;
            app.mailfolderTable.push_back(node);
            // accountProfiles stays parallel to the account nodes appended from firstAccount, and
            // the labelling loop below relies on that.
            accountProfiles.push_back(folder);
        }
    }
    // With accounts of more than one profile in the tree, each is named with its profile.
    std::vector<std::string> distinct = accountProfiles;
    std::sort(distinct.begin(), distinct.end());
    // distinct counts only the profiles that contributed at least one account, not every profile
    // read.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (size_t i = 0; i < accountProfiles.size(); ++i) {
        STR_MAILFOLDER& account = app.mailfolderTable[firstAccount + i];
        account.accountName = AccountLabel(account.accountName, accountProfiles[i], distinct.size());
        account.displayName = account.accountName;
    }
    BuildTree();
}

void CMailfolderTree::BuildTree() {
    items.clear();
    roots.clear();
    walkedDirectories.clear();
    listedFiles.clear();
    directFiles.clear();
    // Both menus start empty with the same text; WalkFolder adds one level to each for every
    // account and sub-folder directory.
    destinationMenu = STR_MENU_ENTRY{};
    destinationMenu.text = "&Transfer to";
    transferToMenu = destinationMenu;

    // Walking appends below the account nodes, which all come first in the table.
    const size_t accountCount = app.mailfolderTable.size();
    // First what every account reaches without a link, so that a link to a mailfolder of the
    // tree never stands in for it, whichever name sorts first.
    for (size_t i = 0; i < accountCount; ++i)
        if (app.mailfolderTable[i].kind == KIND_ACCOUNT) CollectDirectFiles(app.mailfolderTable[i].path, directFiles);
    for (size_t i = 0; i < accountCount; ++i) {
        // Taken as a copy, since WalkFolder appends to mailfolderTable while this account is still
        // in use.
        const STR_MAILFOLDER account = app.mailfolderTable[i];
        if (account.kind != KIND_ACCOUNT) continue;
        STR_TREE_ITEM root;
        root.nodeId = account.id;
        root.text = account.displayName;
        root.image = IMAGE_ACCOUNT_CLOSED;
        const int item = static_cast<int>(items.size());
        items.push_back(root);
        // Each account item goes to the front of roots, so roots list the accounts in reverse
        // table order.
        roots.insert(roots.begin(), item);
        WalkFolder(account.id, account.displayName, item, account.path, destinationMenu, transferToMenu);
        SetItemExpanded(item, true);
    }
    // Stored states are loaded only once every node exists, and ApplyStoredChecks then mirrors
    // them into the items.
    if (loadCheckStates) loadCheckStates(app);
    ApplyStoredChecks();
    mailfoldersMenuEnabled = !app.mailfolderTable.empty();
}

void CMailfolderTree::WalkFolder(int32_t accountId, const std::string& accountName, int parentItem,
                                 std::string directory, STR_MENU_ENTRY& parentDestinationMenu,
                                 STR_MENU_ENTRY& parentTransferToMenu) {
    if (!DirectoryExists(directory)) return;
    if (directory.back() != '/') directory += '/';
    FileKey directoryKey;
    // Recording each walked directory by file key ends loops and stops a second path from walking
    // the same directory twice.
    if (FileKeyOf(directory, directoryKey) && !walkedDirectories.insert(directoryKey).second) return;  // a link back up the tree
    const auto root = mailRoots.find(accountId);
    // An account without an entry gets an empty root, so everything below it counts as leaving and
    // is read-only.
    const std::string mailRoot = root == mailRoots.end() ? std::string() : root->second;

    STR_MENU_ENTRY levelPopup;
    levelPopup.text = parentItem >= 0 ? items[static_cast<size_t>(parentItem)].text : std::string();
    parentDestinationMenu.children.push_back(levelPopup);
    STR_MENU_ENTRY& destinationLevel = parentDestinationMenu.children.back();
    parentTransferToMenu.children.push_back(levelPopup);
    STR_MENU_ENTRY& transferToLevel = parentTransferToMenu.children.back();

    std::vector<std::string> names;
    std::error_code ec;
    // An iterator error ends the listing without a report; the names read so far are still used.
    for (auto it = fs::directory_iterator(directory, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
        // Case-folded order with a byte-wise tie-break, so "Inbox" sorts before "inbox" and the
        // order is the same on every run.
        return la != lb ? la < lb : a < b;
    });

    for (const auto& name : names) {
        const std::string full = directory + name;
        std::string candidate;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            const std::string_view extension = std::string_view(name).substr(dot);
            // A name with any other extension, such as "Inbox.dat", is not a mailfolder; ".msf"
            // and ".sbd" names enter under their own name.
            if (!EqualsNoCase(extension, ".msf") && !EqualsNoCase(extension, ".sbd")) continue;
            candidate = full;
        } else {
            // A mail file without an extension enters through its summary path; when that summary
            // exists, the ".msf" entry itself makes the node, so this avoids a duplicate.
            if (FileExists(full + ".msf")) continue;  // its summary file stands for it
            candidate = full + ".msf";
        }
        STR_MAILFOLDER node = app.MakeMailfolderNode(candidate, accountId, accountName);
        if (node.kind == KIND_ACCOUNT) continue;
        if (node.kind == KIND_MAILFOLDER && !FileExists(node.path)) continue;
        // One node per file: where names may differ in case ("Upper" beside "Upper.MSF"), a
        // second node for the same mailfolder would match its messages against themselves.
        if (app.IndexOfMailfolder(node.path) >= 0) continue;
        // The same holds for a second name of the file: a link or a hard link. A link to a
        // file the walk reaches by its own name is left to that name.
        FileKey key;
        const bool known = FileKeyOf(node.path, key);
        // A symbolic link whose target the link-free walk also reaches gives way to that name.
        const bool linkToListed = known && IsSymbolicLink(node.path) && directFiles.count(key) > 0;
        bool walkInto = node.kind == KIND_SUBFOLDERS && DirectoryExists(candidate);
        if (node.kind == KIND_MAILFOLDER) {
            // A mailfolder whose file key is already listed is also dropped, which covers hard
            // links and other spellings.
            if (linkToListed || (known && !listedFiles.insert(key).second)) continue;
        } else if (linkToListed) {
            walkInto = false;  // listed, its mailfolders appear under the directory's own name
        }
        // A file or directory whose real path leaves the profile's mail folder is read, never written.
        node.readOnly = LeavesFolder(node.path, mailRoot) ? kReadOnlyLeaves : 0;
        // A file that stays inside but whose existing summary resolves outside gets
        // kReadOnlySummaryLeaves instead.
        if (node.readOnly == 0 && node.kind == KIND_MAILFOLDER && FileExists(node.summaryPath) &&
            LeavesFolder(node.summaryPath, mailRoot))
            node.readOnly = kReadOnlySummaryLeaves;

        STR_TREE_ITEM child;
        child.nodeId = node.id;
        child.text = node.displayName;
        child.image = NodeImage(node);
        const int item = InsertItem(parentItem, child);
        app.mailfolderTable.push_back(node);

        if (node.kind == KIND_MAILFOLDER) {
            STR_MENU_ENTRY entry;
            entry.text = node.displayName;
            entry.kind = MENU_ITEM_MAILFOLDER;
            entry.path = node.path;
            entry.enabled = IsWritableMailfolder(node);
            // Each menu entry takes its own command number, so every mailfolder uses two numbers
            // from menuCommands per build.
            entry.commandNumber = menuCommands.Next();
            // Only the destination menu marks the current transfer destination; the copy in the
            // other menu is never checked.
            entry.checkMark = IsTransferDestination(node, app.settings);
            destinationLevel.children.push_back(entry);
            entry.commandNumber = menuCommands.Next();
            entry.checkMark = false;
            transferToLevel.children.push_back(entry);
        } else if (walkInto) {
            // A sub-folder directory adds a nested level to both menus, below this one.
            WalkFolder(accountId, accountName, item, candidate, destinationLevel, transferToLevel);
        }
    }
}

int CMailfolderTree::InsertItem(int parent, STR_TREE_ITEM item) {
    item.parent = parent;
    const int index = static_cast<int>(items.size());
    items.push_back(std::move(item));
    // Items with parent -1 are added to roots instead of to a child list.
    auto& siblings = parent >= 0 ? items[static_cast<size_t>(parent)].children : roots;
    const std::string& text = items[static_cast<size_t>(index)].text;
    // Sorted insertion: after every sibling whose text does not sort after the new one.
    auto at = std::find_if(siblings.begin(), siblings.end(),
                           [&](int s) { return TextBefore(text, items[static_cast<size_t>(s)].text); });
    siblings.insert(at, index);
    return index;
}

void CMailfolderTree::SetItemExpanded(int item, bool expanded) {
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    STR_TREE_ITEM& it = items[static_cast<size_t>(item)];
    it.expanded = expanded;
    STR_MAILFOLDER node;
    if (!app.FindMailfolderById(it.nodeId, node)) return;
    // Mailfolder items keep their image in either state, so the destination image is not
    // overwritten.
    if (node.kind == KIND_MAILFOLDER) return;
    const bool account = node.kind == KIND_ACCOUNT;
    if (!expanded)
        it.image = account ? IMAGE_ACCOUNT_CLOSED : IMAGE_SUBFOLDERS_CLOSED;
    else if (!it.children.empty())
        it.image = account ? IMAGE_ACCOUNT_OPEN : IMAGE_SUBFOLDERS_OPEN;
}

int CMailfolderTree::FindItemByNodeId(int32_t id) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].nodeId == id) return static_cast<int>(i);
    return -1;
}

int CMailfolderTree::FindItemByPath(const std::string& path) const {
    STR_MAILFOLDER node;
    // Resolves through mailfolderTable first, so an unknown path returns -1 without scanning the
    // items.
    if (!app.FindMailfolderByPath(path, node)) return -1;
    return FindItemByNodeId(node.id);
}

void CMailfolderTree::ShowCheckedCount() {
    if (showStatusText) showStatusText(CheckedMailfoldersText(app));
}

void CMailfolderTree::SetBox(int item, bool checked) {
    STR_TREE_ITEM& it = items[static_cast<size_t>(item)];
    it.checkBox = checked;
    // Written back by id: two nodes can share a path when names differ only in the case of
    // the extension, and each must keep its own state.
    for (auto& node : app.mailfolderTable)
        if (node.id == it.nodeId) {
            node.checked = checked ? 1 : 0;
            break;
        }
}

void CMailfolderTree::SetNodeCheck(int item, bool checked, bool propagate) {
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    SetBox(item, checked);
    // The count is refreshed on every call, including each step of propagation.
    ShowCheckedCount();
    if (!propagate) return;
    // Checking spreads upward only while all siblings are checked; unchecking clears every
    // ancestor. In both cases all descendants take the new state.
    if (checked)
        CheckParentsOf(item);
    else
        UncheckAncestorsOf(item);
    ApplyToDescendants(item, checked, false);
}

void CMailfolderTree::CheckParentsOf(int changedItem) {
    for (int parent = items[static_cast<size_t>(changedItem)].parent; parent >= 0;
         parent = items[static_cast<size_t>(parent)].parent) {
        const auto& children = items[static_cast<size_t>(parent)].children;
        const bool allChecked = std::all_of(children.begin(), children.end(), [&](int c) {
            // The changed item counts as checked whatever its box says. Higher up, the ancestor
            // checked in the previous step already has its box set.
            return c == changedItem || items[static_cast<size_t>(c)].checkBox;
        });
        // The walk stops at the first ancestor with an unchecked child, and everything above it is
        // left unchanged.
        if (!allChecked) return;
        SetNodeCheck(parent, true, false);
    }
}

void CMailfolderTree::UncheckAncestorsOf(int item) {
    std::vector<int> ancestors;
    for (int parent = items[static_cast<size_t>(item)].parent; parent >= 0;
         parent = items[static_cast<size_t>(parent)].parent)
        ancestors.push_back(parent);
    // Ancestors are cleared from the root downward.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) SetNodeCheck(*it, false, false);
}

void CMailfolderTree::ApplyToDescendants(int item, bool checked, bool includeItem) {
    // Post-order: each child's subtree is set before the child, and the item itself last.
    for (int child : items[static_cast<size_t>(item)].children) ApplyToDescendants(child, checked, true);
    if (includeItem) SetNodeCheck(item, checked, false);
}

void CMailfolderTree::ApplyStoredChecks() {
    // Children before their parent, siblings in tree order.
    std::function<void(int)> visit = [&](int item) {
        for (int child : items[static_cast<size_t>(item)].children) visit(child);
        STR_MAILFOLDER node;
        // Only nodes stored as checked (checked == 1) change their items; the box is set directly
        // because the node already holds the state.
        if (!app.FindMailfolderById(items[static_cast<size_t>(item)].nodeId, node) || node.checked != 1) return;
        items[static_cast<size_t>(item)].checkBox = true;
        const int parent = items[static_cast<size_t>(item)].parent;
        if (parent >= 0) {
            CheckParentsOf(item);
            // The parent is expanded so that a checked item is visible.
            SetItemExpanded(parent, true);
        }
    };
    for (int root : std::vector<int>(roots)) visit(root);
}

bool CMailfolderTree::CheckAll() {
    if (app.ScanInProgress) return false;
    // Roots are included, so every item and its node changes state.
    for (int root : roots) ApplyToDescendants(root, true, true);
    ShowCheckedCount();
    return true;
}

bool CMailfolderTree::ClearAll() {
    if (app.ScanInProgress) return false;
    for (int root : roots) ApplyToDescendants(root, false, true);
    ShowCheckedCount();
    return true;
}

int CMailfolderTree::PrioritizeChecked() {
    // -1 tells a running scan apart from zero mailfolders added.
    if (app.ScanInProgress) return -1;
    int added = 0;
    for (const auto& node : app.mailfolderTable) {
        if (node.kind != KIND_MAILFOLDER || node.checked == 0) continue;
        auto& list = app.prioritizedMailfolders;
        // Paths already queued (exact match) are not added again, so repeated calls add only newly
        // checked mailfolders.
        if (std::find(list.begin(), list.end(), node.path) != list.end()) continue;
        list.push_back(node.path);
        ++added;
    }
    return added;
}

void CMailfolderTree::RefreshMailfolderImages() {
    for (const auto& node : app.mailfolderTable) {
        // Only mailfolder images depend on the action and the destination, so other items are left
        // as they are.
        if (node.kind != KIND_MAILFOLDER) continue;
        const int item = FindItemByNodeId(node.id);
        if (item >= 0) items[static_cast<size_t>(item)].image = NodeImage(node);
    }
}
