// The undo journal and the undo of a record: what comes back, and what is left alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/ActionChecks.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "actions/Wipe.h"
#include "mailstore/StoredMessage.h"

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
    STR_UNDO_OUTCOME UndoLast() const { return UndoRecord(app, LastUndoableRecord(Records())); }
    std::string Message(size_t i) const {
        const auto& m = inbox.messages[i];
        return inbox.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
    }
};

TEST(UndoJournal, EveryWipeIsRecordedWithWhatItOverwrote) {
    Store s;
    BeginUndoRecord(s.app, "scan");
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[3])));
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
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
    EXPECT_EQ(FileCounters().syncCalls, 0u) << "recorded ahead: no entry, no sync";
    // Thunderbird marked message 2 read since (0001 -> 0005): its wipe records that itself.
    std::string bytes = ReadFile(s.inbox.path);
    const auto& m2 = s.inbox.messages[2];
    bytes.replace(static_cast<size_t>(m2.offset + m2.statusOffset) + 18, 4, "0005");
    bytes.replace(static_cast<size_t>(s.inbox.messages[0].offset + s.inbox.messages[0].statusOffset) + 18, 4, "0001");
    WriteFile(s.inbox.path, bytes);  // in place: the same file
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[2])));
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
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[2])));
    const auto records = s.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "selection");
    EXPECT_NE(records[0].id, records[1].id);
}

TEST(UndoJournal, LinesTornOrDamagedAreSkipped) {
    Store s;
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
    std::string bytes = ReadFile(s.journal);
    const std::string good = bytes;
    bytes += "W 1-2-3 1 2 3 4 5 0001 41";  // torn: no line end
    WriteFile(s.journal, bytes);
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));  // starts on a line of its own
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
    EXPECT_FALSE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    STR_MAILFOLDER dest = AddNode(s.app, s.dir / "Archive");
    EXPECT_FALSE(Succeeded(TransferMessage(s.app, s.inbox.messages[1], dest)));
    EXPECT_FALSE(std::filesystem::exists(s.dir / "Archive"));
}

TEST(Undo, WipesComeBackAndTheRecordIsUndoneOnce) {
    Store s;
    WriteFile(s.dir / "Inbox.msf", kMorkSummaryText);
    {
        CUndoRecordScope record(s.app, "scan");
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[4])));
    }
    {
        CUndoRecordScope record(s.app, "scan");
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[2])));
    }
    ASSERT_NE(ReadFile(s.inbox.path), s.inbox.bytes);
    // The last record first.
    WriteFile(s.dir / "Inbox.msf", kMorkSummaryText);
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
        EXPECT_FALSE(UndoRecord(s.app, r.id).found) << "undone before";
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
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[2])));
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
            EXPECT_TRUE(Succeeded(TransferMessage(s.app, s.inbox.messages[i], dest)));
            copies.push_back(s.app.messageTable.back());
            EXPECT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[i])));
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
    EXPECT_EQ(o.CopiesRemoved(), 2);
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
    EXPECT_EQ(o.CopiesRemoved(), 2);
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
    EXPECT_EQ(o.CopiesRemoved(), 2);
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
        ASSERT_TRUE(Succeeded(TransferMessage(run, s.inbox.messages[2], dest)));
    }
    const STR_UNDO_OUTCOME o = s.UndoLast();
    EXPECT_TRUE(o.Complete());
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    EXPECT_EQ(ReadFile(s.dir / "Archive"), destBefore);
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
}

// Ids are 128 random bits: runs that share a process id and a second never share a record.
TEST(UndoJournal, RecordIdsNeverRepeat) {
    std::set<std::string> ids;
    for (int run = 0; run < 2; ++run) {
        CTavixTApp app;  // a second run, same process, same second
        for (int i = 0; i < 200; ++i) {
            BeginUndoRecord(app, "scan");
            const std::string id = ActionsSessionOf(app).recordId;
            EXPECT_EQ(id.size(), 32u);
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
            ids.insert(id);
            EndUndoRecord(app);
        }
    }
    EXPECT_EQ(ids.size(), 400u);
}

