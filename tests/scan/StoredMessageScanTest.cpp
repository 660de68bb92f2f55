// Scans over stores whose summary files say more than the mailfolders: a scan compares,
// wipes or copies a message only when what stands at its offset is the message its record
// names, and a store gives the same originals and duplicates with and without summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "generators/BenchStore.h"
#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/SummaryReader.h"
#include "platform/FileIo.h"
#include "scan/ScanDriver.h"
#include "scan/MessagePreparation.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::TempDir;

namespace {

gen::MboxMessage Mail(const std::string& subject, const std::string& id, const std::string& body = "Body text.") {
    return gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>", subject,
                            "Sat, 12 Dec 2026 10:00:00 +0100", id, body);
}

gen::MboxMessage WithoutId(gen::MboxMessage m) {
    std::erase_if(m.headers, [](const auto& h) { return h.first == "Message-ID"; });
    return m;
}

// A tree of accounts and mailfolders in a temporary folder, all checked.
class Store {
public:
    explicit Store(const std::string& root = "") : base(root.empty() ? dir.str() : root) {
        app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    }

    int32_t Account(const std::string& name) {
        const STR_MAILFOLDER account = app.MakeMailfolderNode(base + "/" + name + "/", -1, name);
        app.mailfolderTable.push_back(account);
        return account.id;
    }

    // Adds a mailfolder node for a file written by the caller.
    std::string Node(int32_t accountId, const std::string& relative) {
        STR_MAILFOLDER account;
        app.FindMailfolderById(accountId, account);
        const std::string path = account.path + relative;
        STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", accountId, account.accountName);
        node.checked = 1;
        app.mailfolderTable.push_back(node);
        return path;
    }

    std::string Mailfolder(int32_t accountId, const std::string& relative, const std::string& bytes) {
        const std::string path = Node(accountId, relative);
        EXPECT_TRUE(gen::WriteWholeFile(path, bytes));
        return path;
    }

    TempDir dir;
    std::string base;
    CTavixTApp app;
};

struct STR_RESULT {
    // (mailfolder, offset, subject) of every original and duplicate; a duplicate also names
    // its original's mailfolder and offset.
    std::vector<std::tuple<std::string, int64_t, std::string, int32_t>> originals;
    std::vector<std::tuple<std::string, int64_t, std::string, std::string, int64_t>> duplicates;
    int64_t actionCount = 0;
    int64_t bytesRead = 0;
    bool usedSummary = false;
    bool onlySummary = true;
    // What the comparison saw of every live message it took from the mailfolder, by
    // (mailfolder, offset): real extent, status line and the header values and id the method
    // compares and shows.
    std::map<std::pair<std::string, int64_t>, std::vector<std::string>> seen;
    // The id of every record a Light scan took at its summary row's word (never checked,
    // because no result relies on it).
    std::map<std::pair<std::string, int64_t>, std::string> unchecked;

    bool operator==(const STR_RESULT& o) const {
        return originals == o.originals && duplicates == o.duplicates && actionCount == o.actionCount && seen == o.seen &&
               unchecked == o.unchecked;
    }
};

// withSummaries found what the mailfolder files alone gave: the same results, every message
// it checked seen alike, and every row it took at its word (when ids say so) naming the
// message that stands at its place, and no live message missed.
::testing::AssertionResult SameAsFromMailfolders(const STR_RESULT& withSummaries, const STR_RESULT& fromFiles,
                                                 bool rowIdsTrue = true) {
    STR_RESULT a = withSummaries;
    STR_RESULT b = fromFiles;
    for (const auto& [place, id] : a.unchecked) {
        const auto found = b.seen.find(place);
        if (found == b.seen.end()) return ::testing::AssertionFailure() << "no live message at " << place.second;
        if (rowIdsTrue && !EqualsNoCase(found->second[2], id))
            return ::testing::AssertionFailure() << "the row at " << place.second << " names " << id;
        b.seen.erase(found);
    }
    a.unchecked.clear();
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "with summaries:" << ::testing::PrintToString(withSummaries)
                                         << "\nfrom the mailfolders:" << ::testing::PrintToString(fromFiles);
}

void PrintTo(const STR_RESULT& r, std::ostream* os) {
    for (const auto& [path, offset, subject, count] : r.originals)
        *os << "\n  original " << fs::path(path).filename().string() << "@" << offset << " " << subject << " x" << count;
    for (const auto& [path, offset, subject, originalPath, originalOffset] : r.duplicates)
        *os << "\n  duplicate " << fs::path(path).filename().string() << "@" << offset << " " << subject << " of "
            << fs::path(originalPath).filename().string() << "@" << originalOffset;
    *os << "\n  acted on " << r.actionCount;
    for (const auto& [place, values] : r.seen) {
        *os << "\n  seen " << fs::path(place.first).filename().string() << "@" << place.second;
        for (const auto& v : values) *os << " |" << v;
    }
}

