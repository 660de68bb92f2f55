// tavixt-cli profiles, tree, check, uncheck, prioritize and thunderbird, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <set>

#include "../thunderbird/DummyThunderbird.h"
#include "../thunderbird/ProfileBuilder.h"
#include "TestSupport.h"
#include "core/Text.h"
#include "generators/DemoProfile.h"

using testsupport::ReadFile;
using testsupport::RunCli;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
// Looks the user up in the password database and copies the name out at once, since getpwuid hands
// back shared storage. A uid with no entry falls back to its decimal number, so the expected text
// still has a user field to compare.
std::string UserNameOf(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// A home folder of its own (its default profiles folder holds one profile), a data folder
// and the demo profile, so that nothing of the machine's user is read.
class CliProfiles : public ::testing::Test {
protected:
    // Every folder string ends in a slash because file names are appended to it directly, as in
    // data + "Profiles.lst". The data folder is only named here, not created, so the first test
    // can show that a plain listing writes nothing into it.
    void SetUp() override {
        home = dir.str() + "/home/";
        homeProfile = home + ".thunderbird/abcd1234.default-esr/";
        // The default-folder profile gets a prefs.js without accounts: it is listed by profiles
        // but holds no mail.
        WriteFile(homeProfile + "prefs.js", "// no accounts\r\n");
        ASSERT_TRUE(gen::WriteDemoProfile(dir.str() + "/demo", &demo));
        data = dir.str() + "/data/";
    }
    // Takes the arguments by value, so the --data-dir pair can be put in front of the command word
    // without touching the caller's list. HOME points at the private home, and XDG_DATA_HOME is
    // set to an empty value in the child's environment.
    testsupport::CommandResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-dir", data});
        return RunCli(args, {"HOME=" + home, "XDG_DATA_HOME="});
    }
    // A bad exit code is reported without stopping the test. Empty or non-JSON output then makes
    // parse throw, which still ends the test as failed.
    nlohmann::json Tree() {
        const auto r = Cli({"tree", "--json", "--profile", demo.profileDir});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
    // Keeps nodes whose checked value is 1 and drops the profile folder plus the 5 characters of
    // "Mail/": profileDir + "Mail/Local Folders/Inbox" becomes "Local Folders/Inbox". This needs
    // every reported path to start with demo.profileDir exactly as written.
    std::set<std::string> CheckedPaths() {
        std::set<std::string> paths;
        for (const auto& node : Tree())
            if (node["checked"] == 1) paths.insert(node["path"].get<std::string>().substr(demo.profileDir.size() + 5));
        return paths;
    }

    // dir owns the temporary tree and the strings below are derived from it in SetUp. demo is
    // filled by WriteDemoProfile with the demo's folders and mailfolder paths.
    TempDir dir;
    std::string home, homeProfile, data;
    gen::DemoProfileInfo demo;
};
}  // namespace

