// The summary reader on the files Thunderbird 153 wrote, on small made-up summaries, and
// on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "mailstore/MorkParser.h"
#include "generators/MorkWriter.h"
#include "mailstore/SummaryReader.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// A separator line, the message's status value (-1: none; the first status line counts) and
// extent, found by walking the mailfolder's lines: the oracle the reader's results are
// checked against.
struct StoredMessage {
    int64_t offset = 0;
    int64_t size = 0;
    int status = -1;
    int64_t statusOffset = 0;
};

std::vector<StoredMessage> WalkMailfolder(const std::string& bytes) {
    std::vector<StoredMessage> out;
    size_t pos = 0;
    bool inHeader = false;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        std::string content = bytes.substr(pos, (end == std::string::npos ? bytes.size() : end) - pos);
        if (!content.empty() && content.back() == '\r' && end != std::string::npos) content.pop_back();
        if (content.size() == 31 && content.rfind("From - ", 0) == 0) {
            if (!out.empty()) out.back().size = static_cast<int64_t>(pos) - out.back().offset;
            out.push_back({static_cast<int64_t>(pos), 0, -1, 0});
            inHeader = true;
        } else if (inHeader) {
            if (content.empty())
                inHeader = false;
            else if (content.rfind("X-Mozilla-Status: ", 0) == 0 && !out.empty() && out.back().status < 0) {
                out.back().status = std::stoi(content.substr(18, 4), nullptr, 16);
                out.back().statusOffset = static_cast<int64_t>(pos) - out.back().offset;
            }
        }
        pos = next;
    }
    if (!out.empty()) out.back().size = static_cast<int64_t>(bytes.size()) - out.back().offset;
    return out;
}

bool Live(const StoredMessage& m) { return m.status < 0 || (m.status & 0x0008) == 0; }

// Puts a summary and its mailfolder side by side as "Inbox.msf" and "Inbox".
STR_MAILFOLDER PlacePair(CTavixTApp& app, const TempDir& dir, const std::string& summary,
                         const std::string& mailfolder) {
    const fs::path msf = dir / "Inbox.msf";
    testsupport::WriteFile(msf, testsupport::ReadFile(testsupport::Fixture("thunderbird-real/" + summary)));
    testsupport::WriteFile(dir / "Inbox", testsupport::ReadFile(testsupport::Fixture("thunderbird-real/" + mailfolder)));
    return app.MakeMailfolderNode(msf.string(), -1, "Local Folders");
}

struct RunCase {
    const char* name;
    const char* summary;
    const char* mailfolder;
    int records;     // rows Thunderbird listed
    bool fresh;      // folderSize equals the mailfolder's size
    int liveRecords; // records that point at a message not marked deleted
    bool exact = true;  // the records are exactly the mailfolder's live messages
};

class ThunderbirdRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ThunderbirdRuns, RecordsPointAtRealSeparators) {
    const RunCase& c = GetParam();
    TempDir dir;
    CTavixTApp app;
    const STR_MAILFOLDER node = PlacePair(app, dir, c.summary, c.mailfolder);
    const auto stored = WalkMailfolder(testsupport::ReadFile(node.path));

    MessageArray records;
    ASSERT_EQ(ReadSummary(app.recordIds, node, records), c.records);
    ASSERT_EQ(static_cast<int>(records.size()), c.records);
    EXPECT_EQ(IsSummaryStale(node.summaryPath, node.path), !c.fresh);

