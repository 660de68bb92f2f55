/*
 * Tests the profile helpers: file and folder checks, the default profile folders under HOME,
 * DiscoverProfiles, adding and removing folders in a ProfilesCollection, building the remove menu,
 * and SaveProfiles. Discovery merges three sources in order: the saved list, then profile folders
 * found in the default folders, then a command-line profile. It keeps only folders that directly
 * hold prefs.js and drops repeats. The two helpers build absolute paths under a TempDir and turn a
 * folder into a profile by writing prefs.js.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "thunderbird/Profiles.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
// Joins with a single slash, so relative is given without a leading one.
std::string Folder(const TempDir& dir, const std::string& relative) { return dir.str() + "/" + relative; }

// folder must end in "/", because the file name is appended directly.
void MakeProfileFolder(const std::string& folder) { WriteFile(folder + "prefs.js", "// prefs\r\n"); }
}  // namespace

TEST(Profiles, FileAndFolderTests) {
    TempDir dir;
    WriteFile(dir / "prefs.js", "x");
    EXPECT_TRUE(FileExists(Folder(dir, "prefs.js")));
    EXPECT_FALSE(FileExists(dir.str()));  // a directory is no file
    EXPECT_FALSE(FileExists(Folder(dir, "missing")));
    EXPECT_FALSE(FileExists("/a"));  // shorter than 4 characters
    EXPECT_TRUE(DirectoryExists(dir.str()));
    EXPECT_FALSE(DirectoryExists(Folder(dir, "prefs.js")));
    EXPECT_FALSE(DirectoryExists(""));
    // Any run of trailing slashes becomes one and a missing one is added; "/" stays "/" and ""
    // stays "".
    EXPECT_EQ(WithOneTrailingSlash("/p/x"), "/p/x/");
    EXPECT_EQ(WithOneTrailingSlash("/p/x///"), "/p/x/");
    EXPECT_EQ(WithOneTrailingSlash("/"), "/");
    EXPECT_EQ(WithOneTrailingSlash(""), "");
}

TEST(Profiles, DefaultFoldersFollowHome) {
    // HOME is restored afterwards, or unset again if it was unset, so the change does not reach
    // later tests.
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    // HOME is given with a trailing slash, and the expected folders show it is not doubled.
    setenv("HOME", "/home/someone/", 1);
    const auto folders = DefaultProfilesFolders();
    if (old) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
    // Order expected: the plain folder, then the snap folder, then the .var/app folder.
    const std::vector<std::string> expected = {"/home/someone/.thunderbird/",
                                               "/home/someone/snap/thunderbird/common/.thunderbird/",
                                               "/home/someone/.var/app/org.mozilla.Thunderbird/.thunderbird/"};
    EXPECT_EQ(folders, expected);
}

TEST(Profiles, DiscoverySavedListThenDefaultFoldersThenCommandLine) {
    TempDir dir;
    const std::string tb = Folder(dir, "home/.thunderbird/");
    const std::string snap = Folder(dir, "home/snap/thunderbird/common/.thunderbird/");
    MakeProfileFolder(tb + "b.default/");
    MakeProfileFolder(tb + "a.default-esr/");
    // Only a direct subfolder holding prefs.js counts; a folder without it, a plain file and a
    // deeper prefs.js are passed over.
    std::filesystem::create_directories(tb + "Crash Reports");   // no prefs.js: not a profile
    WriteFile(tb + "profiles.ini", "[General]\n");                // a file, not a folder
    WriteFile(tb + "c.nested/sub/prefs.js", "");                   // prefs.js only below: not a profile
    MakeProfileFolder(snap + "s.default/");
    const std::string commandLine = Folder(dir, "elsewhere/work");
    MakeProfileFolder(commandLine + "/");

    // Saved entries stay even when the folder is gone; an exact repeat is dropped, but one
    // differing only in letter case stays.
    const std::vector<std::string> saved = {
        "/gone/profile/",            // kept although it has disappeared
        tb + "b.default/",           // found again in the default folder: not repeated
        "/gone/profile/",            // identical repeat: dropped
        "/Gone/Profile/",            // other letter case: a different entry
    };
    // The stale entry shows that DiscoverProfiles replaces the collection rather than appending to
    // it.
    ProfilesCollection profiles = {"stale entry"};
    // The default folders come in another order here, and the .var/app one does not exist, so it
    // adds nothing.
    DiscoverProfiles(profiles, saved,
                     {tb, Folder(dir, "home/.var/app/org.mozilla.Thunderbird/.thunderbird/"), snap},
                     commandLine + "//");
    // b.default keeps its place from the saved list and is not added again; the command-line
    // profile comes last with one trailing slash instead of two.
    const ProfilesCollection expected = {"/gone/profile/", tb + "b.default/", "/Gone/Profile/",
                                         tb + "a.default-esr/", snap + "s.default/", commandLine + "/"};
    EXPECT_EQ(profiles, expected);
}

TEST(Profiles, CommandLineProfileOnlyWhenAnExistingFolderWithPrefs) {
    TempDir dir;
    MakeProfileFolder(Folder(dir, "p/"));
    // Each command-line value and how many profiles it adds: only a bare existing folder holding
    // prefs.js adds one.
    const struct {
        std::string commandLine;
        size_t count;
    } cases[] = {
        {"", 0},
        {Folder(dir, "missing"), 0},
        {Folder(dir, "p/prefs.js"), 0},            // a file
        {Folder(dir, "p") + " -foreground", 0},    // more text after the folder
        {dir.str(), 0},                            // a folder without prefs.js
        {Folder(dir, "p"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ProfilesCollection profiles;
        DiscoverProfiles(profiles, {}, {}, c.commandLine);
        EXPECT_EQ(profiles.size(), c.count);
    }
    // A running Thunderbird's profile that is a saved profile reached through a link is that profile.
    std::filesystem::create_directory_symlink(Folder(dir, "p"), Folder(dir, "link"));
    ProfilesCollection profiles;
    // The link leads to the saved p/, so nothing is added and the saved spelling is kept.
    DiscoverProfiles(profiles, {Folder(dir, "p/")}, {}, Folder(dir, "link"));
    EXPECT_EQ(profiles, ProfilesCollection{Folder(dir, "p/")});
}

TEST(Profiles, AddChecksPrefsAndRepeatsInThisOrder) {
    TempDir dir;
    MakeProfileFolder(Folder(dir, "p/"));
    WriteFile(Folder(dir, "outer/inner/prefs.js"), "");
    std::filesystem::create_directory_symlink(Folder(dir, "p"), Folder(dir, "link"));
    ProfilesCollection profiles;
    std::string message;

    // A folder given without a trailing slash is stored with one, and message is "" on success.
    EXPECT_TRUE(AddProfileFolder(profiles, Folder(dir, "p"), message));
    EXPECT_EQ(message, "");
    ASSERT_EQ(profiles, ProfilesCollection{Folder(dir, "p/")});

    // Repeats are found through extra slashes, links and .. parts; a folder with prefs.js only
    // deeper down, a missing one and / are refused, and each refusal leaves the single entry in
    // place.
    const struct {
        std::string folder;
        const char* message;
    } refusals[] = {
        {Folder(dir, "p/"), "This folder was already added to Profiles-collection."},
        {Folder(dir, "p//"), "This folder was already added to Profiles-collection."},
        {Folder(dir, "link/"), "This folder was already added to Profiles-collection."},  // the same folder
        {Folder(dir, "outer/../p/"), "This folder was already added to Profiles-collection."},
        {Folder(dir, "outer/"), "This folder does not appear as valid Mozilla Profile-folder."},
        {Folder(dir, "missing/"), "This folder does not appear as valid Mozilla Profile-folder."},
        {"/", "This folder does not appear as valid Mozilla Profile-folder."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.folder);
        EXPECT_FALSE(AddProfileFolder(profiles, r.folder, message));
        EXPECT_EQ(message, r.message);
        EXPECT_EQ(profiles.size(), 1u);
    }
}

TEST(Profiles, RemoveTakesTheFirstExactEntry) {
    ProfilesCollection profiles = {"/p/a/", "/p/b/", "/p/a/"};
    // Only an exact string matches: other letter case or a missing trailing slash finds nothing,
    // and of two equal entries the first is removed.
    EXPECT_FALSE(RemoveProfileFolder(profiles, "/P/A/"));
    EXPECT_FALSE(RemoveProfileFolder(profiles, "/p/a"));
    EXPECT_TRUE(RemoveProfileFolder(profiles, "/p/a/"));
    EXPECT_EQ(profiles, (ProfilesCollection{"/p/b/", "/p/a/"}));
}

TEST(Profiles, RemoveMenuNamesAndNumbers) {
    CTavixTApp app;
    // Menu text is the last path part with trailing slashes and blanks trimmed, so "/mnt/Work
    // Profile /" gives "Work Profile".
    const ProfilesCollection profiles = {"/home/u/.thunderbird/abcd.default-esr/", "/mnt/Work Profile /", "/x//"};
    CMenuCommands commands;
    const auto first = BuildRemoveMenu(commands, profiles);
    ASSERT_EQ(first.size(), 3u);
    const char* texts[] = {"abcd.default-esr", "Work Profile", "x"};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].text, texts[i]);
        EXPECT_EQ(first[i].kind, MENU_ITEM_PROFILE_FOLDER);
        EXPECT_EQ(first[i].path, profiles[i]);
        // A fresh CMenuCommands numbers items from 10001, one up per item.
        EXPECT_EQ(first[i].commandNumber, 10001 + static_cast<int>(i));
    }
    // A rebuilt menu takes new numbers: the counter only grows.
    const auto second = BuildRemoveMenu(commands, profiles);
    // The first build used 10001 to 10003, so this one starts at 10004, 10005 is the second
    // profile and 10001 is gone.
    EXPECT_EQ(second.front().commandNumber, 10004);
    ASSERT_NE(FindMenuCommand(second, 10005), nullptr);
    EXPECT_EQ(FindMenuCommand(second, 10005)->path, profiles[1]);
    EXPECT_EQ(FindMenuCommand(second, 10001), nullptr);
}

TEST(Profiles, SaveHandsTheCollectionToTheListWriter) {
    const ProfilesCollection profiles = {"/p/a/", "/p/b/"};
    std::vector<std::string> written;
    std::string where;
    // The writer gets the whole collection and the target path; it returns true, and so does
    // SaveProfiles.
    EXPECT_TRUE(SaveProfiles(profiles, "/data/Profiles.lst", [&](const std::vector<std::string>& l, const std::string& p) {
        written = l;
        where = p;
        return true;
    }));
    EXPECT_EQ(written, profiles);
    EXPECT_EQ(where, "/data/Profiles.lst");
    // Without a writer, SaveProfiles returns false.
    EXPECT_FALSE(SaveProfiles(profiles, "/x", nullptr));
}
