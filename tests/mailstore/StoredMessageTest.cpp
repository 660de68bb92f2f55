// What a stored message is: the one module that decides where a message starts and ends,
// which status line counts and what the message's own id is, and that reads only regular
// files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/MorkParser.h"
#include "mailstore/StoredMessage.h"
#include "mailstore/SummaryReader.h"
#include "platform/FileIo.h"
#include "platform/FileLayer.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

const std::string kSep = "From - Sat Dec 12 10:00:00 2026";

std::string Message(const std::string& id, const std::string& body, const std::string& status = "0001") {
    return kSep + "\nX-Mozilla-Status: " + status + "\nSubject: s " + id + "\nMessage-ID: <" + id + ">\n\n" + body + "\n\n";
}

STR_MESSAGE SummaryRecord(const std::string& path, int64_t offset, const std::string& id, int64_t size = 100) {
    STR_MESSAGE m;
    m.mailfolder.Change().path = path;
    m.messageKey = "7";
    m.offset = offset;
    m.size = size;
    m.messageId = id;
    return m;
}

// A separator text in the middle of a body line ("abcFrom - ..."), followed by a copy of a
// real message: at that offset no stored message starts, whatever asks.
TEST(StoredMessage, ASeparatorInsideALineIsNoMessageForAnyone) {
    TempDir dir;
    const std::string quoted = Message("a@x", "Only once.");
    const std::string b = kSep + "\nX-Mozilla-Status: 0001\nMessage-ID: <b@x>\n\nA quote follows:\nabc";
    const std::string bytes = b + quoted + quoted;  // B (with the quote), then the real A
    const std::string path = (dir / "Inbox").string();
    testsupport::WriteFile(path, bytes);
    const int64_t inside = static_cast<int64_t>(b.size());  // "From - ..." after "abc"
    const int64_t realA = inside + static_cast<int64_t>(quoted.size());
    ASSERT_EQ(bytes.compare(static_cast<size_t>(inside), kSep.size(), kSep), 0);

    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::Mode::Read));
    STR_STORED_MESSAGE found;
    std::string error, got;
    EXPECT_FALSE(LocateStoredMessage(file, inside, 0, false, found, nullptr, &error));
    EXPECT_NE(error.find("not at the start of a line"), std::string::npos) << error;
    EXPECT_FALSE(SeparatorStartsAt(file, inside));
    EXPECT_FALSE(IsSeparatorAt(path, inside));

    // Neither a summary row nor a reader record naming A at that offset is A.
    STR_MESSAGE row = SummaryRecord(path, inside, "a@x");
    EXPECT_FALSE(ConfirmSummaryRecord(file, row, &error));
    bool deleted = false;
    EXPECT_FALSE(ReadRecordedMessage(file, row, got, deleted, &error));
    row.messageKey.clear();
    row.size = static_cast<int64_t>(quoted.size());
    EXPECT_FALSE(ReadRecordedMessage(file, row, got, deleted, &error));
    // Not wiped, not copied, not shown.
    EXPECT_FALSE(IsWipeTarget(file, inside, static_cast<int64_t>(quoted.size()), 32));
    EXPECT_FALSE(ReadExactStoredMessage(file, inside, static_cast<int64_t>(quoted.size()), got));
    EXPECT_FALSE(ReadStoredMessagePrefix(file, inside, static_cast<int64_t>(quoted.size()), got));

    // B runs over the quote up to the real A, which is itself.
    ASSERT_TRUE(LocateStoredMessage(file, 0, 10, false, found, &got, &error)) << error;
    EXPECT_EQ(found.size, realA);
    EXPECT_EQ(found.header.messageId, "b@x");
    ASSERT_TRUE(LocateStoredMessage(file, realA, 0, false, found, &got, &error)) << error;
    EXPECT_EQ(got, quoted);
    EXPECT_EQ(found.header.messageId, "a@x");

    // The mailfolder reader sees the same two messages.
    CTavixTApp app;
    MessageArray read;
    ASSERT_EQ(ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), read), 2);
    EXPECT_EQ(read[1].offset, realA);
}

