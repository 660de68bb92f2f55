// Wiping: the 22-byte status rewrite, and every way a stale record must be refused.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/StatusLine.h"
#include "actions/Wipe.h"
#include "mailstore/StoredMessage.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Searches app.messageTable from the front for the first record with the given id and returns a
// pointer into the table, or nullptr when no record matches. The pointer is only good while the
// table is not changed, so the tests read the deleted flag through it straight after each wipe.
const STR_MESSAGE* FindRecord(const CTavixTApp& app, int32_t id) {
    for (const auto& r : app.messageTable)
        if (r.id == id) return &r;
    return nullptr;
}

struct LineEndCase {
    const char* name;
    gen::LineEnds ends;
};
// Lets gtest print a parameter by its name in failure output, so a failure reads as Crlf, Lf or
// Pop3 instead of a dump of the struct's bytes.
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class WipeEachLineEnd : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(WipeEachLineEnd, RewritesOnlyTheFourDigitsOfEachMessage) {
    // Each target gets a fresh directory, app and mailfolder, so every pass starts from the
    // written bytes and no wipe sees an earlier pass's change.
    for (size_t target = 0; target < 3; ++target) {
        TempDir dir;
        CTavixTApp app;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3), GetParam().ends);
        // The summary file is written beside the mailfolder so the test can check that a
        // successful wipe deletes it.
        WriteFile(dir / "Inbox.msf", kMorkSummaryText);
        const STR_MESSAGE& m = mf.messages[target];

        ASSERT_TRUE(Succeeded(WipeMessage(app, m))) << "message " << target;

        const std::string after = ReadFile(dir / "Inbox");
        ASSERT_EQ(after.size(), mf.bytes.size());
        // 18 is the length of "X-Mozilla-Status: ", so digits is the absolute file position of the
        // four status digits. The rewritten field is 18 + 4 = 22 bytes.
        const size_t digits = static_cast<size_t>(m.offset + m.statusOffset) + 18;
        EXPECT_EQ(mf.bytes.substr(digits, 4), "0001");
        EXPECT_EQ(after.substr(digits, 4), "0009");
        // "0001" and "0009" share their first three characters, so exactly one byte in the whole
        // file may differ, at digits + 3. Every other message and every line end stays as written.
        EXPECT_EQ(Differences(mf.bytes, after), (std::vector<size_t>{digits + 3}));  // "0001" -> "0009"
        EXPECT_FALSE(std::filesystem::exists(dir / "Inbox.msf"));
        // The wiped message's in-memory record gets deleted = 1, while the loop below checks that
        // both other records keep 0.
        ASSERT_NE(FindRecord(app, m.id), nullptr);
        EXPECT_EQ(FindRecord(app, m.id)->deleted, 1);
        for (size_t other = 0; other < 3; ++other) {
            if (other != target) {
                EXPECT_EQ(FindRecord(app, mf.messages[other].id)->deleted, 0);
            }
        }
    }
}

// The name generator takes each case's name, so the instantiated tests end in Crlf, Lf and Pop3.
INSTANTIATE_TEST_SUITE_P(LineEnds, WipeEachLineEnd,
                         ::testing::Values(LineEndCase{"Crlf", gen::LineEnds::Crlf}, LineEndCase{"Lf", gen::LineEnds::Lf},
                                           LineEndCase{"Pop3", gen::LineEnds::Pop3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first wipe deletes the summary, and the second wipe must still succeed without it. Each wipe
// changes one byte, so two positions differ in total.
TEST(Wipe, TwoWipesInOneMailfolderBothSucceedAfterTheSummaryIsGone) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(4));
    WriteFile(dir / "Inbox.msf", kMorkSummaryText);
    ASSERT_TRUE(Succeeded(WipeMessage(app, mf.messages[1])));
    EXPECT_FALSE(std::filesystem::exists(dir / "Inbox.msf"));
    ASSERT_TRUE(Succeeded(WipeMessage(app, mf.messages[3])));
    const std::string after = ReadFile(dir / "Inbox");
    EXPECT_EQ(Differences(mf.bytes, after).size(), 2u);
    EXPECT_EQ(FindRecord(app, mf.messages[1].id)->deleted, 1);
    EXPECT_EQ(FindRecord(app, mf.messages[3].id)->deleted, 1);
}

// The second wipe finds "0009" already in place. It still succeeds and leaves the file byte for
// byte as the first wipe left it.
TEST(Wipe, AWipedMessageCanBeWipedAgainWithoutChange) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    ASSERT_TRUE(Succeeded(WipeMessage(app, mf.messages[0])));
    const std::string once = ReadFile(dir / "Inbox");
    ASSERT_TRUE(Succeeded(WipeMessage(app, mf.messages[0])));
    EXPECT_EQ(ReadFile(dir / "Inbox"), once);
}

