// Transferring: the appended copy, its record, the tables, and refusals that leave both
// files as they were.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"
#include "actions/Wipe.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The exact stored bytes of message `i`, cut from the mailfolder's bytes at its record's offset
// and size; every expected copy is built from this.
std::string MessageBytes(const Mailfolder& mf, size_t i) {
    const auto& m = mf.messages[i];
    return mf.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
}

TEST(Transfer, CopiesEightBitAndNulBytesUnchanged) {
    TempDir dir;
    CTavixTApp app;
    auto messages = SampleMessages(3);
    // The explicit length 30 keeps the NUL and the " here\n" after it in the string; without it
    // the literal would end at the NUL.
    messages[1].body = std::string("bytes: \xE4\xF6\xFC\xFF\x80 and a NUL \0 here\n", 30) + "\x01\x7F end\n";
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", messages);
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    // Guards the test itself: if the NUL had not reached the stored message, the check below would
    // prove nothing about NUL bytes.
    ASSERT_NE(MessageBytes(mf, 1).find('\0'), std::string::npos);

    ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[1], dest)));
    // The copy is appended verbatim and followed by a CR LF line end, and nothing else is added.
    EXPECT_EQ(ReadFile(dir / "Archive"), MessageBytes(mf, 1) + "\r\n");
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes) << "the source is the caller's to wipe";
    EXPECT_EQ(ReadStoredMessage(app.messageTable.back()), MessageBytes(mf, 1));
}

// The source record is made a duplicate with a signature, so the test can show which of its fields
// carry over to the new record.
TEST(Transfer, UpdatesMessageCountAndMessageTable) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    const Mailfolder destination = WriteMailfolder(app, dir / "Archive", SampleMessages(2, "a"));
    const size_t records = app.messageTable.size();
    const int32_t lastId = app.recordIds.Last();
    STR_MESSAGE duplicate = mf.messages[2];
    duplicate.originalId = mf.messages[0].id;
    duplicate.signature = {1, 2, 3, 4, 5};
    duplicate.signatureReady = 1;

    ASSERT_TRUE(Succeeded(TransferMessage(app, duplicate, destination.node)));

    ASSERT_EQ(app.messageTable.size(), records + 1);
    const STR_MESSAGE& copy = app.messageTable.back();
    EXPECT_EQ(copy.id, lastId + 1);
    // The copy starts exactly at the destination's former end, so nothing is inserted before it
    // here.
    EXPECT_EQ(copy.offset, static_cast<int64_t>(destination.bytes.size()));
    EXPECT_EQ(copy.size, duplicate.size);
    EXPECT_EQ(copy.statusOffset, duplicate.statusOffset);
    EXPECT_EQ(copy.signature, duplicate.signature);
    EXPECT_EQ(copy.messageId, duplicate.messageId);
    EXPECT_EQ(copy.mailfolder->id, destination.node.id);
    EXPECT_EQ(copy.mailfolder->path, destination.node.path);
    // Two sample messages plus the copy make 3; the record's own mailfolder node and the app's
    // table must agree.
    EXPECT_EQ(copy.mailfolder->messageCount, 3);
    STR_MAILFOLDER node;
    ASSERT_TRUE(app.FindMailfolderById(destination.node.id, node));
    EXPECT_EQ(node.messageCount, 3);
    ASSERT_TRUE(app.FindMailfolderById(mf.node.id, node));
    EXPECT_EQ(node.messageCount, 3) << "the source count is unchanged";

    // The copy can then be wiped through its own record, like any message.
    EXPECT_TRUE(Succeeded(WipeMessage(app, copy)));
    // The source can be wiped after the copy's wipe; that wipe finishes the move and ends its
    // journal.
    EXPECT_TRUE(Succeeded(WipeMessage(app, duplicate)));
}