TEST_F(CliProfiles, ListAddRemoveAndRefusals) {
    // With no list file yet, only the profile in the home folder's default profiles folder is
    // printed, one path per line.
    auto r = Cli({"profiles"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, homeProfile + "\n");
    EXPECT_FALSE(std::filesystem::exists(data + "Profiles.lst"));  // nothing changed, nothing written

    // Adding writes Profiles.lst with CRLF line ends: the default-folder profile first, then the
    // added folder.
    r = Cli({"profiles", "--add", demo.profileDir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(data + "Profiles.lst"), homeProfile + "\r\n" + demo.profileDir + "\r\n");

    // Each refusal exits with code 2, names its reason on stderr and leaves Profiles.lst as it
    // was. The cases are a folder already listed, the thunderbird folder under the demo root (it
    // holds the profile but is not one) and a folder that does not exist.
    const struct {
        std::string folder;
        const char* message;
    } refusals[] = {
        {demo.profileDir, "This folder was already added to Profiles-collection."},
        {demo.root + "thunderbird", "This folder does not appear as valid Mozilla Profile-folder."},
        {dir.str() + "/missing", "This folder does not appear as valid Mozilla Profile-folder."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.folder);
        r = Cli({"profiles", "--add", refusal.folder});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(data + "Profiles.lst"), homeProfile + "\r\n" + demo.profileDir + "\r\n");
    }

    // Removing takes the folder out of the list. Removing it a second time is an error with exit
    // code 2.
    r = Cli({"profiles", "--remove", demo.profileDir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(data + "Profiles.lst"), homeProfile + "\r\n");
    r = Cli({"profiles", "--remove", demo.profileDir});
    EXPECT_EQ(r.exitCode, 2);

    // A profile of the default folder comes back at the next start after its removal.
    r = Cli({"profiles", "--remove", homeProfile});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Removing the last entry leaves Profiles.lst empty rather than deleting it, and the next
    // listing still shows the default-folder profile.
    EXPECT_EQ(ReadFile(data + "Profiles.lst"), "");
    EXPECT_EQ(Cli({"profiles"}).out, homeProfile + "\n");

    // --profile adds a folder for this run only.
    r = Cli({"profiles", "--profile", demo.profileDir});
    // The extra folder is listed after the known ones, and the still-empty list file shows it was
    // not stored.
    EXPECT_EQ(r.out, homeProfile + "\n" + demo.profileDir + "\n");
    EXPECT_EQ(ReadFile(data + "Profiles.lst"), "");
}

TEST_F(CliProfiles, TreeJson) {
    const nlohmann::json tree = Tree();
    ASSERT_TRUE(tree.is_array());
    // The demo profile yields 12 nodes, and every node must carry exactly these seven keys, no
    // more and no fewer.
    ASSERT_EQ(tree.size(), 12u);
    const std::set<std::string> keys = {"id", "kind", "path", "displayName", "accountName", "checked", "readOnly"};
    for (const auto& node : tree) {
        std::set<std::string> have;
        for (const auto& [key, value] : node.items()) have.insert(key);
        EXPECT_EQ(have, keys);
    }
    // Nodes come in tree order. tree[1] is the Local Folders account, whose path is the account
    // folder itself. The subfolders node of Archives at index 5 comes right before
    // Archives.sbd/2025 at index 6, which reports its account.
    EXPECT_EQ(tree[0]["kind"], "account");
    EXPECT_EQ(tree[0]["displayName"], "demo@demo.invalid");
    EXPECT_EQ(tree[1]["path"], demo.localFolders);
    EXPECT_EQ(tree[5]["kind"], "subfolders");
    EXPECT_EQ(tree[5]["displayName"], "Archives");
    EXPECT_EQ(tree[6]["kind"], "mailfolder");
    EXPECT_EQ(tree[6]["path"], demo.localFolders + "Archives.sbd/2025");
    EXPECT_EQ(tree[6]["accountName"], "Local Folders");
    EXPECT_EQ(tree[6]["checked"], 0);

    // The text form gives one node per line as kind, tab, a check box, tab and path, followed by a
    // count of checked mailfolders.
    const auto text = Cli({"tree", "--profile", demo.profileDir});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("mailfolder\t[ ]\t" + demo.localFolders + "Inbox\n"), std::string::npos);
    EXPECT_NE(text.out.find("0 mailfolders checked."), std::string::npos);

    // A profile folder that does not exist makes tree exit with code 2.
    EXPECT_EQ(Cli({"tree", "--profile", dir.str() + "/missing"}).exitCode, 2);
}

TEST_F(CliProfiles, TreeJsonWithAFolderNameThatIsNotUtf8) {
    // Both the profile folder name and a mailfolder name hold the single byte 0xE9, which is not
    // valid UTF-8 on its own.
    const std::string profile = dir.str() + "/Profil \xE9t\xE9/";
    tbtest::MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                        {"Local Folders/Caf\xE9", "Local Folders/Inbox"});
    const auto r = Cli({"tree", "--json", "--profile", profile});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto tree = nlohmann::json::parse(r.out);
    // The nodes are the account and its two mailfolders, and the non-UTF-8 name sorts first among
    // those, at index 1.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[1]["displayName"], "Caf\xEF\xBF\xBD");  // shown with the replacement character
    // The check command still finds it by its real bytes.
    EXPECT_EQ(Cli({"check", profile + "Mail/Local Folders/Caf\xE9", "--profile", profile}).out, "1 mailfolders checked.\n");

    // The list files give the bytes back: the profile is known again and the prioritized
    // mailfolder is not added a second time under another spelling.
    const std::string cafe = profile + "Mail/Local Folders/Caf\xE9";
    // After the add, Profiles.lst must read back the raw bytes: the listing shows the same path,
    // and a second add is refused as a duplicate.
    ASSERT_EQ(Cli({"profiles", "--add", profile}).exitCode, 0);
    EXPECT_EQ(Cli({"profiles"}).out, homeProfile + "\n" + profile + "\n");
    EXPECT_EQ(Cli({"profiles", "--add", profile}).exitCode, 2);  // already added
    // prioritize without --profile works on the listed profiles. The first run appends the checked
    // mailfolder and prints it; the second finds it already listed under the same bytes and prints
    // nothing.
    for (int run = 0; run < 2; ++run) {
        const auto p = Cli({"prioritize"});
        EXPECT_EQ(p.exitCode, 0) << p.err;
        EXPECT_EQ(p.out, run == 0 ? cafe + "\n" : "");
    }
    // Both list files hold the raw, unconverted bytes with CRLF line ends.
    EXPECT_EQ(ReadFile(data + "MailfoldersPrioritized.lst"), cafe + "\r\n");
    EXPECT_EQ(ReadFile(data + "Profiles.lst"), homeProfile + "\r\n" + profile + "\r\n");
}

