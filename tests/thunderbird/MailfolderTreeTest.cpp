/*
 * Tests for building the mailfolder table and the tree from Thunderbird profiles. Each test puts a
 * profile on disk (a generated demo, a copied fixture, or MakeProfile), sets app.profiles and
 * calls ReloadMailfolderTree on a CMailfolderTree that holds the app. It then checks
 * app.mailfolderTable, the tree items and the two menus. The tests pass true on a tree's first
 * load and false on later reloads of the same tree. The CheckTree fixture drives check propagation
 * through SetNodeCheck and reads the result back from both the table and the check boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ProfileBuilder.h"
#include "TestSupport.h"
#include "generators/DemoProfile.h"
#include "thunderbird/MailfolderTree.h"

using testsupport::TempDir;
using tbtest::Account;
using tbtest::MakeProfile;

namespace {
// Any kind other than account or subfolders prints as "mailfolder", so an unexpected kind value
// would show up as a mailfolder line.
const char* KindName(int32_t kind) {
    return kind == KIND_ACCOUNT ? "account" : kind == KIND_SUBFOLDERS ? "subfolders" : "mailfolder";
}

// The table as "kind path-below-base" lines, in table order.
std::vector<std::string> TableLines(const CTavixTApp& app, const std::string& base) {
    // rfind(base, 0) == 0 is a starts-with test. A path outside base keeps its full text, so a
    // stray node is plain to see in a failure. Example: base "/t/p/Mail/" and path
    // "/t/p/Mail/Local Folders/Inbox" give "mailfolder Local Folders/Inbox".
    std::vector<std::string> lines;
    for (const auto& node : app.mailfolderTable) {
        std::string path = node.path;
        if (path.rfind(base, 0) == 0) path = path.substr(base.size());
        lines.push_back(std::string(KindName(node.kind)) + " " + path);
    }
    return lines;
}

// The indexes must be valid positions in tree.Items(). The -1 from a failed lookup would wrap to a
// huge size_t.
std::vector<std::string> ItemTexts(const CMailfolderTree& tree, const std::vector<int>& indexes) {
    std::vector<std::string> texts;
    for (int i : indexes) texts.push_back(tree.Items()[static_cast<size_t>(i)].text);
    return texts;
}

// Popups get a leading "+", so a mailfolder and the sub-folder popup that share its text, such as
// the Inbox entry and the Inbox popup, stay apart in the expected lists.
std::vector<std::string> MenuTexts(const STR_MENU_ENTRY& menu) {
    std::vector<std::string> texts;
    for (const auto& e : menu.children) texts.push_back((e.kind == MENU_ITEM_POPUP ? "+" : "") + e.text);
    return texts;
}

// Searches one level only and returns the first popup with that text, or nullptr. Callers
// ASSERT_NE before they dereference it.
const STR_MENU_ENTRY* Popup(const STR_MENU_ENTRY& menu, const std::string& text) {
    for (const auto& e : menu.children)
        if (e.kind == MENU_ITEM_POPUP && e.text == text) return &e;
    return nullptr;
}

// Walks depth first. Popups add no number, but their children are still visited, so only leaf
// entries give command numbers, in menu order.
void CollectCommands(const STR_MENU_ENTRY& menu, std::vector<int32_t>& numbers) {
    for (const auto& e : menu.children) {
        if (e.kind != MENU_ITEM_POPUP) numbers.push_back(e.commandNumber);
        CollectCommands(e, numbers);
    }
}
}  // namespace

TEST(MailfolderTree, DemoProfile) {
    TempDir dir;
    gen::DemoProfileInfo info;
    // WriteDemoProfile fills info.profileDir and info.localFolders, which are used below as path
    // prefixes ending in a separator.
    ASSERT_TRUE(gen::WriteDemoProfile(dir.str(), &info));
    CTavixTApp app;
    app.profiles = {info.profileDir};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);

    // The expected order is every account first, in discovery order. Then each account's nodes
    // follow, depth first and sorted by name, with an .sbd directory right after the mailfolder of
    // the same stem and its contents right after it.
    const std::vector<std::string> expected = {
        "account pop.demo.invalid/",       // account1, POP3
        "account Local Folders/",          // account2, type none; account3 (IMAP) gives nothing
        "mailfolder pop.demo.invalid/Inbox",
        "mailfolder pop.demo.invalid/Trash",
        "mailfolder Local Folders/Archives",
        "subfolders Local Folders/Archives.sbd",
        "mailfolder Local Folders/Archives.sbd/2025",
        "mailfolder Local Folders/Inbox",
        "subfolders Local Folders/Inbox.sbd",
        "mailfolder Local Folders/Inbox.sbd/Projects",
        "mailfolder Local Folders/Trash",
        "mailfolder Local Folders/Unsent Messages",
    };
    // profileDir ends with a separator, so appending "Mail/" gives the common prefix that
    // TableLines strips.
    EXPECT_EQ(TableLines(app, info.profileDir + "Mail/"), expected);

    // Every node below an account carries the account's id and name.
    const STR_MAILFOLDER& local = app.mailfolderTable[1];
    // Index 1 is Local Folders because of the order above. An account record's accountId is its
    // own id.
    EXPECT_EQ(local.displayName, "Local Folders");
    EXPECT_EQ(local.accountId, local.id);
    // The account's own path also contains "/Local Folders/", and it passes too because its
    // accountId equals its id.
    for (const auto& node : app.mailfolderTable)
        if (node.path.find("/Local Folders/") != std::string::npos) {
            EXPECT_EQ(node.accountId, local.id);
            EXPECT_EQ(node.accountName, "Local Folders");
        }
    STR_MAILFOLDER projects;
    // The summary path is the mailfolder path plus ".msf".
    ASSERT_TRUE(app.FindMailfolderByPath(info.localFolders + "Inbox.sbd/Projects", projects));
    EXPECT_EQ(projects.summaryPath, info.localFolders + "Inbox.sbd/Projects.msf");
    EXPECT_EQ(projects.displayName, "Projects");

    // The tree lists the accounts in reverse; children sorted by name.
    EXPECT_EQ(ItemTexts(tree, tree.Roots()), (std::vector<std::string>{"Local Folders", "demo@demo.invalid"}));
    // Roots are reversed against discovery order, so Roots()[0] is Local Folders although the
    // table lists it second.
    const STR_TREE_ITEM& localItem = tree.Items()[static_cast<size_t>(tree.Roots()[0])];
    // Both "Archives" and both "Inbox" items are a mailfolder and its .sbd directory, each
    // labelled with the bare stem.
    EXPECT_EQ(ItemTexts(tree, localItem.children),
              (std::vector<std::string>{"Archives", "Archives", "Inbox", "Inbox", "Trash", "Unsent Messages"}));
    // An account with children starts expanded and shows the open image.
    // MissingAccountDirectoryKeepsItsRootOnly shows that an expanded account without children
    // keeps the closed one.
    EXPECT_TRUE(localItem.expanded);
    EXPECT_EQ(localItem.image, IMAGE_ACCOUNT_OPEN);

    // The menus list the accounts in discovery order, nested like the directories.
    for (const STR_MENU_ENTRY* menu : {&tree.DestinationMenu(), &tree.TransferToMenu()}) {
        // Both menus are expected to have the same shape: one popup per account, in discovery
        // order, not reversed like the tree roots.
        EXPECT_EQ(MenuTexts(*menu), (std::vector<std::string>{"+demo@demo.invalid", "+Local Folders"}));
        const STR_MENU_ENTRY* lf = Popup(*menu, "Local Folders");
        ASSERT_NE(lf, nullptr);
        EXPECT_EQ(MenuTexts(*lf), (std::vector<std::string>{"Archives", "+Archives", "Inbox", "+Inbox", "Trash",
                                                             "Unsent Messages"}));
        const STR_MENU_ENTRY* inbox = Popup(*lf, "Inbox");
        ASSERT_NE(inbox, nullptr);
        // The Inbox popup holds just Projects, as a mailfolder entry whose path is the full file
        // path.
        ASSERT_EQ(inbox->children.size(), 1u);
        EXPECT_EQ(inbox->children[0].kind, MENU_ITEM_MAILFOLDER);
        EXPECT_EQ(inbox->children[0].path, info.localFolders + "Inbox.sbd/Projects");
    }
    std::vector<int32_t> numbers;
    CollectCommands(tree.DestinationMenu(), numbers);
    CollectCommands(tree.TransferToMenu(), numbers);
    EXPECT_EQ(numbers.size(), 16u);  // eight mailfolders, in two menus
    // A set no smaller than the vector means every command number is distinct across both menus.
    EXPECT_EQ(std::set<int32_t>(numbers.begin(), numbers.end()).size(), numbers.size());
    // All numbers are expected above 10000.
    EXPECT_GT(*std::min_element(numbers.begin(), numbers.end()), 10000);
    EXPECT_TRUE(tree.MailfoldersMenuEnabled());
}

TEST(MailfolderTree, ProfilesWrittenByThunderbird) {
    struct Case {
        const char* fixture;
        std::vector<std::string> table;
    };
    const Case cases[] = {
        {"thunderbird/real-profile",
         {"account pop.example.invalid/", "account Local Folders/", "mailfolder pop.example.invalid/Inbox",
          "mailfolder pop.example.invalid/Trash", "mailfolder Local Folders/Inbox", "mailfolder Local Folders/Trash",
          "mailfolder Local Folders/Unsent Messages"}},
        {"thunderbird/real-pop3-profile",
         {"account 127.0.0.1/", "account Local Folders/", "mailfolder 127.0.0.1/Archive", "mailfolder 127.0.0.1/Inbox",
          "subfolders 127.0.0.1/Inbox.sbd", "mailfolder 127.0.0.1/Inbox.sbd/Projects", "mailfolder 127.0.0.1/Trash",
          "mailfolder Local Folders/Trash", "mailfolder Local Folders/Unsent Messages"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        // CopyFixture returns the copy's path with no trailing separator. "/" is added so that
        // profile + "Mail/" forms a valid prefix.
        const std::string profile = testsupport::CopyFixture(c.fixture, dir.path()).string() + "/";
        CTavixTApp app;
        app.profiles = {profile};
        CMailfolderTree tree(app);
        tree.ReloadMailfolderTree(true);
        EXPECT_EQ(TableLines(app, profile + "Mail/"), c.table);
        for (const auto& node : app.mailfolderTable)
            if (node.kind == KIND_MAILFOLDER) {
                EXPECT_EQ(node.summaryPath, node.path + ".msf");  // every one has its summary file
            }
        // Both fixtures list their POP3 account before Local Folders, so the reversed roots start
        // with Local Folders.
        EXPECT_EQ(ItemTexts(tree, tree.Roots()).front(), "Local Folders");
    }
}

TEST(MailfolderTree, FileRulesAndWalkOrder) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    // Among the expected lines below: a name without a dot is a mailfolder even without a summary.
    // A dotted name is one only when name.msf exists, so Old.2019 stays and Archives.2019,
    // notes.txt, popstate.dat and Upper.MSF do not. Only directories ending in .sbd appear, even
    // when empty.
    MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                {
                    "Local Folders/Trash.msf",                                       // summary without mailfolder
                    "Local Folders/Notes",                                           // mailfolder without summary
                    "Local Folders/Inbox", "Local Folders/Inbox.msf",                // one node
                    "Local Folders/Inbox.sbd/Sub",                                   // beside Inbox
                    "Local Folders/Archives.2019",                                   // other extension, no summary
                    "Local Folders/Old.2019", "Local Folders/Old.2019.msf",          // dotted name with summary
                    "Local Folders/notes.txt", "Local Folders/popstate.dat",         // other extensions
                    "Local Folders/Folder/",                                         // directory without extension
                    "Local Folders/Empty.sbd/",                                      // sub-folder directory, empty
                    "Local Folders/Upper", "Local Folders/Upper.MSF",                // extension in capitals
                    "Local Folders/Dir.msf/",                                        // a directory named like a summary
                });
    CTavixTApp app;
    app.profiles = {profile};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    // Trash.msf alone gives no node, and Folder/ and Dir.msf/ are not listed.
    const std::vector<std::string> expected = {
        "account Local Folders/",
        "subfolders Local Folders/Empty.sbd",
        "mailfolder Local Folders/Inbox",
        "subfolders Local Folders/Inbox.sbd",
        "mailfolder Local Folders/Inbox.sbd/Sub",
        "mailfolder Local Folders/Notes",
        "mailfolder Local Folders/Old.2019",
        "mailfolder Local Folders/Upper",
    };
    EXPECT_EQ(TableLines(app, profile + "Mail/"), expected);
    STR_MAILFOLDER node;
    ASSERT_TRUE(app.FindMailfolderByPath(profile + "Mail/Local Folders/Inbox", node));
    EXPECT_EQ(node.summaryPath, profile + "Mail/Local Folders/Inbox.msf");
    ASSERT_TRUE(app.FindMailfolderByPath(profile + "Mail/Local Folders/Notes", node));
    // Notes has no .msf on disk, yet its summaryPath is still derived as path + ".msf".
    EXPECT_EQ(node.summaryPath, profile + "Mail/Local Folders/Notes.msf");
    ASSERT_TRUE(app.FindMailfolderByPath(profile + "Mail/Local Folders/Old.2019", node));
    // The display name keeps the whole dotted file name; only a summary's .msf would be cut.
    EXPECT_EQ(node.displayName, "Old.2019");
}

TEST(MailfolderTree, OnlyLocalAccountTypesAndRealHosts) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    // Only pop.a, Local Folders and pop.b become accounts below: pop3 in any letter case, or type
    // none with a real host. The imap, nntp, rss and empty types give nothing, and so do the none
    // accounts on "Feeds" and "smart mailboxes".
    const std::vector<Account> accounts = {
        {"account1", "server1", "pop3", "pop.a", "A"},
        {"account2", "server2", "none", "Local Folders", "Local Folders"},
        {"account3", "server3", "imap", "imap.x", "IMAP"},
        {"account4", "server4", "nntp", "news.x", "News"},
        {"account5", "server5", "rss", "Feeds-1", "Blogs"},
        {"account6", "server6", "none", "Feeds", "Feeds as none"},
        {"account7", "server7", "none", "smart mailboxes", "Unified"},
        {"account8", "server8", "", "empty.type", "Empty"},
        {"account9", "server9", "POP3", "pop.b", "B"},
    };
    std::vector<std::string> files;
    // Every account gets an Inbox in its host directory, so an absent account is due to its type
    // or host, not to a missing directory.
    for (const auto& a : accounts) files.push_back(a.hostname + "/Inbox");
    MakeProfile(profile, accounts, files);
    // Empty pieces of the account list are dropped.
    std::string prefs = testsupport::ReadFile(profile + "prefs.js");
    const std::string list = "account1,account2,account3,account4,account5,account6,account7,account8,account9";
    // find must hit the list exactly as MakeProfile wrote it. Otherwise it returns npos and
    // replace throws. The new list has leading, doubled and trailing commas.
    prefs.replace(prefs.find(list), list.size(), ",account1,,account2,account3,account4,account5,account6,account7,account8,account9,");
    testsupport::WriteFile(profile + "prefs.js", prefs);

    CTavixTApp app;
    app.profiles = {profile};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    EXPECT_EQ(TableLines(app, profile + "Mail/"),
              (std::vector<std::string>{"account pop.a/", "account Local Folders/", "account pop.b/",
                                        "mailfolder pop.a/Inbox", "mailfolder Local Folders/Inbox",
                                        "mailfolder pop.b/Inbox"}));
    // The tree roots run in reverse discovery order (B, Local Folders, A), while the menu keeps
    // discovery order (A, Local Folders, B).
    EXPECT_EQ(ItemTexts(tree, tree.Roots()), (std::vector<std::string>{"B", "Local Folders", "A"}));
    EXPECT_EQ(MenuTexts(tree.DestinationMenu()), (std::vector<std::string>{"+A", "+Local Folders", "+B"}));
}

TEST(MailfolderTree, TwoProfileEntriesReachingOneAccountGiveOneAccount) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}}, {"Local Folders/Inbox"});
    const std::string other = dir.str() + "/q/";
    MakeProfile(other, {{"account1", "server1", "pop3", "pop.q", "Q"}}, {"pop.q/Inbox"});
    CTavixTApp app;
    // The same profile is given three ways: with a slash, without one, and with extra slashes. A
    // missing path sits among them. q uses the same account key "account1" as p, yet both accounts
    // are expected below.
    app.profiles = {profile, dir.str() + "/p", other, dir.str() + "/p///", "/missing/profile/"};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    // The base is the temporary folder, so each line shows which profile its node came from. p's
    // nodes come before q's, following profile order.
    EXPECT_EQ(TableLines(app, dir.str() + "/"),
              (std::vector<std::string>{"account p/Mail/Local Folders/", "account q/Mail/pop.q/",
                                        "mailfolder p/Mail/Local Folders/Inbox", "mailfolder q/Mail/pop.q/Inbox"}));
    EXPECT_EQ(tree.Roots().size(), 2u);
}

// Two profiles that both have "Local Folders": each account is named with its profile's
// folder, in the tree and in the records of its mailfolders; one profile keeps plain names.
TEST(MailfolderTree, AccountsOfSeveralProfilesNameTheirProfile) {
    TempDir dir;
    const std::string home = dir.str() + "/home.default/";
    MakeProfile(home, {{"account1", "server1", "none", "Local Folders", "Local Folders"}}, {"Local Folders/Inbox"});
    const std::string work = dir.str() + "/work.default/";
    MakeProfile(work, {{"account1", "server1", "none", "Local Folders", "Local Folders"}}, {"Local Folders/Inbox"});
    CTavixTApp app;
    app.profiles = {home, work};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    // The roots are sorted before comparing, because this test checks the labels, not their order.
    std::vector<std::string> roots = ItemTexts(tree, tree.Roots());
    std::sort(roots.begin(), roots.end());
    // Because two profiles each have a Local Folders account, each label gets its profile folder's
    // name in parentheses, as AccountLabel below shows.
    EXPECT_EQ(roots, (std::vector<std::string>{"Local Folders (home.default)", "Local Folders (work.default)"}));
    STR_MAILFOLDER inbox;
    ASSERT_TRUE(app.FindMailfolderByPath(work + "Mail/Local Folders/Inbox", inbox));
    EXPECT_EQ(inbox.accountName, "Local Folders (work.default)");

    // The two entries name one folder, so only one profile counts and the label stays plain.
    app.profiles = {home, dir.str() + "/home.default"};  // one profile, listed twice
    tree.ReloadMailfolderTree(false);
    EXPECT_EQ(ItemTexts(tree, tree.Roots()), (std::vector<std::string>{"Local Folders"}));
    // With a count of 2, the last folder name of "/x/abcd.default/" is appended. With 1, the name
    // is returned unchanged.
    EXPECT_EQ(AccountLabel("Local Folders", "/x/abcd.default/", 2), "Local Folders (abcd.default)");
    EXPECT_EQ(AccountLabel("Local Folders", "/x/abcd.default/", 1), "Local Folders");
}

TEST(MailfolderTree, MissingAccountDirectoryKeepsItsRootOnly) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    // The account is configured, but no file is given, so its host directory pop.gone never
    // exists.
    MakeProfile(profile, {{"account1", "server1", "pop3", "pop.gone", "Gone"}}, {});
    CTavixTApp app;
    app.profiles = {profile};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    ASSERT_EQ(app.mailfolderTable.size(), 1u);
    ASSERT_EQ(tree.Roots().size(), 1u);
    EXPECT_TRUE(tree.Items()[0].children.empty());
    EXPECT_EQ(tree.Items()[0].image, IMAGE_ACCOUNT_CLOSED);  // expanded without children keeps its image
    // An account with no mailfolders adds no popup to the destination menu.
    EXPECT_TRUE(tree.DestinationMenu().children.empty());
    // The menu is enabled here with only an account node in the table. The app below, with no
    // profiles at all, gives false.
    EXPECT_TRUE(tree.MailfoldersMenuEnabled());

    CTavixTApp empty;
    CMailfolderTree none(empty);
    none.ReloadMailfolderTree(true);
    EXPECT_FALSE(none.MailfoldersMenuEnabled());
}

TEST(MailfolderTree, DirectoryLinkLoopEnds) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                {"Local Folders/Inbox", "Local Folders/Inbox.sbd/Sub"});
    // Loop.sbd points at "..", which is Local Folders again, so an unbounded walk would never end.
    std::filesystem::create_directory_symlink("..", profile + "Mail/Local Folders/Inbox.sbd/Loop.sbd");
    CTavixTApp app;
    app.profiles = {profile};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    // Loop.sbd is listed as a sub-folder directory, but nothing is listed under it, and the walk
    // goes on to Sub.
    EXPECT_EQ(TableLines(app, profile + "Mail/Local Folders/"),
              (std::vector<std::string>{"account ", "mailfolder Inbox", "subfolders Inbox.sbd",
                                        "subfolders Inbox.sbd/Loop.sbd", "mailfolder Inbox.sbd/Sub"}));
}

// A fixed tree for the check rules:
//   Local Folders: Inbox, Inbox/ {P1, P2, P2/ {D1}}, Trash
class CheckTree : public ::testing::Test {
protected:
    // tree is declared after app, so tree{app} binds to an app that is already built. profiles are
    // set here before the first reload reads them.
    void SetUp() override {
        profile = dir.str() + "/p/";
        MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                    {"Local Folders/Inbox", "Local Folders/Inbox.sbd/P1", "Local Folders/Inbox.sbd/P2",
                     "Local Folders/Inbox.sbd/P2.sbd/D1", "Local Folders/Trash"});
        app.profiles = {profile};
        // The status callback is set before the reload so that the status text of the first load
        // is captured too.
        tree.showStatusText = [this](const std::string& t) { status = t; };
        tree.ReloadMailfolderTree(true);
    }
    // Path("") is the account's own path, ending in "/".
    std::string Path(const std::string& name) const { return profile + "Mail/Local Folders/" + name; }
    int Item(const std::string& name) const {
        // A negative index means not found. EXPECT_GE records the name and lets the test carry on.
        const int item = tree.FindItemByPath(Path(name));
        EXPECT_GE(item, 0) << name;
        return item;
    }
    // Names of the checked nodes ("" is the account), in table order; the check boxes agree.
    std::vector<std::string> Checked() const {
        std::vector<std::string> names;
        for (const auto& node : app.mailfolderTable) {
            // The box must be ticked only when checked is exactly 1. Any other value, such as 0 or
            // -1, expects an empty box.
            const int item = tree.FindItemByNodeId(node.id);
            EXPECT_EQ(tree.Items()[static_cast<size_t>(item)].checkBox, node.checked == 1) << node.path;
            // Cutting the account prefix yields "" for the account itself.
            if (node.checked == 1) names.push_back(node.path.substr(Path("").size()));
        }
        return names;
    }

    TempDir dir;
    std::string profile;
    CTavixTApp app;
    CMailfolderTree tree{app};
    std::string status;
};

TEST_F(CheckTree, PropagationCases) {
    // All eight nodes, in table order.
    const std::vector<std::string> all = {"", "Inbox", "Inbox.sbd", "Inbox.sbd/P1", "Inbox.sbd/P2",
                                          "Inbox.sbd/P2.sbd", "Inbox.sbd/P2.sbd/D1", "Trash"};
    struct Case {
        const char* title;
        bool startAllChecked;
        std::vector<std::pair<std::string, bool>> clicks;
        std::vector<std::string> checked;
    };
    // In the second case, D1 is P2.sbd's only child, so checking it checks P2.sbd. P1, P2 and
    // P2.sbd then fill Inbox.sbd. The account stays unchecked because Inbox and Trash are not
    // checked.
    const Case cases[] = {
        {"one mailfolder", false, {{"Inbox.sbd/P1", true}}, {"Inbox.sbd/P1"}},
        {"last child checks its directory and the next one up",
         false,
         {{"Inbox.sbd/P1", true}, {"Inbox.sbd/P2", true}, {"Inbox.sbd/P2.sbd/D1", true}},
         {"Inbox.sbd", "Inbox.sbd/P1", "Inbox.sbd/P2", "Inbox.sbd/P2.sbd", "Inbox.sbd/P2.sbd/D1"}},
        {"the last mailfolder of the account checks the account",
         false,
         {{"Inbox.sbd", true}, {"Inbox", true}, {"Trash", true}},
         all},
        {"checking a directory checks what is below it",
         false,
         {{"Inbox.sbd", true}},
         {"Inbox.sbd", "Inbox.sbd/P1", "Inbox.sbd/P2", "Inbox.sbd/P2.sbd", "Inbox.sbd/P2.sbd/D1"}},
        {"checking the account checks everything", false, {{"", true}}, all},
        {"unchecking a deep mailfolder unchecks all its ancestors",
         true,
         {{"Inbox.sbd/P2.sbd/D1", false}},
         {"Inbox", "Inbox.sbd/P1", "Inbox.sbd/P2", "Trash"}},
        {"unchecking a directory unchecks its descendants and ancestors",
         true,
         {{"Inbox.sbd", false}},
         {"Inbox", "Trash"}},
        {"the mailfolder Inbox and the directory Inbox are separate", true, {{"Inbox", false}},
         {"Inbox.sbd", "Inbox.sbd/P1", "Inbox.sbd/P2", "Inbox.sbd/P2.sbd", "Inbox.sbd/P2.sbd/D1", "Trash"}},
        {"recheck after uncheck restores the parents", true, {{"Trash", false}, {"Trash", true}}, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Every case starts from a cleared tree. ClearAll returns true when no scan is running.
        ASSERT_TRUE(tree.ClearAll());
        if (c.startAllChecked) {
            ASSERT_TRUE(tree.CheckAll());
        }
        // The third argument, true, makes each click propagate to ancestors and descendants.
        for (const auto& [name, state] : c.clicks) tree.SetNodeCheck(Item(name), state, true);
        EXPECT_EQ(Checked(), c.checked);
        // Counts only the mailfolder names among the checked ones. Example: the second case has
        // P1, P2 and D1, so 3 and "3 mailfolders checked.".
        const int mailfolders = static_cast<int>(std::count_if(c.checked.begin(), c.checked.end(), [](const std::string& n) {
            return n == "Inbox" || n == "Trash" || n.ends_with("/P1") || n.ends_with("/P2") || n.ends_with("/D1");
        }));
        EXPECT_EQ(status, std::to_string(mailfolders) + " mailfolders checked.");
        EXPECT_EQ(app.CountCheckedMailfolders(), mailfolders);
    }
}

TEST_F(CheckTree, WithoutPropagationOnlyTheItemChanges) {
    // With propagation off, the directory item alone is checked; P1, P2 and their descendants stay
    // unchecked.
    tree.SetNodeCheck(Item("Inbox.sbd"), true, false);
    EXPECT_EQ(Checked(), std::vector<std::string>{"Inbox.sbd"});
}

TEST_F(CheckTree, CommandsDoNothingWhileScanning) {
    tree.SetNodeCheck(Item("Trash"), true, true);
    // While a scan runs, each command below reports failure (false or -1) and leaves both the
    // checks and the priority list as they were.
    app.ScanInProgress = true;
    EXPECT_FALSE(tree.CheckAll());
    EXPECT_FALSE(tree.ClearAll());
    EXPECT_EQ(tree.PrioritizeChecked(), -1);
    EXPECT_EQ(Checked(), std::vector<std::string>{"Trash"});
    EXPECT_TRUE(app.prioritizedMailfolders.empty());
}

TEST_F(CheckTree, PrioritizeCheckedAppendsNewPathsInTableOrder) {
    // Trash starts prioritized. Checking Inbox.sbd marks P1, P2 and D1, so with Trash four
    // mailfolders are checked, and only three are new.
    app.prioritizedMailfolders = {Path("Trash")};
    tree.SetNodeCheck(Item("Inbox.sbd"), true, true);
    tree.SetNodeCheck(Item("Trash"), true, true);
    EXPECT_EQ(tree.PrioritizeChecked(), 3);
    EXPECT_EQ(app.prioritizedMailfolders, (std::vector<std::string>{Path("Trash"), Path("Inbox.sbd/P1"),
                                                                    Path("Inbox.sbd/P2"), Path("Inbox.sbd/P2.sbd/D1")}));
    EXPECT_EQ(tree.PrioritizeChecked(), 0);  // identical paths are not added twice
    // Any non-zero state counts, as for the scan.
    for (auto& node : app.mailfolderTable)
        if (node.path == Path("Inbox")) node.checked = -1;
    EXPECT_EQ(tree.PrioritizeChecked(), 1);
    EXPECT_EQ(app.prioritizedMailfolders.back(), Path("Inbox"));
}

TEST_F(CheckTree, StoredChecksRestoreParentsAndSurviveARebuild) {
    // Stats.xml kept in memory: path -> Checked, mailfolders only.
    std::map<std::string, int> stats;
    int saves = 0;
    tree.saveCheckStates = [&](const CTavixTApp& a) {
        ++saves;
        stats.clear();
        for (const auto& node : a.mailfolderTable)
            if (node.kind == KIND_MAILFOLDER) stats[node.path] = node.checked;
    };
    tree.loadCheckStates = [&](CTavixTApp& a) {
        for (auto& node : a.mailfolderTable) {
            const auto it = stats.find(node.path);
            if (it != stats.end()) node.checked = it->second;
        }
    };
    // Checking P2.sbd checks D1. P1 and P2 then complete Inbox.sbd, giving the five entries
    // asserted below.
    tree.SetNodeCheck(Item("Inbox.sbd/P2.sbd"), true, true);
    tree.SetNodeCheck(Item("Inbox.sbd/P1"), true, true);
    tree.SetNodeCheck(Item("Inbox.sbd/P2"), true, true);
    const auto before = Checked();
    ASSERT_EQ(before, (std::vector<std::string>{"Inbox.sbd", "Inbox.sbd/P1", "Inbox.sbd/P2", "Inbox.sbd/P2.sbd",
                                                "Inbox.sbd/P2.sbd/D1"}));
    // Index 1 is Inbox; index 0 is the account.
    const int32_t oldInboxId = app.mailfolderTable[1].id;
    app.messageTable.resize(3);

    // A reload with false saves the states once: the earlier load with true ran before
    // saveCheckStates was set. Stored states are then restored, and directories are recomputed
    // from their children.
    tree.ReloadMailfolderTree(false);
    EXPECT_EQ(saves, 1);
    // All five mailfolders are stored, with the unchecked Inbox and Trash as 0.
    EXPECT_EQ(stats.size(), 5u);  // the five mailfolders, checked or not
    EXPECT_EQ(Checked(), before);  // directories follow their stored children
    // The reload empties the message table and gives nodes new ids.
    EXPECT_TRUE(app.messageTable.empty());
    EXPECT_GT(app.mailfolderTable[1].id, oldInboxId);  // new ids after a rebuild
    EXPECT_TRUE(tree.Items()[static_cast<size_t>(Item("Inbox.sbd"))].expanded);
    EXPECT_EQ(status, "3 mailfolders checked.");

    // Checking the two others makes the account follow at the next restore.
    stats[Path("Inbox")] = 1;
    stats[Path("Trash")] = 1;
    // Without this, the save at the next reload would write the current 0 for Inbox and Trash over
    // the values just set. The reload is expected to accept a null callback.
    tree.saveCheckStates = nullptr;
    tree.ReloadMailfolderTree(false);
    // With every mailfolder stored as checked, all directories and the account follow, so all
    // eight nodes are checked.
    EXPECT_EQ(Checked().size(), 8u);
}

TEST(MailfolderTreeImages, DestinationImageAndCheckMark) {
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                {"Local Folders/Inbox", "Local Folders/Inbox.sbd/Sub", "Local Folders/Trash"});
    const std::string trash = profile + "Mail/Local Folders/Trash";
    CTavixTApp app;
    app.profiles = {profile};
    app.settings.actionOnDuplicates = ScanAction::Transfer;  // Transfer
    app.settings.fullPathDestination = trash;
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);

    const auto image = [&](const std::string& path) { return tree.Items()[static_cast<size_t>(tree.FindItemByPath(path))].image; };
    // With the action Transfer, the mailfolder whose path equals fullPathDestination shows the
    // destination image. A sub-folder directory keeps its own image.
    EXPECT_EQ(image(trash), IMAGE_MAILFOLDER_DESTINATION);
    EXPECT_EQ(image(profile + "Mail/Local Folders/Inbox"), IMAGE_MAILFOLDER);
    EXPECT_EQ(image(profile + "Mail/Local Folders/Inbox.sbd"), IMAGE_SUBFOLDERS_CLOSED);
    // Only the destination menu check-marks the chosen mailfolder; the transfer-to menu marks
    // none.
    const STR_MENU_ENTRY& destinations = tree.DestinationMenu().children.at(0);
    for (const auto& e : destinations.children)
        EXPECT_EQ(e.checkMark, e.path == trash) << e.text;
    for (const auto& e : tree.TransferToMenu().children.at(0).children) EXPECT_FALSE(e.checkMark);

    struct Case {
        int action;
        std::string destination;
        int32_t trashImage;
    };
    const Case cases[] = {
        {0, trash, IMAGE_MAILFOLDER},                       // Wipe: no destination shown
        {2, trash, IMAGE_MAILFOLDER},                       // Display Results
        {1, profile + "Mail/Local Folders/TRASH", IMAGE_MAILFOLDER},  // paths compare exactly here
        {1, trash, IMAGE_MAILFOLDER_DESTINATION},
        {1, dir.str() + "/trash-link", IMAGE_MAILFOLDER_DESTINATION},  // the same file through a link
    };
    // The link must exist before the loop, because the last case names Trash through it.
    // RefreshMailfolderImages recomputes images without a reload.
    std::filesystem::create_symlink(trash, dir.str() + "/trash-link");
    for (const auto& c : cases) {
        // The integers are cast to ScanAction. Only 1 is expected to show a destination image.
        app.settings.actionOnDuplicates = static_cast<ScanAction>(c.action);
        app.settings.fullPathDestination = c.destination;
        tree.RefreshMailfolderImages();
        EXPECT_EQ(image(trash), c.trashImage) << c.action << " " << c.destination;
    }

    const int sub = tree.FindItemByPath(profile + "Mail/Local Folders/Inbox.sbd");
    // Expanding or collapsing a sub-folder directory switches between its open and closed images.
    // Collapsing the account gives the closed account image.
    tree.SetItemExpanded(sub, true);
    EXPECT_EQ(image(profile + "Mail/Local Folders/Inbox.sbd"), IMAGE_SUBFOLDERS_OPEN);
    tree.SetItemExpanded(sub, false);
    EXPECT_EQ(image(profile + "Mail/Local Folders/Inbox.sbd"), IMAGE_SUBFOLDERS_CLOSED);
    tree.SetItemExpanded(tree.Roots()[0], false);
    EXPECT_EQ(tree.Items()[static_cast<size_t>(tree.Roots()[0])].image, IMAGE_ACCOUNT_CLOSED);
}

// A mailfolder reached through a second name (a link, a hard link, a linked sub-folder
// directory, a profile listed twice) is listed once: otherwise every message of it would be
// matched against itself and wiped as its own duplicate.
TEST(MailfolderTreeFiles, OneNodePerFileWhateverTheNameThatReachesIt) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string profile = dir.str() + "/p/";
    MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                {"Local Folders/Inbox", "Local Folders/Inbox.msf", "Local Folders/Inbox.sbd/Sub",
                 "Local Folders/Work.sbd/Notes"});
    const std::string local = profile + "Mail/Local Folders/";
    fs::create_symlink("Inbox", local + "Archive");             // sorts before its target
    fs::create_symlink(local + "Inbox", local + "Zeta");        // after it, by absolute path
    fs::create_hard_link(local + "Inbox", local + "Hard");      // the same file under a second name
    fs::create_symlink("Work.sbd/Notes", local + "Notes");      // a mailfolder of a sub-folder directory
    fs::create_directory_symlink("Inbox.sbd", local + "Alias.sbd");  // a second way into a directory
    fs::create_directory_symlink(profile, dir.str() + "/link");      // the profile again

    CTavixTApp app;
    app.profiles = {profile, dir.str() + "/link/"};
    CMailfolderTree tree(app);
    // Archive, Zeta and Notes are links to files already listed, so they are dropped. Alias.sbd is
    // listed but stays empty, and the second profile entry adds no root.
    tree.ReloadMailfolderTree(true);
    // The hard link is met first ("Hard" < "Inbox"): both names are the same file, one stays.
    EXPECT_EQ(TableLines(app, local),
              (std::vector<std::string>{"account ", "subfolders Alias.sbd", "mailfolder Hard", "subfolders Inbox.sbd",
                                        "mailfolder Inbox.sbd/Sub", "subfolders Work.sbd", "mailfolder Work.sbd/Notes"}));
    EXPECT_EQ(tree.Roots().size(), 1u);
    const int alias = tree.FindItemByPath(local + "Alias.sbd");
    ASSERT_GE(alias, 0);
    EXPECT_TRUE(tree.Items()[static_cast<size_t>(alias)].children.empty());  // its mailfolders show under Inbox.sbd

    // Without the hard link, the real name wins over every link, whichever sorts first.
    fs::remove(local + "Hard");
    tree.ReloadMailfolderTree(false);
    EXPECT_EQ(TableLines(app, local),
              (std::vector<std::string>{"account ", "subfolders Alias.sbd", "mailfolder Inbox", "subfolders Inbox.sbd",
                                        "mailfolder Inbox.sbd/Sub", "subfolders Work.sbd", "mailfolder Work.sbd/Notes"}));

    // A destination named through a link is the mailfolder it is.
    STR_MAILFOLDER node;
    // The lookup resolves links: Zeta and the path through the profile link each give the node of
    // the real file.
    ASSERT_TRUE(FindMailfolderByFile(app, local + "Zeta", node));
    EXPECT_EQ(node.path, local + "Inbox");
    ASSERT_TRUE(FindMailfolderByFile(app, dir.str() + "/link/Mail/Local Folders/Inbox.sbd/Sub", node));
    EXPECT_EQ(node.path, local + "Inbox.sbd/Sub");
    // A summary file is not a mailfolder, and a missing file matches nothing.
    EXPECT_FALSE(FindMailfolderByFile(app, local + "Inbox.msf", node));
    EXPECT_FALSE(FindMailfolderByFile(app, local + "Missing", node));
}

// Nothing outside a profile's "Mail" folder is ever written: a host name that is no plain
// folder name gives no account, and what a link leads out of the profile is read-only.
TEST(MailfolderTreeFiles, WhatLiesOutsideTheProfileIsReadOnly) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string profile = dir.str() + "/tb/p/";
    const std::string outside = dir.str() + "/outside/";
    // Escape, Dots, Dot, Empty and Nested have host names that are not plain folder names, so they
    // give no account. pop.linked is a directory link leading out of the profile.
    MakeProfile(profile,
                {{"account1", "server1", "none", "Local Folders", "Local Folders"},
                 {"account2", "server2", "pop3", "../../../outside", "Escape"},
                 {"account3", "server3", "pop3", "..", "Dots"},
                 {"account4", "server4", "pop3", ".", "Dot"},
                 {"account5", "server5", "pop3", "", "Empty"},
                 {"account6", "server6", "pop3", "Local Folders/Inbox.sbd", "Nested"},
                 {"account7", "server7", "pop3", "pop.linked", "Linked account"}},
                {"Local Folders/Inbox", "Local Folders/Inbox.sbd/Sub", "Local Folders/Trash"});
    testsupport::WriteFile(outside + "Inbox", "");
    testsupport::WriteFile(outside + "mbox", "");
    testsupport::WriteFile(outside + "summary.msf", "");
    testsupport::WriteFile(outside + "dir/Box", "");
    testsupport::WriteFile(outside + "account/Inbox", "");
    const std::string local = profile + "Mail/Local Folders/";
    fs::create_symlink(outside + "mbox", local + "Foreign");             // a mailfolder that is a file elsewhere
    fs::create_directory_symlink(outside + "dir", local + "Ext.sbd");    // a sub-folder directory elsewhere
    testsupport::WriteFile(local + "Odd", "");
    fs::create_symlink(outside + "summary.msf", local + "Odd.msf");      // its summary file elsewhere
    // The relative target climbs out of the profile to the outside Inbox. Back leads to the
    // profile's own Trash instead.
    fs::create_symlink("../../../../../outside/Inbox", local + "Inbox.sbd/Up");  // relative, leading out
    fs::create_symlink("../Trash", local + "Inbox.sbd/Back");             // leads back inside: the same Trash
    fs::create_directory_symlink(outside + "account", profile + "Mail/pop.linked");  // an account directory elsewhere

    CTavixTApp app;
    app.profiles = {profile};
    CMailfolderTree tree(app);
    tree.ReloadMailfolderTree(true);
    std::vector<std::string> lines;
    for (const auto& node : app.mailfolderTable)
        lines.push_back(std::string(KindName(node.kind)) + " " + node.path.substr(profile.size()) +
                        (node.readOnly ? " read-only" : ""));
    // Everything reached through a link that leads outside is read-only, and so is Odd, whose own
    // file is inside but whose summary is outside. Back is dropped as a second name for Trash.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "account Mail/Local Folders/",
                         "account Mail/pop.linked/ read-only",
                         "subfolders Mail/Local Folders/Ext.sbd read-only",
                         "mailfolder Mail/Local Folders/Ext.sbd/Box read-only",
                         "mailfolder Mail/Local Folders/Foreign read-only",
                         "mailfolder Mail/Local Folders/Inbox",
                         "subfolders Mail/Local Folders/Inbox.sbd",
                         "mailfolder Mail/Local Folders/Inbox.sbd/Sub",
                         "mailfolder Mail/Local Folders/Inbox.sbd/Up read-only",
                         "mailfolder Mail/Local Folders/Odd read-only",
                         "mailfolder Mail/Local Folders/Trash",
                         "mailfolder Mail/pop.linked/Inbox read-only",
                     }));
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER) {
            // For mailfolders, IsWritableMailfolder agrees with readOnly being 0.
            EXPECT_EQ(IsWritableMailfolder(node), node.readOnly == 0) << node.path;
        }
    // Messages carry their mailfolder, flag included.
    STR_MESSAGE message;
    STR_MAILFOLDER foreign;
    ASSERT_TRUE(app.FindMailfolderByPath(local + "Foreign", foreign));
    // The message holds a copy of the node, so the read-only flag travels with it.
    message.mailfolder = foreign;
    EXPECT_FALSE(IsWritableMailfolder(message.mailfolder));
    // Accounts and sub-folder directories are never written themselves.
    EXPECT_FALSE(IsWritableMailfolder(app.mailfolderTable[0]));

    // Read-only mailfolders are offered as no transfer destination.
    std::vector<STR_MENU_ENTRY> offered;
    // A std::function is used because the lambda calls itself.
    std::function<void(const STR_MENU_ENTRY&)> collect = [&](const STR_MENU_ENTRY& menu) {
        for (const auto& e : menu.children) {
            if (e.kind == MENU_ITEM_MAILFOLDER) offered.push_back(e);
            collect(e);
        }
    };
    collect(tree.DestinationMenu());
    collect(tree.TransferToMenu());
    int enabled = 0;
    for (const auto& e : offered) {
        STR_MAILFOLDER node;
        ASSERT_TRUE(app.FindMailfolderByPath(e.path, node)) << e.path;
        EXPECT_EQ(e.enabled, IsWritableMailfolder(node)) << e.path;
        enabled += e.enabled ? 1 : 0;
    }
    EXPECT_EQ(offered.size(), 16u);  // eight mailfolders in two menus
    EXPECT_EQ(enabled, 6);           // Inbox, Inbox.sbd/Sub and Trash, twice

    // A "Mail" folder that is itself a link (mail kept on another disk) is the profile's own.
    const std::string moved = dir.str() + "/disk/Mail";
    fs::create_directories(dir.str() + "/disk");
    fs::rename(profile + "Mail", moved);
    fs::create_directory_symlink(moved, profile + "Mail");
    tree.ReloadMailfolderTree(false);
    STR_MAILFOLDER inbox;
    ASSERT_TRUE(app.FindMailfolderByPath(local + "Inbox", inbox));
    EXPECT_TRUE(IsWritableMailfolder(inbox));
    ASSERT_TRUE(app.FindMailfolderByPath(local + "Foreign", inbox));
    EXPECT_FALSE(IsWritableMailfolder(inbox));
}

TEST(MailfolderTreeFiles, PlainFolderNames) {
    // Dotted names other than "." and "..", a leading dot and a non-ASCII byte are all accepted.
    for (const char* name : {"Local Folders", "pop.example.com", "127.0.0.1", "...", "a..b", ".hidden", "caf\xE9"})
        EXPECT_TRUE(IsPlainFolderName(name)) << name;
    // Rejected are empty, ".", "..", any name containing "/", and an embedded NUL. The length-3
    // constructor keeps that NUL, which a plain C string would cut off.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                   std::string("a/b"), std::string("/abs"), std::string("x/"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsPlainFolderName(name)) << name;
}
