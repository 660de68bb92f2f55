// The undo journal and the undo of a record: what comes back, and what is left alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/MessageActions.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

struct Store {
    TempDir dir;
    CTavixTApp app;
    Mailfolder inbox;
    std::string journal;
    explicit Store(int messages = 5) {
        std::filesystem::create_directories(dir / "data");
        app.dataFolder = (dir / "data").string() + "/";
        journal = UndoJournalPath(app.dataFolder);
        inbox = WriteMailfolder(app, dir / "Inbox", SampleMessages(messages));
    }
    std::vector<STR_UNDO_RECORD> Records() const {
        std::vector<STR_UNDO_RECORD> records;
        EXPECT_TRUE(ReadUndoRecords(journal, records));
        return records;
    }
    STR_UNDO_OUTCOME UndoLast() const { return UndoRecord(journal, LastUndoableRecord(Records())); }
    std::string Message(size_t i) const {
        const auto& m = inbox.messages[i];
        return inbox.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
    }
};

TEST(UndoJournal, EveryWipeIsRecordedWithWhatItOverwrote) {
    Store s;
    BeginUndoRecord(s.app, "scan");
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[1]));
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[3]));
    EndUndoRecord(s.app);
    const auto records = s.Records();
    ASSERT_EQ(records.size(), 1u);
    const STR_UNDO_RECORD& r = records[0];
    EXPECT_EQ(r.kind, "scan");
    EXPECT_GT(r.startTime, 0);
    EXPECT_GE(r.endTime, r.startTime);
    ASSERT_EQ(r.entries.size(), 2u);
    const STR_UNDO_ENTRY& e = r.entries[1];
    EXPECT_EQ(e.type, UndoEntryType::Wipe);
    EXPECT_EQ(e.path, s.inbox.path);
    EXPECT_EQ(e.identity, FileIdentityOf(s.inbox.path));
    EXPECT_EQ(e.offset, s.inbox.messages[3].offset);
    EXPECT_EQ(e.statusOffset, s.inbox.messages[3].statusOffset);
    EXPECT_EQ(e.digits, "0001");
    EXPECT_EQ(r.Mailfolders(), std::vector<std::string>{s.inbox.path});
}

TEST(UndoJournal, WipesPlannedAheadAreRecordedOnceAndOnlyAsFoundThen) {
    Store s;
    BeginUndoRecord(s.app, "scan");
    ASSERT_TRUE(RecordPlannedWipes(s.app, {s.inbox.messages[0], s.inbox.messages[2], s.inbox.messages[4]}));
    ResetFileCounters();
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[0]));
    EXPECT_EQ(FileCounters().syncCalls, 0u) << "recorded ahead: no entry, no sync";
    // Thunderbird marked message 2 read since (0001 -> 0005): its wipe records that itself.
    std::string bytes = ReadFile(s.inbox.path);
    const auto& m2 = s.inbox.messages[2];
    bytes.replace(static_cast<size_t>(m2.offset + m2.statusOffset) + 18, 4, "0005");
    bytes.replace(static_cast<size_t>(s.inbox.messages[0].offset + s.inbox.messages[0].statusOffset) + 18, 4, "0001");
    WriteFile(s.inbox.path, bytes);  // in place: the same file
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[0]));
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[2]));
    EndUndoRecord(s.app);
    const auto records = s.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 4) << "three ahead, one of message 2 itself";
    // Message 4 was planned but never wiped; the undo finds it live and counts it so. Message
    // 2 gets the digits it had right before its wipe.
    const STR_UNDO_OUTCOME o = s.UndoLast();
    EXPECT_EQ(o.restored, 2);
    EXPECT_EQ(o.neverWiped, 1);
    EXPECT_TRUE(o.Complete());
    EXPECT_EQ(ReadFile(s.inbox.path), bytes);
}

TEST(UndoJournal, AScanThatChangesNothingLeavesNoRecordAndEachLoneActionIsARecord) {
    Store s;
    BeginUndoRecord(s.app, "scan");
    EndUndoRecord(s.app);
    EXPECT_FALSE(std::filesystem::exists(s.journal));
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[0]));
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[2]));
    const auto records = s.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "selection");
    EXPECT_NE(records[0].id, records[1].id);
}

TEST(UndoJournal, LinesTornOrDamagedAreSkipped) {
    Store s;
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[0]));
    std::string bytes = ReadFile(s.journal);
    const std::string good = bytes;
    bytes += "W 1-2-3 1 2 3 4 5 0001 41";  // torn: no line end
    WriteFile(s.journal, bytes);
    ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[1]));  // starts on a line of its own
    std::string damaged = ReadFile(s.journal);
    const size_t digits = damaged.rfind(" 0001 ");
    damaged[digits + 4] = '7';  // the second wipe's digits no longer match the line's check
    WriteFile(s.journal, damaged);
    const auto records = s.Records();
    int64_t wipes = 0;
    for (const auto& r : records) wipes += r.CountOf(UndoEntryType::Wipe);
    EXPECT_EQ(wipes, 1);
}