TEST_F(CliProfiles, TreeOfAProfileWrittenByThunderbird) {
    // CopyFixture returns the path without a trailing slash, hence the "/Mail/" joined below.
    const std::string profile = testsupport::CopyFixture("thunderbird/real-pop3-profile", dir.path()).string();
    const auto r = Cli({"tree", "--profile", profile});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string mail = profile + "/Mail/";
    // Account nodes come first, then each account's mailfolders by name. A subfolders node follows
    // the mailfolder it belongs to, with its children after it, and no node is checked.
    EXPECT_EQ(r.out, "account\t[ ]\t" + mail + "127.0.0.1/\n" + "account\t[ ]\t" + mail + "Local Folders/\n" +
                         "mailfolder\t[ ]\t" + mail + "127.0.0.1/Archive\n" + "mailfolder\t[ ]\t" + mail + "127.0.0.1/Inbox\n" +
                         "subfolders\t[ ]\t" + mail + "127.0.0.1/Inbox.sbd\n" + "mailfolder\t[ ]\t" + mail +
                         "127.0.0.1/Inbox.sbd/Projects\n" + "mailfolder\t[ ]\t" + mail + "127.0.0.1/Trash\n" +
                         "mailfolder\t[ ]\t" + mail + "Local Folders/Trash\n" + "mailfolder\t[ ]\t" + mail +
                         "Local Folders/Unsent Messages\n" + "0 mailfolders checked.\n");
}