// A POP3 download: Thunderbird's "X-Mozilla-Status: 0000" first, the server's own further
// down. Thunderbird reads and compacts by the first; so do the reader, the summary check,
// the preparation and the wipe.
TEST(StoredMessage, TheFirstStatusLineOfTheHeaderCounts) {
    const std::string path = testsupport::Fixture("thunderbird-real/pop3/run2/Inbox").string();
    const std::string bytes = testsupport::ReadFile(path);
    const int64_t offset = 8548;  // uidl-13: "X-Mozilla-Status: 0000", later "X-Mozilla-Status: 0001"
    const size_t first = bytes.find("X-Mozilla-Status: 0000", static_cast<size_t>(offset));
    const size_t second = bytes.find("X-Mozilla-Status: 0001", static_cast<size_t>(offset));
    ASSERT_LT(first, second);
    const int64_t firstOffset = static_cast<int64_t>(first) - offset;
    const int64_t secondOffset = static_cast<int64_t>(second) - offset;

    CTavixTApp app;
    MessageArray read;
    ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), read);
    ASSERT_EQ(read.back().offset, offset);
    EXPECT_EQ(read.back().statusOffset, firstOffset);

    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::Mode::Read));
    STR_STORED_MESSAGE found;
    ASSERT_TRUE(LocateStoredMessage(file, offset, 0, true, found, nullptr, nullptr));
    EXPECT_EQ(found.header.statusOffset, firstOffset);
    EXPECT_TRUE(IsWipeTarget(file, offset, read.back().size, firstOffset));
    EXPECT_FALSE(IsWipeTarget(file, offset, read.back().size, secondOffset)) << "not the status line that counts";

    STR_MESSAGE row = SummaryRecord(path, offset, "mozhdrs1@example.org");
    ASSERT_TRUE(ConfirmSummaryRecord(file, row, nullptr));
    EXPECT_EQ(row.statusOffset, firstOffset);

    // A message whose first status is live and whose later one says deleted is live; the
    // other way round it is deleted.
    TempDir dir;
    const std::string mixed = (dir / "Mixed").string();
    const std::string live = kSep + "\nX-Mozilla-Status: 0000\nX-Mozilla-Status: 0009\nMessage-ID: <l@x>\n\nbody\n";
    const std::string gone = kSep + "\nX-Mozilla-Status: 0009\nX-Mozilla-Status: 0000\nMessage-ID: <g@x>\n\nbody\n";
    testsupport::WriteFile(mixed, live + gone);
    MessageArray two;
    ReadMailfolder(app.recordIds, app.MakeMailfolderNode(mixed + ".msf", -1, ""), two);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].deleted, 0);
    EXPECT_EQ(two[1].deleted, 1);
    CFile mixedFile;
    ASSERT_TRUE(mixedFile.Open(mixed, CFile::Mode::Read));
    for (size_t i = 0; i < two.size(); ++i) {
        STR_MESSAGE record = two[i];
        std::string got;
        bool deleted = false;
        ASSERT_TRUE(ReadRecordedMessage(mixedFile, record, got, deleted, nullptr));
        EXPECT_EQ(deleted, i == 1);
        EXPECT_EQ(record.statusOffset, 32);
    }
}

// Thunderbird itself, given messages with two status lines that disagree, listed in the
// summary it rebuilt exactly the messages whose first status line is live.
TEST(StoredMessage, ThunderbirdKeepsTheMessagesWhoseFirstStatusLineIsLive) {
    TempDir dir;
    const fs::path inbox = testsupport::CopyFixture("thunderbird-real/status-lines/Inbox", dir.path());
    testsupport::CopyFixture("thunderbird-real/status-lines/Inbox.msf", dir.path());
    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode(inbox.string() + ".msf", -1, "");
    MessageArray rows;
    SummaryState state = SummaryState::Unreadable;
    ASSERT_EQ(ReadFreshSummary(app.recordIds, node, rows, &state), 2);
    EXPECT_EQ(state, SummaryState::Fresh);
    std::vector<int64_t> listed;
    for (const auto& r : rows) {
        listed.push_back(r.offset);
        EXPECT_EQ(r.deleted, 0);
    }
    MessageArray read;
    ASSERT_EQ(ReadMailfolder(app.recordIds, node, read), 4);
    std::vector<int64_t> live;
    for (const auto& m : read)
        if (m.deleted == 0) live.push_back(m.offset);
    EXPECT_EQ(live, listed);
    EXPECT_EQ(live, (std::vector<int64_t>{0, 824}));
}

