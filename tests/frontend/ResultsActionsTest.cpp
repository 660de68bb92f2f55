#include <gtest/gtest.h>

#include "ResultsStore.h"
#include "TestSupport.h"
#include "actions/UndoJournal.h"
#include "frontend/ResultsActions.h"
#include "scan/ScanDriver.h"

#include <fstream>
#include <functional>

#include "actions/ActionOutcome.h"
#include "platform/FileIo.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Moves a record's offset by one byte, as a summary written before the file changed would.
void MakeStale(STR_MESSAGE& m) { m.offset += 1; }

}  // namespace

TEST(ResultsActions, WipeMarksOnlyRowsWhoseFileStillMatchesAndReportsTheOthers) {
    TempDir dir;
    CTavixTApp app;
    resultsstore::Store s = resultsstore::MakeStore(app, dir.path());
    MessageArray duplicates = s.duplicates;
    MakeStale(duplicates[1]);
    duplicates[2].statusOffset = 0;
    const std::string before = ReadFile(s.archive.path);

    const STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, s.originals, duplicates, {0, 1, 2});
    EXPECT_EQ(r.wipedRows, (std::vector<size_t>{0}));
    ASSERT_EQ(r.notChanged.size(), 2u);
    EXPECT_EQ(r.notChanged[0].row, 1u);
    EXPECT_NE(r.notChanged[0].reason.find("changed since the scan"), std::string::npos) << r.notChanged[0].reason;
    EXPECT_NE(r.notChanged[1].reason.find("X-Mozilla-Status"), std::string::npos) << r.notChanged[1].reason;
    EXPECT_EQ(duplicates[0].deleted, 1);
    EXPECT_EQ(duplicates[1].deleted, 0);
    EXPECT_EQ(duplicates[2].deleted, 0);

    // Only the four status digits of the first duplicate changed.
    const std::string after = ReadFile(s.archive.path);
    ASSERT_EQ(after.size(), before.size());
    const size_t at = static_cast<size_t>(s.duplicates[0].offset + s.duplicates[0].statusOffset) + 18;
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < at || i >= at + 4) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_EQ(after.substr(at, 4), "0009");
    EXPECT_FALSE(std::filesystem::exists(s.archive.summaryPath));

    // One report for the batch naming both messages; a second wipe of the same row is refused.
    const std::string report = ListActionReport(duplicates, r, false);
    EXPECT_EQ(report.rfind("2 of the selected duplicates were not wiped:", 0), 0u) << report;
    EXPECT_NE(report.find("\"Beta\""), std::string::npos);
    EXPECT_NE(report.find("\"Alpha\""), std::string::npos);
    const STR_LIST_ACTION_RESULT again = WipeSelectedDuplicates(app, s.originals, duplicates, {0});
    EXPECT_TRUE(again.wipedRows.empty());
    ASSERT_EQ(again.notChanged.size(), 1u);
    EXPECT_EQ(again.notChanged[0].reason, "it was already wiped");
    EXPECT_EQ(ReadFile(s.archive.path), after);
}

TEST(ResultsActions, TransferCopiesThenWipesAndRefusesWhatCannotBeCopied) {
    TempDir dir;
    CTavixTApp app;
    resultsstore::Store s = resultsstore::MakeStore(app, dir.path());
    MessageArray duplicates = s.duplicates;
    MakeStale(duplicates[2]);
    const size_t tableBefore = app.messageTable.size();

    const STR_LIST_ACTION_RESULT r = TransferSelectedDuplicates(app, s.originals, duplicates, {0, 2}, s.kept.path);
    EXPECT_EQ(r.copiedRows, (std::vector<size_t>{0}));
    EXPECT_EQ(r.wipedRows, (std::vector<size_t>{0}));
    ASSERT_EQ(r.notChanged.size(), 1u);
    EXPECT_EQ(r.notChanged[0].row, 2u);
    EXPECT_EQ(duplicates[2].deleted, 0);
    const std::string kept = ReadFile(s.kept.path);
    EXPECT_EQ(kept.find("Subject: Alpha"), kept.rfind("Subject: Alpha"));  // one copy
    EXPECT_NE(kept.find("Alpha body."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s.kept.summaryPath));
    EXPECT_EQ(app.messageTable.size(), tableBefore + 1);

    // Into its own mailfolder, to a destination outside the tree, or with Thunderbird running: nothing.
    const std::string archive = ReadFile(s.archive.path);
    STR_LIST_ACTION_RESULT own = TransferSelectedDuplicates(app, s.originals, duplicates, {1}, s.archive.path);
    ASSERT_EQ(own.notChanged.size(), 1u);
    EXPECT_EQ(own.notChanged[0].reason, "it already lies in the destination mailfolder");
    STR_LIST_ACTION_RESULT outside = TransferSelectedDuplicates(app, s.originals, duplicates, {1}, s.folder + "Nowhere");
    ASSERT_EQ(outside.notChanged.size(), 1u);
    EXPECT_EQ(outside.notChanged[0].reason, "the destination is not a mailfolder of the tree that may be changed");
    EXPECT_FALSE(std::filesystem::exists(s.folder + "Nowhere"));
    // A mailfolder reached through a link out of the profile is read, never written: neither
    // as a destination nor as the source of a wipe or transfer.
    for (auto& node : app.mailfolderTable)
        if (node.id == s.kept.id) node.readOnly = 1;
    STR_LIST_ACTION_RESULT readOnlyDestination = TransferSelectedDuplicates(app, s.originals, duplicates, {1}, s.kept.path);
    ASSERT_EQ(readOnlyDestination.notChanged.size(), 1u);
    EXPECT_EQ(readOnlyDestination.notChanged[0].reason, "the destination is not a mailfolder of the tree that may be changed");
    MessageArray readOnlySource = {duplicates[1]};
    readOnlySource[0].mailfolder.Change().readOnly = 1;
    STR_LIST_ACTION_RESULT wipeReadOnly = WipeSelectedDuplicates(app, s.originals, readOnlySource, {0});
    ASSERT_EQ(wipeReadOnly.notChanged.size(), 1u);
    EXPECT_NE(wipeReadOnly.notChanged[0].reason.find("outside its profile"), std::string::npos);
    for (auto& node : app.mailfolderTable)
        if (node.id == s.kept.id) node.readOnly = 0;
    STR_LIST_ACTION_RESULT running = TransferSelectedDuplicates(app, s.originals, duplicates, {1}, s.kept.path, [] { return true; });
    EXPECT_FALSE(running.refusal.empty());
    EXPECT_EQ(ListActionReport(duplicates, running, true), running.refusal);
    EXPECT_EQ(ReadFile(s.archive.path), archive);
    EXPECT_EQ(ReadFile(s.kept.path), kept);
    EXPECT_EQ(duplicates[1].deleted, 0);
}