TEST(Wipe, KeepsOtherStatusValuesOutOfTheWayOfTheHexCheck) {
    // Any four hexadecimal digits are rewritten, in either letter case.
    for (const char* status : {"0000", "000B", "0019", "00ff", "8000"}) {
        TempDir dir;
        CTavixTApp app;
        // A single message with a chosen status value. Every value in the list ends as the same
        // "0009", so the old digits are replaced, not combined: "8000" does not become "8009".
        auto messages = SampleMessages(1);
        messages[0].status = status;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", messages);
        EXPECT_TRUE(Succeeded(WipeMessage(app, mf.messages[0]))) << status;
        // Reading at statusOffset alone, without adding the message offset, relies on the only
        // message starting at file position 0.
        EXPECT_EQ(ReadFile(dir / "Inbox").substr(static_cast<size_t>(mf.messages[0].statusOffset), 22),
                  "X-Mozilla-Status: 0009");
    }
}

// --- Stale records ---------------------------------------------------------

struct StaleCase {
    const char* name;
    // Each shift is added to the matching field of a correct record. zeroStatus sets the status
    // offset to 0 instead of shifting it.
    int64_t offsetShift;
    int64_t statusShift;
    int64_t sizeShift;
    bool zeroStatus;
};
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class WipeStaleRecord : public ::testing::TestWithParam<StaleCase> {};

TEST_P(WipeStaleRecord, NeverChangesAByte) {
    const StaleCase& c = GetParam();
    TempDir dir;
    CTavixTApp app;
    Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    WriteFile(dir / "Inbox.msf", kMorkSummaryText);
    // The middle of three messages, so small shifts either way land in real neighbouring bytes
    // rather than past either end of the file.
    STR_MESSAGE m = mf.messages[1];
    m.offset += c.offsetShift;
    m.statusOffset = c.zeroStatus ? 0 : m.statusOffset + c.statusShift;
    m.size += c.sizeShift;

    // IsWipeTarget must refuse the raw fields on its own, and WipeMessage must fail as well. A
    // refused wipe changes no byte, leaves the summary file in place and keeps deleted at 0.
    EXPECT_FALSE(IsWipeTarget(mf.path, m.offset, m.size, m.statusOffset));
    EXPECT_FALSE(Succeeded(WipeMessage(app, m)));
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
    EXPECT_TRUE(std::filesystem::exists(dir / "Inbox.msf"));
    // The shifts never touch m.id, so this still looks up message 1's record.
    EXPECT_EQ(FindRecord(app, m.id)->deleted, 0);
}

// The refused cases cover the offset moved a few bytes either way, the status line moved by one, a
// status offset of 0, an offset into the body, an offset before the start or past the end, and a
// size 400 bytes short or 100000 bytes too long.
INSTANTIATE_TEST_SUITE_P(
    Cases, WipeStaleRecord,
    ::testing::Values(StaleCase{"OffsetPlus1", 1, 0, 0, false}, StaleCase{"OffsetPlus3", 3, 0, 0, false},
                      StaleCase{"OffsetMinus2", -2, 0, 0, false}, StaleCase{"OffsetMinus5", -5, 0, 0, false},
                      // both shifted together: the status line is still found, but not the separator
                      StaleCase{"BothShiftedBy4", 4, -4, 0, false}, StaleCase{"StatusPlus1", 0, 1, 0, false},
                      StaleCase{"StatusMinus1", 0, -1, 0, false}, StaleCase{"StatusZero", 0, 0, 0, true},
                      StaleCase{"OffsetIntoBody", 300, 0, 0, false}, StaleCase{"NegativeOffset", -100000, 0, 0, false},
                      StaleCase{"BeyondTheFile", 1000000, 0, 0, false},
                      StaleCase{"SizeShorterThanTheHeader", 0, 0, -400, false},
                      StaleCase{"SizeBeyondTheFile", 0, 0, 100000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WipeStale, RecordPointingIntoAnotherMessagesBodyAtLookAlikeLines) {
    // The body holds a quoted separator and a status line: a record that points at the
    // "From - " after the ">" and at that body status line passes every test but two
    // (line start, and the status line lying in the header block).
    TempDir dir;
    CTavixTApp app;
    auto messages = SampleMessages(2);
    messages[0].body = "Quoted:\nFrom - Sat Dec 12 10:00:00 2026\nX-Mozilla-Status: 0001\nend\n";
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", messages);
    // quoted is the position of the '>' that the writer put before the body's separator line.
    // Searching after it finds the body's look-alike status line, not message 0's header line.
    const size_t quoted = mf.bytes.find(">From - ");
    const size_t bodyStatus = mf.bytes.find("X-Mozilla-Status: 0001", quoted);
    ASSERT_NE(quoted, std::string::npos);
    ASSERT_NE(bodyStatus, std::string::npos);

    STR_MESSAGE atQuote = mf.messages[0];
    // quoted + 1 skips the '>', so the offset lands on "From - ". The status offset is relative to
    // that, so offset + statusOffset is exactly the body status line, and size reaches message 1's
    // separator.
    atQuote.offset = static_cast<int64_t>(quoted + 1);
    atQuote.statusOffset = static_cast<int64_t>(bodyStatus - quoted - 1);
    atQuote.size = static_cast<int64_t>(mf.messages[1].offset) - atQuote.offset;
    EXPECT_FALSE(Succeeded(WipeMessage(app, atQuote)));

    STR_MESSAGE bodyLine = mf.messages[0];
    // Message 0's real separator, with the status offset moved down to the body's status line.
    // That line lies inside the message but past its header block.
    bodyLine.statusOffset = static_cast<int64_t>(bodyStatus) - bodyLine.offset;
    EXPECT_FALSE(Succeeded(WipeMessage(app, bodyLine)));

    // The next message's status line, reached from this message's separator.
    STR_MESSAGE crossing = mf.messages[0];
    crossing.statusOffset = mf.messages[1].offset + mf.messages[1].statusOffset;
    // The size covers the whole file, so the size bound cannot be what refuses this record.
    crossing.size = static_cast<int64_t>(mf.bytes.size());
    EXPECT_FALSE(Succeeded(WipeMessage(app, crossing)));

    // None of the three refused records may have changed a byte.
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
}

TEST(WipeStale, StatusLinesThatAreNotFourHexDigitsAndALineEnd) {
    // Three digits, a non-hex letter, a fifth character, an inner space and a trailing space. Each
    // fails the four-hex-digits-then-line-end check, and the file stays unchanged.
    for (const char* status : {"000", "00G1", "0001x", "00 1", "0001 "}) {
        TempDir dir;
        CTavixTApp app;
        auto messages = SampleMessages(2);
        messages[0].status = status;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", messages);
        EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0]))) << status;
        EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes) << status;
    }
}