TEST_F(CliProfiles, ChecksPersistThroughStatsXml) {
    const std::string p = demo.profileDir;
    // Naming the subfolders node Inbox.sbd checks what lies beneath it. Together with Inbox the
    // count is 2 mailfolders (Inbox and Projects), while the tree also marks Inbox.sbd itself as
    // checked.
    auto r = Cli({"check", demo.localFolders + "Inbox.sbd", demo.localFolders + "Inbox", "--profile", p});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 mailfolders checked.\n");
    EXPECT_EQ(CheckedPaths(), (std::set<std::string>{"Local Folders/Inbox", "Local Folders/Inbox.sbd",
                                                     "Local Folders/Inbox.sbd/Projects"}));

    // Stats.xml is written with CRLF lines and a fixed head. It holds one mailbox element per
    // mailfolder with Checked 0 or 1, unchecked ones included, as the POP Inbox shows. There is no
    // element for subfolders nodes.
    const std::string stats = ReadFile(data + "Stats.xml");
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<stats>\r\n<head>\r\n<title>Stats</title>\r\n</head>\r\n<body>\r\n";
    EXPECT_EQ(stats.substr(0, head.size()), head);
    EXPECT_NE(stats.find("<mailbox FullPath=\"" + demo.localFolders + "Inbox\" Checked=\"1\" />\r\n"), std::string::npos);
    EXPECT_NE(stats.find("<mailbox FullPath=\"" + demo.popAccount + "Inbox\" Checked=\"0\" />\r\n"), std::string::npos);
    EXPECT_EQ(stats.find("Inbox.sbd\""), std::string::npos);  // mailfolders only
    EXPECT_TRUE(stats.ends_with("</body>\r\n</stats>\r\n"));

    // Unchecking a mailfolder unchecks its ancestors; the other checks stay.
    r = Cli({"uncheck", demo.localFolders + "Inbox.sbd/Projects", "--profile", p});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Projects was the only checked mailfolder under Inbox.sbd, so unchecking it leaves Inbox.sbd
    // unchecked as well, while the separately checked Inbox keeps its check.
    EXPECT_EQ(CheckedPaths(), std::set<std::string>{"Local Folders/Inbox"});

    // Checking every mailfolder of an account by hand checks the account when the tree is rebuilt.
    r = Cli({"check", demo.popAccount + "Inbox", demo.popAccount + "Trash", "--profile", p});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Inbox and Trash are the POP account's mailfolders, so once both are checked the account node
    // pop.demo.invalid/ is reported as checked too.
    EXPECT_EQ(CheckedPaths(), (std::set<std::string>{"Local Folders/Inbox", "pop.demo.invalid/",
                                                     "pop.demo.invalid/Inbox", "pop.demo.invalid/Trash"}));

    // An unknown path changes nothing.
    const std::string before = ReadFile(data + "Stats.xml");
    r = Cli({"check", demo.localFolders + "Nowhere", demo.localFolders + "Trash", "--profile", p});
    // The valid Trash in the same command is not checked either. One unknown path rejects the
    // whole command: it exits 2, names the path on stderr and leaves Stats.xml byte for byte
    // unchanged.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(demo.localFolders + "Nowhere"), std::string::npos);
    EXPECT_EQ(ReadFile(data + "Stats.xml"), before);

    r = Cli({"check", "--all", "--profile", p});
    // --all reports 8 mailfolders but marks all 12 nodes, accounts and subfolders nodes included;
    // --none then clears every node.
    EXPECT_EQ(r.out, "8 mailfolders checked.\n");
    EXPECT_EQ(CheckedPaths().size(), 12u);
    r = Cli({"check", "--none", "--profile", p});
    EXPECT_EQ(r.out, "0 mailfolders checked.\n");
    EXPECT_TRUE(CheckedPaths().empty());
    // A check needs either --all or paths, not neither and not both; each misuse exits 2.
    EXPECT_EQ(Cli({"check", "--profile", p}).exitCode, 2);
    EXPECT_EQ(Cli({"check", "--all", demo.localFolders + "Inbox", "--profile", p}).exitCode, 2);
}

TEST_F(CliProfiles, DamagedCheckStatesRestoreUnchecked) {
    // Only the first entry counts as checked: " 1 " with spaces around it is read as 1. An empty
    // value, a missing attribute, -1 and yes all come back unchecked, and the entry for a path
    // outside the profile is ignored.
    WriteFile(data + "Stats.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<stats>\r\n<head>\r\n<title>Stats</title>\r\n</head>\r\n<body>\r\n"
              "<mailbox FullPath=\"" + demo.localFolders + "Inbox\" Checked=\" 1 \" />\r\n"
              "<mailbox FullPath=\"" + demo.localFolders + "Trash\" Checked=\"\" />\r\n"
              "<mailbox FullPath=\"" + demo.localFolders + "Archives\" />\r\n"
              "<mailbox FullPath=\"" + demo.popAccount + "Inbox\" Checked=\"-1\" />\r\n"
              "<mailbox FullPath=\"" + demo.popAccount + "Trash\" Checked=\"yes\" />\r\n"
              "<mailbox FullPath=\"/no/such/mailfolder\" Checked=\"1\" />\r\n"
              "</body>\r\n</stats>\r\n");
    EXPECT_EQ(CheckedPaths(), std::set<std::string>{"Local Folders/Inbox"});
    // No damaged value leaks through: every node's checked field is exactly 0 or 1.
    for (const auto& node : Tree()) EXPECT_TRUE(node["checked"] == 0 || node["checked"] == 1);
}