TEST(ResultsActions, OneSelectionIsOneUndoRecord) {
    TempDir dir;
    CTavixTApp app;
    std::filesystem::create_directories(dir / "data");
    app.dataFolder = (dir / "data").string() + "/";
    resultsstore::Store s = resultsstore::MakeStore(app, dir.path());
    MessageArray duplicates = s.duplicates;
    EXPECT_EQ(WipeSelectedDuplicates(app, s.originals, duplicates, {0, 2}).wipedRows, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(TransferSelectedDuplicates(app, s.originals, duplicates, {1}, s.kept.path).wipedRows, (std::vector<size_t>{1}));
    std::vector<STR_UNDO_RECORD> records;
    ASSERT_TRUE(ReadUndoRecords(UndoJournalPath(app.dataFolder), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "selection");
    EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 2);
    EXPECT_EQ(records[1].kind, "selection");
    EXPECT_EQ(records[1].CountOf(UndoEntryType::Copy), 1);
    EXPECT_EQ(records[1].CountOf(UndoEntryType::Wipe), 1);
}

// The lists change mail files under the scan's own rules: a mailfolder that changed after
// the scan read it is left alone, and a profile in which another run is acting is refused.
TEST(ResultsActions, TheScanActionRulesHoldForTheLists) {
    TempDir dir;
    CTavixTApp app;
    resultsstore::Store s = resultsstore::MakeStore(app, dir.path());
    MessageArray duplicates = s.duplicates;

    // Appended to since it was read (as Thunderbird's delivery would): nothing is wiped there.
    {
        std::ofstream more(s.archive.path, std::ios::app | std::ios::binary);
        more << "From - Sat Dec 12 10:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nlate\r\n";
    }
    const std::string before = ReadFile(s.archive.path);
    STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, s.originals, duplicates, {0});
    EXPECT_TRUE(r.wipedRows.empty());
    ASSERT_EQ(r.notChanged.size(), 1u);
    EXPECT_NE(r.notChanged[0].reason.find("changed after it was read"), std::string::npos) << r.notChanged[0].reason;
    EXPECT_EQ(ReadFile(s.archive.path), before);

    // Another run holds the profile's lock: the whole command is refused.
    CTavixTApp fresh;
    resultsstore::Store t = resultsstore::MakeStore(fresh, (dir.path() / "second"));
    fresh.profiles = {(dir.path() / "second").string() + "/"};
    std::string refusal;
    const auto held = CProfileLocks::Acquire(fresh, {t.archive}, refusal);
    ASSERT_TRUE(held) << refusal;
    MessageArray others = t.duplicates;
    r = WipeSelectedDuplicates(fresh, t.originals, others, {0});
    EXPECT_TRUE(r.wipedRows.empty());
    EXPECT_NE(r.refusal.find("Another scan is wiping or transferring"), std::string::npos) << r.refusal;
}

namespace {

// Rewrites the four status digits of a record's message in its file, as another run or
// Thunderbird would.
void SetStatusDigits(const STR_MESSAGE& m, const std::string& digits) {
    std::string bytes = ReadFile(m.mailfolder->path);
    bytes.replace(static_cast<size_t>(m.offset + m.statusOffset) + 18, 4, digits);
    testsupport::WriteFile(m.mailfolder->path, bytes);
}

std::string gRefusedPath;  // writes into this file fail
bool RefuseWritesToOneFile(const STR_FILE_STEP& step) {
    return !(step.step == FileStep::Write && step.path == gRefusedPath);
}

}  // namespace