// A missing file and an empty file behave alike: the copy gets offset 0 and no line end is put
// before it.
TEST(Transfer, IntoEmptyOrMissingDestinationStartsAtZero) {
    for (bool exists : {false, true}) {
        TempDir dir;
        CTavixTApp app;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
        if (exists) WriteFile(dir / "Archive", "");
        const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
        ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], dest))) << exists;
        EXPECT_EQ(app.messageTable.back().offset, 0);
        EXPECT_EQ(ReadFile(dir / "Archive"), MessageBytes(mf, 0) + "\r\n");
        // The journal stays until the source is wiped: the move is complete only then.
        EXPECT_TRUE(std::filesystem::exists(TransferJournalPath(dest.path)));
        ASSERT_TRUE(Succeeded(WipeMessage(app, mf.messages[0])));
        EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
    }
}

// Only what is missing of a line end is added. "...end" gets "\r\n", "...CR\r" gets only "\n", and
// tails ending in "\n" get nothing. The copy's offset is the former size plus the added bytes,
// e.g. size + 1 for the CR case.
TEST(Transfer, DestinationNotEndingWithALineFeedGetsALineEndFirst) {
    struct Case {
        const char* tail;
        const char* added;
    } cases[] = {{"last line without end", "\r\n"}, {"last line with CR\r", "\n"}, {"ends\r\n", ""}, {"ends\n", ""}};
    for (const auto& c : cases) {
        TempDir dir;
        CTavixTApp app;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
        const std::string before = "From - Sat Dec 12 10:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\n" + std::string(c.tail);
        WriteFile(dir / "Archive", before);
        const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
        ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[1], dest))) << c.tail;
        const STR_MESSAGE& copy = app.messageTable.back();
        EXPECT_EQ(ReadFile(dir / "Archive"), before + c.added + MessageBytes(mf, 1) + "\r\n");
        EXPECT_EQ(copy.offset, static_cast<int64_t>(before.size() + std::string(c.added).size()));
        // The copy must begin at a separator and pass the wipe's own check, so that a later wipe
        // through this record is accepted.
        EXPECT_TRUE(IsSeparatorAt(dest.path, copy.offset));
        EXPECT_TRUE(IsWipeTarget(dest.path, copy.offset, copy.size, copy.statusOffset));
    }
}

// Five spellings of one file: the plain path, a detour through sub/.., a hard link, a symlink and
// a /./ step. The hard link shares no path text with the mailfolder, yet it must be refused too.
// Each refusal leaves the file and the table unchanged.
TEST(Transfer, NeverIntoItsOwnMailfolderWhateverThePathSpelling) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_hard_link(dir / "Inbox", dir / "HardLink");
    std::filesystem::create_symlink(dir / "Inbox", dir / "SymLink");
    for (const std::string& spelling : {mf.path, (dir / "sub" / ".." / "Inbox").string(), (dir / "HardLink").string(),
                                        (dir / "SymLink").string(), dir.str() + "/./Inbox"}) {
        STR_MAILFOLDER dest = mf.node;
        dest.path = spelling;
        const size_t records = app.messageTable.size();
        EXPECT_FALSE(Succeeded(TransferMessage(app, mf.messages[0], dest))) << spelling;
        EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes) << spelling;
        EXPECT_EQ(app.messageTable.size(), records);
    }
}

TEST(Transfer, PathsDifferingOnlyInLetterCaseAreTwoMailfoldersOnLinux) {
    // Paths compare as the file system does: exactly on Linux (ignoring ASCII case on Windows).
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    // INBOX differs from Inbox only in letter case.
    const STR_MAILFOLDER dest = AddNode(app, dir / "INBOX");
#ifdef _WIN32
    EXPECT_FALSE(Succeeded(TransferMessage(app, mf.messages[0], dest)));
#else
    ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], dest)));
    EXPECT_EQ(ReadFile(dir / "INBOX"), MessageBytes(mf, 0) + "\r\n");
#endif
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
}