TEST_F(CliProfiles, PrioritizeChecked) {
    const std::string p = demo.profileDir;
    // The list starts with Trash, so Trash is already prioritized before the run.
    WriteFile(data + "MailfoldersPrioritized.lst", demo.localFolders + "Trash\r\n");
    // Checking Inbox.sbd checks Projects beneath it but not Inbox itself, and Trash is checked
    // too.
    ASSERT_EQ(Cli({"check", demo.localFolders + "Inbox.sbd", demo.localFolders + "Trash", "--profile", p}).exitCode, 0);
    auto r = Cli({"prioritize", "--profile", p});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only newly appended mailfolders are printed: Projects. Trash is checked but already listed,
    // so it is neither printed nor written again. The new entry goes after the existing ones.
    EXPECT_EQ(r.out, demo.localFolders + "Inbox.sbd/Projects\n");
    EXPECT_EQ(ReadFile(data + "MailfoldersPrioritized.lst"),
              demo.localFolders + "Trash\r\n" + demo.localFolders + "Inbox.sbd/Projects\r\n");
    r = Cli({"prioritize", "--profile", p});
    // A second run finds nothing new, prints nothing and leaves the file as it was.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(data + "MailfoldersPrioritized.lst"),
              demo.localFolders + "Trash\r\n" + demo.localFolders + "Inbox.sbd/Projects\r\n");
}

TEST_F(CliProfiles, ThunderbirdReportAndGuard) {
    const std::string profile = dir.str() + "/Work Profile";
    std::filesystem::create_directories(profile);
    // The dummy process is started with -profile and the folder, which the report must give back
    // as its profile.
    tbtest::DummyThunderbird dummy(dir.str(), {"-profile", profile});
    ASSERT_TRUE(dummy.Started());
    const std::string pid = std::to_string(dummy.pid);

    // Exit code 3 means this user's Thunderbird runs. The line gives the pid, the name of
    // getuid(), the dummy's script as executable and the profile argument.
    auto r = Cli({"thunderbird", "--pid", pid});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "Thunderbird runs: pid " + pid + ", user " + UserNameOf(getuid()) + ", executable " + dummy.script +
                         ", profile " + profile + "\n");

    // The JSON form is an array with one object per reported process.
    r = Cli({"thunderbird", "--json", "--pid", pid});
    EXPECT_EQ(r.exitCode, 3);
    const auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["pid"], dummy.pid);
    EXPECT_EQ(list[0]["user"], UserNameOf(getuid()));
    EXPECT_EQ(list[0]["profile"], profile);

    // --close exits 0 and reports how many processes it asked, and the dummy then ends.
    r = Cli({"thunderbird", "--close", "--pid", pid});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Asked 1 Thunderbird process to close."), std::string::npos);
    EXPECT_TRUE(dummy.Ended());

    // Once the process is gone, the same query exits 0.
    r = Cli({"thunderbird", "--pid", pid});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Thunderbird is not running.\n");
}