TEST(WipeStale, MessageWithoutStatusLineIsNotWiped) {
    TempDir dir;
    CTavixTApp app;
    auto messages = SampleMessages(2);
    messages[1].status.clear();
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", messages);
    // Without a status line the writer records statusOffset 0, the same value the StatusZero case
    // refuses.
    ASSERT_EQ(mf.messages[1].statusOffset, 0);
    EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[1])));
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
}

TEST(WipeStale, FirstMessageWithLinesBeforeItsSeparatorIsNotWiped) {
    TempDir dir;
    CTavixTApp app;
    // A "garbage" line is written before the first separator. The test expects the first message
    // refused and the second wiped, so exactly one byte changes.
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2), gen::LineEnds::Crlf, "garbage\r\n");
    EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0])));
    EXPECT_TRUE(Succeeded(WipeMessage(app, mf.messages[1])));
    EXPECT_EQ(Differences(mf.bytes, ReadFile(dir / "Inbox")).size(), 1u);
}

// --- Files that cannot be used -------------------------------------------

TEST(WipeFiles, MissingMailfolderFails) {
    TempDir dir;
    CTavixTApp app;
    Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(1));
    // The record still names the deleted path. The wipe must fail and must not create the file
    // again.
    std::filesystem::remove(dir / "Inbox");
    EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0])));
    EXPECT_FALSE(std::filesystem::exists(dir / "Inbox"));
}

TEST(WipeFiles, LockedByAnotherProgramFailsWithoutChange) {
    for (int lockType : {LOCK_EX, LOCK_SH}) {
        TempDir dir;
        CTavixTApp app;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
        WriteFile(dir / "Inbox.msf", kMorkSummaryText);
        // A second open file description in this same process. flock locks belong to open file
        // descriptions, so this lock conflicts with the one taken on the wipe's own descriptor.
        const int other = ::open(mf.path.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, lockType), 0);
        // With either a shared or an exclusive lock held, the wipe returns failure instead of
        // waiting. It changes nothing and leaves the summary file.
        EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0])));
        EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
        EXPECT_TRUE(std::filesystem::exists(dir / "Inbox.msf"));
        ::close(other);
        // Closing the descriptor drops its flock, so the same record is wiped now.
        EXPECT_TRUE(Succeeded(WipeMessage(app, mf.messages[0]))) << "works once the lock is released";
    }
}