    int live = 0;
    std::set<std::string> keys;
    for (const auto& r : records) {
        EXPECT_EQ(r.mailfolder, node);
        EXPECT_TRUE(keys.insert(r.messageKey).second) << "key " << r.messageKey << " twice";
        auto it = std::find_if(stored.begin(), stored.end(), [&](const StoredMessage& s) { return s.offset == r.offset; });
        ASSERT_NE(it, stored.end()) << "offset " << r.offset << " is no separator position";
        EXPECT_TRUE(IsSeparatorAt(node.path, r.offset));
        // The summary's size leaves out the separator line and the final blank line.
        EXPECT_LT(r.size, it->size);
        EXPECT_NE(r.date, 0u);
        EXPECT_FALSE(r.messageId.empty());

        STR_MESSAGE located = r;
        std::string error;
        ASSERT_TRUE(LocateStoredMessage(node.path, located, &error)) << error;
        EXPECT_EQ(located.size, it->size);
        EXPECT_EQ(located.statusOffset, it->statusOffset);
        if (Live(*it)) ++live;
    }
    EXPECT_EQ(live, c.liveRecords);
    if (c.fresh) {
        // A fresh summary lists the live messages of its mailfolder.
        const auto liveStored = std::count_if(stored.begin(), stored.end(), Live);
        EXPECT_EQ(live, liveStored);
        if (c.exact) {
            EXPECT_EQ(c.records, liveStored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Summaries, ThunderbirdRuns,
    ::testing::Values(
        RunCase{"run1", "samples/Inbox.msf.run1-baseline", "samples/Inbox.orig", 6, true, 6},
        RunCase{"run2", "samples/Inbox.msf.run2-0009", "samples/Inbox.run2-0009", 5, true, 5},
        RunCase{"run3", "samples/Inbox.msf.run3-000B", "samples/Inbox.run3-000B", 5, true, 5},
        RunCase{"run4", "samples/Inbox.msf.run4-baseline", "samples/Inbox.orig", 6, true, 6},
        // An in-place edit keeps the size: neither Thunderbird nor the size test notices, and
        // the record of the deleted message is caught by its status when it is prepared.
        RunCase{"run5SameSize", "samples/Inbox.msf.run5-inplace-0009-mtime-changed", "samples/Inbox.run2-0009", 6,
                true, 5, false},
        RunCase{"run6", "samples/Inbox.msf.run6-appended", "samples/Inbox.run6-appended", 6, true, 6},
        RunCase{"run7", "samples/Inbox.msf.run7-after-ui-delete", "samples/Inbox.run7-after-ui-delete", 5, true, 5},
        RunCase{"run7Trash", "samples/Trash.msf.run7-after-ui-delete", "samples/Trash.run7-after-ui-delete", 1, true,
                1},
        RunCase{"pop3Incremental", "pop3/run2/Inbox.msf", "pop3/run2/Inbox", 13, true, 13},
        RunCase{"pop3AfterMove", "pop3/run3/Inbox.msf", "pop3/run3/Inbox", 12, true, 12}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(SummaryReader, DeletedMessageOfRunsTwoAndThreeIsAbsent) {
    for (const char* summary : {"samples/Inbox.msf.run2-0009", "samples/Inbox.msf.run3-000B"}) {
        TempDir dir;
        CTavixTApp app;
        const STR_MAILFOLDER node = PlacePair(app, dir, summary, "samples/Inbox.orig");
        MessageArray records;
        ASSERT_EQ(ReadSummary(app.recordIds, node, records), 5);
        std::vector<int64_t> offsets;
        for (const auto& r : records) offsets.push_back(r.offset);
        EXPECT_EQ(offsets, (std::vector<int64_t>{0, 400, 891, 2864, 3226})) << summary;
    }
}

TEST(SummaryReader, FieldsOfTheFirstRecord) {
    TempDir dir;
    CTavixTApp app;
    const STR_MAILFOLDER node = PlacePair(app, dir, "samples/Inbox.msf.run1-baseline", "samples/Inbox.orig");
    MessageArray records;
    ASSERT_EQ(ReadSummary(app.recordIds, node, records), 6);
    const STR_MESSAGE& m = records[0];
    EXPECT_EQ(m.messageKey, "1");
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.size, 0x16c);
    EXPECT_EQ(m.date, 0x6b1d0d10u);
    EXPECT_EQ(m.messageId, "msg1@example.org");
    EXPECT_EQ(m.from, "Alice <alice@example.org>");
    EXPECT_EQ(m.subject, "Hello Bob");
    EXPECT_EQ(m.to, "Bob <bob@example.org>");
    EXPECT_EQ(m.statusOffset, 0);
    EXPECT_EQ(m.deleted, 0);
    EXPECT_EQ(m.dateText, "");
    EXPECT_EQ(records[2].cc, "Erin <erin@example.org>, Frank <frank@example.org>");
    EXPECT_EQ(records[2].subject, "=?UTF-8?B?QW5oYW5nIGbDvHIgZGljaA==?=");  // a value that begins with "="
    EXPECT_EQ(records[3].messageKey, "4");
    // Each record has an id of its own.
    std::set<int32_t> ids;
    for (const auto& r : records) ids.insert(r.id);
    EXPECT_EQ(ids.size(), records.size());
}

TEST(SummaryReader, StaleSummaryOfRunFiveIsRecognised) {
    // Run 6: the run-5 summary against the mailfolder after a message was appended.
    TempDir dir;
    CTavixTApp app;
    const STR_MAILFOLDER node =
        PlacePair(app, dir, "samples/Inbox.msf.run5-inplace-0009-mtime-changed", "samples/Inbox.run6-appended");
    EXPECT_TRUE(IsSummaryStale(node.summaryPath, node.path));
    MessageArray records;
    SummaryState state = SummaryState::Fresh;
    EXPECT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), -1);
    EXPECT_EQ(state, SummaryState::Stale);
    EXPECT_TRUE(records.empty());
    // The plain reader still reads it: staleness is the caller's choice of reader.
    EXPECT_EQ(ReadSummary(app.recordIds, node, records), 6);
}

TEST(SummaryReader, FreshnessStates) {
    TempDir dir;
    CTavixTApp app;
    STR_MAILFOLDER node = PlacePair(app, dir, "samples/Inbox.msf.run6-appended", "samples/Inbox.run6-appended");
    MessageArray records;
    SummaryState state = SummaryState::Stale;
    EXPECT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), 6);
    EXPECT_EQ(state, SummaryState::Fresh);
    EXPECT_EQ(records.size(), 6u);

