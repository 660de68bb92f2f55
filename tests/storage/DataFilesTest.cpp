/*
 * Checks the data-file helpers: reading and writing line lists, appending text, replacing a file
 * atomically, and choosing and creating the data folder. Each write goes through a replace with
 * Create, Write, Flush and Rename stages, and a fault hook can make any one of them fail. FaultAt
 * installs that hook for a single scope, and the tests then check that the old file survives and
 * no temporary file is left behind. Every test works inside its own TempDir, and the folder tests
 * also set XDG_DATA_HOME for the process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "platform/FileLayer.h"
#include "storage/DataFiles.h"
#include "storage/SettingsStore.h"

using testsupport::Crlf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {
using Lines = std::vector<std::string>;

// Only regular files are counted, so a temporary file left by an interrupted write shows up as an
// extra one, while subfolders such as those made by other tests do not.
int RegularFiles(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// Restores the fault hook even when an assertion leaves the test early.
struct FaultAt {
    // The hook reports a fault only at the chosen stage, so every other stage of the replace
    // proceeds normally.
    explicit FaultAt(AtomicStage stage) {
        SetAtomicFaultHook([stage](AtomicStage s, const std::string&) { return s == stage; });
    }
    ~FaultAt() { SetAtomicFaultHook({}); }
};

// These are the four stages that the tests make fail, one at a time.
const AtomicStage kAllStages[] = {AtomicStage::Create, AtomicStage::Write, AtomicStage::Flush, AtomicStage::Rename};

TEST(ReadTextLines, MissingFileLeavesTheListAlone) {
    TempDir dir;
    Lines lines{"kept"};
    // A missing file returns false, and the list keeps what it held before the call.
    EXPECT_FALSE(ReadTextLines((dir / "none.lst").string(), true, false, lines));
    EXPECT_EQ(lines, Lines{"kept"});
}

TEST(ReadTextLines, EmptyOrUnreadableFileEmptiesTheList) {
    TempDir dir;
    WriteFile(dir / "empty.lst", "");
    Lines lines{"old"};
    EXPECT_TRUE(ReadTextLines((dir / "empty.lst").string(), true, false, lines));
    EXPECT_TRUE(lines.empty());
    // The path exists but is a folder, so reading it fails. The test ignores the return value and
    // only expects the list to be emptied, just as for an empty file.
    fs::create_directory(dir / "folder.lst");  // exists, but cannot be read as a file
    lines = {"old"};
    ReadTextLines((dir / "folder.lst").string(), true, false, lines);
    EXPECT_TRUE(lines.empty());
}

// Each case gives one file's raw bytes, the two read flags, the lines expected back, and a name
// that becomes the test name's suffix.
struct ReadCase {
    const char* name;
    std::string bytes;
    bool skipDuplicates;
    bool lowerCase;
    Lines expected;
};

class ReadTextLinesCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextLinesCases, Reads) {
    const ReadCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "x.lst", c.bytes);
    Lines lines;
    ASSERT_TRUE(ReadTextLines((dir / "x.lst").string(), c.skipDuplicates, c.lowerCase, lines));
    EXPECT_EQ(lines, c.expected);
}

// Summary of the cases. Duplicate skipping compares lines exactly, so "X", "x", "X" reads as "X",
// "x". Lower-casing changes only ASCII letters and leaves multibyte sequences alone. Trailing
// spaces and tabs are cut, lines that end up empty are dropped, and leading blanks stay. Bytes
// that are not valid UTF-8 come back unchanged, and a 5000-byte line is never split.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextLinesCases,
    testing::Values(
        ReadCase{"CrLf", "From\r\nSubject\r\n", true, false, {"From", "Subject"}},
        ReadCase{"BareLf", "a\nb", true, false, {"a", "b"}},
        ReadCase{"TrailingWhiteGoneLeadingKept", "  a \t\r\n\r\n   \r\nb", true, false, {"  a", "b"}},
        ReadCase{"DuplicatesSkippedExactly", "X\r\nx\r\nX\r\n", true, false, {"X", "x"}},
        ReadCase{"DuplicatesKept", "X\r\nX\r\n", false, false, {"X", "X"}},
        ReadCase{"LowerCaseAsciiOnly", "\xC3\x89T\xC3\x89 Abc\r\n", false, true, {"\xC3\x89t\xC3\x89 abc"}},
        ReadCase{"Utf8Kept", "/home/j\xC3\xBCrgen/\xE2\x82\xAC/Inbox\r\n", true, false,
                 {"/home/j\xC3\xBCrgen/\xE2\x82\xAC/Inbox"}},
        ReadCase{"InvalidUtf8KeptAsBytes", "/home/u/caf\xE9/Inbox\r\n/home/u/caf\xC3\xA9/Inbox\r\n", true, false,
                 {"/home/u/caf\xE9/Inbox", "/home/u/caf\xC3\xA9/Inbox"}},
        ReadCase{"LongLineWhole", std::string(5000, 'z') + "\r\nshort\r\n", true, false,
                 {std::string(5000, 'z'), "short"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(WriteTextLines, WritesEntriesWithCrLfAndSkipsEmptyOnes) {
    TempDir dir;
    const std::string path = (dir / "Headers.lst").string();
    // The empty entry is skipped, and every entry, the last one included, is followed by CR LF.
    ASSERT_TRUE(WriteTextLines({"From", "", "Subject", "X-\xC3\xA9"}, path));
    EXPECT_EQ(ReadFile(path), "From\r\nSubject\r\nX-\xC3\xA9\r\n");
}

TEST(WriteTextLines, EmptyListEmptiesAnExistingFileAndCreatesNone) {
    TempDir dir;
    const std::string existing = (dir / "Attachments.lst").string();
    WriteFile(existing, "a.pdf\r\n");
    ASSERT_TRUE(WriteTextLines({}, existing));
    EXPECT_TRUE(fs::exists(existing));
    EXPECT_EQ(fs::file_size(existing), 0u);
    const std::string missing = (dir / "Profiles.lst").string();
    // A list holding only empty entries writes nothing, so no file is created. An existing file
    // given an empty list is instead truncated to zero bytes.
    ASSERT_TRUE(WriteTextLines({"", ""}, missing));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(WriteTextLines, ListsComeBackUnchanged) {
    TempDir dir;
    const std::string path = (dir / "MailfoldersPrioritized.lst").string();
    // The list mixes valid and invalid UTF-8, a 1500-byte path, a leading-space entry and
    // backslashes. No two entries are equal, so reading with duplicate skipping on must still
    // return every line, in order.
    const Lines lines{"/home/m\xC3\xBCller/.thunderbird/abc.default/Mail/Local Folders/\xE6\x97\xA5\xE6\x9C\xAC",
                      "/srv/" + std::string(1500, 'q') + "/Inbox", "  leading spaces", "C:\\Mail\\Inbox",
                      "\xF0\x9F\x93\xA7 mail",
                      // Paths in other encodings are bytes to the file system: they come back as they went.
                      "/home/m\xFCller/Mail/Local Folders/Caf\xE9", "/srv/\x80\xFF\xC3/Inbox"};
    ASSERT_TRUE(WriteTextLines(lines, path));
    Lines back;
    ASSERT_TRUE(ReadTextLines(path, true, false, back));
    EXPECT_EQ(back, lines);
}

TEST(WriteTextLines, FailureAtAnyStepKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = (dir / "Headers.lst").string();
    WriteFile(path, "From\r\n");
    // For each stage, both a non-empty and an empty write must fail and leave the old bytes. The
    // FaultAt is destroyed at the end of each iteration, so faults never carry over to the next
    // stage.
    for (AtomicStage stage : kAllStages) {
        FaultAt fault(stage);
        EXPECT_FALSE(WriteTextLines({"Subject", "To"}, path));
        EXPECT_FALSE(WriteTextLines({}, path));
        EXPECT_EQ(ReadFile(path), "From\r\n");
    }
    // Exactly one regular file remains after all four failures, so no temporary copy was left
    // behind.
    EXPECT_EQ(RegularFiles(dir.path()), 1);
}

TEST(WriteTextLines, MissingFolderFailsQuietly) {
    TempDir dir;
    // The missing parent folder is not created, so the write returns false.
    EXPECT_FALSE(WriteTextLines({"a"}, (dir / "gone" / "x.lst").string()));
}

TEST(AppendText, AppendsWithSuffixAndCreatesTheFile) {
    TempDir dir;
    const std::string path = (dir / "Tavix.log").string();
    EXPECT_TRUE(AppendText(path, "", "\r\n"));
    EXPECT_FALSE(fs::exists(path));  // empty text writes nothing
    // The suffix is appended after every text, even one that already ends in CR LF, which gives
    // "one\r\n\r\n".
    EXPECT_TRUE(AppendText(path, "one\r\n", "\r\n"));
    EXPECT_TRUE(AppendText(path, "zw\xC3\xB6lf", "\r\n"));
    EXPECT_EQ(ReadFile(path), "one\r\n\r\nzw\xC3\xB6lf\r\n");
    // Appending into a missing folder fails instead of creating that folder.
    EXPECT_FALSE(AppendText((dir / "gone" / "Tavix.log").string(), "x", ""));
}

TEST(AtomicReplace, LeavesNoTemporaryFilesAndKeepsPermissions) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    WriteFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadFile(path), "new");
    // Masking with perms::all drops the file-type bits, so only the permission bits are compared.
    // The replaced file must keep the owner-only read and write it had before.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(RegularFiles(dir.path()), 1);
}

TEST(AtomicReplace, SymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir / "real");
    WriteFile(dir / "real" / "Headers.lst", "From\r\n");
    fs::create_directory(dir / "data");
    fs::create_symlink(dir / "real" / "Headers.lst", dir / "data" / "Headers.lst");
    // Writing through the link's path must replace the contents of the link's target while keeping
    // the link itself, rather than putting a regular file in its place.
    ASSERT_TRUE(WriteTextLines({"Subject"}, (dir / "data" / "Headers.lst").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "data" / "Headers.lst"));
    EXPECT_EQ(ReadFile(dir / "real" / "Headers.lst"), "Subject\r\n");
}

TEST(DataFolder, OverrideIsCreatedOneLevelOnly) {
    TempDir dir;
    CTavixTApp app;
    SettingsStore store;
    // The override gets a trailing slash and is created because its parent exists. It then becomes
    // both app.dataFolder and the folder of the store's settings file.
    const std::string folder = SetUpDataFolder(app, store, (dir / "data").string(), "/opt/tavix/");
    EXPECT_EQ(folder, (dir / "data").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_EQ(app.dataFolder, folder);
    EXPECT_EQ(store.settingsFilePath, folder + "Tavix.ini");

    CTavixTApp deep;
    // Here the parent is missing, so nothing is created, yet the path is still taken as the data
    // folder, with a slash added.
    SetUpDataFolder(deep, store, (dir / "missing" / "data").string(), "/opt/tavix/");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(deep.dataFolder, (dir / "missing" / "data").string() + "/");
}

TEST(DataFolder, ChoiceFollowsTheStorageFlags) {
    TempDir dir;
    // An absolute XDG_DATA_HOME makes the per-user folder that path plus the program's own
    // subfolder.
    setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
    SettingsStore store;
    EXPECT_EQ(ChooseDataFolder(store, "/opt/tavix/"), dir.str() + "/Tavix/");
    EXPECT_EQ(DefaultDataFolder(), dir.str() + "/Tavix/");
    store.allUsers = 1;
    // allUsers alone picks the fixed system-wide folder, and the program folder passed in is
    // ignored.
    EXPECT_EQ(ChooseDataFolder(store, "/opt/tavix/"), "/var/lib/Tavix/");
    store.portableConfigFiles = 1;
    // Portable together with allUsers uses the program folder passed in, adding the trailing slash
    // it lacks.
    EXPECT_EQ(ChooseDataFolder(store, "/opt/tavix"), "/opt/tavix/");
    store.allUsers = 0;  // portable needs all users
    EXPECT_EQ(ChooseDataFolder(store, "/opt/tavix/"), dir.str() + "/Tavix/");
    // A relative XDG_DATA_HOME is ignored and the folder falls back to HOME's .local/share. A HOME
    // of "/" gets no extra slash, so the path never starts with "//".
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(DefaultDataFolder(), std::string(home) + (std::string(home) == "/" ? "" : "/") +
                                           ".local/share/Tavix/");
    }
    unsetenv("XDG_DATA_HOME");
}
}  // namespace