TEST(UndoJournal, AWipeThatCannotBeRecordedIsNotMade) {
    Store s;
    s.app.dataFolder = (s.dir / "missing").string() + "/";
    EXPECT_FALSE(WipeMessage(s.app, s.inbox.messages[1]));
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    STR_MAILFOLDER dest = AddNode(s.app, s.dir / "Archive");
    EXPECT_FALSE(TransferMessage(s.app, s.inbox.messages[1], dest));
    EXPECT_FALSE(std::filesystem::exists(s.dir / "Archive"));
}

TEST(Undo, WipesComeBackAndTheRecordIsUndoneOnce) {
    Store s;
    WriteFile(s.dir / "Inbox.msf", "// summary\n");
    {
        CUndoRecordScope record(s.app, "scan");
        ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[1]));
        ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[4]));
    }
    {
        CUndoRecordScope record(s.app, "scan");
        ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[2]));
    }
    ASSERT_NE(ReadFile(s.inbox.path), s.inbox.bytes);
    // The last record first.
    WriteFile(s.dir / "Inbox.msf", "// summary\n");
    STR_UNDO_OUTCOME o = s.UndoLast();
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.restored, 1);
    EXPECT_TRUE(o.Complete());
    EXPECT_FALSE(std::filesystem::exists(s.dir / "Inbox.msf"));
    EXPECT_EQ(o.changedMailfolders, std::vector<std::string>{s.inbox.path});
    const std::string afterOne = ReadFile(s.inbox.path);
    EXPECT_EQ(Differences(afterOne, s.inbox.bytes).size(), 2u) << "two wipes of the first record remain";
    o = s.UndoLast();
    EXPECT_EQ(o.restored, 2);
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    EXPECT_TRUE(LastUndoableRecord(s.Records()).empty());
    for (const auto& r : s.Records()) {
        EXPECT_FALSE(UndoRecord(s.journal, r.id).found) << "undone before";
    }
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
}

struct LeftAlone {
    const char* name;
    void (*change)(Store& s);  // after the wipe of message 2
    bool locked = false;       // another program holds a lock on the mailfolder during the undo
};
void PrintTo(const LeftAlone& c, std::ostream* os) { *os << c.name; }

class UndoLeavesChangedFilesAlone : public ::testing::TestWithParam<LeftAlone> {};