    fs::remove(node.path);  // a summary without its mailfolder
    EXPECT_TRUE(IsSummaryStale(node.summaryPath, node.path));
    EXPECT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), -1);
    EXPECT_EQ(state, SummaryState::Stale);

    testsupport::WriteFile(node.summaryPath, "x");
    EXPECT_TRUE(IsSummaryStale(node.summaryPath, node.path));
    EXPECT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), -1);
    EXPECT_EQ(state, SummaryState::Unreadable);
    EXPECT_EQ(records.size(), 6u);
}

// The quick pass that decides freshness stores the folder-information row and no message
// row; the full parse afterwards over the same bytes gives exactly what a plain load gives.
TEST(SummaryReader, FolderInformationIsReadBeforeTheMessageRows) {
    for (const char* summary : {"samples/Inbox.msf.run6-appended", "pop3/run3/Inbox.msf", "status-lines/Inbox.msf"}) {
        SCOPED_TRACE(summary);
        const std::string bytes = testsupport::ReadFile(testsupport::Fixture(std::string("thunderbird-real/") + summary));
        MorkTextParser quick(0x80);
        quick.KeepOnlyRowsOfScope("ns:msg:db:row:scope:dbfolderinfo:all");
        ASSERT_TRUE(quick.LoadText(bytes));
        EXPECT_EQ(quick.RowCount(), 1u) << "only the folder-information row";
        if (const MorkTableMap* tables = quick.TablesOfScope(0x80))
            for (const auto& [id, table] : *tables) {
                const MorkRowMap* rows = quick.RowsOfScope(0x80, table);
                EXPECT_TRUE(rows == nullptr || rows->empty()) << "no message row in table " << id;
            }
        uint64_t quickSize = 0;
        ASSERT_TRUE(SummaryFolderSize(quick, quickSize));

        MorkTextParser plain(0x80);
        ASSERT_TRUE(plain.LoadText(bytes));
        uint64_t plainSize = 0;
        ASSERT_TRUE(SummaryFolderSize(plain, plainSize));
        EXPECT_EQ(quickSize, plainSize);

        ASSERT_TRUE(quick.ParseAllRows());
        EXPECT_EQ(quick.RowCount(), plain.RowCount());
        CTavixTApp app;
        const STR_MAILFOLDER node = app.MakeMailfolderNode("/nowhere/Inbox.msf", -1, "a");
        MessageArray fromQuick, fromPlain;
        EXPECT_EQ(CollectSummaryRecords(app.recordIds, quick, node, fromQuick), CollectSummaryRecords(app.recordIds, plain, node, fromPlain));
        ASSERT_EQ(fromQuick.size(), fromPlain.size());
        for (size_t i = 0; i < fromQuick.size(); ++i) {
            EXPECT_EQ(fromQuick[i].offset, fromPlain[i].offset);
            EXPECT_EQ(fromQuick[i].messageId, fromPlain[i].messageId);
            EXPECT_EQ(fromQuick[i].subject, fromPlain[i].subject);
        }
    }
}

