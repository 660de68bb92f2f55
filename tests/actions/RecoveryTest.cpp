// Finishing an interrupted transfer: what the journal lets us cut away, and what it must not.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/Transfer.h"
#include "actions/TransferRecovery.h"
#include "actions/TransferJournal.h"
#include "actions/StatusLine.h"
#include "actions/UndoJournal.h"
#include "actions/Wipe.h"
#include "platform/FileIo.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A transfer interrupted after its copy was complete and synced: the journal beside the
// destination says "copied", and the source is not wiped yet. `app` is the next run.
struct Interrupted {
    TempDir dir;
    CTavixTApp app;
    Mailfolder source;
    STR_MAILFOLDER dest;
    std::string before;  // the destination before the transfer
    std::string after;   // the destination with the complete copy
    std::string journal;
    std::string copiedJournal;     // as the transfer left it
    std::string appendingJournal;  // as it read while the copy was being written

    explicit Interrupted(const std::string& initial = "From - Sat Dec 12 10:00:00 2026\r\n\r\nbody") {
        source = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
        before = initial;
        WriteFile(dir / "Archive", before);
        dest = AddNode(app, dir / "Archive");
        {
            CTavixTApp interrupted;  // the run that ended before it wiped the source
            EXPECT_TRUE(Succeeded(TransferMessage(interrupted, source.messages[1], dest)));
        }
        after = ReadFile(dir / "Archive");
        journal = TransferJournalPath(dest.path);
        EXPECT_TRUE(std::filesystem::exists(journal));
        copiedJournal = ReadFile(journal);
        EXPECT_TRUE(copiedJournal.ends_with("end\ncopied\n"));
        appendingJournal = copiedJournal.substr(0, copiedJournal.size() - 7);
    }
    void CutTo(size_t length) { std::filesystem::resize_file(dir / "Archive", length); }
    std::string SourceMessage(size_t i) const {
        const auto& m = source.messages[i];
        return source.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
    }
    std::string WipedSource(size_t i) const {
        std::string bytes = source.bytes;
        bytes.replace(static_cast<size_t>(source.messages[i].offset + source.messages[i].statusOffset), 22, kWipedStatusLine);
        return bytes;
    }
};

TEST(Recovery, NothingToDoWithoutAJournal) {
    TempDir dir;
    WriteFile(dir / "Archive", "x");
    EXPECT_EQ(RecoverInterruptedTransfer((dir / "Archive").string()), RecoveryResult::Nothing);
    EXPECT_EQ(RecoverInterruptedTransfer((dir / "Missing").string()), RecoveryResult::Nothing);
    EXPECT_EQ(ReadFile(dir / "Archive"), "x");
}

TEST(Recovery, JournalNameIsHiddenBesideTheMailfolder) {
    EXPECT_EQ(TransferJournalPath("/p/Mail/Local Folders/Inbox"), "/p/Mail/Local Folders/.Inbox.tavix-transfer");
    EXPECT_EQ(TransferJournalPath("Inbox"), ".Inbox.tavix-transfer");
}

TEST(Recovery, PartlyWrittenCopyIsCutAwayAtEveryLength) {
    Interrupted t;
    const std::string journalBytes = t.appendingJournal;
    ASSERT_GT(t.after.size(), t.before.size() + 3);
    const std::vector<size_t> lengths = {t.before.size() + 1, t.before.size() + 2, t.before.size() + 40,
                                         (t.before.size() + t.after.size()) / 2, t.after.size() - 2,
                                         t.after.size() - 1};
    for (size_t length : lengths) {
        WriteFile(t.dir / "Archive", t.after.substr(0, length));
        WriteFile(t.journal, journalBytes);
        EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::CutBack) << length;
        EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before) << length;
        EXPECT_FALSE(std::filesystem::exists(t.journal));
    }
}

TEST(Recovery, CopyEndingInZerosAfterAPowerLossIsCutAway) {
    // The file kept its new length but the last data written reads as zeros: that copy never
    // reached the disk whole, so its source was never wiped.
    Interrupted t;
    const std::string journalBytes = t.appendingJournal;
    const size_t start = t.before.size();
    for (size_t good : {size_t{0}, size_t{10}, (t.after.size() - start) / 2}) {
        for (size_t length : {start + good + 5, t.after.size()}) {
            std::string damaged = t.after.substr(0, length);
            std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(start + good), damaged.end(), '\0');
            WriteFile(t.dir / "Archive", damaged);
            WriteFile(t.journal, journalBytes);
            EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::CutBack) << good << " " << length;
            EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before);
        }
    }
}

TEST(Recovery, CompleteCopyIsKeptAndItsSourceWiped) {
    // Killed after the copy was synced and marked, before the source's wipe: the next run
    // finishes the move, so the message is live exactly once.
    Interrupted t;
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Finished);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.after);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), t.WipedSource(1));
    EXPECT_FALSE(std::filesystem::exists(t.journal));
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Nothing);
}