TEST(StoredMessage, SummaryStandInIdsAreNoMessageIds) {
    STR_HEADER_FACTS withId;
    withId.messageId = "abc@x";
    const STR_HEADER_FACTS without;
    const struct {
        const char* recordId;
        bool namesWithId;
        bool namesWithout;
    } cases[] = {
        {"abc@x", true, false},  {"ABC@X", true, false}, {"<abc@x>", true, false}, {" abc@x", true, false},
        {"other@x", false, false},
        {"md5:eocXIDvLNSXkMthUfxhtdg==", false, true},   {"", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdNamesStoredMessage(c.recordId, withId), c.namesWithId) << c.recordId;
        EXPECT_EQ(IdNamesStoredMessage(c.recordId, without), c.namesWithout) << c.recordId;
    }
    // The line rule keeps a trailing space of "Message-ID: <abc@x> "; a summary does not.
    STR_HEADER_FACTS trailing;
    trailing.messageId = "abc@x> ";
    EXPECT_TRUE(IdNamesStoredMessage("abc@x", trailing));
    EXPECT_TRUE(IsSummaryOnlyId("md5:x"));
    EXPECT_FALSE(IsSummaryOnlyId("x@md5:"));

    // A row with Thunderbird's stand-in, once confirmed, carries no message id.
    TempDir dir;
    const std::string path = (dir / "Inbox").string();
    testsupport::WriteFile(path, kSep + "\nX-Mozilla-Status: 0001\nSubject: no id\n\nbody\n");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::Mode::Read));
    STR_MESSAGE row = SummaryRecord(path, 0, "md5:eocXIDvLNSXkMthUfxhtdg==");
    ASSERT_TRUE(ConfirmSummaryRecord(file, row, nullptr));
    EXPECT_EQ(row.messageId, "");
}

// Sizes from a summary only size the first read: whatever they say, no more than the
// message (and a little after it) is read, and the real extent is found.
TEST(StoredMessage, SizeHintsNeverSizeAReadBeyondTheFile) {
    TempDir dir;
    const std::string path = (dir / "Inbox").string();
    const std::string one = Message("a@x", "short");
    const std::string two = Message("b@x", std::string(300000, 'z'));
    testsupport::WriteFile(path, one + two);
    const int64_t fileSize = static_cast<int64_t>(one.size() + two.size());
    for (const int64_t hint : {INT64_MAX, int64_t{10000000000}, int64_t{40000000}, int64_t{136}, int64_t{0},
                               int64_t{-5}, INT64_MIN}) {
        SCOPED_TRACE(hint);
        for (const int64_t offset : {int64_t{0}, static_cast<int64_t>(one.size())}) {
            CFile file;
            ASSERT_TRUE(file.Open(path, CFile::Mode::Read));
            ResetFileCounters();
            STR_MESSAGE record = SummaryRecord(path, offset, offset == 0 ? "a@x" : "b@x", hint);
            std::string bytes;
            bool deleted = true;
            std::string error;
            ASSERT_TRUE(ReadRecordedMessage(file, record, bytes, deleted, &error)) << error;
            EXPECT_EQ(record.size, static_cast<int64_t>(offset == 0 ? one.size() : two.size()));
            EXPECT_EQ(bytes.size(), static_cast<size_t>(record.size));
            EXPECT_FALSE(deleted);
            EXPECT_LE(FileCounters().bytesRead, static_cast<uint64_t>(fileSize + 1));
            // A summary's size sizes at most a first read of 64 KiB and a little.
            if (offset == 0) {
                EXPECT_LE(FileCounters().bytesRead, 64u * 1024 + 4096 + 1) << "not the whole file";
            }
        }
    }
}