// A summary older than its mailfolder gets the quick pass first: when it is stale, its
// message rows are never parsed (a damaged row does not even show); when its folderSize
// matches, every row is parsed and the damage makes it unreadable.
TEST(SummaryReader, StaleSummaryIsRejectedBeforeItsRowsAreParsed) {
    std::string bytes = testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/Inbox.msf.run6-appended"));
    const size_t row = bytes.find("[3(^88^9F)");
    ASSERT_NE(row, std::string::npos);
    bytes.insert(row + 10, "x");  // a byte no row may hold
    for (const auto& [mailfolder, expected] : {std::pair{"samples/Inbox.orig", SummaryState::Stale},
                                               std::pair{"samples/Inbox.run6-appended", SummaryState::Unreadable}}) {
        SCOPED_TRACE(mailfolder);
        TempDir dir;
        CTavixTApp app;
        const STR_MAILFOLDER node = PlacePair(app, dir, "samples/Inbox.msf.run6-appended", mailfolder);
        testsupport::WriteFile(node.summaryPath, bytes);
        fs::last_write_time(node.summaryPath, fs::last_write_time(node.path) - std::chrono::hours(1));
        MessageArray records;
        SummaryState state = SummaryState::Fresh;
        EXPECT_EQ(ReadFreshSummary(app.recordIds, node, records, &state), -1);
        EXPECT_EQ(state, expected);
        EXPECT_TRUE(records.empty());
    }
}

TEST(SummaryReader, GroupUpdateDecidesFolderSize) {
    // The POP3 Inbox summary sets folderSize to 0 in one group and to the real size later.
    MorkTextParser p;
    ASSERT_TRUE(p.Load(testsupport::Fixture("thunderbird-real/pop3/run2/Inbox.msf").string()));
    uint64_t size = 0;
    ASSERT_TRUE(SummaryFolderSize(p, size));
    EXPECT_EQ(size, 9218u);
}

// Small summaries written by hand.
const char* kHeader =
    "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"
    "< <(a=c)> // (f=iso-8859-1)\n"
    "  (80=ns:msg:db:row:scope:msgs:all)(81=subject)(82=sender)(83=message-id)(85=recipients)\n"
    "  (86=date)(87=size)(8C=ccList)(8D=bccList)(9C=msgOffset)(B5=storeToken)(C0=statusOfset)\n"
    "  (96=ns:msg:db:table:kind:msgs)(97=ns:msg:db:table:kind:thread)>\n";

MessageArray ReadText(const std::string& text, int& result) {
    TempDir dir;
    CTavixTApp app;
    testsupport::WriteFile(dir / "F.msf", text);
    const STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "F.msf").string(), -1, "");
    MessageArray out;
    result = ReadSummary(app.recordIds, node, out);
    return out;
}

