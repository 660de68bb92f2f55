/*
 * Checks the log helpers and the session figures. AppendLog adds a block plus one extra CR LF to
 * the log file in app.dataFolder, ReadLogText returns the whole log as UTF-8 text, and ClearLog
 * truncates it. Bytes that are not valid UTF-8 are converted, both when written and when an older
 * file is read. The later tests cover the session start text, the scan counters with their cap at
 * INT32_MAX, and the session information text built from them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "platform/FileLayer.h"
#include "storage/Log.h"
#include "storage/SessionInformation.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {
// The data folder is given with the trailing slash that SetUpDataFolder also produces.
void UseFolder(CTavixTApp& app, const TempDir& dir) { app.dataFolder = dir.str() + "/"; }

TEST(Log, BlocksAreAppendedWithAnExtraLineEnd) {
    TempDir dir;
    CTavixTApp app;
    UseFolder(app, dir);
    // With no log file yet, reading gives empty text.
    EXPECT_EQ(ReadLogText(app), "");
    ASSERT_TRUE(AppendLog(app, "12/13/2026\r\nScan initialized at 09:00:00\r\n"));
    ASSERT_TRUE(AppendLog(app, "Mailfolder: Inbox \xE2\x82\xAC\r\n"));
    const std::string expected =
        "12/13/2026\r\nScan initialized at 09:00:00\r\n\r\nMailfolder: Inbox \xE2\x82\xAC\r\n\r\n";
    EXPECT_EQ(ReadFile(dir / "Tavix.log"), expected);
    EXPECT_EQ(ReadLogText(app), expected);
}

TEST(Log, EarlierLogIsReadWholeAndForeignBytesBecomeText) {
    TempDir dir;
    CTavixTApp app;
    UseFolder(app, dir);
    const std::string big(200000, 'l');
    WriteFile(dir / "Tavix.log", big + "caf\xE9\r\n");
    // 200000 bytes are read back whole, and the one invalid byte at the end is converted.
    EXPECT_EQ(ReadLogText(app), big + "caf\xC3\xA9\r\n");
}

TEST(Log, OneForeignFolderNameDoesNotChangeTheRestOfTheLog) {
    TempDir dir;
    CTavixTApp app;
    UseFolder(app, dir);
    // A mailfolder name in Latin-1 between blocks of UTF-8 text.
    ASSERT_TRUE(AppendLog(app, "Mailfolder: Inbox \xE2\x82\xAC\r\n"));
    ASSERT_TRUE(AppendLog(app, "Mailfolder: Caf\xE9 \xE2\x82\xAC \xC3\r\n"));
    // The invalid bytes of the second block are converted when it is appended, so the file stays
    // valid UTF-8. The valid multibyte sequence in the same block is kept as it is.
    const std::string expected = "Mailfolder: Inbox \xE2\x82\xAC\r\n\r\nMailfolder: Caf\xC3\xA9 \xE2\x82\xAC \xC3\x83\r\n\r\n";
    EXPECT_EQ(ReadFile(dir / "Tavix.log"), expected);  // the file itself is UTF-8
    EXPECT_EQ(ReadLogText(app), expected);

    // A log an older version wrote with the raw bytes: only those bytes are converted.
    WriteFile(dir / "Tavix.log", "\xE2\x82\xAC caf\xE9 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\r\n");
    // In a file written with raw bytes, valid sequences stay as they are. Each byte outside them,
    // including both bytes of the cut-off sequence before the line end, is converted on its own.
    EXPECT_EQ(ReadLogText(app), "\xE2\x82\xAC caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA2\xE2\x80\x9A\r\n");
}

TEST(Log, ClearEmptiesButNeverCreates) {
    TempDir dir;
    CTavixTApp app;
    UseFolder(app, dir);
    // Clearing when there is no log succeeds without creating one.
    EXPECT_TRUE(ClearLog(app));
    EXPECT_FALSE(fs::exists(dir / "Tavix.log"));
    WriteFile(dir / "Tavix.log", "old\r\n");
    EXPECT_TRUE(ClearLog(app));
    EXPECT_TRUE(fs::exists(dir / "Tavix.log"));
    EXPECT_EQ(fs::file_size(dir / "Tavix.log"), 0u);
    EXPECT_EQ(ReadLogText(app), "");
}

TEST(Log, BlockThatDoesNotFitIsCutOffAgain) {
    TempDir dir;
    CTavixTApp app;
    UseFolder(app, dir);
    ASSERT_TRUE(AppendLog(app, "first\r\n"));
    // Only the Append stage fails. The test then expects the file to be cut back to its length
    // before the failed block, so only the first block and its extra line end remain.
    SetAtomicFaultHook([](AtomicStage s, const std::string&) { return s == AtomicStage::Append; });
    EXPECT_FALSE(AppendLog(app, "a much longer second block that the disk has no room for\r\n"));
    SetAtomicFaultHook({});
    EXPECT_EQ(ReadFile(dir / "Tavix.log"), "first\r\n\r\n");
}

TEST(Log, AppendWithoutDataFolderFails) {
    TempDir dir;
    CTavixTApp app;
    // The data folder does not exist, so the append fails and reading gives empty text rather than
    // an error.
    app.dataFolder = (dir / "missing").string() + "/";
    EXPECT_FALSE(AppendLog(app, "x"));
    EXPECT_EQ(ReadLogText(app), "");
}

TEST(SessionStartText, FollowsThePattern) {
    // Only the fields used by the text are set. Months count from 0 and years from 1900, and the
    // weekday comes from tm_wday.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_wday = 6;
    t.tm_hour = 8;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(FormatSessionStartText(t), "08:03:09 (Saturday, December 05 2026)");
    // The current time's text changes from run to run, so it is only checked to be non-empty.
    EXPECT_FALSE(SessionStartTextNow().empty());
}

TEST(SessionStatistics, CountsRunsAndStopsAtTheLimit) {
    SessionStatistics s;
    CountScanStarted(s);
    CountScanEnded(s, 1, 0);
    EXPECT_EQ(s.scans, 1);
    EXPECT_EQ(s.comparedMessages, 1);
    EXPECT_EQ(s.duplicates, 0);
    CountScanStarted(s);
    CountScanEnded(s, 10, 4);
    EXPECT_EQ(s.scans, 2);
    EXPECT_EQ(s.comparedMessages, 11);
    EXPECT_EQ(s.duplicates, 4);
    // The totals 1 + 10 + 5000000000 exceed the 32-bit range, so the compared count stops at
    // INT32_MAX instead of wrapping.
    CountScanEnded(s, 5000000000LL, 0);
    EXPECT_EQ(s.comparedMessages, INT32_MAX);
}

TEST(SessionInformation, NoScanYetShowsZeroAndNoProfiles) {
    CTavixTApp app;
    app.SessionStartText = "08:03:09 (Saturday, December 05 2026)";
    // Zero counts print as the word "Zero". With no profiles, the label has no trailing space, and
    // the settings path follows on its own line.
    EXPECT_EQ(SessionInformationText(app, "/d/Tavix.ini"),
              "Session started at: 08:03:09 (Saturday, December 05 2026)\r\n"
              "Number of scans: Zero\r\n"
              "Total number of compared messages: Zero\r\n"
              "Total number of duplicates: Zero\r\n"
              "Profiles folders:\r\n"
              "Settings file: \r\n/d/Tavix.ini");
}

TEST(SessionInformation, AfterOneScanWithProfiles) {
    CTavixTApp app;
    app.SessionStartText = "T";
    app.profiles = {"/home/a/.thunderbird/x.default/", "/home/a/.thunderbird/y.work/"};
    CountScanStarted(app.sessionStatistics);
    CountScanEnded(app.sessionStatistics, 1, 0);
    // A count of 1 prints as "One". With profiles, the label gets a trailing space, and each
    // folder goes on its own CR LF line.
    EXPECT_EQ(SessionInformationText(app, "/d/Tavix.ini"),
              "Session started at: T\r\n"
              "Number of scans: One\r\n"
              "Total number of compared messages: One\r\n"
              "Total number of duplicates: Zero\r\n"
              "Profiles folders: \r\n"
              "/home/a/.thunderbird/x.default/\r\n"
              "/home/a/.thunderbird/y.work/\r\n"
              "Settings file: \r\n/d/Tavix.ini");
}
}  // namespace