// Scans the store's tree as it is on disk with fresh tables.
STR_RESULT Scan(const Store& s, int method, int useMorkFiles, int action = 2, int lightAlternative = 0,
                const std::string& destination = "") {
    CTavixTApp app;
    app.headerNames = s.app.headerNames;
    app.mailfolderTable = s.app.mailfolderTable;
    app.settings.useMorkFiles = useMorkFiles;
    app.settings.lightAlternative = static_cast<LightAlternative>(lightAlternative);
    IScanObserver observer;
    CScanDriver driver(app, observer, CScanServices{});
    driver.comparisonMethod = static_cast<ComparisonMethod>(method);
    driver.actionOnDuplicates = static_cast<ScanAction>(action);
    driver.fullPathDestination = destination;
    EXPECT_TRUE(driver.StartScan());
    STR_RESULT r;
    std::map<int32_t, std::pair<std::string, int64_t>> place;
    for (const auto& m : app.messageTable) {
        place[m.id] = {m.mailfolder->path, m.offset};
        if (m.deleted == 0 && m.fromSummary == 1)
            r.unchecked[{m.mailfolder->path, m.offset}] = m.messageId;
        else if (m.deleted == 0 && (m.headersReady == 1 || m.signatureReady == 1))
            r.seen[{m.mailfolder->path, m.offset}] = {std::to_string(m.size), std::to_string(m.statusOffset), m.messageId,
                                                     m.from, m.subject, m.to, m.cc, m.bcc, m.dateText};
        if (m.messageKey.empty())
            r.onlySummary = false;
        else
            r.usedSummary = true;
    }
    for (const auto& o : driver.originals) r.originals.emplace_back(o.mailfolder->path, o.offset, o.subject, o.duplicateCount);
    for (const auto& d : driver.duplicates)
        r.duplicates.emplace_back(d.mailfolder->path, d.offset, d.subject, place[d.originalId].first, place[d.originalId].second);
    r.actionCount = driver.actionCount;
    r.bytesRead = driver.bytesReadForPreparation;
    return r;
}

void WriteRows(const std::string& mailfolder, std::vector<gen::SummaryRow> rows) {
    const std::string bytes = ReadFile(mailfolder);
    ASSERT_TRUE(gen::WriteWholeFile(mailfolder + ".msf", gen::RenderSummary(rows, bytes.size())));
}

// --- A separator text inside a body line --------------------------------------------------

// B quotes A whole after "abc" on one of its body lines, right before the real A. A summary
// row naming A at the quote's "From - " (a row Thunderbird never writes, but a damaged or
// foreign summary may) used to make the quote a message: it matched A and A was wiped.
TEST(StoredMessageScan, AQuotedSeparatorNeverBecomesAMessageThatIsComparedOrWiped) {
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        Store s;
        const int32_t account = s.Account("Local Folders");
        const std::string a = gen::RenderMessage(Mail("only once", "a@x"));
        const std::string b = gen::RenderMessage(Mail("quoting", "b@x", "A quote follows:"));
        const std::string store = b + "abc" + a + a;  // B with the quote, then the real A
        const std::string inbox = s.Mailfolder(account, "Inbox", store);
        const int64_t quote = static_cast<int64_t>(b.size() + 3);
        const int64_t realA = quote + static_cast<int64_t>(a.size());
        auto rows = gen::IndexMailfolderBytes(store);
        ASSERT_EQ(rows.size(), 2u);
        gen::SummaryRow fake = rows[1];
        fake.storeToken = quote;
        fake.key = 1;  // met first
        rows[0].key = 2;
        rows[1].key = 3;
        rows.insert(rows.begin(), fake);
        WriteRows(inbox, rows);

        const STR_RESULT result = Scan(s, method, 1, 0);
        EXPECT_TRUE(result.duplicates.empty()) << ::testing::PrintToString(result);
        EXPECT_EQ(result.actionCount, 0);
        EXPECT_EQ(ReadFile(inbox), store) << "nothing wiped";
        EXPECT_FALSE(result.usedSummary) << "the summary with the bad row was set aside";

        // The preparation refuses such a record too, from a summary or not.
        CTavixTApp app;
        CFile file;
        ASSERT_TRUE(file.Open(inbox, CFile::Mode::Read));
        for (const std::string key : {"1", ""}) {
            STR_MESSAGE record;
            record.mailfolder.Change().path = inbox;
            record.messageKey = key;
            record.offset = quote;
            record.size = realA - quote;
            record.messageId = "a@x";
            std::string error;
            EXPECT_FALSE(PrepareStoredMessage(file, SignatureOptionsOf(app), record, nullptr, method == 1, &error));
            EXPECT_NE(error.find("start of a line"), std::string::npos) << error;
        }
    }
}