// Another user's Thunderbird is not this user's concern: it is not reported (only counted
// as ignored), does not stop a scan and is never asked to end. The same program run by
// this user is reported, stops the scan and is closed.
TEST_F(CliProfiles, OnlyThisUsersThunderbirdCounts) {
    // A non-empty reason means no process can be started as another user here, and the test is
    // skipped.
    const std::string why = tbtest::DummyThunderbird::WhyNoOtherUser();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string profile = dir.str() + "/Work Profile";
    std::filesystem::create_directories(profile);
    // The Inbox bytes are kept to show that the display scans below leave the mailfolder
    // untouched.
    const std::string inbox = ReadFile(demo.localFolders + "Inbox");
    struct Case {
        const char* title;
        uid_t runAs;
        bool ours;
    };
    // The same dummy program runs once as kNobody and once as the user running the tests.
    const Case cases[] = {
        {"another user (nobody)", tbtest::DummyThunderbird::kNobody, false},
        {"this user", getuid(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        tbtest::DummyThunderbird dummy(dir.str(), {"-profile", profile}, "thunderbird", c.runAs);
        ASSERT_TRUE(dummy.Started());
        const std::string pid = std::to_string(dummy.pid);

        auto r = Cli({"thunderbird", "--pid", pid});
        if (c.ours) {
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_EQ(r.out, "Thunderbird runs: pid " + pid + ", user " + UserNameOf(getuid()) + ", executable " +
                                 dummy.script + ", profile " + profile + "\n");
        } else {
            // Another user's process is left out: exit 0, the not-running line, and a note
            // counting it as ignored.
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(r.out, "Thunderbird is not running.\nIgnored 1 Thunderbird process of other users (only " +
                                 UserNameOf(getuid()) + "'s own count).\n");
            // In JSON the array stays empty and the ignored count goes to stderr, so stdout is
            // still plain JSON.
            r = Cli({"thunderbird", "--json", "--pid", pid});
            EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::array());
            EXPECT_NE(r.err.find("Ignored 1 Thunderbird process of other users"), std::string::npos) << r.err;
        }

        // A scan of a profile that Thunderbird does not use: refused only beside this user's Thunderbird.
        r = Cli({"scan", "--profile", demo.profileDir, "--all", "--quiet"});
        // The scan targets demo.profileDir, not the profile the dummy uses. Even so, this user's
        // Thunderbird makes it exit 3 with the closing-down message, while another user's does not
        // stop it.
        EXPECT_EQ(r.exitCode, c.ours ? 3 : 0) << r.err;
        EXPECT_EQ(r.err.find("Thunderbird is still closing down.") != std::string::npos, c.ours) << r.err;
        EXPECT_EQ(ReadFile(demo.localFolders + "Inbox"), inbox);  // a display scan changes nothing

        // --close exits 0 either way, but it asks only this user's process; the other one stays
        // running.
        r = Cli({"thunderbird", "--close", "--pid", pid});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.ours ? "Asked 1 Thunderbird process to close." : "Asked 0 Thunderbird processes to close."),
                  std::string::npos)
            << r.out;
        if (c.ours) {
            EXPECT_TRUE(dummy.Ended());
        } else {
            EXPECT_TRUE(dummy.StillRunning());
        }
    }
}

