// The summary writer of the generators: what it writes must read back like Thunderbird's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MorkParser.h"
#include "mailstore/SummaryReader.h"

using testsupport::TempDir;

namespace {

TEST(MorkWriter, IndexesLikeThunderbird) {
    // Thunderbird's own rows for the sample Inbox (run 1).
    TempDir dir;
    CTavixTApp app;
    testsupport::WriteFile(dir / "Inbox.msf",
                           testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/Inbox.msf.run1-baseline")));
    const STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "Inbox.msf").string(), -1, "");
    MessageArray thunderbird;
    // ReadSummary returns the number of rows it read from Thunderbird's own summary, so the sample
    // Inbox must give six records before any field comparison below is meaningful.
    ASSERT_EQ(ReadSummary(app.recordIds, node, thunderbird), 6);

    // IndexMailfolderBytes works on raw mailfolder bytes without any summary, and its rows must
    // come out in the same order as Thunderbird's.
    const auto rows = gen::IndexMailfolderBytes(
        testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/Inbox.orig")));
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row's storeToken is the byte position of the message in the mailfolder, which the
        // reader exposes as offset.
        EXPECT_EQ(rows[i].storeToken, thunderbird[i].offset) << i;
        EXPECT_EQ(rows[i].size, thunderbird[i].size) << i;
        EXPECT_EQ(rows[i].date, thunderbird[i].date) << i;
        EXPECT_EQ(rows[i].messageId, thunderbird[i].messageId) << i;
        EXPECT_EQ(rows[i].subject, thunderbird[i].subject) << i;
        EXPECT_EQ(rows[i].sender, thunderbird[i].from) << i;
    }
    // The deleted message of run 2 is left out.
    EXPECT_EQ(gen::IndexMailfolderBytes(
                  testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/Inbox.run2-0009")))
                  .size(),
              5u);
}

// The name becomes the test-instance suffix, ends selects how RenderMailfolder breaks lines, and
// options go unchanged to WriteSummaryForMailfolder.
struct WriterCase {
    const char* name;
    gen::LineEnds ends;
    gen::MorkWriterOptions options;
};

class MorkWriterRoundTrip : public ::testing::TestWithParam<WriterCase> {};

TEST_P(MorkWriterRoundTrip, WrittenSummaryReadsFresh) {
    std::vector<gen::MboxMessage> messages;
    for (int i = 0; i < 12; ++i) {
        // The sender holds UTF-8 bytes, the subject holds "$", parentheses and a backslash, and
        // the body holds "From" lines, so escaping in the summary and quoting in the mailfolder
        // are both exercised.
        auto m = gen::TextMessage("S\xC3\xA9nder " + std::to_string(i) + " <s" + std::to_string(i) + "@example.org>",
                                  "r@example.org", "Subject (" + std::to_string(i) + ") costs $5 \\ more and more words to wrap",
                                  "Sat, 12 Dec 2026 10:00:0" + std::to_string(i % 10) + " +0100",
                                  "id" + std::to_string(i) + "@example.org", "Hello\nFrom the desk\n>From here");
        // Status 0009 marks message 4 deleted, so the written summary should list only 11 of the
        // 12 messages.
        if (i == 4) m.status = "0009";
        messages.push_back(m);
    }
    const std::string mbox = gen::RenderMailfolder(messages, GetParam().ends);
    TempDir dir;
    testsupport::WriteFile(dir / "Inbox", mbox);
    ASSERT_TRUE(gen::WriteSummaryForMailfolder((dir / "Inbox").string(), "", GetParam().options));

    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "Inbox.msf").string(), -1, "");
    // A summary written just now must match its mailfolder's size, so it is not stale.
    EXPECT_FALSE(IsSummaryStale(node.summaryPath, node.path));
    MorkTextParser parser;
    ASSERT_TRUE(parser.Load(node.summaryPath));
    // In scope 0x80, the table with id 1 must be of the message-table kind for Thunderbird's
    // readers to list its rows.
    EXPECT_EQ(parser.ColumnName(parser.TablesOfScope(0x80)->at(1).kind), "ns:msg:db:table:kind:msgs");
    MessageArray records;
    SummaryState state = SummaryState::Stale;
    ASSERT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), 11);
    EXPECT_EQ(state, SummaryState::Fresh);
    for (size_t i = 0; i < records.size(); ++i) {
        // Records skip the deleted message, so record index i maps to message n; for example i = 3
        // gives n = 3, while i = 4 gives n = 5.
        const size_t n = i < 4 ? i : i + 1;
        // Keys are numbered from 1 over the written rows only, so no key is taken by the deleted
        // message.
        EXPECT_EQ(records[i].messageKey, std::to_string(i + 1));
        EXPECT_EQ(records[i].messageId, "id" + std::to_string(n) + "@example.org");
        EXPECT_EQ(records[i].from, "S\xC3\xA9nder " + std::to_string(n) + " <s" + std::to_string(n) + "@example.org>");
        EXPECT_EQ(records[i].subject, "Subject (" + std::to_string(n) + ") costs $5 \\ more and more words to wrap");
        EXPECT_EQ(records[i].date, gen::UnixTimeOfDate("Sat, 12 Dec 2026 10:00:0" + std::to_string(n % 10) + " +0100"));
        STR_MESSAGE located = records[i];
        std::string error;
        ASSERT_TRUE(LocateStoredMessage(node.path, located, &error)) << error;
        const std::string one = gen::RenderMessage(messages[n], GetParam().ends);
        EXPECT_EQ(located.size, static_cast<int64_t>(one.size()));
        // Thunderbird's size: no separator line, no final blank line, one byte less per quoted "From".
        const int64_t separatorLine = GetParam().ends == gen::LineEnds::Lf ? 32 : 33;
        const int64_t blank = GetParam().ends == gen::LineEnds::Lf ? 1 : 2;
        // With Lf, for example, a record's size is the located size minus 32, minus 1, minus 2.
        EXPECT_EQ(records[i].size, located.size - separatorLine - blank - 2);
    }
    // Appending a message makes the summary stale.
    testsupport::WriteFile(dir / "Inbox", mbox + gen::RenderMessage(messages[0], GetParam().ends));
    EXPECT_TRUE(IsSummaryStale(node.summaryPath, node.path));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, MorkWriterRoundTrip,
    ::testing::Values(WriterCase{"crlf", gen::LineEnds::Crlf, {}},
                      WriterCase{"pop3WithGroup", gen::LineEnds::Pop3, {true, true, false}},
                      WriterCase{"lfPlain", gen::LineEnds::Lf, {false, false, true}}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST(MorkWriter, DatesOfHeaders) {
    // The epoch date and text that cannot be parsed both give 0, so a result of 0 alone cannot
    // tell the two apart.
    EXPECT_EQ(gen::UnixTimeOfDate("Thu, 01 Jan 1970 00:00:00 +0000"), 0u);
    EXPECT_EQ(gen::UnixTimeOfDate("Sat, 12 Dec 2026 10:00:00 +0000"), 1797069600u);
    // The zone offset is applied, so 11:00 +0100 equals 10:00 +0000, and the weekday may be
    // missing.
    EXPECT_EQ(gen::UnixTimeOfDate("12 Dec 2026 11:00:00 +0100"), 1797069600u);
    EXPECT_EQ(gen::UnixTimeOfDate("nonsense"), 0u);
}

}  // namespace