// A folded Message-ID field is no Message-Id line, but the parse finds the id: a Standard scan
// after a Light one still prepares such messages (their records carry the parsed id).
TEST(StoredMessageScan, AnIdFoundByTheParseDoesNotStopALaterPreparation) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    gen::MboxMessage folded = Mail("folded", "unused");
    for (auto& [name, value] : folded.headers)
        if (name == "Message-ID") value = "\n <folded@x>";
    s.Mailfolder(account, "Inbox", gen::RenderMailfolder({folded, Mail("other", "o@x"), folded}));
    IScanObserver observer;
    CScanDriver light(s.app, observer, CScanServices{});
    light.comparisonMethod = ComparisonMethod::Light;
    ASSERT_TRUE(light.StartScan());
    ASSERT_EQ(light.duplicates.size(), 1u);
    EXPECT_EQ(light.duplicates[0].messageId, "folded@x");
    CScanDriver standard(s.app, observer, CScanServices{});
    standard.comparisonMethod = ComparisonMethod::Standard;
    ASSERT_TRUE(standard.StartScan());
    EXPECT_EQ(standard.totalCompared, 3);
    EXPECT_EQ(standard.duplicates.size(), 1u);
}

// --- Rows that do not name their messages --------------------------------------------------

struct BadRows {
    const char* name;
    void (*change)(std::vector<gen::SummaryRow>& rows);  // rows: u1, u2, d, d again
    bool neverReliedOnByLight = false;  // the lying row stays a message without duplicate
};

class SummaryRowsThatLie : public ::testing::TestWithParam<std::tuple<BadRows, int>> {};

TEST_P(SummaryRowsThatLie, NeverMakeAUniqueMessageADuplicateOrRenameIt) {
    const auto& [bad, method] = GetParam();
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string bytes = gen::RenderMailfolder(
        {Mail("unique one", "u1@x"), Mail("unique two", "u2@x", "Other words."), Mail("twice", "d@x"), Mail("twice", "d@x")});
    const std::string inbox = s.Mailfolder(account, "Inbox", bytes);
    auto rows = gen::IndexMailfolderBytes(bytes);
    ASSERT_EQ(rows.size(), 4u);
    bad.change(rows);
    WriteRows(inbox, rows);
    ASSERT_FALSE(IsSummaryStale(inbox + ".msf", inbox)) << "the folder size matches";

    // What the mailfolder alone gives, on a copy.
    Store reference(s.dir.str() + "/reference");
    const int32_t refAccount = reference.Account("Local Folders");
    const std::string refInbox = reference.Mailfolder(refAccount, "Inbox", bytes);
    const STR_RESULT expected = Scan(reference, method, 0, 0);
    ASSERT_EQ(expected.duplicates.size(), 1u);

    const STR_RESULT result = Scan(s, method, 1, 0);
    auto localised = result;
    for (auto& o : localised.originals) std::get<0>(o) = refInbox;
    for (auto& d : localised.duplicates) std::get<0>(d) = std::get<3>(d) = refInbox;
    localised.seen.clear();
    for (const auto& [place, values] : result.seen) localised.seen[{refInbox, place.second}] = values;
    localised.unchecked.clear();
    for (const auto& [place, id] : result.unchecked) localised.unchecked[{refInbox, place.second}] = id;
    EXPECT_TRUE(SameAsFromMailfolders(localised, expected, false));
    EXPECT_EQ(ReadFile(inbox), ReadFile(refInbox)) << "exactly the same bytes wiped";
    // Light relies on a row only where it makes a duplicate or an original: a wrong id on a
    // message that has no duplicate is never relied on, and the summary may stay in use.
    // Every other lie is found, and the mailfolder is read instead.
    if (method == 1 && bad.neverReliedOnByLight)
        EXPECT_TRUE(result.usedSummary);
    else
        EXPECT_FALSE(result.usedSummary) << "the mailfolder was read instead";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryRowsThatLie,
    ::testing::Combine(
        ::testing::Values(BadRows{"swappedOffsets",
                                  [](std::vector<gen::SummaryRow>& r) { std::swap(r[0].storeToken, r[3].storeToken); }},
                          BadRows{"swappedIds", [](std::vector<gen::SummaryRow>& r) { std::swap(r[0].messageId, r[2].messageId); }},
                          BadRows{"wrongId", [](std::vector<gen::SummaryRow>& r) { r[1].messageId = "d@x"; }},
                          BadRows{"unknownId", [](std::vector<gen::SummaryRow>& r) { r[1].messageId = "nobody@x"; }, true},
                          BadRows{"standInIdForAMessageWithId",
                                  [](std::vector<gen::SummaryRow>& r) { r[1].messageId = "md5:AAAA"; }, true},
                          BadRows{"twoRowsOneMessage", [](std::vector<gen::SummaryRow>& r) {
                                      r[3].storeToken = r[2].storeToken;
                                  }}),
        ::testing::Values(0, 1)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 1 ? "Light" : "Standard");
    });

