/*
 * Tests how ReadMailfolder splits a mailfolder file into message records. Each message starts at a
 * 31-byte "From - " separator line at the start of a line and runs to the next separator or to the
 * end of the file. The status offset counts from the message's own start, and header values are
 * taken from the header block. The helpers write bytes to a temporary file, build a node for the
 * ".msf" path beside it through CTavixTApp, and return the records; ReadMailfolder returns the
 * count, or -1 for a file it cannot open. Results are checked against an independent line scan,
 * real Thunderbird files, a generated profile, and readings split into parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <tuple>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/BenchStore.h"
#include "generators/DemoProfile.h"
#include "mailstore/MailfolderReader.h"

using testsupport::Crlf;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Writes the bytes as "Inbox" in a fresh temporary directory and reads them through a node built
// for "Inbox.msf". It also checks that the returned count equals the number of records, with a
// negative count standing for zero records.
MessageArray ReadText(const std::string& bytes, int* count = nullptr) {
    TempDir dir;
    WriteFile(dir / "Inbox", bytes);
    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "Inbox.msf").string(), -1, "Local Folders");
    MessageArray out;
    const int n = ReadMailfolder(app.recordIds, node, out);
    if (count) *count = n;
    EXPECT_EQ(n < 0 ? 0 : n, static_cast<int>(out.size()));
    return out;
}

// Unlike ReadText, it does not compare the count with the records, so a missing file's -1 reaches
// the caller unchanged.
MessageArray ReadPath(const std::string& path, int* count = nullptr) {
    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", -1, "Local Folders");
    MessageArray out;
    const int n = ReadMailfolder(app.recordIds, node, out);
    if (count) *count = n;
    return out;
}

// Offsets of real separator lines: "From - " at the start of a line and 31 characters long.
std::vector<int64_t> SeparatorOffsets(const std::string& bytes) {
    std::vector<int64_t> offsets;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(pos, (end == std::string::npos ? bytes.size() : end) - pos);
        // One trailing CR is dropped so a CR LF line measures the same as its LF form.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The exact length of 31 rejects "From - ... 1970 x", and rfind at position 0 acts as a
        // prefix test.
        if (line.size() == 31 && line.rfind("From - ", 0) == 0) offsets.push_back(static_cast<int64_t>(pos));
        pos = next;
    }
    return offsets;
}

// Three messages. The first has a body holding header-like lines that must not count. The second
// has two subject lines, status 0009 and a doubly bracketed id, and is followed by two lines that
// look like separators but are not. The third has only an X-Mozilla-Status2 line and a last line
// without a line end.
const char* kThree =
    "From - Thu Jan 01 00:00:00 1970\n"
    "X-Mozilla-Status: 0001\n"
    "X-Mozilla-Status2: 00000000\n"
    "From: Alice <alice@example.org>\n"
    "Subject: First\n"
    "Date: Sat, 12 Dec 2026 10:00:00 +0100\n"
    "Message-ID: <one@example.org>\n"
    "\n"
    "Body one.\n"
    "Subject: c\n"
    "X-Mozilla-Status: 0009\n"
    "\n"
    "From - Thu Jan 01 00:00:00 1970\n"
    "From: Bob <bob@example.org>\n"
    "Subject: a\n"
    "subject: b\n"
    "X-Mozilla-Status: 0009\n"
    "Message-Id: <<abc.def>>\n"
    "\n"
    "From - Thu Jan 01 00:00:00 1970 x\n"
    "From sender Thu Jan 01 00:00:00 1970\n"
    "\n"
    "From - Thu Jan 01 00:00:00 1970\n"
    "Message-ID: abc.def\n"
    "X-Mozilla-Status2: 00000000\n"
    "\n"
    "last line without line end";

}  // namespace

TEST(MailfolderReader, OffsetsSizesAndStatusOffsetsAreExactForLfAndCrlf) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const std::string bytes = crlf ? Crlf(kThree) : std::string(kThree);
        int count = 0;
        const MessageArray m = ReadText(bytes, &count);
        ASSERT_EQ(count, 3);
        const auto separators = SeparatorOffsets(bytes);
        ASSERT_EQ(separators.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(m[i].offset, separators[i]);
            // The last message runs to the end of the file, even though that file has no final
            // line end.
            const int64_t end = i + 1 < 3 ? separators[i + 1] : static_cast<int64_t>(bytes.size());
            EXPECT_EQ(m[i].offset + m[i].size, end);
            // A status offset of 0 means the message has no status line, so there is nothing to
            // check.
            if (m[i].statusOffset != 0) {
                EXPECT_EQ(bytes.compare(static_cast<size_t>(m[i].offset + m[i].statusOffset), 18, "X-Mozilla-Status: "), 0);
            }
        }
        EXPECT_EQ(m[0].offset, 0);
        EXPECT_EQ(m[0].subject, "First");
        EXPECT_EQ(m[0].from, "Alice <alice@example.org>");
        EXPECT_EQ(m[0].messageId, "one@example.org");
        EXPECT_EQ(m[0].dateText, "Sat, 12 Dec 2026 10:00:00 +0100");
        EXPECT_EQ(m[0].deleted, 0) << "a body line never sets the status";
        // The status line starts right after the 31-byte separator and its line end: 32 with LF,
        // 33 with CR LF.
        EXPECT_EQ(m[0].statusOffset, crlf ? 33 : 32);
        // The lowercase "subject:" line still counts, so header names are matched without regard
        // to case.
        EXPECT_EQ(m[1].subject, "b") << "the later header line wins";
        EXPECT_EQ(m[1].deleted, 1);
        EXPECT_EQ(m[1].messageId, "abc.def");
        EXPECT_EQ(m[2].messageId, "abc.def");
        EXPECT_EQ(m[2].statusOffset, 0) << "X-Mozilla-Status2 is not a status line";
        EXPECT_EQ(m[2].deleted, 0);
    }
}

TEST(MailfolderReader, LeadingLinesBelongToTheFirstMessage) {
    // Two lines stand before the first separator; they join the first message rather than being
    // dropped.
    const std::string bytes = Crlf("Subject: before\nsome junk\nFrom - Thu Jan 01 00:00:00 1970\nX-Mozilla-Status: 0001\n\nbody\n");
    const MessageArray m = ReadText(bytes);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].offset, 0);
    EXPECT_EQ(m[0].size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(m[0].subject, "before");
    // The status offset counts from byte 0, where this message starts.
    EXPECT_EQ(bytes.compare(static_cast<size_t>(m[0].statusOffset), 18, "X-Mozilla-Status: "), 0);
}

// Per the cases, deleted is 1 exactly when the hexadecimal status has the 0x0008 bit set, with
// lowercase hex accepted. A value with a non-hex character, or one only two digits long, gives 0.
TEST(MailfolderReader, DeletedMeansTheExpungedBit) {
    const struct {
        const char* status;
        int deleted;
    } cases[] = {{"0000", 0}, {"0001", 0}, {"0008", 1}, {"0009", 1}, {"000B", 1}, {"000b", 1},
                 {"000C", 1}, {"0019", 1}, {"0010", 0}, {"8001", 0}, {"00x9", 0}, {"09", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const MessageArray m = ReadText(Crlf(std::string("From - Thu Jan 01 00:00:00 1970\nX-Mozilla-Status: ") + c.status + "\n\nx\n"));
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].deleted, c.deleted);
        // Every case has one status line directly after the separator and its CR LF, so it sits at
        // 33.
        EXPECT_EQ(m[0].statusOffset, 33);
    }
}

TEST(MailfolderReader, LinesLongerThanTheBufferNeverHideOrFakeASeparator) {
    // A body line far longer than the read buffer, with separator-like and header-like text
    // inside it and at every buffer boundary: only real line starts count.
    std::string longLine;
    while (longLine.size() < 300'000) longLine += "From - Thu Jan 01 00:00:00 1970\nX";  // placeholder, fixed below
    // Replacing every LF puts copies of the separator text in the middle of one line, where they
    // must not start a message.
    for (char& c : longLine)
        if (c == '\n') c = ' ';
    const std::string bytes = Crlf("From - Thu Jan 01 00:00:00 1970\nSubject: " + std::string(200'000, 's') +
                                   "\nX-Mozilla-Status: 0009\n\n" + longLine + "\n" +
                                   "From - Thu Jan 01 00:00:00 1970\nSubject: two\n\nend\n");
    const MessageArray m = ReadText(bytes);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].subject.size(), 200'000u) << "a long header value is kept whole";
    EXPECT_EQ(m[0].deleted, 1);
    // rfind finds the real second separator, because every copy inside the long line comes before
    // it.
    EXPECT_EQ(m[1].offset, static_cast<int64_t>(bytes.rfind("From - Thu")));
    EXPECT_EQ(m[1].subject, "two");
    EXPECT_EQ(m[1].offset + m[1].size, static_cast<int64_t>(bytes.size()));
}

TEST(MailfolderReader, BadInputGivesDefinedResults) {
    // Starting at 99 shows that each call writes the count, even when no message is found.
    int count = 99;
    EXPECT_TRUE(ReadText("", &count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ReadText("no separator here\r\nSubject: x\r\n\r\nbody\r\n", &count).empty());
    EXPECT_EQ(count, 0);
    std::string garbage;
    // Pseudo-random bytes; only a non-negative count is required, not any particular split.
    for (int i = 0; i < 100000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
    ReadText(garbage, &count);
    EXPECT_GE(count, 0);
    // 50 MiB with no line end and no separator gives no message rather than an error.
    EXPECT_TRUE(ReadText(std::string(50 * 1024 * 1024, 'x'), &count).empty());
    EXPECT_EQ(count, 0);
    ReadPath("/nonexistent/folder/Inbox", &count);
    EXPECT_EQ(count, -1);
}

TEST(MailfolderReader, RealThunderbirdFilesGiveTheRealSeparatorPositions) {
    const struct {
        const char* file;
        std::vector<int64_t> offsets;
        int64_t length;
        // -1 means no deleted message; otherwise it is the index of the one record whose status
        // marks it deleted.
        int deletedIndex;
    } cases[] = {
        {"thunderbird-real/samples/Inbox.orig", {0, 400, 891, 2373, 2864, 3226}, 3597, -1},
        {"thunderbird-real/samples/Inbox.run2-0009", {0, 400, 891, 2373, 2864, 3226}, 3597, 3},
        {"thunderbird-real/samples/Inbox.run3-000B", {0, 400, 891, 2373, 2864, 3226}, 3597, 3},
        {"thunderbird-real/pop3-run1/Inbox",
         {0, 608, 1154, 1913, 2894, 3488, 4089, 4844, 5327, 6106, 6855, 7615, 8548}, 9218, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        int count = 0;
        const MessageArray m = ReadPath(testsupport::Fixture(c.file).string(), &count);
        ASSERT_EQ(count, static_cast<int>(c.offsets.size()));
        const std::string bytes = testsupport::ReadFile(testsupport::Fixture(c.file));
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].offset, c.offsets[i]);
            EXPECT_EQ(m[i].offset + m[i].size, i + 1 < m.size() ? c.offsets[i + 1] : c.length);
            EXPECT_EQ(m[i].deleted, static_cast<int>(i) == c.deletedIndex ? 1 : 0);
            // Every message in these files carries a status line, so each offset must be positive
            // and land on the header name.
            ASSERT_GT(m[i].statusOffset, 0);
            EXPECT_EQ(bytes.compare(static_cast<size_t>(m[i].offset + m[i].statusOffset), 18, "X-Mozilla-Status: "), 0);
        }
    }
    // Messages 2 and 4 of the sample are byte-identical copies.
    const MessageArray m = ReadPath(testsupport::Fixture("thunderbird-real/samples/Inbox.orig").string());
    EXPECT_EQ(m[1].messageId, "dup1@example.org");
    EXPECT_EQ(m[3].messageId, "dup1@example.org");
    EXPECT_EQ(m[1].subject, "Re: Duplicate me");
}

TEST(MailfolderReader, DemoProfileMailfoldersAreReadExactly) {
    TempDir dir;
    gen::DemoProfileInfo info;
    ASSERT_TRUE(gen::WriteDemoProfile(dir.str(), &info));
    int live = 0, deleted = 0;
    for (const auto& path : info.mailfolders) {
        SCOPED_TRACE(path);
        int count = 0;
        const MessageArray m = ReadPath(path, &count);
        const std::string bytes = testsupport::ReadFile(path);
        const auto separators = SeparatorOffsets(bytes);
        ASSERT_EQ(static_cast<size_t>(count), separators.size());
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].offset, separators[i]);
            EXPECT_EQ(m[i].offset + m[i].size,
                      i + 1 < m.size() ? separators[i + 1] : static_cast<int64_t>(bytes.size()));
            (m[i].deleted ? deleted : live)++;
        }
    }
    // The generated profile holds exactly two deleted messages across its mailfolders, and at
    // least ten live ones.
    EXPECT_EQ(deleted, 2);
    EXPECT_GE(live, 10);
}

namespace {

// All a reading gives: the count, every record's values and each header block handed over.
struct STR_READING {
    // The records keep every field, including the record id, in the order they were read, and the
    // block list is sorted. The defaulted == then treats two readings as equal only if the counts,
    // the records in order and the set of blocks all match.
    int count = 0;
    std::vector<std::tuple<int32_t, int64_t, int64_t, int64_t, int32_t, std::string, std::string, std::string,
                           std::string, std::string, std::string, std::string, uint32_t>>
        records;
    std::vector<std::pair<int64_t, std::string>> blocks;
    bool operator==(const STR_READING&) const = default;
};

STR_READING ReadInParts(const std::string& path, size_t parts) {
    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", -1, "Local Folders");
    STR_READING r;
    std::mutex mutex;
    // The mutex guards r.blocks in case several parts report header blocks at the same time.
    const HeaderBlockSeen seen = [&](STR_MESSAGE& m, std::string_view block) {
        std::lock_guard lock(mutex);
        r.blocks.emplace_back(m.offset, std::string(block));
    };
    MessageArray out;
    r.count = ReadMailfolder(app.recordIds, node, out, &seen, parts);
    for (const auto& m : out)
        r.records.emplace_back(m.id, m.offset, m.size, m.statusOffset, m.deleted, m.messageId, m.from, m.subject, m.to,
                               m.cc, m.bcc, m.dateText, m.date);
    // Blocks may arrive in any order across parts, so they are sorted by offset before comparing;
    // the records are not sorted, so ReadMailfolder must return them in file order whatever the
    // number of parts.
    std::sort(r.blocks.begin(), r.blocks.end());
    return r;
}

}  // namespace

// Read in parts at once, each from a separator line on, a mailfolder gives the records (ids
// too) and header blocks that one reading gives: generated stores, Thunderbird's files, and
// separator lines where no part may start (inside a header block, without an empty line
// before them, with odd line ends), whatever the number of parts.
TEST(MailfolderReader, ReadingInPartsGivesWhatOneReadingGives) {
    TempDir dir;
    std::vector<std::string> paths;
    gen::BenchStoreInfo plain, real;
    ASSERT_TRUE(gen::WriteBenchStore((dir / "plain").string(), 600, 1, 10, false, &plain));
    ASSERT_TRUE(gen::WriteBenchStore((dir / "real").string(), 600, 1, 10, false, &real, false, true));
    paths.push_back(plain.mailfolders.front());
    paths.push_back(real.mailfolders.front());
    for (const char* f : {"samples/Inbox.orig", "samples/Inbox.run2-0009", "pop3-run1/Inbox", "pop3/run3/Inbox",
                          "status-lines/Inbox"})
        paths.push_back(testsupport::Fixture(std::string("thunderbird-real/") + f).string());
    const std::string sep = "From - Thu Jan 01 00:00:00 1970";
    // The odd file opens with text before any separator, which the first message must absorb.
    std::string odd = "a line before the first separator\n\n";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        odd += sep + "\nSubject: s" + n + "\nMessage-ID: <" + n + "@x>\n\nbody\n\n";  // LF, empty line before the next
        // This message ends inside its header block, since the next separator follows without an
        // empty line.
        odd += sep + "\r\nSubject: h" + n + "\r\nX-Mozilla-Status: 0009\r\n";      // ends inside its header block
        // A CR CR LF line end after the separator.
        odd += sep + "\r\r\nSubject: r" + n + "\r\n\r\n\r\n";                         // CR CR LF
        // The separator followed by a space is 32 bytes long, so it is no separator; the real one
        // that follows still is.
        odd += sep + " \nSubject: not a separator\n\n" + sep + "\nTo: t" + n + "\n\n\r\n";
        odd += "\r\n" + sep + "\r\nFrom: f" + n + "\r\n\r\nlast\r\n\n";
    }
    // The last message has no line end, so the final part must run to the end of the file.
    odd += sep + "\nSubject: the end without a line end";
    WriteFile(dir / "odd", odd);
    paths.push_back((dir / "odd").string());
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const STR_READING whole = ReadInParts(path, 1);
        EXPECT_GT(whole.count, 0);
        EXPECT_EQ(whole.count, static_cast<int>(whole.records.size()));
        // The counts include part numbers far above the number of separators in the small
        // fixtures, as well as small ones.
        for (const size_t parts : {2, 3, 7, 64}) {
            SCOPED_TRACE(parts);
            EXPECT_TRUE(ReadInParts(path, parts) == whole);
        }
    }
}