// A duplicate goes only while its original is still the live message the scan compared: the
// last copy of a message is never wiped from the lists.
TEST(ResultsActions, ADuplicateWhoseOriginalChangedIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const resultsstore::Store&)> change;  // to the Inbox, after the scan
        bool alphaWiped;
    };
    const std::vector<Case> cases = {
        {"original wiped by another run", [](const resultsstore::Store& s) { SetStatusDigits(s.originals[0], "0009"); }, false},
        {"original marked deleted by Thunderbird",
         [](const resultsstore::Store& s) { SetStatusDigits(s.originals[0], "0008"); }, false},
        {"another message now stands where the original was",
         [](const resultsstore::Store& s) {
             std::string bytes = ReadFile(s.inbox.path);
             const size_t id = bytes.find(std::string(s.originals[0].messageId));
             ASSERT_NE(id, std::string::npos);
             bytes[id] = bytes[id] == 'x' ? 'y' : 'x';
             testsupport::WriteFile(s.inbox.path, bytes);
         },
         false},
        {"original only marked read: still the message compared",
         [](const resultsstore::Store& s) { SetStatusDigits(s.originals[0], "0001"); }, true},
        {"mail delivered after the original", [](const resultsstore::Store& s) {
             std::ofstream more(s.inbox.path, std::ios::app | std::ios::binary);
             more << "From - Sat Dec 12 10:00:00 2026\r\nX-Mozilla-Status: 0000\r\n\r\nlate\r\n";
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CTavixTApp app;
        resultsstore::Store s = resultsstore::MakeStore(app, dir.path());
        MessageArray duplicates = s.duplicates;
        c.change(s);
        const STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, s.originals, duplicates, {0, 1, 2});
        // Beta's duplicate goes on whatever became of Alpha.
        EXPECT_EQ(duplicates[1].deleted, 1);
        EXPECT_EQ(duplicates[0].deleted, c.alphaWiped ? 1 : 0);
        EXPECT_EQ(duplicates[2].deleted, c.alphaWiped ? 1 : 0);
        if (!c.alphaWiped) {
            ASSERT_EQ(r.notChanged.size(), 2u);
            for (const auto& n : r.notChanged) EXPECT_EQ(n.reason, "its original is no longer as the scan saw it");
        } else {
            EXPECT_TRUE(r.notChanged.empty()) << ListActionReport(duplicates, r, false);
        }
    }
}

// Each refusal says its own reason, once.
TEST(ResultsActions, EachRefusalSaysItsOwnReason) {
    TempDir dir;
    CTavixTApp app;
    app.dataFolder = (dir.path() / "data").string() + "/";
    std::filesystem::create_directories(dir.path() / "data");
    resultsstore::Store s = resultsstore::MakeStore(app, dir.path() / "store");

    // The undo journal cannot be written: nothing is wiped, and that is what is said.
    {
        gRefusedPath = UndoJournalPath(app.dataFolder);
        SetFileFaultHook(&RefuseWritesToOneFile);
        MessageArray duplicates = s.duplicates;
        const STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, s.originals, duplicates, {0});
        SetFileFaultHook(nullptr);
        ASSERT_EQ(r.notChanged.size(), 1u);
        EXPECT_EQ(r.notChanged[0].reason, ActionOutcomeText(ActionOutcome::JournalUnwritable));
        EXPECT_EQ(duplicates[0].deleted, 0);
    }
    // The destination's disk is full: every copy says so, not that a file changed.
    {
        gRefusedPath = s.kept.path;
        SetFileFaultHook(&RefuseWritesToOneFile);
        MessageArray duplicates = s.duplicates;
        const std::string archive = ReadFile(s.archive.path);
        const STR_LIST_ACTION_RESULT r = TransferSelectedDuplicates(app, s.originals, duplicates, {0, 1, 2}, s.kept.path);
        SetFileFaultHook(nullptr);
        ASSERT_EQ(r.notChanged.size(), 3u);
        for (const auto& n : r.notChanged) EXPECT_EQ(n.reason, ActionOutcomeText(ActionOutcome::CopyFailed));
        EXPECT_EQ(ReadFile(s.archive.path), archive);
        EXPECT_EQ(ReadFile(s.kept.path), "");
    }
    // A mailfolder whose summary file is a link out of the profile is only read, and says why.
    {
        for (auto& node : app.mailfolderTable)
            if (node.id == s.archive.id) node.readOnly = kReadOnlySummaryLeaves;
        MessageArray duplicates = s.duplicates;
        const STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, s.originals, duplicates, {0});
        ASSERT_EQ(r.notChanged.size(), 1u);
        EXPECT_EQ(r.notChanged[0].reason, ActionOutcomeText(ActionOutcome::SummaryOutsideProfile, "Local Folders/Archive"));
        EXPECT_EQ(r.notChanged[0].reason.find("outside its profile's mail folder and"), std::string::npos);
    }
}