TEST(Recovery, CompleteCopyWhoseSourceIsWipedAlreadyStays) {
    // Killed between the source's wipe and the removal of the journal.
    Interrupted t;
    ASSERT_TRUE(Succeeded(WipeMessage(t.app, t.source.messages[1])));
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::KeptCopy);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.after);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), t.WipedSource(1));
    EXPECT_FALSE(std::filesystem::exists(t.journal));
}

TEST(Recovery, CompleteCopyNotYetMarkedIsCutAwayAndItsSourceStays) {
    // Killed after the append's sync, before the journal said "copied": the source was never
    // wiped, so the copy goes.
    Interrupted t;
    WriteFile(t.journal, t.appendingJournal);
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::CutBack);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), t.source.bytes);
}

TEST(Recovery, PartialCopyIsCutAwayAfterItsSourceWasWipedByAnotherScan) {
    // Killed inside the append; then a wipe-only scan that did not read the destination wiped
    // the source as a duplicate. The tail still is the start of the copy: only the status
    // digits of the source differ from what was copied.
    Interrupted t;
    WriteFile(t.journal, t.appendingJournal);
    t.CutTo(t.before.size() + (t.after.size() - t.before.size()) / 2);
    ASSERT_TRUE(Succeeded(WipeMessage(t.app, t.source.messages[1])));
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::CutBack);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before);
}

TEST(Recovery, MessagesMarkedReadSinceStillFinishTheTransfer) {
    // Thunderbird ran in between and marked both the source and its copy read (0001 -> 0005).
    Interrupted t;
    const auto& m = t.source.messages[1];
    std::string source = t.source.bytes;
    source.replace(static_cast<size_t>(m.offset + m.statusOffset) + 18, 4, "0005");
    WriteFile(t.dir / "Inbox", source);
    std::string archive = t.after;
    archive.replace(t.before.size() + 2 + static_cast<size_t>(m.statusOffset) + 18, 4, "0005");
    WriteFile(t.dir / "Archive", archive);
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Finished);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), t.WipedSource(1));
    EXPECT_EQ(ReadFile(t.dir / "Archive"), archive);
}

TEST(Recovery, ACopyDeletedSinceKeepsItsSourceLive) {
    Interrupted t;
    const auto& m = t.source.messages[1];
    std::string archive = t.after;
    archive.replace(t.before.size() + 2 + static_cast<size_t>(m.statusOffset) + 18, 4, "0009");
    WriteFile(t.dir / "Archive", archive);
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Discarded);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), t.source.bytes);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), archive);
}

TEST(Recovery, ASourceChangedSinceIsNotWipedAndTheCopyStays) {
    Interrupted t;
    std::string changed = t.source.bytes;
    const auto& m = t.source.messages[1];
    changed[static_cast<size_t>(m.offset + m.size - 5)] ^= 1;  // a body byte
    WriteFile(t.dir / "Inbox", changed);
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::KeptCopy);
    EXPECT_EQ(ReadFile(t.dir / "Inbox"), changed);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.after);
}

TEST(Recovery, TheFinishingWipeJoinsTheUndoRecordOfTheCopy) {
    TempDir data;
    Interrupted t;
    std::filesystem::remove(t.journal);
    WriteFile(t.dir / "Archive", t.before);
    {
        CTavixTApp interrupted;
        interrupted.dataFolder = data.str() + "/";
        BeginUndoRecord(interrupted, "scan");
        ASSERT_TRUE(Succeeded(TransferMessage(interrupted, t.source.messages[1], t.dest)));
    }  // ended before the wipe and before the record's end
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Finished);
    std::vector<STR_UNDO_RECORD> records;
    ASSERT_TRUE(ReadUndoRecords(UndoJournalPath(data.str() + "/"), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].CountOf(UndoEntryType::Copy), 1);
    ASSERT_EQ(records[0].CountOf(UndoEntryType::Wipe), 1);
    const STR_UNDO_ENTRY& wipe = records[0].entries.back();
    EXPECT_EQ(wipe.offset, t.source.messages[1].offset);
    EXPECT_EQ(wipe.digits, "0001");
}

TEST(Recovery, NextTransferFinishesTheInterruptedOneFirst) {
    Interrupted t;
    WriteFile(t.journal, t.appendingJournal);
    t.CutTo(t.before.size() + 10);
    ASSERT_TRUE(Succeeded(TransferMessage(t.app, t.source.messages[2], t.dest)));
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before + "\r\n" + t.SourceMessage(2) + "\r\n");
    EXPECT_EQ(t.app.messageTable.back().offset, static_cast<int64_t>(t.before.size() + 2));
    ASSERT_TRUE(Succeeded(WipeMessage(t.app, t.source.messages[2])));
    EXPECT_FALSE(std::filesystem::exists(t.journal));
}