// A mailfolder reached through a link or a second name is scanned once: a wipe of a profile
// with such names changes exactly what it changes without them.
TEST_F(CliProfiles, LinkedMailfoldersAreScannedOnce) {
    namespace fs = std::filesystem;
    // The twin is a second demo profile without links, and it gives the expected result of a wipe.
    gen::DemoProfileInfo twin;
    ASSERT_TRUE(gen::WriteDemoProfile(dir.str() + "/twin", &twin));
    // Alias and Alias.sbd are relative links to Inbox and Inbox.sbd in the same folder. Zz Trash
    // copy is a second name for Trash's file, and profile-link names the whole profile.
    fs::create_symlink("Inbox", demo.localFolders + "Alias");            // sorts before Inbox
    fs::create_hard_link(demo.localFolders + "Trash", demo.localFolders + "Zz Trash copy");
    fs::create_directory_symlink("Inbox.sbd", demo.localFolders + "Alias.sbd");
    fs::create_directory_symlink(demo.profileDir, dir.str() + "/profile-link");

    // Scanning the profile under its own name and through the link in one run must still report
    // only the demo's expected number of duplicates. A mailfolder met twice would pair its
    // messages with themselves.
    const auto display = Cli({"scan", "--profile", demo.profileDir, "--profile", dir.str() + "/profile-link", "--all", "--json"});
    ASSERT_EQ(display.exitCode, 0) << display.err;
    EXPECT_EQ(nlohmann::json::parse(display.out)["duplicates"].size(), static_cast<size_t>(demo.expectedDuplicates));

    // Both profiles get the same wipe, and the demo's extra names must not make it remove more.
    for (const auto* profile : {&demo, &twin}) {
        const auto r = Cli({"scan", "--profile", profile->profileDir, "--all", "--action", "wipe", "--yes", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The comparison goes by index, so it takes demo.mailfolders and twin.mailfolders to list
    // matching files in the same order.
    for (size_t i = 0; i < demo.mailfolders.size(); ++i) {
        SCOPED_TRACE(demo.mailfolders[i]);
        EXPECT_EQ(ReadFile(demo.mailfolders[i]), ReadFile(twin.mailfolders[i]));
    }
}

TEST_F(CliProfiles, TreeShowsWhatIsReadOnly) {
    namespace fs = std::filesystem;
    // The target file lies outside the profile, and Foreign inside Local Folders links to it.
    const std::string outside = dir.str() + "/outside/";
    WriteFile(outside + "mbox", "");
    fs::create_symlink(outside + "mbox", demo.localFolders + "Foreign");
    const auto text = Cli({"tree", "--profile", demo.profileDir});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // A read-only node gets a tab and the reason after its path; other lines end at the path.
    EXPECT_NE(text.out.find("mailfolder\t[ ]\t" + demo.localFolders + "Foreign\t(read-only: outside the profile's mail folder)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("mailfolder\t[ ]\t" + demo.localFolders + "Inbox\n"), std::string::npos);
    int readOnly = 0;
    // Exactly one node, Foreign, has readOnly set to true in JSON.
    for (const auto& node : Tree()) {
        const bool expected = node["path"] == demo.localFolders + "Foreign";
        EXPECT_EQ(node["readOnly"], expected) << node["path"];
        readOnly += expected ? 1 : 0;
    }
    EXPECT_EQ(readOnly, 1);

    // A mailfolder named through a link is the mailfolder it is.
    fs::create_directory_symlink(demo.profileDir, dir.str() + "/profile-link");
    // The path goes through profile-link, yet CheckedPaths finds Local Folders/Inbox under the
    // real profile path, so the link name was resolved to the mailfolder itself.
    const auto r = Cli({"check", dir.str() + "/profile-link/Mail/Local Folders/Inbox", "--profile", demo.profileDir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CheckedPaths(), std::set<std::string>{"Local Folders/Inbox"});
}

TEST(MakeDemo, HelpAndOptionsAreNoFolders) {
    TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    // The temporary folder becomes the working folder, so an option taken as a folder name would
    // be created there and detected below. The old working folder is restored before any check.
    std::filesystem::current_path(dir.path());
    const auto help = testsupport::RunProgram(TAVIX_MAKE_DEMO_PATH, {"--help"});
    const auto unknown = testsupport::RunProgram(TAVIX_MAKE_DEMO_PATH, {"--verbose"});
    const auto none = testsupport::RunProgram(TAVIX_MAKE_DEMO_PATH, {});
    const bool written = std::filesystem::exists(dir / "--help") || std::filesystem::exists(dir / "--verbose");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(help.exitCode, 0);
    // rfind from position 0 can only match at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("usage: tavixt-make-demo FOLDER\n", 0), 0u) << help.out;
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown option --verbose"), std::string::npos) << unknown.err;
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("usage: tavixt-make-demo FOLDER"), std::string::npos);
    EXPECT_FALSE(written);
    const auto made = testsupport::RunProgram(TAVIX_MAKE_DEMO_PATH, {dir.str() + "/demo"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // Given a folder, the program exits 0 and prints the profile folder it made,
    // thunderbird/demo.default/ under that folder.
    EXPECT_EQ(made.out, dir.str() + "/demo/thunderbird/demo.default/\n");
}

// The log is UTF-8 text: a folder name in another encoding is converted on its own and the
// UTF-8 names around it stay as they are.
TEST_F(CliProfiles, LogStaysUtf8BesideAForeignFolderName) {
    const std::string profile = dir.str() + "/mixed/";
    // Local Folders gets one name with the lone byte 0xE9 and one name that is already UTF-8.
    tbtest::MakeProfile(profile, {{"account1", "server1", "none", "Local Folders", "Local Folders"}},
                        {"Local Folders/Caf\xE9", "Local Folders/\xC3\x9C" "bersicht \xE2\x82\xAC"});
    const auto r = Cli({"scan", "--all", "--quiet", "--profile", profile});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The scan writes Tavix.log into the data folder.
    const std::string log = ReadFile(data + "Tavix.log");
    // The UTF-8 name is written as it is, and the lone 0xE9 becomes the two bytes C3 A9. The tree
    // command instead shows such a byte as the replacement character.
    EXPECT_NE(log.find("Mailfolder: \xC3\x9C" "bersicht \xE2\x82\xAC\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Mailfolder: Caf\xC3\xA9\r\n"), std::string::npos) << log;
    EXPECT_TRUE(IsValidUtf8(log));
    // The log command prints the file byte for byte.
    const auto shown = Cli({"log"});
    EXPECT_EQ(shown.out, log);
}