// A damaged line costs that line; a file that is no journal at all is set aside before the
// next wipe, which is recorded in a new one.
TEST(UndoJournal, DamageCostsOnlyWhatIsDamaged) {
    {
        Store s;
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
        std::string bytes = ReadFile(s.journal);
        bytes[3] = '#';  // the title
        WriteFile(s.journal, bytes);
        int64_t skipped = -1;
        std::vector<STR_UNDO_RECORD> records;
        ASSERT_TRUE(ReadUndoRecords(s.journal, records, &skipped));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 1);
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[2])));
        EXPECT_EQ(s.Records().size(), 2u) << "a damaged title does not make the journal someone else's";
        EXPECT_EQ(s.UndoLast().restored, 1);
        EXPECT_EQ(s.UndoLast().restored, 1);
        EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
    }
    {
        Store s;
        WriteFile(s.journal, "not a journal\nof ours\n");
        ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
        const auto records = s.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 1);
        int setAside = 0;
        for (const auto& f : std::filesystem::directory_iterator(s.dir / "data"))
            if (f.path().filename().string().rfind("Undo.jnl.damaged-", 0) == 0) {
                ++setAside;
                EXPECT_EQ(ReadFile(f.path()), "not a journal\nof ours\n");
            }
        EXPECT_EQ(setAside, 1);
        EXPECT_EQ(s.UndoLast().restored, 1);
    }
}

// The journal keeps the last 100 records, and younger ones that were never undone.
TEST(UndoJournal, OldRecordsAreTrimmedWhenARecordBegins) {
    Store s;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t old = now - 200 * 24 * 3600;
    for (int i = 0; i < 130; ++i) {
        const std::string id = "r" + std::to_string(i);
        const bool young = i < 5;  // young and never undone: kept however many follow
        ASSERT_TRUE(AppendUndoRecordStart(s.journal, id, young ? now : old, "scan"));
        STR_UNDO_ENTRY e;
        e.recordId = id;
        e.path = s.inbox.path;
        e.identity = {1, 2, true};
        e.digits = "0001";
        ASSERT_TRUE(AppendUndoEntry(s.journal, e));
    }
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[0])));
    const auto records = s.Records();
    EXPECT_EQ(records.size(), 105u);
    EXPECT_EQ(records.front().id, "r0");
    EXPECT_EQ(records[5].id, "r31");
    for (const auto& r : records) EXPECT_EQ(r.entries.size(), 1u) << r.id;
    EXPECT_EQ(s.UndoLast().restored, 1);
}

