// tavixt-cli summary FILE.msf [--json]
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "TestSupport.h"

using testsupport::TempDir;

namespace {

// Copies a fixture summary and mailfolder into dir, always as Inbox.msf and Inbox beside each
// other, and returns the summary path. A second call in the same directory overwrites both.
std::string PlacePair(const TempDir& dir, const std::string& summary, const std::string& mailfolder) {
    testsupport::WriteFile(dir / "Inbox.msf",
                           testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/" + summary)));
    testsupport::WriteFile(dir / "Inbox",
                           testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/" + mailfolder)));
    return (dir / "Inbox.msf").string();
}

TEST(SummaryCommand, JsonHasExactlyTheRecordFields) {
    TempDir dir;
    const auto result = testsupport::RunCli({"summary", PlacePair(dir, "Inbox.msf.run2-0009", "Inbox.run2-0009"), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto array = nlohmann::json::parse(result.out);
    ASSERT_TRUE(array.is_array());
    // The deleted message in this fixture is not listed, leaving five records.
    ASSERT_EQ(array.size(), 5u);
    const std::set<std::string> expected = {"messageKey", "offset", "size", "date", "messageId",
                                            "from", "subject", "separatorAtOffset", "namesItsMessage"};
    // Every record must have exactly these keys, no more and no fewer.
    for (const auto& record : array) {
        std::set<std::string> keys;
        for (const auto& [key, value] : record.items()) keys.insert(key);
        EXPECT_EQ(keys, expected);
        // In a matching pair each record's offset lands on a separator and names its own message.
        EXPECT_TRUE(record["separatorAtOffset"].get<bool>());
        EXPECT_TRUE(record["namesItsMessage"].get<bool>());
    }
    EXPECT_EQ(array[0]["messageKey"], "1");
    EXPECT_EQ(array[0]["offset"], 0);
    // These values are taken from the fixture's first record as stored.
    EXPECT_EQ(array[0]["size"], 0x16c);
    EXPECT_EQ(array[0]["date"], 0x6b1d0d10u);
    EXPECT_EQ(array[0]["messageId"], "msg1@example.org");
    EXPECT_EQ(array[0]["from"], "Alice <alice@example.org>");
    EXPECT_EQ(array[0]["subject"], "Hello Bob");
    EXPECT_EQ(array[3]["offset"], 2864);  // the deleted message at 2373 is not listed
}

// A summary read against a mailfolder it was not written for: the last record's offset, 3597,
// lands on no separator and names no message.
TEST(SummaryCommand, StaleSummaryShowsWrongOffsets) {
    // The run-7 summary against the original mailfolder: the appended message is missing there.
    TempDir dir;
    const auto result = testsupport::RunCli({"summary", PlacePair(dir, "Inbox.msf.run7-after-ui-delete", "Inbox.orig"), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto array = nlohmann::json::parse(result.out);
    ASSERT_EQ(array.size(), 5u);
    EXPECT_EQ(array[4]["offset"], 3597);
    EXPECT_FALSE(array[4]["separatorAtOffset"].get<bool>());
    EXPECT_FALSE(array[4]["namesItsMessage"].get<bool>());
}

// The text listing ends with a record count and whether the summary matches its mailfolder.
TEST(SummaryCommand, TextListsRecordsAndFreshness) {
    TempDir dir;
    const auto fresh = testsupport::RunCli({"summary", PlacePair(dir, "Inbox.msf.run1-baseline", "Inbox.orig")});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_NE(fresh.out.find("<dup1@example.org>"), std::string::npos);
    EXPECT_NE(fresh.out.find("6 records; the summary matches"), std::string::npos) << fresh.out;
    // The same directory is reused; PlacePair overwrites the pair, and a baseline summary against
    // an appended mailfolder is reported stale.
    const auto stale = testsupport::RunCli({"summary", PlacePair(dir, "Inbox.msf.run1-baseline", "Inbox.run6-appended")});
    ASSERT_EQ(stale.exitCode, 0) << stale.err;
    EXPECT_NE(stale.out.find("stale"), std::string::npos) << stale.out;
}

// Content that is not a summary and a missing file are both refused with exit 2, the path in
// stderr and nothing on stdout.
TEST(SummaryCommand, UnreadableSummaryIsRefused) {
    TempDir dir;
    testsupport::WriteFile(dir / "Bad.msf", "not mork");
    for (const std::string& file : {(dir / "Bad.msf").string(), (dir / "Missing.msf").string()}) {
        const auto result = testsupport::RunCli({"summary", file});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}

}  // namespace