// A row may outlive its message's deletion (a status rewritten in place keeps the folder's
// size). When Light relied on such a row, it matches again without it and keeps the summary.
TEST(StoredMessageScan, ARowOfADeletedMessageIsLeftOutWhenLightReliesOnIt) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    std::vector<gen::MboxMessage> messages{Mail("other", "o@x"), Mail("twice", "d@x"), Mail("twice", "d@x"),
                                           Mail("twice", "d@x")};
    for (auto& m : messages) m.status = "0001";
    std::string bytes = gen::RenderMailfolder(messages);
    const auto rows = gen::IndexMailfolderBytes(bytes);
    ASSERT_EQ(rows.size(), 4u);
    const size_t status = bytes.find("X-Mozilla-Status: 0001", static_cast<size_t>(rows[1].storeToken));
    ASSERT_NE(status, std::string::npos);
    bytes.replace(status, 22, "X-Mozilla-Status: 0009");  // the first copy, deleted
    const std::string inbox = s.Mailfolder(account, "Inbox", bytes);
    WriteRows(inbox, rows);

    Store reference(s.dir.str() + "/reference");
    reference.Mailfolder(reference.Account("Local Folders"), "Inbox", bytes);
    const STR_RESULT expected = Scan(reference, 1, 0);
    const STR_RESULT result = Scan(s, 1, 1);
    ASSERT_EQ(result.duplicates.size(), 1u);
    EXPECT_EQ(std::get<1>(result.duplicates[0]), rows[3].storeToken);
    EXPECT_EQ(std::get<4>(result.duplicates[0]), rows[2].storeToken) << "the live copy is the original";
    EXPECT_EQ(result.duplicates.size(), expected.duplicates.size());
    EXPECT_EQ(std::get<1>(expected.duplicates[0]), rows[3].storeToken);
    EXPECT_TRUE(result.usedSummary) << "a deleted message is no lie of the summary";
}

// The rows Light relies on are checked beside the matching, some hundred at a time. A row
// that lies, or one whose message was deleted since, is still found behind hundreds of rows
// checked before it: its mailfolder is read from its file, or the matching goes round again.
TEST(StoredMessageScan, RowsCheckedBesideTheMatchingFindALateLieOrDeletion) {
    for (const bool lie : {true, false}) {
        SCOPED_TRACE(lie ? "a row that lies" : "a message deleted since");
        Store s;
        const int32_t account = s.Account("Local Folders");
        std::vector<gen::MboxMessage> inbox, archive;
        for (int i = 0; i < 200; ++i) inbox.push_back(Mail("inbox " + std::to_string(i), "i" + std::to_string(i) + "@x"));
        for (int i = 0; i < 150; ++i)
            archive.push_back(Mail("archive " + std::to_string(i), "a" + std::to_string(i) + "@x"));
        for (int i = 0; i < 200; ++i) inbox.push_back(inbox[static_cast<size_t>(i)]);
        for (int i = 0; i < 150; ++i) archive.push_back(archive[static_cast<size_t>(i)]);
        for (auto* folder : {&inbox, &archive})
            for (auto& m : *folder) m.status = "0001";
        std::string inboxBytes = gen::RenderMailfolder(inbox);
        const std::string archiveBytes = gen::RenderMailfolder(archive);
        const auto inboxRows = gen::IndexMailfolderBytes(inboxBytes);
        auto archiveRows = gen::IndexMailfolderBytes(archiveBytes);
        ASSERT_EQ(inboxRows.size(), 400u);
        ASSERT_EQ(archiveRows.size(), 300u);
        if (lie) {
            std::swap(archiveRows[290].messageId, archiveRows[295].messageId);
        } else {
            // The second copy of the 191st message, deleted after the summary was written.
            const size_t status = inboxBytes.find("X-Mozilla-Status: 0001", static_cast<size_t>(inboxRows[390].storeToken));
            ASSERT_NE(status, std::string::npos);
            inboxBytes.replace(status, 22, "X-Mozilla-Status: 0009");
        }
        WriteRows(s.Mailfolder(account, "Inbox", inboxBytes), inboxRows);
        WriteRows(s.Mailfolder(account, "Archive", archiveBytes), archiveRows);

        const STR_RESULT withSummaries = Scan(s, 1, 1);
        const STR_RESULT fromFiles = Scan(s, 1, 0);
        EXPECT_TRUE(SameAsFromMailfolders(withSummaries, fromFiles));
        EXPECT_EQ(withSummaries.duplicates.size(), lie ? 350u : 349u);
        // Results this many are copied on two threads: each duplicate still names its own
        // original, the first copy, and each original counts its duplicates.
        std::map<std::pair<std::string, int64_t>, std::pair<std::string, int32_t>> originals;
        for (const auto& [folder, offset, subject, count] : withSummaries.originals) originals[{folder, offset}] = {subject, count};
        EXPECT_EQ(originals.size(), withSummaries.originals.size());
        std::map<std::pair<std::string, int64_t>, int32_t> named;
        for (const auto& [folder, offset, subject, originalFolder, originalOffset] : withSummaries.duplicates) {
            const auto original = originals.find({originalFolder, originalOffset});
            ASSERT_NE(original, originals.end()) << subject;
            EXPECT_EQ(original->second.first, subject);
            EXPECT_EQ(originalFolder, folder);
            EXPECT_LT(originalOffset, offset);
            ++named[original->first];
        }
        for (const auto& [place, original] : originals) EXPECT_EQ(named[place], original.second) << original.first;
        EXPECT_TRUE(withSummaries.usedSummary) << "the Inbox's summary stays in use";
        EXPECT_EQ(withSummaries.onlySummary, !lie) << "only the Archive with the lying row is read from its file";
    }
}

