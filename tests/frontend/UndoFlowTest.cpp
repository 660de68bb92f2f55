/*
 * Tests the undo flow. Each wipe made through WipeSelectedDuplicates leaves a record in the undo
 * journal of the data folder. FindUndoOffer offers the last undoable record, and UndoAndForget
 * undoes it through a scan driver. Rig builds a temporary folder with a data subfolder and a
 * CTavixTApp pointing at it, and fills a results store with MakeStore.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ResultsStore.h"
#include "TestSupport.h"
#include "core/ScanObserver.h"
#include "frontend/ResultsActions.h"
#include "frontend/UndoFlow.h"
#include "scan/ScanDriver.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

struct Rig {
    TempDir dir;
    CTavixTApp app;
    IScanObserver observer;
    resultsstore::Store store;
    Rig() {
        std::filesystem::create_directories(dir / "data");
        app.dataFolder = (dir / "data").string() + "/";
        store = resultsstore::MakeStore(app, dir.path());
    }
    std::string Journal() const { return UndoJournalPath(app.dataFolder); }
};

}  // namespace

TEST(UndoFlow, NothingIsOfferedWithoutAnUndoableRecord) {
    Rig r;
    STR_UNDO_RECORD record;
    EXPECT_FALSE(FindUndoOffer(r.Journal(), record)) << "no journal yet";
    MessageArray duplicates = r.store.duplicates;
    // Wiping row 0 writes the first journal record, so an offer appears.
    ASSERT_EQ(WipeSelectedDuplicates(r.app, r.store.originals, duplicates, {0}).wipedRows.size(), 1u);
    ASSERT_TRUE(FindUndoOffer(r.Journal(), record));
    CScanDriver driver(r.app, r.observer, {});
    // The callback answers false to the question of whether Thunderbird runs.
    ASSERT_TRUE(UndoAndForget(r.app, driver, record.id, [] { return false; }).found);
    EXPECT_FALSE(FindUndoOffer(r.Journal(), record)) << "an undone record is not offered again";
}

// The last of several records is offered; after the undo the file is as before it, the lists
// are empty and the changed mailfolder is read again by the next scan.
TEST(UndoFlow, TheLastRecordIsUndoneAndWhatTheScanKnewOfItIsDropped) {
    Rig r;
    MessageArray duplicates = r.store.duplicates;
    ASSERT_EQ(WipeSelectedDuplicates(r.app, r.store.originals, duplicates, {0}).wipedRows.size(), 1u);
    // The snapshot is taken after the first wipe, so a correct undo of only the second wipe must
    // return the file to exactly this text.
    const std::string afterFirst = ReadFile(r.store.archive.path);
    ASSERT_EQ(WipeSelectedDuplicates(r.app, r.store.originals, duplicates, {2}).wipedRows.size(), 1u);
    ASSERT_NE(ReadFile(r.store.archive.path), afterFirst);

    STR_UNDO_RECORD record;
    ASSERT_TRUE(FindUndoOffer(r.Journal(), record));
    // The record offered belongs to the second wipe alone, which holds one Wipe entry.
    EXPECT_EQ(record.CountOf(UndoEntryType::Wipe), 1);

    const auto archiveRecords = [&] {
        return std::count_if(r.app.messageTable.begin(), r.app.messageTable.end(),
                             [&](const STR_MESSAGE& m) { return m.mailfolder->path == r.store.archive.path; });
    };
    // Archive messages must exist before the undo, so that their absence afterwards is meaningful.
    ASSERT_GT(archiveRecords(), 0);
    CScanDriver driver(r.app, r.observer, {});
    driver.originals = r.store.originals;
    driver.duplicates = duplicates;
    bool asked = false;
    const STR_UNDO_OUTCOME outcome = UndoAndForget(r.app, driver, record.id, [&] {
        asked = true;
        return false;
    });
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.restored, 1);
    EXPECT_TRUE(asked) << "the undo asks whether Thunderbird runs";
    EXPECT_EQ(ReadFile(r.store.archive.path), afterFirst);
    // Both result lists are emptied because they no longer match the restored file.
    EXPECT_TRUE(driver.originals.empty());
    EXPECT_TRUE(driver.duplicates.empty());
    for (const STR_MAILFOLDER& node : r.app.mailfolderTable) {
        if (node.path == r.store.archive.path) {
            // parsed is reset to 0, so the next scan reads the archive again.
            EXPECT_EQ(node.parsed, 0) << "read again by the next scan";
        }
    }
    for (const STR_MESSAGE& m : r.app.messageTable) EXPECT_NE(m.mailfolder->path, r.store.archive.path);
}