// Shifts applied to a correct record of message 1, making it point beside the stored message.
struct StaleSource {
    const char* name;
    int64_t offsetShift;
    int64_t sizeShift;
};
void PrintTo(const StaleSource& c, std::ostream* os) { *os << c.name; }

class TransferStaleSource : public ::testing::TestWithParam<StaleSource> {};

// Each stale record is refused both for an existing destination and for a missing one, and the
// missing one must not be created by the attempt.
TEST_P(TransferStaleSource, CopiesNothing) {
    const StaleSource& c = GetParam();
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    const std::string archive = "From - Sat Dec 12 10:00:00 2026\r\n\r\n";
    WriteFile(dir / "Archive", archive);
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    const STR_MAILFOLDER missing = AddNode(app, dir / "NewFolder");
    STR_MESSAGE m = mf.messages[1];
    m.offset += c.offsetShift;
    m.size += c.sizeShift;
    const size_t records = app.messageTable.size();
    EXPECT_FALSE(Succeeded(TransferMessage(app, m, dest)));
    EXPECT_FALSE(Succeeded(TransferMessage(app, m, missing)));
    EXPECT_EQ(ReadFile(dir / "Archive"), archive);
    EXPECT_FALSE(std::filesystem::exists(dir / "NewFolder"));
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
    EXPECT_EQ(app.messageTable.size(), records);
}

// OffsetPlus1 lands one byte into the separator line, and SizeOneLong reaches the first byte of
// the next message. NegativeOffset is -1048576, before the start of the file.
INSTANTIATE_TEST_SUITE_P(Cases, TransferStaleSource,
                         ::testing::Values(StaleSource{"OffsetPlus1", 1, 0}, StaleSource{"OffsetMinus3", -3, 0},
                                           StaleSource{"OffsetIntoBody", 250, 0},
                                           StaleSource{"SizeOneShort", 0, -1}, StaleSource{"SizeTenShort", 0, -10},
                                           StaleSource{"SizeOneLong", 0, 1},
                                           StaleSource{"SizeBeyondTheFile", 0, 1 << 20},
                                           StaleSource{"NegativeOffset", -1 << 20, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transfer, LastMessageOfTheFileIsCopiedAndARecordSpanningTwoMessagesIsNot) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    EXPECT_TRUE(Succeeded(TransferMessage(app, mf.messages[2], dest))) << "ends at the end of the file";
    STR_MESSAGE two = mf.messages[0];
    // The two-message record starts at a separator and ends just before one, but holds message 1's
    // separator inside it; that inner separator is what must make it fail.
    two.size += mf.messages[1].size;  // ends right before a separator, but holds another one
    EXPECT_FALSE(Succeeded(TransferMessage(app, two, dest))) << "a record is one stored message or none";
    EXPECT_EQ(ReadFile(dir / "Archive"), MessageBytes(mf, 2) + "\r\n");
}

// The four destinations are a default node with an empty path, a directory, a path whose parent
// folders do not exist, and a named pipe. None may add a record beyond the source's two or touch
// the source.
TEST(TransferFiles, UnusableDestinationsFail) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    std::filesystem::create_directory(dir / "Folder.sbd");
    STR_MAILFOLDER empty;
    STR_MAILFOLDER directory = AddNode(app, dir / "Folder.sbd");
    directory.path = (dir / "Folder.sbd").string();
    STR_MAILFOLDER missingParent = AddNode(app, dir / "no" / "such" / "Archive");
    ASSERT_EQ(::mkfifo((dir / "Pipe").c_str(), 0600), 0);
    STR_MAILFOLDER pipe = AddNode(app, dir / "Pipe");  // must fail at once, not wait for a writer
    for (const STR_MAILFOLDER& dest : {empty, directory, missingParent, pipe}) {
        EXPECT_FALSE(Succeeded(TransferMessage(app, mf.messages[0], dest))) << dest.path;
    }
    EXPECT_EQ(app.messageTable.size(), 2u);
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
}

