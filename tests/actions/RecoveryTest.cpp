// Finishing an interrupted transfer: what the journal lets us cut away, and what it must not.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/MessageActions.h"
#include "platform/FileIo.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

bool KeepJournal(const STR_FILE_STEP& step) {
    return !(step.step == FileStep::Remove && step.path.find(".tavix-transfer") != std::string_view::npos);
}

// A transfer whose journal stayed behind, as after a crash right before its removal.
struct Interrupted {
    TempDir dir;
    CTavixTApp app;
    Mailfolder source;
    STR_MAILFOLDER dest;
    std::string before;  // the destination before the transfer
    std::string after;   // the destination with the complete copy
    std::string journal;

    explicit Interrupted(const std::string& initial = "From - Sat Dec 12 10:00:00 2026\r\n\r\nbody") {
        source = WriteMailfolder(app, dir / "Inbox", SampleMessages(3));
        before = initial;
        WriteFile(dir / "Archive", before);
        dest = AddNode(app, dir / "Archive");
        SetFileFaultHook(KeepJournal);
        const bool ok = TransferMessage(app, source.messages[1], dest);
        SetFileFaultHook(nullptr);
        EXPECT_TRUE(ok);
        after = ReadFile(dir / "Archive");
        journal = TransferJournalPath(dest.path);
        EXPECT_TRUE(std::filesystem::exists(journal));
    }
    void CutTo(size_t length) { std::filesystem::resize_file(dir / "Archive", length); }
};

TEST(Recovery, NothingToDoWithoutAJournal) {
    TempDir dir;
    WriteFile(dir / "Archive", "x");
    EXPECT_EQ(RecoverInterruptedTransfer((dir / "Archive").string()), kRecoveryNothing);
    EXPECT_EQ(RecoverInterruptedTransfer((dir / "Missing").string()), kRecoveryNothing);
    EXPECT_EQ(ReadFile(dir / "Archive"), "x");
}

TEST(Recovery, JournalNameIsHiddenBesideTheMailfolder) {
    EXPECT_EQ(TransferJournalPath("/p/Mail/Local Folders/Inbox"), "/p/Mail/Local Folders/.Inbox.tavix-transfer");
    EXPECT_EQ(TransferJournalPath("Inbox"), ".Inbox.tavix-transfer");
}

TEST(Recovery, PartlyWrittenCopyIsCutAwayAtEveryLength) {
    Interrupted t;
    const std::string journalBytes = ReadFile(t.journal);
    ASSERT_GT(t.after.size(), t.before.size() + 3);
    const std::vector<size_t> lengths = {t.before.size() + 1, t.before.size() + 2, t.before.size() + 40,
                                         (t.before.size() + t.after.size()) / 2, t.after.size() - 2,
                                         t.after.size() - 1};
    for (size_t length : lengths) {
        WriteFile(t.dir / "Archive", t.after.substr(0, length));
        WriteFile(t.journal, journalBytes);
        EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), kRecoveryCutBack) << length;
        EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before) << length;
        EXPECT_FALSE(std::filesystem::exists(t.journal));
    }
}

TEST(Recovery, CopyEndingInZerosAfterAPowerLossIsCutAway) {
    // The file kept its new length but the last data written reads as zeros: that copy never
    // reached the disk whole, so its source was never wiped.
    Interrupted t;
    const std::string journalBytes = ReadFile(t.journal);
    const size_t start = t.before.size();
    for (size_t good : {size_t{0}, size_t{10}, (t.after.size() - start) / 2}) {
        for (size_t length : {start + good + 5, t.after.size()}) {
            std::string damaged = t.after.substr(0, length);
            std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(start + good), damaged.end(), '\0');
            WriteFile(t.dir / "Archive", damaged);
            WriteFile(t.journal, journalBytes);
            EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), kRecoveryCutBack) << good << " " << length;
            EXPECT_EQ(ReadFile(t.dir / "Archive"), t.before);
        }
    }
}

TEST(Recovery, CompleteCopyStaysSinceItsSourceMayAlreadyBeWiped) {
    Interrupted t;
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), kRecoveryKeptCopy);
    EXPECT_EQ(ReadFile(t.dir / "Archive"), t.after);
    EXPECT_FALSE(std::filesystem::exists(t.journal));
}

TEST(Recovery, NextTransferFinishesTheInterruptedOneFirst) {
    Interrupted t;
    const std::string journalBytes = ReadFile(t.journal);
    t.CutTo(t.before.size() + 10);
    ASSERT_TRUE(TransferMessage(t.app, t.source.messages[2], t.dest));
    const auto& m = t.source.messages[2];
    EXPECT_EQ(ReadFile(t.dir / "Archive"),
              t.before + "\r\n" + t.source.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)) +
                  "\r\n");
    EXPECT_EQ(t.app.messageTable.back().offset, static_cast<int64_t>(t.before.size() + 2));
    EXPECT_FALSE(std::filesystem::exists(t.journal));
}

struct Foreign {
    const char* name;
    void (*change)(Interrupted& t);
    int expected;
};
void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class RecoveryLeavesOthersData : public ::testing::TestWithParam<Foreign> {};

TEST_P(RecoveryLeavesOthersData, FileIsNotTouched) {
    Interrupted t;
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
                kRecoveryDiscarded},
        Foreign{"AppendedAfterCompleteCopy",
                [](Interrupted& t) { WriteFile(t.dir / "Archive", t.after + "From - Sat Dec 12 11:00:00 2026\r\n"); },
                kRecoveryDiscarded},
        Foreign{"TailRewrittenBySomeoneElse",
                [](Interrupted& t) {
                    std::string changed = t.after.substr(0, t.after.size() - 5);
                    changed[t.before.size() + 50] ^= 1;
                    WriteFile(t.dir / "Archive", changed);
                },
                kRecoveryDiscarded},
        Foreign{"CompleteLengthButOtherBytes",
                [](Interrupted& t) {
                    std::string changed = t.after;
                    changed[changed.size() - 3] ^= 1;
                    WriteFile(t.dir / "Archive", changed);
                },
                kRecoveryDiscarded},
        Foreign{"CompactedShorter", [](Interrupted& t) { t.CutTo(t.before.size() - 3); }, kRecoveryDiscarded},
        Foreign{"NothingWasAppended", [](Interrupted& t) { t.CutTo(t.before.size()); }, kRecoveryDiscarded},
        Foreign{"FileReplaced",
                [](Interrupted& t) {
                    const std::string partial = t.after.substr(0, t.before.size() + 20);
                    // Made while the old file still exists, so that it is another file.
                    WriteFile(t.dir / "Archive.new", partial);
                    std::filesystem::rename(t.dir / "Archive.new", t.dir / "Archive");
                },
                kRecoveryDiscarded},
        Foreign{"TornJournal",
                [](Interrupted& t) {
                    t.CutTo(t.before.size() + 20);
                    const std::string j = ReadFile(t.journal);
                    WriteFile(t.journal, j.substr(0, j.size() - 4));
                },
                kRecoveryDiscarded},
        Foreign{"SourceChangedSince",
                [](Interrupted& t) {
                    t.CutTo(t.before.size() + 20);
                    WriteFile(t.dir / "Inbox", t.source.bytes.substr(3));
                },
                kRecoveryDiscarded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recovery, MissingMailfolderDropsItsJournal) {
    Interrupted t;
    std::filesystem::remove(t.dir / "Archive");
    EXPECT_EQ(RecoverInterruptedTransfer(t.dest.path), kRecoveryDiscarded);
    EXPECT_FALSE(std::filesystem::exists(t.journal));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "Archive"));
}

}  // namespace
