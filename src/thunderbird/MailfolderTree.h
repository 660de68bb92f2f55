#pragma once
// The accounts and mailfolder tree as data, independent of any widget toolkit: the tree's
// items with their check boxes and images, the two destination menus, and the check-state
// rules. The GUI mirrors the items into its tree widget and the menus into its menus.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/TavixTApp.h"
#include "thunderbird/MailfolderFiles.h"
#include "thunderbird/MenuModel.h"

// Tree images, in the order of the image list.
constexpr int32_t IMAGE_ACCOUNT_CLOSED = 0;
constexpr int32_t IMAGE_ACCOUNT_OPEN = 1;
constexpr int32_t IMAGE_SUBFOLDERS_CLOSED = 2;
constexpr int32_t IMAGE_SUBFOLDERS_OPEN = 3;
constexpr int32_t IMAGE_MAILFOLDER = 4;
constexpr int32_t IMAGE_MAILFOLDER_DESTINATION = 5;

struct STR_TREE_ITEM {
    int32_t nodeId = 0;     // the item's data: id of its STR_MAILFOLDER node
    std::string text;       // the node's displayName
    int32_t image = 0;      // also the selected image
    bool checkBox = false;  // state of the item's check box
    bool expanded = false;
    int parent = -1;            // index into the item list; -1 for an account (root)
    std::vector<int> children;  // indexes, in display order (sorted by text)
};

// A mailfolder node is the transfer destination when the action is Transfer and the setting
// names its file (by path, or through a link).
bool IsTransferDestination(const STR_MAILFOLDER& node, const CAppSettings& settings);
// Image of a node under the current action and transfer destination.
int32_t NodeImage(const STR_MAILFOLDER& node, const CAppSettings& settings);
// "N mailfolders checked."
std::string CheckedMailfoldersText(const CTavixTApp& app);
// The name an account goes by (tree, lists, logs): its name from prefs.js and, when the tree
// holds accounts of more than one profile (profilesWithAccounts), its profile's folder name
// ("Local Folders (abcd.default)"), so that the equal account names of two profiles are told apart.
std::string AccountLabel(const std::string& name, const std::string& profileFolder, size_t profilesWithAccounts);
// The entries of a comma-separated preference list (mail.accountmanager.accounts).
std::vector<std::string> SplitAccounts(const std::string& list);

class CMailfolderTree {
public:
    explicit CMailfolderTree(CTavixTApp& app) : app(app) {}

    // Stats.xml: saved before a rebuild, read after every build (sets `checked` on the nodes).
    std::function<void(const CTavixTApp&)> saveCheckStates;
    std::function<void(CTavixTApp&)> loadCheckStates;
    // The status bar's general pane after every change of a check state.
    std::function<void(const std::string&)> showStatusText;

    // Rebuilds the account nodes, the tree and both menus from app.profiles. A rebuild
    // (firstBuild false) saves the check states first and forgets every message read.
    // Profiles, accounts and mailfolders are known by the file they are: one reached a
    // second time (through a link, a hard link or another spelling of its path) is listed
    // once. An account whose host name is not a plain folder name is left out; a node whose
    // real path leaves its profile's "Mail" folder is listed with readOnly 1.
    void ReloadMailfolderTree(bool firstBuild);
    void BuildTree();
    void WalkFolder(int32_t accountId, const std::string& accountName, int parentItem, std::string directory,
                    STR_MENU_ENTRY& parentDestinationMenu, STR_MENU_ENTRY& parentTransferToMenu);
    int32_t NodeImage(const STR_MAILFOLDER& node) const { return ::NodeImage(node, app.settings); }

    // Sets an item's check box and its node's `checked`; with propagate, ancestors follow
    // (checked when all their other children are, unchecked always) and so do all descendants.
    void SetNodeCheck(int item, bool checked, bool propagate);
    // After a build: shows the stored checks and lets parents follow their children.
    void ApplyStoredChecks();
    // Both do nothing and return false while a scan is in progress.
    bool CheckAll();
    bool ClearAll();
    // Appends the paths of checked mailfolders to app.prioritizedMailfolders; returns how
    // many were added, -1 while a scan is in progress.
    int PrioritizeChecked();
    void RefreshMailfolderImages();
    // The tree's expand/collapse notification: images of accounts and sub-folder directories follow.
    void SetItemExpanded(int item, bool expanded);

    const std::vector<STR_TREE_ITEM>& Items() const { return items; }
    const std::vector<int>& Roots() const { return roots; }  // display order
    int FindItemByNodeId(int32_t id) const;
    // Item of the node whose path equals path (the file system's rule); -1 when none.
    int FindItemByPath(const std::string& path) const;
    // "&Transfer to" pop-ups: one pop-up per account and sub-folder directory, one item per mailfolder.
    const STR_MENU_ENTRY& DestinationMenu() const { return destinationMenu; }
    const STR_MENU_ENTRY& TransferToMenu() const { return transferToMenu; }
    // The "Mailfolders" context menu is enabled when the table holds at least one node.
    bool MailfoldersMenuEnabled() const { return mailfoldersMenuEnabled; }
    // The numbers of the generated menu items, shared with the profile menu of the window.
    CMenuCommands& MenuCommands() { return menuCommands; }

private:
    void SetBox(int item, bool checked);
    void CheckParentsOf(int changedItem);
    void UncheckAncestorsOf(int item);
    void ApplyToDescendants(int item, bool checked, bool includeItem);
    int InsertItem(int parent, STR_TREE_ITEM item);
    void ShowCheckedCount();

    CTavixTApp& app;
    CMenuCommands menuCommands;
    std::vector<STR_TREE_ITEM> items;
    std::vector<int> roots;
    STR_MENU_ENTRY destinationMenu;
    STR_MENU_ENTRY transferToMenu;
    bool mailfoldersMenuEnabled = false;
    // Files seen during one build: directories walked (ends links that loop), mailfolder
    // files listed, and what the walk reaches without a link (see CollectDirectFiles).
    FileKeySet walkedDirectories;
    FileKeySet listedFiles;
    FileKeySet directFiles;
    // Real path of each account's profile "Mail" folder, by account id: nothing whose real
    // path leaves it is written.
    std::map<int32_t, std::string> mailRoots;
};