// --- Sizes ---------------------------------------------------------------------------------

// Sizes in summary rows are hints bounded by the file. These once aborted the scan
// (length_error), ran out of memory, or took a gigabyte for a message of 136 bytes.
TEST(StoredMessageScan, AnySummarySizeIsOnlyAHint) {
    for (const int64_t size : {INT64_MAX, int64_t{10000000000}, int64_t{40000000}}) {
        for (const int method : {0, 1}) {
            SCOPED_TRACE(std::to_string(size) + (method ? " Light" : " Standard"));
            Store s;
            const int32_t account = s.Account("Local Folders");
            const std::string bytes = gen::RenderMailfolder({Mail("x", "x@x"), Mail("y", "y@x"), Mail("x", "x@x")});
            const std::string inbox = s.Mailfolder(account, "Inbox", bytes);
            auto rows = gen::IndexMailfolderBytes(bytes);
            for (auto& r : rows) r.size = size;
            WriteRows(inbox, rows);

            ResetFileCounters();
            const STR_RESULT result = Scan(s, method, 1);
            const uint64_t read = FileCounters().bytesRead;
            EXPECT_TRUE(result.usedSummary && result.onlySummary);
            EXPECT_EQ(result.duplicates.size(), 1u);
            EXPECT_LE(result.bytesRead, static_cast<int64_t>(bytes.size()));
            EXPECT_LT(read, 64u * 1024) << "summary, row checks and messages: a few kilobytes";
        }
    }
}

// Light from a fresh summary reads the mailfolder only where a result relies on a row: the
// header blocks of the duplicate and its original, never the other messages.
TEST(StoredMessageScan, LightFromASummaryReadsOnlyTheRowsItsResultsRelyOn) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    std::vector<gen::MboxMessage> messages;
    for (int i = 0; i < 40; ++i)
        messages.push_back(Mail("unique " + std::to_string(i), "u" + std::to_string(i) + "@x", std::string(3000, 'b')));
    messages.insert(messages.begin() + 10, Mail("twice", "d@x", std::string(3000, 'b')));
    messages.push_back(Mail("twice", "d@x", std::string(3000, 'b')));
    const std::string bytes = gen::RenderMailfolder(messages);
    const std::string inbox = s.Mailfolder(account, "Inbox", bytes);
    ASSERT_TRUE(gen::WriteSummaryForMailfolder(inbox));

    ResetFileCounters();
    const STR_RESULT result = Scan(s, 1, 1);
    const uint64_t read = FileCounters().bytesRead;
    ASSERT_EQ(result.duplicates.size(), 1u);
    EXPECT_TRUE(result.usedSummary);
    EXPECT_EQ(result.unchecked.size(), 40u) << "every message without duplicate taken at its row's word";
    EXPECT_EQ(result.seen.size(), 2u);
    EXPECT_EQ(result.seen.begin()->second[4], "twice") << "the checked rows show the header's values";
    const uint64_t summary = fs::file_size(inbox + ".msf");
    EXPECT_LT(read, summary + 16 * 1024) << "the summary and two header blocks, not " << bytes.size() << " bytes";
}