// The mailfolder reader and the stored-message module follow one rule: on random files of
// separator lines, look-alikes inside lines, status and Message-ID lines in and out of header
// blocks, mixed line ends and lines longer than any buffer, every record of the reader is
// exactly the stored message the module finds at its offset, and no other offset holds one.
TEST(StoredMessage, TheReaderAndTheModuleAgreeOnEveryFile) {
    const std::vector<std::string> pieces = {
        kSep + "\r\n", kSep + "\n", "abc" + kSep + "\n", ">" + kSep + "\n", kSep + " x\n",
        "From - Sat Dec 12 10-00-00 2026\n", "X-Mozilla-Status: 0009\n", "X-Mozilla-Status: 0001\r\n",
        "x-mozilla-status: 000B\n", "X-Mozilla-Status2: 00000000\n", "Message-ID: <id1@x>\n",
        "Message-Id: <<id2@x>>\r\n", "Subject: s\n", "\n", "\r\n", "\r", "body line\n",
        std::string(70000, 'y') + "\n", std::string(131072 - 5, 'z'), "From me\n"};
    TempDir dir;
    const std::string path = (dir / "Inbox").string();
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t x = seed * 2654435761u;
        auto next = [&] { return x = x * 1664525u + 1013904223u; };
        std::string bytes;
        const int count = 5 + static_cast<int>(next() % 60);
        for (int i = 0; i < count; ++i) bytes += pieces[(next() >> 8) % pieces.size()];
        testsupport::WriteFile(path, bytes);

        CTavixTApp app;
        MessageArray read;
        ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), read);
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::Mode::Read));
        std::set<int64_t> starts;
        // Lines before the first separator line belong to the first record, which then starts
        // at 0 without a separator line: no stored message, so it is never prepared or acted
        // on; the separator line inside it is not looked at here.
        int64_t checkedFrom = 0;
        for (const auto& m : read) {
            if (!SeparatorStartsAt(file, m.offset)) {
                EXPECT_EQ(m.offset, 0) << "only the first record may start without a separator";
                checkedFrom = m.size;
                continue;
            }
            starts.insert(m.offset);
            STR_STORED_MESSAGE found;
            std::string got;
            ASSERT_TRUE(LocateStoredMessage(file, m.offset, m.size, false, found, &got, nullptr)) << m.offset;
            EXPECT_EQ(found.size, m.size) << m.offset;
            EXPECT_EQ(found.header.statusOffset, m.statusOffset) << m.offset;
            EXPECT_EQ(found.header.deleted, m.deleted == 1) << m.offset;
            EXPECT_EQ(found.header.messageId, m.messageId) << m.offset;
            EXPECT_EQ(got, bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)));
            // Without a size to start from, the walk grows its reads and ends at the same place.
            STR_STORED_MESSAGE walked;
            ASSERT_TRUE(LocateStoredMessage(file, m.offset, 0, false, walked, nullptr, nullptr));
            EXPECT_EQ(walked.size, m.size) << m.offset;
        }
        for (size_t offset = static_cast<size_t>(checkedFrom); offset < bytes.size(); ++offset) {
            if (bytes.compare(offset, 7, "From - ") == 0 && !starts.count(static_cast<int64_t>(offset))) {
                EXPECT_FALSE(SeparatorStartsAt(file, static_cast<int64_t>(offset))) << offset;
            }
        }
    }
}

// Runs fn in a child process that an alarm ends after a few seconds: a reader that waits on
// a FIFO or reads /dev/zero for ever fails the test instead of hanging it. The child runs the
// test anew up to here and made a temporary folder of its own (dir): it removes it itself,
// as _exit skips the destructor that would.
template <typename Fn>
void InChildWithTimeout(const TempDir& dir, Fn fn) {
    EXPECT_EXIT(
        {
            alarm(10);
            const bool ok = fn();
            std::error_code ec;
            fs::remove_all(dir.path(), ec);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StoredMessageDeathTest, OnlyRegularFilesAreRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string fifo = (dir / "Fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fifo + ".msf").c_str(), 0600), 0);
    const std::string zero = (dir / "Zero").string();
    fs::create_symlink("/dev/zero", zero);
    fs::create_symlink("/dev/zero", zero + ".msf");
    fs::create_directory(dir / "Folder");
    const std::string folder = (dir / "Folder").string();

    for (const std::string& path : {fifo, zero, folder}) {
        SCOPED_TRACE(path);
        InChildWithTimeout(dir, [&] { return OpenRegularFileForReading(path) == -1; });
        InChildWithTimeout(dir, [&] {
            CFile file;
            return !file.Open(path, CFile::Mode::Read);
        });
        InChildWithTimeout(dir, [&] {
            CTavixTApp app;
            MessageArray out;
            return ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), out) == -1 && out.empty();
        });
        InChildWithTimeout(dir, [&] {
            CTavixTApp app;
            MessageArray out;
            STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", -1, "");
            SummaryState state = SummaryState::Fresh;
            return ReadSummary(app.recordIds, node, out) == -1 && ReadFreshSummary(app.recordIds, node, out, &state) == -1 &&
                   IsSummaryStale(node.summaryPath, node.path);
        });
        InChildWithTimeout(dir, [&] {
            MorkTextParser parser(0x80);
            return !parser.Load(path + ".msf") && !parser.Load(path);
        });
        InChildWithTimeout(dir, [&] {
            STR_MESSAGE m;
            std::string bytes;
            return !IsSeparatorAt(path, 0) && !LocateStoredMessage(path, m, nullptr) && !ReadWholeFile(path, bytes);
        });
    }
    // A regular file still opens, and its descriptor blocks as usual.
    const std::string plain = (dir / "Plain").string();
    testsupport::WriteFile(plain, Message("p@x", "plain"));
    const intptr_t handle = OpenRegularFileForReading(plain);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFL) & O_NONBLOCK, 0);
    CloseFileHandle(handle);
}

}  // namespace
