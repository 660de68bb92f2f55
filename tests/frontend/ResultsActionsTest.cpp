#include <gtest/gtest.h>

#include "ResultsStore.h"
#include "TestSupport.h"
#include "actions/UndoJournal.h"
#include "frontend/ResultsActions.h"
#include "scan/ScanDriver.h"

#include <fstream>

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

    const STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, duplicates, {0, 1, 2});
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
    const STR_LIST_ACTION_RESULT again = WipeSelectedDuplicates(app, duplicates, {0});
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

    const STR_LIST_ACTION_RESULT r = TransferSelectedDuplicates(app, duplicates, {0, 2}, s.kept.path);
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
    STR_LIST_ACTION_RESULT own = TransferSelectedDuplicates(app, duplicates, {1}, s.archive.path);
    ASSERT_EQ(own.notChanged.size(), 1u);
    EXPECT_EQ(own.notChanged[0].reason, "it already lies in the destination mailfolder");
    STR_LIST_ACTION_RESULT outside = TransferSelectedDuplicates(app, duplicates, {1}, s.folder + "Nowhere");
    ASSERT_EQ(outside.notChanged.size(), 1u);
    EXPECT_EQ(outside.notChanged[0].reason, "the destination is not a mailfolder of the tree that may be changed");
    EXPECT_FALSE(std::filesystem::exists(s.folder + "Nowhere"));
    // A mailfolder reached through a link out of the profile is read, never written: neither
    // as a destination nor as the source of a wipe or transfer.
    for (auto& node : app.mailfolderTable)
        if (node.id == s.kept.id) node.readOnly = 1;
    STR_LIST_ACTION_RESULT readOnlyDestination = TransferSelectedDuplicates(app, duplicates, {1}, s.kept.path);
    ASSERT_EQ(readOnlyDestination.notChanged.size(), 1u);
    EXPECT_EQ(readOnlyDestination.notChanged[0].reason, "the destination is not a mailfolder of the tree that may be changed");
    MessageArray readOnlySource = {duplicates[1]};
    readOnlySource[0].mailfolder.Change().readOnly = 1;
    STR_LIST_ACTION_RESULT wipeReadOnly = WipeSelectedDuplicates(app, readOnlySource, {0});
    ASSERT_EQ(wipeReadOnly.notChanged.size(), 1u);
    EXPECT_NE(wipeReadOnly.notChanged[0].reason.find("outside its profile"), std::string::npos);
    for (auto& node : app.mailfolderTable)
        if (node.id == s.kept.id) node.readOnly = 0;
    STR_LIST_ACTION_RESULT running = TransferSelectedDuplicates(app, duplicates, {1}, s.kept.path, [] { return true; });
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
    EXPECT_EQ(WipeSelectedDuplicates(app, duplicates, {0, 2}).wipedRows, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(TransferSelectedDuplicates(app, duplicates, {1}, s.kept.path).wipedRows, (std::vector<size_t>{1}));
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
    STR_LIST_ACTION_RESULT r = WipeSelectedDuplicates(app, duplicates, {0});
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
    r = WipeSelectedDuplicates(fresh, others, {0});
    EXPECT_TRUE(r.wipedRows.empty());
    EXPECT_NE(r.refusal.find("Another scan is wiping or transferring"), std::string::npos) << r.refusal;
}