// --- The same results with and without summaries -------------------------------------------

struct STR_GENERATED {
    std::vector<std::pair<std::string, std::vector<gen::MboxMessage>>> mailfolders;  // "account/name"
    std::vector<gen::LineEnds> ends;
};

// A store of three mailfolders in two accounts: messages with and without Message-ID,
// copies with another separator date or line ends, messages marked deleted, POP3 downloads
// with a second status line from the server, bodies with "From " lines.
STR_GENERATED GenerateStore(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<gen::MboxMessage> pool;
    // Bodies short and long: a row check reads a short message whole and a long one only as
    // far as its header block.
    const size_t fillerLines[] = {0, 0, 60, 250, 270, 600};
    for (int i = 0; i < 8; ++i) {
        std::string filler;
        for (size_t n = fillerLines[static_cast<size_t>(i) % std::size(fillerLines)]; n > 0; --n)
            filler += "\nA filler line of sixty bytes or so, to make the body longer.";
        gen::MboxMessage m = Mail("subject " + std::to_string(i % 5), "m" + std::to_string(i) + "@x",
                                  "Line one " + std::to_string(i) + "\nFrom here on\n>From there" + filler);
        if (pick(3) == 0) m = WithoutId(m);
        pool.push_back(m);
    }
    // Byte-identical messages without Message-ID: Thunderbird gives both the same stand-in id.
    pool.push_back(WithoutId(Mail("no id twin", "unused", "Twin body.")));
    STR_GENERATED out;
    const char* names[] = {"one/Inbox", "one/Archive", "two/Inbox"};
    for (int f = 0; f < 3; ++f) {
        std::vector<gen::MboxMessage> messages;
        const int count = 4 + pick(6);
        for (int k = 0; k < count; ++k) {
            gen::MboxMessage m = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
            if (pick(4) == 0) m.separatorDate = "Sun Dec 13 0" + std::to_string(pick(10)) + ":00:00 2026";
            if (pick(6) == 0) m.status = "0009";
            if (pick(5) == 0) {
                m.mozillaHeaders = {{"X-Account-Key", "account1"}, {"X-UIDL", "u" + std::to_string(k)},
                                    {"X-Mozilla-Status", "0000"}};
                m.status = pick(2) ? "0001" : "0009";  // the server's own line, after Thunderbird's
            }
            messages.push_back(m);
        }
        if (f == 0) {
            messages.push_back(pool.back());
            messages.push_back(pool.back());
        }
        out.mailfolders.emplace_back(names[f], messages);
        out.ends.push_back(pick(2) ? gen::LineEnds::Pop3 : gen::LineEnds::Crlf);
    }
    return out;
}

void WriteGenerated(Store& s, const STR_GENERATED& g) {
    std::map<std::string, int32_t> accounts;
    for (size_t i = 0; i < g.mailfolders.size(); ++i) {
        const auto& [name, messages] = g.mailfolders[i];
        const std::string account = name.substr(0, name.find('/'));
        if (!accounts.count(account)) accounts[account] = s.Account(account);
        const std::string path = s.Mailfolder(accounts[account], name.substr(name.find('/') + 1),
                                              gen::RenderMailfolder(messages, g.ends[i]));
        EXPECT_TRUE(gen::WriteSummaryForMailfolder(path));
    }
}

void ExpectSameWithAndWithoutSummaries(const Store& s, bool summaryUsable) {
    for (const auto& [method, alternative] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(std::string(method ? "Light" : "Standard") + (alternative ? " with alternative" : ""));
        const STR_RESULT withSummaries = Scan(s, method, 1, 2, alternative);
        const STR_RESULT withoutSummaries = Scan(s, method, 0, 2, alternative);
        EXPECT_TRUE(SameAsFromMailfolders(withSummaries, withoutSummaries));
        EXPECT_FALSE(withoutSummaries.usedSummary);
        EXPECT_TRUE(withoutSummaries.unchecked.empty());
        if (summaryUsable) {
            EXPECT_TRUE(withSummaries.usedSummary && withSummaries.onlySummary);
            // Light from fresh summaries takes the ids from the rows and header values from the
            // header blocks of the rows it checks: the comparison reads no whole message.
            if (method == 1) {
                EXPECT_EQ(withSummaries.bytesRead, 0);
            }
            // Only Light without the alternative may leave rows unchecked.
            if (method == 0 || alternative == 1) {
                EXPECT_TRUE(withSummaries.unchecked.empty());
            }
        }
    }
}

TEST(StoredMessageScan, GeneratedStoresGiveTheSameResultsWithAndWithoutSummaries) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        Store s;
        WriteGenerated(s, GenerateStore(seed));
        ExpectSameWithAndWithoutSummaries(s, true);
    }
}