TEST(SummaryReader, CommentOnlyFileYieldsNothing) {
    int result = -2;
    ReadText("// <!-- <mdb:mork:z v=\"1.4\"/> -->\n", result);
    EXPECT_EQ(result, 0);
}

TEST(SummaryReader, TopLevelByteFailsTheRead) {
    int result = 0;
    const auto out = ReadText(std::string(kHeader) + "{1:^80 [1(^87=10)(^9C=0)]}\nx\n", result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(out.empty());  // rows read before the error are dropped
}

TEST(SummaryReader, SizeAndOffsetCells) {
    int result = 0;
    const auto out = ReadText(std::string(kHeader) +
                                  "{1:^80 [1F8(^87=1F4)(^9C=0x)(^86=6b1d0d10)] [2(^9C=20)] [3(^87=0)(^9C=30)]}\n"
                                  "[-1F8:^80(^87=1F4)(^9C=0)(^81=Hi)]",
                              result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(out[0].size, 500);
    EXPECT_EQ(out[0].offset, 0);
    EXPECT_EQ(out[0].messageKey, "504");
    EXPECT_EQ(out[0].subject, "Hi");
}

TEST(SummaryReader, PositionFromMsgOffsetElseStoreToken) {
    int result = 0;
    const auto out = ReadText(std::string(kHeader) +
                                  "{1:^80 [1(^87=10)(^B5=4089)] [2(^87=10)(^B5=77)(^9C=1a)] [3(^87=10)]"
                                  " [4(^87=10)(^B5=x1)] [5(^87=10)(^C0=2f)(^B5=0)]}",
                              result);
    ASSERT_EQ(result, 3);  // rows 3 and 4 tell no position
    EXPECT_EQ(out[0].offset, 4089);  // decimal
    EXPECT_EQ(out[1].offset, 0x1a);  // msgOffset wins
    EXPECT_EQ(out[1].messageKey, "2");
    EXPECT_EQ(out[2].messageKey, "5");
    EXPECT_EQ(out[2].offset, 0);
    EXPECT_EQ(out[2].statusOffset, 0x2f);
}

TEST(SummaryReader, ThreadTablesAndTopLevelRowsGiveNoSecondRecord) {
    int result = 0;
    const auto out = ReadText(std::string(kHeader) +
                                  "[1:m(^87=99)]\n"
                                  "{1:^80 {(k^96:c)(s=9)} [1(^87=10)(^B5=0)] [2(^87=10)(^B5=100)]}\n"
                                  "{2:^80 {(k^97:c)(s=9)2:m } 2 }\n{FFFFFFFE:^80 {(k^97:c)(s=9)1:m } 1 }\n"
                                  "[2:^80(^81=Re)]\n[3:^80(^87=10)(^B5=200)]\n",
                              result);
    ASSERT_EQ(result, 2);  // only the message table counts: row 3 is in no table
    EXPECT_EQ(out[1].subject, "Re");
    EXPECT_EQ(out[1].offset, 100);
}

TEST(SummaryReader, WithoutTableKindsEveryTableCounts) {
    int result = 0;
    const auto out = ReadText(std::string(kHeader) + "{1:^80 [1(^87=10)(^9C=0)]}{2:^80 [7(^87=10)(^9C=20)] 1 }", result);
    ASSERT_EQ(result, 2);  // row 1 once, though two tables hold it
    EXPECT_EQ(out[0].messageKey, "1");
    EXPECT_EQ(out[1].messageKey, "7");
}

// The reader fills its records while it parses, keeping no cells of the message rows; a
// parse into the row store, which keeps every cell, is the oracle.
MessageArray FromRowStore(const std::string& text, int& result) {
    MorkTextParser p(0x80);
    p.SkipTablesOfKind("ns:msg:db:table:kind:thread");
    p.KeepRowsOfFallbackScopeAnd("ns:msg:db:row:scope:dbfolderinfo:all");
    CTavixTApp app;
    MessageArray out;
    result = p.LoadText(text) ? CollectSummaryRecords(app.recordIds, p, STR_MAILFOLDER{}, out) : -1;
    return out;
}

void ExpectSameRecords(const MessageArray& read, const MessageArray& stored) {
    ASSERT_EQ(read.size(), stored.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const STR_MESSAGE& a = read[i];
        const STR_MESSAGE& b = stored[i];
        EXPECT_EQ(a.messageKey, b.messageKey);
        EXPECT_EQ(a.from, b.from);
        EXPECT_EQ(a.subject, b.subject);
        EXPECT_EQ(a.to, b.to);
        EXPECT_EQ(a.cc, b.cc);
        EXPECT_EQ(a.bcc, b.bcc);
        EXPECT_EQ(a.messageId, b.messageId);
        EXPECT_EQ(a.date, b.date);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.statusOffset, b.statusOffset);
    }
}

struct MorkCase {
    const char* name;
    std::string body;  // after kHeader
    std::vector<std::string> expected;  // "key|subject|message-id|offset" a record
};

class MorkCases : public ::testing::TestWithParam<MorkCase> {};

TEST_P(MorkCases, RecordsFilledWhileParsingMatchTheRowStore) {
    const MorkCase& c = GetParam();
    const std::string text = std::string(kHeader) + c.body;
    int result = 0, storedResult = 0;
    const MessageArray read = ReadText(text, result);
    const MessageArray stored = FromRowStore(text, storedResult);
    EXPECT_EQ(result, storedResult);
    ExpectSameRecords(read, stored);
    std::vector<std::string> brief;
    for (const auto& m : read)
        brief.push_back(std::string(m.messageKey) + "|" + std::string(m.subject) + "|" + std::string(m.messageId) + "|" +
                        std::to_string(m.offset));
    EXPECT_EQ(brief, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Summaries, MorkCases,
    ::testing::Values(
        MorkCase{"rowUpdatedByLaterGroup",
                 "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81=old)] [2(^87=10)(^9C=20)(^81=two)(^83=id2)]}\n"
                 "@$${1{@[1:^80(^81=new)(^83=id1)]{1:^80 [-2(^87=10)(^9C=30)]}@$$}1}@\n",
                 {"1|new|id1|0", "2|||48"}},  // "[-2" rewrote row 2 whole
        MorkCase{"abortedGroupChangesNothing",
                 "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81=kept)]}@$${2{@[1:^80(^81=lost)]@$$}~~}@",
                 {"1|kept||0"}},
        MorkCase{"cutRowsAndCells",
                 "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81=a)(^83=x)] [2(^87=10)(^9C=20)] [3(^87=10)(^9C=40)]}\n"
                 "{1:^80 -2 }\n[1:^80(^81=a) -(^83=x)]\n[3(^9C=40) -(^87)]\n",
                 {"1|a||0"}},  // row 2 left the table; row 3 lost its size
        MorkCase{"tableCutWhole", "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)]}{-1:^80 [2(^87=10)(^9C=20)]}", {"2|||32"}},
        MorkCase{"rowListedBeforeItIsDefined", "{1:^80 {(k^96:c)} 5 }[5(^87=10)(^9C=0)(^81=later)]",
                 {"5|later||0"}},
        MorkCase{"rowsInSeveralTablesWithoutKinds",
                 "{1:^80 [1(^87=10)(^9C=0)(^81=a)] [2(^87=10)(^9C=20)(^81=b)]}{2:^80 2 1 [3(^87=10)(^9C=40)(^81=c)]}",
                 {"1|a||0", "2|b||32", "3|c||64"}},
        MorkCase{"threadRowsOfOtherScopes",
                 "< <(a=c)> (99=ns:msg:db:row:scope:threads:all)>\n[1:m(^81=thread meta)(^87=99)]\n"
                 "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81=msg)] }\n{2:^80 {(k^97:c)1:m } 1 }\n"
                 "{3:^99 {(k^98:c)} [1(^81=thread subject)(^87=5)(^9C=77)]}\n"
                 "@$${2{@[1:^99(^81=later thread)][1:m(^81=later meta)]@$$}2}@\n",
                 {"1|msg||0"}},
        MorkCase{"valuesByReferenceAndLiteral",
                 "<(90=From dict)(91=id@dict)(92=1a)>\n"
                 "{1:^80 {(k^96:c)} [1(^87^92)(^9C=0)(^81^90)(^83^91)] [2(^87=10)(^9C=40)(^81=literal)(^83=lit@x)]}",
                 {"1|From dict|id@dict|0", "2|literal|lit@x|64"}},
        MorkCase{"escapedAndContinuedValues",
                 "<(90=caf$41 \\) x\\\n  y)>\n{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81^90)(^83=a\\)b$40c\\\nd)]}",
                 {"1|cafA ) x  y|a)b@cd|0"}},
        // Cells at the edges of their usual plain form, which is read in one step: ids of
        // more than eight digits (one too large for a column), lower case, an id with a scope,
        // empty values, a column without "^", white space; in the dictionary, ids with white space or zeros before
        // them, a value with an escape, an empty one, one defined twice.
        MorkCase{"plainCellsAndTheirNeighbours",
                 "<( 90=sender one)(91 =id@one)(0000000092=1a)(93=)(94=a$42c)(95=x)(95=y)>\n"
                 "{1:^80 {(k^96:c)} [1(^87^92)(^9c=0)(^82^90)(^83^91)(^81^93)(^85^95)]\n"
                 "  [2(^0000000087=10)(^9C^)(^B5=20)(^81=)(^83^0000000091)(^8C=c$41c)(85=to)( ^82=me)]\n"
                 "  [3(^87=10)(^9C=40)(^81^94)(^83^91:80)(^85=\\)x)(^0087=11)(^100000081=no column)]}",
                 {"1||id@one|0", "2||id@one|20", "3|aBc|id@one|64"}},
        MorkCase{"valueDefinedAfterItsRow",
                 "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81^90)]}<(90=defined later)>", {"1|defined later||0"}},
        MorkCase{"valueDefinedAnew",
                 "<(91=first)>{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81^91)]}<(91=second)>", {"1|second||0"}},
        MorkCase{"columnNamedAfterItsRows", "{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^E0=late)]}< <(a=c)> (E0=subject)>",
                 {"1|late||0"}},
        // Longer than the pieces a large summary is read in.
        MorkCase{"commentLineLongerThanAPiece",
                 "// " + std::string(300000, 'c') + "\n{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^81=after)]}", {"1|after||0"}},
        MorkCase{"valueLongerThanAPiece",
                 "<(90=" + std::string(300000, 'v') + ")>{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^83^90)(^81=long)]}",
                 {"1|long|" + std::string(300000, 'v') + "|0"}},
        MorkCase{"twoColumnsForOneField", "< <(a=c)> (E1=Subject)>{1:^80 {(k^96:c)} [1(^87=10)(^9C=0)(^E1=upper)(^81=lower)]}",
                 {"1|upper||0"}}),  // the row store lets the higher column id win
    [](const ::testing::TestParamInfo<MorkCase>& info) { return std::string(info.param.name); });

// The same over every summary Thunderbird wrote in the fixtures, and over generated ones
// shaped like them (thread rows, some twenty cells a row, appended groups).
TEST(SummaryReader, RecordsFilledWhileParsingMatchTheRowStoreOnWholeSummaries) {
    std::vector<std::string> texts;
    for (const char* root : {"thunderbird", "thunderbird-real", "thunderbird-imap"})
        for (const auto& entry : fs::recursive_directory_iterator(testsupport::Fixture(root)))
            if (entry.is_regular_file() && entry.path().string().find(".msf") != std::string::npos)
                texts.push_back(testsupport::ReadFile(entry.path()));
    ASSERT_GE(texts.size(), 12u);
    std::vector<gen::SummaryRow> rows;
    for (uint32_t i = 1; i <= 40; ++i)
        rows.push_back({i, 1000 * i, 900, 0x6b000000 + i, 0, "id" + std::to_string(i) + "@example.org",
                        "Subject (" + std::to_string(i) + ")", "Sender <s@example.org>", "To <t@example.org>", ""});
    for (const bool realShape : {false, true})
        for (const bool appendGroup : {false, true})
            for (const bool withMsgOffset : {false, true}) {
                gen::MorkWriterOptions options;
                options.realShape = realShape;
                options.appendGroup = appendGroup;
                options.withMsgOffset = withMsgOffset;
                texts.push_back(gen::RenderSummary(rows, 40000, options));
            }
    // Larger than the pieces a summary is read in, so that rows, values and line ends (also
    // CR LF pairs) straddle their borders; and with more of its messages table ahead than a
    // helper thread takes a share of (MorkTextParser::kShareMinimum), given a free processor.
    std::vector<gen::SummaryRow> many;
    for (uint32_t i = 1; i <= 12000; ++i)
        many.push_back({i, 1000 * i, 900, 0x6b000000 + i, 0, "<long-" + std::string(60, 'x') + std::to_string(i) + "@example.org>",
                        "Subject \\ (" + std::to_string(i) + ")", "Sender <s@example.org>", "To <t@example.org>", "Cc <c@x>"});
    gen::MorkWriterOptions options;
    options.realShape = true;
    options.appendGroup = true;
    const std::string large = gen::RenderSummary(many, 3000000, options);
    ASSERT_GT(large.size(), 2 * MorkTextParser::kShareMinimum);
    texts.push_back(large);
    std::string crlf;
    for (const char c : large) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    texts.push_back(crlf);
    // Without the group that writes every row again, the rows keep what the first reading
    // (and a helper's share of it) gave them.
    options.appendGroup = false;
    texts.push_back(gen::RenderSummary(many, 3000000, options));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        int result = 0, storedResult = 0;
        const MessageArray read = ReadText(texts[i], result);
        const MessageArray stored = FromRowStore(texts[i], storedResult);
        EXPECT_EQ(result, storedResult);
        ExpectSameRecords(read, stored);
    }
}

TEST(SummaryReader, MissingFileIsMinusOne) {
    CTavixTApp app;
    STR_MAILFOLDER node = app.MakeMailfolderNode("/nonexistent/Inbox.msf", -1, "");
    MessageArray out;
    EXPECT_EQ(ReadSummary(app.recordIds, node, out), -1);
    EXPECT_TRUE(IsSummaryStale(node.summaryPath, node.path));
}

TEST(SummaryReader, TruncatedFilesNeverCrash) {
    const std::string whole =
        testsupport::ReadFile(testsupport::Fixture("thunderbird-real/samples/Inbox.msf.run1-baseline"));
    const size_t tableStart = whole.find("{1:^80");
    const size_t tableEnd = whole.find("{2:^80");
    ASSERT_NE(tableStart, std::string::npos);
    CTavixTApp app;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        MorkTextParser p;
        const bool ok = p.LoadText(whole.substr(0, cut));
        MessageArray out;
        const int n = ok ? CollectSummaryRecords(app.recordIds, p, STR_MAILFOLDER{}, out) : -1;
        EXPECT_LE(n, 6);
        if (cut > tableStart && cut < tableEnd - 1) {
            EXPECT_FALSE(ok) << "cut at " << cut;
        }
    }
}

TEST(SummaryReader, BinaryFilesAreRefused) {
    std::mt19937 random(20261213);
    CTavixTApp app;
    for (int i = 0; i < 200; ++i) {
        std::string bytes(1 + random() % 4000, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        MorkTextParser p;
        EXPECT_FALSE(p.LoadText(bytes));
    }
    for (const std::string& text : {std::string(4096, '\0'), std::string(kHeader) + std::string(64, '\0')}) {
        MorkTextParser p;
        EXPECT_FALSE(p.LoadText(text));
    }
}

}  // namespace