TEST(TransferFiles, LockedSourceOrDestinationFailsWithoutChange) {
    struct Case {
        bool lockSource;
        int lockType;
    } cases[] = {{true, LOCK_EX}, {false, LOCK_EX}, {false, LOCK_SH}};
    for (const auto& c : cases) {
        TempDir dir;
        CTavixTApp app;
        const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
        const Mailfolder destination = WriteMailfolder(app, dir / "Archive", SampleMessages(1, "a"));
        // flock locks belong to the open file description, so this separate descriptor conflicts
        // with the transfer's own locks even inside this one process.
        const int other = ::open((c.lockSource ? mf.path : destination.path).c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, c.lockType), 0);
        EXPECT_FALSE(Succeeded(TransferMessage(app, mf.messages[0], destination.node)));
        EXPECT_EQ(ReadFile(dir / "Archive"), destination.bytes);
        EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
        ::close(other);
        // Once the lock is gone the same transfer succeeds, so the refusal above came from the
        // lock alone.
        EXPECT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], destination.node)));
    }
}

// Reading the source needs no exclusive access, so a reader's shared lock must not block the copy.
TEST(TransferFiles, ASharedLockOnTheSourceDoesNotStopACopy) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    const int other = ::open(mf.path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    EXPECT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], dest)));
    ::close(other);
}

// --- Failures inside the append -----------------------------------------

int failAtCall = 0;
// Counts the hooked file steps. `FailNthCall` fails only the step whose count equals `failAtCall`;
// -1 never matches, which lets a run just count.
int callsSeen = 0;
bool FailNthCall(const STR_FILE_STEP&) { return ++callsSeen != failAtCall; }

class FaultSeam : public ::testing::Test {
protected:
    // Removes the hook even when an ASSERT ends the test early, so later tests run without
    // injected faults.
    void TearDown() override { SetFileFaultHook(nullptr); }
};

// The first pass counts the hooked steps of a good transfer, and each later pass fails step n
// alone. "no line end" makes the transfer also write a line end, so that step is covered. After
// any failure the destination is back to its old bytes or absent, the journal is gone, and the
// table keeps its 2 records.
TEST_F(FaultSeam, EveryFailingStepLeavesTheDestinationAtItsFormerLength) {
    // Count the changing calls of one transfer, then fail each of them in turn.
    for (bool destinationExists : {true, false}) {
        int total = 0;
        {
            TempDir dir;
            CTavixTApp app;
            const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
            if (destinationExists) WriteFile(dir / "Archive", "no line end");
            callsSeen = 0;
            failAtCall = -1;
            SetFileFaultHook(FailNthCall);
            ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], AddNode(app, dir / "Archive"))));
            SetFileFaultHook(nullptr);
            total = callsSeen;
        }
        // At least the journal, the line end, the copy and the "copied" mark.
        ASSERT_GE(total, 4);
        for (int n = 1; n <= total; ++n) {
            TempDir dir;
            CTavixTApp app;
            const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
            if (destinationExists) WriteFile(dir / "Archive", "no line end");
            const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
            callsSeen = 0;
            failAtCall = n;
            SetFileFaultHook(FailNthCall);
            const bool ok = Succeeded(TransferMessage(app, mf.messages[0], dest));
            SetFileFaultHook(nullptr);
            const std::string journal = TransferJournalPath(dest.path);
            // Every changing call of a transfer matters, the last being the journal's
            // "copied" mark: without it the source may not be wiped.
            EXPECT_FALSE(ok) << "failing call " << n;
            if (!ok) {
                if (destinationExists)
                    EXPECT_EQ(ReadFile(dir / "Archive"), "no line end") << "failing call " << n;
                else
                    EXPECT_FALSE(std::filesystem::exists(dir / "Archive")) << "failing call " << n;
                EXPECT_FALSE(std::filesystem::exists(journal)) << "failing call " << n;
                EXPECT_EQ(app.messageTable.size(), 2u);
            }
            EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
        }
    }
}