// What the actions write does not depend on where the records came from: a transfer of the
// duplicates Light finds from summaries leaves every file exactly as the same transfer from
// the mailfolders does (real extents, status lines and copies alike).
TEST(StoredMessageScan, ATransferFromSummariesWritesWhatOneFromTheMailfoldersWrites) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const STR_GENERATED g = GenerateStore(seed);
        TempDir dir;
        std::map<std::string, std::string> after[2];
        for (const int useMorkFiles : {0, 1}) {
            const fs::path root = dir.path() / std::to_string(useMorkFiles);
            Store s(root.string());
            WriteGenerated(s, g);
            const std::string destination = root.string() + "/two/Inbox";
            const STR_RESULT result = Scan(s, 1, useMorkFiles, 1, 0, destination);
            EXPECT_EQ(result.usedSummary, useMorkFiles == 1);
            EXPECT_GT(result.actionCount, 0);
            for (const auto& [path, bytes] : Snapshot(root))
                after[useMorkFiles][fs::path(path).lexically_relative(root).string()] = bytes;
        }
        EXPECT_EQ(after[1], after[0]);
    }
}

TEST(StoredMessageScan, ThunderbirdFilesGiveTheSameResultsWithAndWithoutSummaries) {
    // (summary, mailfolder) pairs Thunderbird 153 wrote; each pair becomes one mailfolder.
    const std::pair<const char*, const char*> pairs[] = {
        {"samples/Inbox.msf.run1-baseline", "samples/Inbox.orig"},
        {"samples/Inbox.msf.run2-0009", "samples/Inbox.run2-0009"},
        {"samples/Inbox.msf.run3-000B", "samples/Inbox.run3-000B"},
        {"samples/Inbox.msf.run5-inplace-0009-mtime-changed", "samples/Inbox.run2-0009"},
        {"samples/Inbox.msf.run6-appended", "samples/Inbox.run6-appended"},
        {"samples/Inbox.msf.run7-after-ui-delete", "samples/Inbox.run7-after-ui-delete"},
        {"samples/Trash.msf.run7-after-ui-delete", "samples/Trash.run7-after-ui-delete"},
        {"pop3/run2/Inbox.msf", "pop3/run2/Inbox"},
        {"pop3/run3/Inbox.msf", "pop3/run3/Inbox"},
        {"status-lines/Inbox.msf", "status-lines/Inbox"},
    };
    TempDir dir;
    Store all(dir.str());
    const int32_t local = all.Account("Local Folders");
    const int32_t pop = all.Account("pop");
    int n = 0;
    for (const auto& [summary, mailfolder] : pairs) {
        SCOPED_TRACE(mailfolder);
        const std::string bytes = ReadFile(testsupport::Fixture(std::string("thunderbird-real/") + mailfolder));
        const std::string name = "Box" + std::to_string(++n);
        const std::string path = all.Mailfolder(n % 2 ? local : pop, name, bytes);
        ASSERT_TRUE(gen::WriteWholeFile(path + ".msf", ReadFile(testsupport::Fixture(std::string("thunderbird-real/") + summary))));
        ASSERT_FALSE(IsSummaryStale(path + ".msf", path));

        // Each alone, read from its summary, and all of them together.
        Store one(dir.str() + "/alone" + std::to_string(n));
        const std::string alone = one.Mailfolder(one.Account("a"), "Inbox", bytes);
        ASSERT_TRUE(gen::WriteWholeFile(alone + ".msf", ReadFile(path + ".msf")));
        ExpectSameWithAndWithoutSummaries(one, true);
    }
    ExpectSameWithAndWithoutSummaries(all, true);
}

// --- One read of each mailfolder, preparation on every processor ---------------------------

// What a prepared record holds that a scan compares, shows or acts on.
using PreparedValues = std::tuple<int64_t, int64_t, std::string, std::string, std::string, std::string, std::string,
                                  std::string, std::string, uint32_t, uint8_t, std::array<uint32_t, 5>, uint8_t>;
PreparedValues ValuesOf(const STR_MESSAGE& m) {
    return {m.size, m.statusOffset, m.messageId, m.from, m.subject, m.to, m.cc, m.bcc, m.dateText, m.date,
            m.headersReady, m.signature, m.signatureReady};
}
using PreparedStore = std::map<std::pair<std::string, int64_t>, PreparedValues>;