// Undo gives back its status only to the message that was wiped: after an in-place rewrite
// another message (one the user deleted) may stand at the recorded place.
TEST(UndoSafety, OnlyTheMessageThatWasWipedComesBack) {
    Store s;
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
    // The file rewritten in place (the same inode): another message of the same length, one
    // the user deleted, now stands where message 1 stood.
    std::string other = s.Message(1);
    const size_t id = other.find(std::string(s.inbox.messages[1].messageId));
    ASSERT_NE(id, std::string::npos);
    other[id] = other[id] == 'q' ? 'r' : 'q';
    other.replace(static_cast<size_t>(s.inbox.messages[1].statusOffset) + 18, 4, "0009");
    const std::string rewritten = s.Message(0) + other + s.Message(2) + s.Message(3) + s.Message(4);
    {
        std::ofstream out(s.inbox.path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        out << rewritten;
    }
    const STR_UNDO_OUTCOME o = s.UndoLast();
    EXPECT_EQ(o.restored, 0);
    EXPECT_EQ(o.left, 1);
    ASSERT_EQ(o.notes.size(), 1u);
    EXPECT_NE(o.notes[0].find("another message stands there now"), std::string::npos) << o.notes[0];
    EXPECT_EQ(ReadFile(s.inbox.path), rewritten);
    EXPECT_FALSE(o.Complete());
}

// Undo writes only into mailfolders of the tree that a wipe may change, whatever the journal
// says: not into a file outside every profile, not through a link that leaves the profile,
// and it removes no summary file there.
TEST(UndoSafety, UndoWritesOnlyMailfoldersOfTheTree) {
    Store s;
    std::filesystem::create_directories(s.dir / "elsewhere");
    CTavixTApp other;
    Mailfolder outside = WriteMailfolder(other, s.dir / "elsewhere" / "Box", SampleMessages(3));
    WriteFile(s.dir / "elsewhere" / "Box.msf", kMorkSummaryText);
    // Message 1 of Box reads wiped, as a hand-written journal line says we did.
    std::string wiped = outside.bytes;
    wiped.replace(static_cast<size_t>(outside.messages[1].offset + outside.messages[1].statusOffset) + 18, 4, "0009");
    WriteFile(outside.path, wiped);
    std::filesystem::create_symlink(outside.path, s.dir / "Link");
    STR_MAILFOLDER link = AddNode(s.app, s.dir / "Link");
    for (auto& node : s.app.mailfolderTable)
        if (node.id == link.id) node.readOnly = kReadOnlyLeaves;  // as the tree marks it

    ASSERT_TRUE(AppendUndoRecordStart(s.journal, "hand", 1, "scan"));
    for (const auto& [path, k] : {std::pair<std::string, size_t>{outside.path, 0}, {(s.dir / "Link").string(), 1}}) {
        STR_UNDO_ENTRY e;
        e.type = UndoEntryType::Wipe;
        e.recordId = "hand";
        e.path = path;
        e.identity = FileIdentityOf(outside.path);
        e.offset = outside.messages[k].offset;
        e.size = outside.messages[k].size;
        e.statusOffset = outside.messages[k].statusOffset;
        e.digits = "0001";
        CFile file;
        ASSERT_TRUE(file.Open(outside.path, CFile::Mode::Read));
        STR_STORED_IDENTITY id;
        ASSERT_TRUE(IdentifyStoredMessage(file, e.offset, id));
        e.identified = true;
        e.headerCrc = id.headerCrc;
        e.idHash = id.idHash;
        ASSERT_TRUE(AppendUndoEntry(s.journal, e));
    }
    const STR_UNDO_OUTCOME o = UndoRecord(s.app, "hand");
    EXPECT_EQ(o.restored, 0);
    EXPECT_EQ(o.left, 2);
    EXPECT_EQ(ReadFile(outside.path), wiped);
    EXPECT_TRUE(std::filesystem::exists(s.dir / "elsewhere" / "Box.msf"));
}

// Undo is a change like a wipe: refused beside Thunderbird and beside another changing run,
// and the record stays to be undone later.
TEST(UndoSafety, UndoTakesTheLocksAndStaysOutWhileThunderbirdRuns) {
    Store s;
    ASSERT_TRUE(Succeeded(WipeMessage(s.app, s.inbox.messages[1])));
    const std::string wiped = ReadFile(s.inbox.path);
    const std::string id = LastUndoableRecord(s.Records());
    {
        std::string refusal;
        const auto held = CProfileLocks::Acquire(s.app, {s.inbox.node}, refusal);
        ASSERT_TRUE(held) << refusal;
        const STR_UNDO_OUTCOME o = UndoRecord(s.app, id);
        EXPECT_TRUE(o.found);
        EXPECT_NE(o.refusal.find("Another scan is wiping or transferring"), std::string::npos) << o.refusal;
        EXPECT_FALSE(o.Complete());
    }
    const STR_UNDO_OUTCOME running = UndoRecord(s.app, id, [] { return true; });
    EXPECT_NE(running.refusal.find("Thunderbird is running"), std::string::npos);
    EXPECT_EQ(ReadFile(s.inbox.path), wiped);
    EXPECT_EQ(LastUndoableRecord(s.Records()), id);
    EXPECT_EQ(s.UndoLast().restored, 1);
    EXPECT_EQ(ReadFile(s.inbox.path), s.inbox.bytes);
}

// A transfer cut short before its copy reached the file (recovery cut it back) costs nothing:
// the copies still the tail are cut away, and the report says what was done with each.
TEST(UndoTransfer, ACopyCutBackByARecoveryLeavesTheRestToBeCutAway) {
    Moved t;
    const auto records = t.s.Records();
    ASSERT_EQ(records.size(), 1u);
    STR_UNDO_ENTRY third;
    for (const auto& e : records[0].entries)
        if (e.type == UndoEntryType::Copy) third = e;
    third.formerLength = static_cast<int64_t>(t.destAfter.size());
    third.offset = third.formerLength;
    third.sourceOffset = t.s.inbox.messages[0].offset;
    ASSERT_TRUE(AppendUndoEntry(t.s.journal, third));
    const STR_UNDO_OUTCOME o = t.s.UndoLast();
    EXPECT_EQ(o.copiesCutAway, 2);
    EXPECT_EQ(o.copiesAlreadyGone, 1);
    EXPECT_EQ(o.copiesWipedInPlace, 0);
    EXPECT_EQ(ReadFile(t.s.dir / "Archive"), t.destBefore);
    EXPECT_EQ(ReadFile(t.s.inbox.path), t.s.inbox.bytes);
}

}  // namespace