// Failing the wipe's first hooked step must leave the source bytes, the summary file and the
// record's deleted flag all as they were.
TEST_F(FaultSeam, AFailedWriteOfTheWipeReportsFailureAndMarksNothing) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    WriteFile(dir / "Inbox.msf", kMorkSummaryText);
    callsSeen = 0;
    failAtCall = 1;
    SetFileFaultHook(FailNthCall);
    EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0])));
    SetFileFaultHook(nullptr);
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
    EXPECT_TRUE(std::filesystem::exists(dir / "Inbox.msf"));
    EXPECT_EQ(app.messageTable[0].deleted, 0);
}

TEST(TransferCounters, AWipeWritesTwentyTwoBytesAndATransferAppendsOnce) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
    const Mailfolder destination = WriteMailfolder(app, dir / "Archive", SampleMessages(2, "a"));
    const STR_MESSAGE& m = mf.messages[1];

    ResetFileCounters();
    ASSERT_TRUE(Succeeded(WipeMessage(app, m)));
    STR_FILE_COUNTERS c = FileCounters();
    // 22 bytes is the length of the whole status line "X-Mozilla-Status: 0009".
    EXPECT_EQ(c.bytesWritten, 22u);
    EXPECT_EQ(c.writeCalls, 1u);
    // Reads are bounded by the header up to the status line, with 25 bytes of room for that line
    // and its end.
    EXPECT_LE(c.bytesRead, static_cast<uint64_t>(m.statusOffset + 25)) << "the header up to the status line";

    ResetFileCounters();
    ASSERT_TRUE(Succeeded(TransferMessage(app, m, destination.node)));
    c = FileCounters();
    // The message once (with the byte before it and the start of the next), its header up to
    // the status line once more for the wipe's check, the last byte of the destination; the
    // small journal is written and marked "copied".
    EXPECT_LE(c.bytesRead, static_cast<uint64_t>(m.size + 1 + 33 + 1 + m.statusOffset + 25));
    // Whatever was written beyond the copy and its CR LF is journal; e.g. 350 bytes written for a
    // 200-byte message leaves 148.
    const uint64_t journalBytes = c.bytesWritten - static_cast<uint64_t>(m.size + 2);
    EXPECT_LT(journalBytes, 600u);
    EXPECT_EQ(c.writeCalls, 3u) << "the journal, the copy in one write, the journal's mark";
    // The destination here already ends with a line end, so it grows by exactly the message plus
    // CR LF.
    EXPECT_EQ(FileSizeOf(destination.path), static_cast<int64_t>(destination.bytes.size()) + m.size + 2);
}

TEST(TransferLarge, OffsetsBeyondTwoGibibytesInTheDestination) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    const std::string big = (dir / "Big").string();
    // 5 GiB plus 3 is 5368709123 bytes, above any 32-bit offset; only the last two bytes are
    // written, so the file stays sparse.
    const int64_t former = (int64_t{5} << 30) + 3;  // sparse, 5 GiB
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        // Ending the file in "\r\n" means no line end is added, so the copy's offset must equal
        // the former size exactly.
        ASSERT_EQ(::pwrite(fd, "\r\n", 2, former - 2), 2);
        ::close(fd);
    }
    const STR_MAILFOLDER dest = AddNode(app, dir / "Big");
    ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[1], dest)));
    const STR_MESSAGE copy = app.messageTable.back();
    EXPECT_EQ(copy.offset, former);
    EXPECT_EQ(ReadStoredMessage(copy), MessageBytes(mf, 1));
    // Reading and wiping through the copy's record shows the large offset works past the append as
    // well.
    EXPECT_TRUE(Succeeded(WipeMessage(app, copy)));
}

}  // namespace