// Every live message of the store prepared on its own, from a read of its own, on this thread.
PreparedStore PreparedOneByOne(const Store& s, bool headersOnly) {
    CTavixTApp app;
    app.headerNames = s.app.headerNames;
    PreparedStore out;
    for (const auto& node : s.app.mailfolderTable) {
        if (node.kind != KIND_MAILFOLDER) continue;
        MessageArray records;
        EXPECT_GE(ReadMailfolder(app.recordIds, node, records), 0);
        CFile file;
        EXPECT_TRUE(file.Open(node.path, CFile::Mode::Read));
        for (STR_MESSAGE m : records)
            if (m.deleted == 0 && PrepareStoredMessage(file, SignatureOptionsOf(app), m, nullptr, headersOnly, nullptr))
                out[{node.path, m.offset}] = ValuesOf(m);
    }
    return out;
}

// What a scan of the mailfolder files (no summaries) prepared.
PreparedStore PreparedByScan(const Store& s, int method, int64_t& bytesRead) {
    CTavixTApp app;
    app.headerNames = s.app.headerNames;
    app.mailfolderTable = s.app.mailfolderTable;
    app.settings.useMorkFiles = 0;
    IScanObserver observer;
    CScanDriver driver(app, observer, CScanServices{});
    driver.comparisonMethod = static_cast<ComparisonMethod>(method);
    EXPECT_TRUE(driver.StartScan());
    bytesRead = driver.bytesReadForPreparation;
    PreparedStore out;
    for (const auto& m : app.messageTable)
        if (m.deleted == 0 && (m.headersReady == 1 || m.signatureReady == 1)) out[{m.mailfolder->path, m.offset}] = ValuesOf(m);
    return out;
}

void ExpectPreparedAsOneByOne(const Store& s) {
    int64_t bytesRead = -1;
    // Light takes its values from the header blocks as the mailfolders are read: no message is
    // read again, and every value is what a preparation of the message on its own gives.
    const PreparedStore light = PreparedByScan(s, 1, bytesRead);
    EXPECT_EQ(light, PreparedOneByOne(s, true));
    EXPECT_EQ(bytesRead, 0);
    EXPECT_FALSE(light.empty());
    // Standard prepares batches of messages on all processors: every fingerprint and value is
    // what the preparation of each message on its own gives.
    const PreparedStore standard = PreparedByScan(s, 0, bytesRead);
    EXPECT_EQ(standard, PreparedOneByOne(s, false));
    EXPECT_GT(bytesRead, 0);
}

TEST(StoredMessageScan, OneReadOfEachMailfolderAndParallelPreparationGiveWhatEachMessageGivesOnItsOwn) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        Store s;
        WriteGenerated(s, GenerateStore(seed));
        ExpectPreparedAsOneByOne(s);
    }
    {
        SCOPED_TRACE("Thunderbird's files");
        Store s;
        const int32_t account = s.Account("Local Folders");
        int n = 0;
        for (const char* mailfolder : {"samples/Inbox.orig", "samples/Inbox.run2-0009", "samples/Inbox.run6-appended",
                                       "samples/Trash.run7-after-ui-delete", "pop3/run3/Inbox", "status-lines/Inbox"})
            s.Mailfolder(account, "Box" + std::to_string(++n),
                         ReadFile(testsupport::Fixture(std::string("thunderbird-real/") + mailfolder)));
        ExpectPreparedAsOneByOne(s);
    }
    {
        // Mailfolders of many batches, with header blocks cut by the reader's buffer, long
        // header lines, messages that end inside their header block, and lines before the
        // first separator line (the first record then holds no message of its own).
        SCOPED_TRACE("large mailfolders");
        Store s;
        gen::BenchStoreInfo info;
        ASSERT_TRUE(gen::WriteBenchStore(s.base + "/bench", 1500, 2, 10, false, &info));
        const int32_t account = s.Account("bench");
        for (const auto& path : info.mailfolders) {
            std::string bytes = ReadFile(path);
            if (path == info.mailfolders.front()) bytes = "Subject: before the first message\r\nMessage-ID: <b@x>\r\n" + bytes;
            std::vector<gen::MboxMessage> extra;
            gen::MboxMessage longHeader = Mail("long header", "long@x");
            longHeader.headers.push_back({"X-Long", std::string(200 * 1024, 'x')});
            extra.push_back(longHeader);
            gen::MboxMessage folded = Mail("folded", "folded@x");
            folded.headers.push_back({"Subject", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n =?UTF-8?Q?_again?="});
            extra.push_back(folded);
            bytes += gen::RenderMailfolder(extra);
            bytes += "From - Sun Dec 13 09:00:00 2026\r\nSubject: header only\r\nMessage-ID: <h@x>\r\n";
            bytes += "From - Sun Dec 13 09:00:01 2026\r\nSubject: header only too\r\n";
            s.Mailfolder(account, fs::path(path).filename().string(), bytes);
        }
        ExpectPreparedAsOneByOne(s);
    }
}

}  // namespace