TEST(Recovery, ATransferWhoseSourceCannotBeWipedIsTakenBack) {
    TempDir dir;
    CTavixTApp app;
    const Mailfolder mf = WriteMailfolder(app, dir / "Inbox", SampleMessages(2));
    const std::string before = "From - Sat Dec 12 10:00:00 2026\r\n\r\nbody";
    WriteFile(dir / "Archive", before);
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    ASSERT_TRUE(Succeeded(TransferMessage(app, mf.messages[0], dest)));
    const int other = ::open(mf.path.c_str(), O_RDONLY);  // another program locks the source now
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_FALSE(Succeeded(WipeMessage(app, mf.messages[0])));
    ::close(other);
    EXPECT_EQ(ReadFile(dir / "Archive"), before);
    EXPECT_EQ(ReadFile(dir / "Inbox"), mf.bytes);
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
    EXPECT_EQ(app.messageTable.back().deleted, 1) << "the copy's record";
}

struct Foreign {
    const char* name;
    void (*change)(Interrupted& t);
    RecoveryResult expected;
    bool copied = false;  // the journal as the transfer left it; else as while appending
};
void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class RecoveryLeavesOthersData : public ::testing::TestWithParam<Foreign> {};

TEST_P(RecoveryLeavesOthersData, FileIsNotTouched) {
    Interrupted t;
    WriteFile(t.journal, GetParam().copied ? t.copiedJournal : t.appendingJournal);
    GetParam().change(t);
    const std::string now = ReadFile(t.dir / "Archive");
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), GetParam().expected);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), now);
    EXPECT_FALSE(std::filesystem::exists(t.journal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryLeavesOthersData,
    ::testing::Values(
        // Another program appended a message after the partial copy.
        Foreign{"AppendedAfterPartialCopy",
                [](Interrupted& t) {
                    t.CutTo(t.before.size() + 30);
                    WriteFile(t.dir / "Archive",
                              ReadFile(t.dir / "Archive") + "\r\nFrom - Sat Dec 12 11:00:00 2026\r\n\r\nx\r\n");
                },
                RecoveryResult::Discarded},
        Foreign{"AppendedAfterCompleteCopy",
                [](Interrupted& t) { WriteFile(t.dir / "Archive", t.after + "From - Sat Dec 12 11:00:00 2026\r\n"); },
                RecoveryResult::Discarded},
        Foreign{"TailRewrittenBySomeoneElse",
                [](Interrupted& t) {
                    std::string changed = t.after.substr(0, t.after.size() - 5);
                    changed[t.before.size() + 50] ^= 1;
                    WriteFile(t.dir / "Archive", changed);
                },
                RecoveryResult::Discarded},
        Foreign{"CompleteLengthButOtherBytes",
                [](Interrupted& t) {
                    std::string changed = t.after;
                    changed[changed.size() - 3] ^= 1;
                    WriteFile(t.dir / "Archive", changed);
                },
                RecoveryResult::Discarded},
        Foreign{"CompactedShorter", [](Interrupted& t) { t.CutTo(t.before.size() - 3); }, RecoveryResult::Discarded},
        // The journal says "copied": the copy is left alone unless it is intact, and the
        // source is wiped only for an intact copy.
        Foreign{"CopiedThenAppendedAfter",
                [](Interrupted& t) { WriteFile(t.dir / "Archive", t.after + "From - Sat Dec 12 11:00:00 2026\r\n"); },
                RecoveryResult::Finished, true},
        Foreign{"CopiedThenCopyChanged",
                [](Interrupted& t) {
                    std::string changed = t.after;
                    changed[changed.size() - 3] ^= 1;
                    WriteFile(t.dir / "Archive", changed);
                },
                RecoveryResult::Discarded, true},
        Foreign{"CopiedThenCompacted", [](Interrupted& t) { t.CutTo(t.before.size()); }, RecoveryResult::Discarded, true},
        Foreign{"NothingWasAppended", [](Interrupted& t) { t.CutTo(t.before.size()); }, RecoveryResult::Discarded},
        Foreign{"FileReplaced",
                [](Interrupted& t) {
                    const std::string partial = t.after.substr(0, t.before.size() + 20);
                    // Made while the old file still exists, so that it is another file.
                    WriteFile(t.dir / "Archive.new", partial);
                    std::filesystem::rename(t.dir / "Archive.new", t.dir / "Archive");
                },
                RecoveryResult::Discarded},
        Foreign{"TornJournal",
                [](Interrupted& t) {
                    t.CutTo(t.before.size() + 20);
                    const std::string j = ReadFile(t.journal);
                    WriteFile(t.journal, j.substr(0, j.size() - 4));
                },
                RecoveryResult::Discarded},
        Foreign{"SourceChangedSince",
                [](Interrupted& t) {
                    t.CutTo(t.before.size() + 20);
                    WriteFile(t.dir / "Inbox", t.source.bytes.substr(3));
                },
                RecoveryResult::Discarded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recovery, MissingMailfolderDropsItsJournal) {
    Interrupted t;
    std::filesystem::remove(t.dir / "Archive");
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), RecoveryResult::Discarded);
    EXPECT_FALSE(std::filesystem::exists(t.journal));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "Archive"));
}

}  // namespace
