/*
 * Runs tavixt-cli as a child process through its settings, log and refusal paths, and checks exit
 * codes, standard output and error text. Every call goes through Cli, which puts the data folder
 * and both XDG folders inside the test's temporary directory. A setting written by one call is
 * therefore read back by the next call in the same test, and nothing outlives the test. Refused
 * requests exit with 2 and leave the store as it was, while accepted ones exit with 0.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunCli;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
// Runs tavixt-cli with its data folder and the XDG folders inside dir, so neither variant
// of the store touches the real user's files.
testsupport::CommandResult Cli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", (dir / "data").string()});
    return RunCli(args, {"XDG_CONFIG_HOME=" + (dir / "config").string(), "XDG_DATA_HOME=" + (dir / "share").string()});
}

TEST(CliSettings, ListsEverySettingAndTheStore) {
    TempDir dir;
    const auto r = Cli(dir, {"settings"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Settings store: "), std::string::npos);
    // The data folder is printed with a trailing slash.
    EXPECT_NE(r.out.find("Data folder: " + (dir / "data").string() + "/\n"), std::string::npos);
    for (const char* line : {"Comparison/CompareAttachments=3\n", "Performance/ScanningSpeed=2\n",
                             "Settings/FullPathDestination=\n", "Windows/MainRight=900\n", "View/ShowMainMenu=1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));  // looking creates nothing
}

TEST(CliSettings, JsonListHasEveryRow) {
    TempDir dir;
    const auto r = Cli(dir, {"settings", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    // 50 rows, with the Storage section listed first.
    ASSERT_EQ(doc["settings"].size(), 50u);
    EXPECT_EQ(doc["settings"][0]["section"], "Storage");
    EXPECT_FALSE(doc["store"].get<std::string>().empty());
}

TEST(CliSettings, SetThenGetRoundTripsAndShowsEffectiveValues) {
    TempDir dir;
    // Section and key names match regardless of letter case, here and in the calls below.
    ASSERT_EQ(Cli(dir, {"settings", "set", "comparison", "crossmailfolders", "0"}).exitCode, 0);
    auto r = Cli(dir, {"settings", "get", "Comparison", "CrossAccounts"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0\n");  // forced off while CrossMailfolders is 0
    // A UTF-8 path over 300 bytes long, with spaces, must come back byte for byte.
    const std::string path = "/home/j\xC3\xBCrgen/Mail/Local Folders/" + std::string(300, 'x');
    ASSERT_EQ(Cli(dir, {"settings", "set", "Settings", "FullPathDestination", path}).exitCode, 0);
    r = Cli(dir, {"settings", "get", "settings", "fullpathdestination"});
    EXPECT_EQ(r.out, path + "\n");
    ASSERT_EQ(Cli(dir, {"settings", "set", "Performance", "ScanningSpeed", "4"}).exitCode, 0);
    EXPECT_EQ(Cli(dir, {"settings", "get", "Performance", "ScanningSpeed"}).out, "4\n");
    // Negative values are accepted where the range allows them.
    ASSERT_EQ(Cli(dir, {"settings", "set", "Windows", "MainLeft", "-1920"}).exitCode, 0);
    EXPECT_EQ(Cli(dir, {"settings", "get", "Windows", "MainLeft"}).out, "-1920\n");
}

// A value the program does not know is never taken: refused when set, and read as the
// default when a store holds one (the log would say "Standard" while the scan matched by
// Message-ID, or "displayed" while it wiped).
TEST(CliSettings, ValuesOutsideTheirRange) {
    TempDir dir;
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* range;
        const char* effective;  // what the program works with when the store holds the value
    };
    const Case cases[] = {
        {"Settings", "ComparisonMethod", "5", "0 to 1", "0"},
        {"Settings", "ActionOnDuplicates", "3", "0 to 2", "2"},
        {"Settings", "ActionOnDuplicates", "-1", "0 to 2", "2"},
        {"Performance", "ScanningSpeed", "-3", "0 to 4", "2"},
        {"Comparison", "CompareHeaders", "4", "0 to 3", "1"},
        {"Filters", "Match", "7", "0 to 2", "0"},
        {"Performance", "UseMorkFiles", "2", "0 to 1", "1"},
        {"Settings", "LastCategory", "6", "0 to 4", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        const auto r = Cli(dir, {"settings", "set", c.section, c.key, c.value});
        EXPECT_EQ(r.exitCode, 2);
        // For the first case the expected text is: Setting Settings/ComparisonMethod takes 0 to 1;
        // 5 is outside that range.
        EXPECT_EQ(r.err, std::string("Setting ") + c.section + "/" + c.key + " takes " + c.range + "; " + c.value +
                             " is outside that range\n");
    }
    // Nothing reached the store; values written there by hand read as the default.
    const auto listing = nlohmann::json::parse(Cli(dir, {"settings", "--json"}).out);
    const std::string store = listing["store"].get<std::string>();
    const std::string prefix = "settings file ";
    // The store string is "settings file " followed by the file's path. That file does not exist
    // yet because every set above was refused.
    ASSERT_EQ(store.rfind(prefix, 0), 0u) << store;  // tests run with the settings in a file
    const std::string ini = store.substr(prefix.size());
    EXPECT_FALSE(std::filesystem::exists(ini));
    std::string text;
    // Writes each case as its own [section] header and key line with CRLF line ends, so
    // ActionOnDuplicates appears twice, first as 3 and then as -1.
    for (const Case& c : cases) text += std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n";
    WriteFile(ini, text);
    for (const Case& c : cases) {
        if (std::string(c.value) == "-1") continue;  // the same key again: the first value counts
        EXPECT_EQ(Cli(dir, {"settings", "get", c.section, c.key}).out, std::string(c.effective) + "\n") << c.key;
    }
    for (const auto& row : nlohmann::json::parse(Cli(dir, {"settings", "--json"}).out)["settings"]) {
        if (row["key"] != "ActionOnDuplicates") continue;
        // The JSON row shows the effective 2 instead of the stored 3, together with the range 0 to
        // 2.
        EXPECT_EQ(row["value"], 2);
        EXPECT_EQ(row["min"], 0);
        EXPECT_EQ(row["max"], 2);
    }
}

TEST(CliSettings, RefusesBadRequestsWithExitTwo) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A value must be a whole integer: trailing letters are refused, and so is 99999999999 even
    // though it is all digits. Unknown keys are named in the error, and a value with a line break
    // is refused.
    const Case cases[] = {
        {{"settings", "set", "Comparison", "CrossAccounts", "abc"}, "takes an integer"},
        {{"settings", "set", "Comparison", "CrossAccounts", "1x"}, "takes an integer"},
        {{"settings", "set", "Comparison", "CrossAccounts", "99999999999"}, "takes an integer"},
        {{"settings", "set", "Comparison", "NoSuchKey", "1"}, "Unknown setting: Comparison/NoSuchKey"},
        {{"settings", "get", "Nope", "Nothing"}, "Unknown setting: Nope/Nothing"},
        {{"settings", "set", "Storage", "SettingsInFile", "0"}, "TavixT.cfg"},
        {{"settings", "set", "Apps", "Thunderbird", "two\nlines"}, "line break"},
    };
    for (const Case& c : cases) {
        const auto r = Cli(dir, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[2];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing was stored by the refused requests.
    EXPECT_EQ(Cli(dir, {"settings", "get", "Comparison", "CrossAccounts"}).out, "1\n");
}

TEST(CliRefusals, EveryRefusalSaysWhy) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // An unknown subcommand, no subcommand, an unknown option, a missing mailfolder and removing a
    // path not in the collection each exit with 2 and name the problem.
    const Case cases[] = {
        {{"bogus"}, "unknown subcommand \"bogus\""},
        {{}, "A subcommand is required"},
        {{"tree", "--bogus"}, "--bogus"},
        {{"messages", (dir / "missing").string()}, "cannot open the mailfolder file"},
        {{"profiles", "--remove", "/not/listed/"}, "not in the Profiles-collection: /not/listed/"},
    };
    for (const Case& c : cases) {
        const auto r = Cli(dir, c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CliLog, PrintsAndClearsTheLog) {
    TempDir dir;
    auto r = Cli(dir, {"log"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    // Clearing a log that does not exist succeeds without creating the file.
    EXPECT_EQ(Cli(dir, {"log", "--clear"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "Tavix.log"));
    WriteFile(dir / "data" / "Tavix.log", "12/13/2026\r\nScan initialized at 09:00:00\r\n\r\n");
    r = Cli(dir, {"log"});
    // The log is printed byte for byte, CRLF line ends included.
    EXPECT_EQ(r.out, "12/13/2026\r\nScan initialized at 09:00:00\r\n\r\n");
    EXPECT_EQ(Cli(dir, {"log", "--clear"}).exitCode, 0);
    // After clearing, the log file reads as empty and the log command prints nothing.
    EXPECT_EQ(ReadFile(dir / "data" / "Tavix.log"), "");
    EXPECT_EQ(Cli(dir, {"log"}).out, "");
}
}  // namespace