TEST_P(UndoLeavesChangedFilesAlone, ReportedAndNotTouched) {
    Store s;
    {
        CUndoRecordScope record(s.app, "scan");
        ASSERT_TRUE(WipeMessage(s.app, s.inbox.messages[2]));
    }
    GetParam().change(s);
    const std::string now = ReadFile(s.inbox.path);
    const int other = GetParam().locked ? ::open(s.inbox.path.c_str(), O_RDONLY) : -1;
    if (other >= 0) {
        ASSERT_EQ(::flock(other, LOCK_SH), 0);
    }
    const STR_UNDO_OUTCOME o = s.UndoLast();
    if (other >= 0) ::close(other);
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.restored, 0);
    EXPECT_EQ(o.left, 1);
    EXPECT_FALSE(o.Complete());
    ASSERT_EQ(o.notes.size(), 1u);
    EXPECT_NE(o.notes[0].find(s.inbox.path), std::string::npos);
    EXPECT_EQ(ReadFile(s.inbox.path), now);
    EXPECT_TRUE(LastUndoableRecord(s.Records()).empty()) << "marked undone all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoLeavesChangedFilesAlone,
    ::testing::Values(
        // Thunderbird compacted the mailfolder: a new file without the wiped message.
        LeftAlone{"Compacted",
                  [](Store& s) {
                      std::string bytes = ReadFile(s.inbox.path);
                      const auto& m = s.inbox.messages[2];
                      bytes.erase(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
                      WriteFile(s.dir / "Inbox.new", bytes);
                      std::filesystem::rename(s.dir / "Inbox.new", s.inbox.path);
                  }},
        // Same file, but the message has moved: the recorded offset no longer holds it.
        LeftAlone{"ShortenedInPlace",
                  [](Store& s) {
                      std::string bytes = ReadFile(s.inbox.path);
                      bytes.erase(0, static_cast<size_t>(s.inbox.messages[1].offset));
                      WriteFile(s.inbox.path, bytes);
                  }},
        // The status line now reads something else than the wipe left there.
        LeftAlone{"StatusRewrittenSince",
                  [](Store& s) {
                      std::string bytes = ReadFile(s.inbox.path);
                      const auto& m = s.inbox.messages[2];
                      bytes.replace(static_cast<size_t>(m.offset + m.statusOffset) + 18, 4, "0019");
                      WriteFile(s.inbox.path, bytes);
                  }},
        LeftAlone{"LockedByAnotherProgram", [](Store&) {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Transfers: the sources come back, the copies go.
struct Moved {
    Store s;
    STR_MAILFOLDER dest;
    std::string destBefore = "From - Sat Dec 12 09:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nold";
    std::string destAfter;
    std::vector<STR_MESSAGE> copies;
    Moved() {
        WriteFile(s.dir / "Archive", destBefore);
        dest = AddNode(s.app, s.dir / "Archive");
        CUndoRecordScope record(s.app, "scan");
        for (size_t i : {size_t{3}, size_t{1}}) {
            EXPECT_TRUE(TransferMessage(s.app, s.inbox.messages[i], dest));
            copies.push_back(s.app.messageTable.back());
            EXPECT_TRUE(WipeMessage(s.app, s.inbox.messages[i]));
        }
        destAfter = ReadFile(s.dir / "Archive");
    }
    std::string WithStatus(std::string bytes, const STR_MESSAGE& copy, const char* digits) const {
        bytes.replace(static_cast<size_t>(copy.offset + copy.statusOffset) + 18, 4, digits);
        return bytes;
    }
};

TEST(UndoTransfer, CopiesStillTheTailAreCutAway) {
    Moved t;
    const auto records = t.s.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].CountOf(UndoEntryType::Copy), 2);
    EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 2);
    const STR_UNDO_OUTCOME o = t.s.UndoLast();
    EXPECT_EQ(o.restored, 2);
    EXPECT_EQ(o.copiesRemoved, 2);
    EXPECT_TRUE(o.Complete());
    EXPECT_EQ(ReadFile(t.s.inbox.path), t.s.inbox.bytes);
    EXPECT_EQ(ReadFile(t.s.dir / "Archive"), t.destBefore);
}

TEST(UndoTransfer, CopiesFollowedByOtherMailAreWipedInPlace) {
    Moved t;
    const std::string later = "From - Sat Dec 12 11:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nlater\r\n";
    WriteFile(t.s.dir / "Archive", t.destAfter + later);
    const STR_UNDO_OUTCOME o = t.s.UndoLast();
    EXPECT_EQ(o.restored, 2);
    EXPECT_EQ(o.copiesRemoved, 2);
    EXPECT_EQ(ReadFile(t.s.inbox.path), t.s.inbox.bytes);
    // The destination keeps the appended bytes; each copy's status reads wiped, nothing else changed.
    const std::string expected = t.WithStatus(t.WithStatus(t.destAfter, t.copies[0], "0009"), t.copies[1], "0009") + later;
    EXPECT_EQ(ReadFile(t.s.dir / "Archive"), expected);
}

TEST(UndoTransfer, ACopyReadInThunderbirdSinceIsWipedAndTheTailStillCut) {
    Moved t;
    // Thunderbird marked the first copy read (0001 -> 0005): its bytes changed, so it can only
    // be wiped; the second copy is still the tail as written and is cut away.
    WriteFile(t.s.dir / "Archive", t.WithStatus(t.destAfter, t.copies[0], "0005"));
    const STR_UNDO_OUTCOME o = t.s.UndoLast();
    EXPECT_EQ(o.copiesRemoved, 2);
    EXPECT_TRUE(o.Complete());
    const std::string expected =
        t.WithStatus(t.destAfter, t.copies[0], "0009").substr(0, static_cast<size_t>(t.copies[1].offset));
    EXPECT_EQ(ReadFile(t.s.dir / "Archive"), expected);
}

TEST(UndoTransfer, ACopyWhoseSourceCannotComeBackIsKept) {
    Moved t;
    // The source mailfolder was compacted since: its wiped messages are gone for good, so the
    // copies are the only ones left and stay.
    std::string compacted;
    for (size_t i : {size_t{0}, size_t{2}, size_t{4}}) compacted += t.s.Message(i);
    WriteFile(t.s.dir / "Inbox.new", compacted);
    std::filesystem::rename(t.s.dir / "Inbox.new", t.s.inbox.path);
    const STR_UNDO_OUTCOME o = t.s.UndoLast();
    EXPECT_EQ(o.restored, 0);
    EXPECT_EQ(o.left, 2);
    EXPECT_EQ(o.copiesLeft, 2);
    EXPECT_EQ(ReadFile(t.s.dir / "Archive"), t.destAfter);
    EXPECT_EQ(ReadFile(t.s.inbox.path), compacted);
}

TEST(UndoTransfer, AnInterruptedTransferIsFinishedBeforeTheUndo) {
    Store s;
    const std::string destBefore = "From - Sat Dec 12 09:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nold\r\n";
    WriteFile(s.dir / "Archive", destBefore);
    const STR_MAILFOLDER dest = AddNode(s.app, s.dir / "Archive");
    {
        CTavixTApp run;  // ends after the copy, before the wipe of its source
        run.dataFolder = s.app.dataFolder;
        BeginUndoRecord(run, "scan");
        ASSERT_TRUE(TransferMessage(run, s.inbox.messages[2], dest));
    }
    const STR_UNDO_OUTCOME o = s.UndoLast();
    EXPECT_TRUE(o.Complete());
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    EXPECT_EQ(ReadFile(s.dir / "Archive"), destBefore);
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
}

}  // namespace