TEST(WipeFiles, SummaryPathThatIsTheMailfolderItselfIsNeverRemoved) {
    TempDir dir;
    CTavixTApp app;
    Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    STR_MESSAGE m = mf.messages[0];
    // Points the summary path at the mailfolder itself. The wipe still succeeds, and the
    // mailfolder must not be deleted as if it were the summary.
    m.mailfolder.Change().summaryPath = m.mailfolder->path;
    EXPECT_TRUE(Succeeded(WipeMessage(app, m)));
    EXPECT_TRUE(std::filesystem::exists(dir / "Inbox"));
    // A hard link named like a summary file is the same file.
    std::filesystem::create_hard_link(dir / "Inbox", dir / "Inbox.msf");
    // Message 1's record keeps the usual summary name, which now links to the mailfolder's inode,
    // and the test expects that name to survive the wipe.
    EXPECT_TRUE(Succeeded(WipeMessage(app, mf.messages[1])));
    EXPECT_TRUE(std::filesystem::exists(dir / "Inbox.msf"));
}

TEST(WipeFiles, WorksBeyondTwoGibibytes) {
    TempDir dir;
    CTavixTApp app;
    const std::string message = gen::RenderMessage(SampleMessages(1)[0]);
    // (3 << 30) + 7 = 3221225479, which is past 2147483647, so the offset does not fit in a signed
    // 32-bit value.
    const int64_t at = (int64_t{3} << 30) + 7;  // 3 GiB and a bit, sparse
    const std::string path = (dir / "Big").string();
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // A newline just before the message makes its separator start a line. The bytes before it
        // stay an unwritten hole, so the file takes little disk space.
        ASSERT_EQ(::pwrite(fd, "\n", 1, at - 1), 1);
        ASSERT_EQ(::pwrite(fd, message.data(), message.size(), at), static_cast<ssize_t>(message.size()));
        ::close(fd);
    }
    // A record built by hand rather than taken from the app's table. It sets only the id, path,
    // offset, size and status offset.
    STR_MESSAGE m;
    m.id = 1;
    m.mailfolder.Change().path = path;
    m.offset = at;
    m.size = static_cast<int64_t>(message.size());
    m.statusOffset = static_cast<int64_t>(message.find("X-Mozilla-Status: "));
    EXPECT_EQ(ReadStoredMessage(m), message);
    ASSERT_TRUE(Succeeded(WipeMessage(app, m)));
    std::string status(22, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Reads back the 22 bytes at the absolute status position, using a 64-bit offset.
    ASSERT_EQ(::pread(fd, status.data(), 22, at + m.statusOffset), 22);
    ::close(fd);
    EXPECT_EQ(status, "X-Mozilla-Status: 0009");
}

// --- Reading -------------------------------------------------------------

TEST(ReadStored, ReturnsExactlyTheMessageBytes) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    for (const auto& m : mf.messages)
        EXPECT_EQ(ReadStoredMessage(m), mf.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)));
}

TEST(ReadStored, EmptyForStaleRecordsMissingFilesAndExclusiveLocks) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    STR_MESSAGE shifted = mf.messages[1];
    shifted.offset += 1;
    // Shifted by one byte, the record no longer starts at "From - ", and the read returns empty
    // rather than the bytes it points at.
    EXPECT_EQ(ReadStoredMessage(shifted), "");
    STR_MESSAGE missing = mf.messages[0];
    missing.mailfolder.Change().path = (dir / "Nope").string();
    EXPECT_EQ(ReadStoredMessage(missing), "");
    const int other = ::open(mf.path.c_str(), O_RDONLY);
    // Only an exclusive lock is tried here. While it is held the read returns empty, and once it
    // is closed the message reads again.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(ReadStoredMessage(mf.messages[0]), "");
    ::close(other);
    EXPECT_NE(ReadStoredMessage(mf.messages[0]), "");
}

TEST(Separator, LinesThatAreAndAreNot) {
    struct Case {
        const char* bytes;
        bool separator;
    } cases[] = {
        {"From - Thu Jan 01 00:00:00 1970\r\n", true},
        {"From - Thu Jan 01 00:00:00 1970\n", true},
        {"From - Mon Dec  1 10:30:00 2025\r\n", true},
        {"From - Thu Jan 01 00:00:00 1970 x\r\n", false},
        {"From sender Thu Jan 01 00:00:00 1970\r\n", false},
        {"From - Thu Jan 01 00:00:00 1970", false},
        {"From - Thu Jan 01 00:00:00 1970\r", false},
        {"from - Thu Jan 01 00:00:00 1970\r\n", false},
        {">From - Thu Jan 01 00:00:00 1970\r\n", false},
        {"From - Thu Jan 01 00-00-00 1970\r\n", false},
    };
    // A separator is "From - ", a date with colons in the time, then CRLF or LF and nothing more.
    // Two spaces before a one-digit day pass. Trailing text, a sender in place of "-", a missing
    // line end, a bare CR, lower-case "from", a leading ">" and dashes in the time are all
    // refused.
    for (const auto& c : cases) EXPECT_EQ(BeginsWithSeparatorLine(c.bytes), c.separator) << c.bytes;
}

}  // namespace
