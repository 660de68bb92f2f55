// A scan meets the traces of a transfer that a crash cut short: whatever its action, it
// finishes or takes back that transfer before it reads, so that the moved message is live
// exactly once and no mailfolder ends in a partial copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"
#include "actions/UndoJournal.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "mailstore/MailfolderReader.h"
#include "scan/ScanDriver.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class CQuietObserver : public IScanObserver {};

gen::MboxMessage Mail(const std::string& subject, const std::string& id, const std::string& body = "Body text.\n") {
    return gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>", subject,
                            "Sat, 12 Dec 2026 10:00:00 +0100", id, body);
}

MessageArray Read(const std::string& path) {
    CTavixTApp app;
    MessageArray out;
    ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), out);
    return out;
}

int LiveCount(const MessageArray& messages, const std::string& subject) {
    int n = 0;
    for (const auto& m : messages) n += (m.subject == subject && m.deleted == 0) ? 1 : 0;
    return n;
}

// Inbox holds a large message twice; Archive is the destination of the transfer action.
struct Profile {
    TempDir dir;
    std::string inbox = (dir / "Inbox").string();
    std::string archive = (dir / "Archive").string();
    std::string data = (dir / "data").string() + "/";
    std::string archiveBefore;
    Profile() {
        std::string big;
        for (int i = 0; i < 20000; ++i) big += "A long line of the large message, number " + std::to_string(i) + ".\n";
        EXPECT_TRUE(gen::WriteWholeFile(inbox, gen::RenderMailfolder({Mail("big", "big@x", big), Mail("big", "big@x", big),
                                                                      Mail("other", "other@x")})));
        archiveBefore = gen::RenderMailfolder({Mail("kept", "kept@x")});
        EXPECT_TRUE(gen::WriteWholeFile(archive, archiveBefore));
        std::filesystem::create_directories(data);
    }
    // The first run: it copied the second "big" into Archive and ended before the wipe.
    void InterruptedTransfer(bool partWritten) {
        CTavixTApp run;
        run.dataFolder = data;
        MessageArray records;
        ReadMailfolder(run.recordIds, run.MakeMailfolderNode(inbox + ".msf", -1, ""), records);
        BeginUndoRecord(run, "scan");
        ASSERT_TRUE(Succeeded(TransferMessage(run, records[1], run.MakeMailfolderNode(archive + ".msf", -1, ""))));
        if (partWritten) {
            // Killed inside the append: the journal never said "copied" and half the copy is there.
            const std::string journal = ReadFile(TransferJournalPath(archive));
            WriteFile(TransferJournalPath(archive), journal.substr(0, journal.size() - 7));
            const auto full = std::filesystem::file_size(archive);
            std::filesystem::resize_file(archive, archiveBefore.size() + (full - archiveBefore.size()) / 2);
        }
    }
    // A scan of the given mailfolders with the given action, as a new run starts it.
    void Scan(int action, const std::vector<std::string>& checked) {
        CTavixTApp app;
        app.dataFolder = data;
        app.headerNames = {"From", "Subject", "To", "CC", "Date"};
        for (const auto& path : {inbox, archive}) {
            STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", -1, "Local Folders");
            node.checked = std::find(checked.begin(), checked.end(), path) != checked.end() ? 1 : 0;
            app.mailfolderTable.push_back(node);
        }
        CQuietObserver observer;
        CScanDriver driver(app, observer, CScanServices{});
        driver.actionOnDuplicates = static_cast<ScanAction>(action);
        driver.fullPathDestination = archive;
        ASSERT_TRUE(driver.StartScan());
    }
};

TEST(InterruptedTransferScan, ACompleteCopyIsKeptAndItsSourceWipedByTheNextScan) {
    // Whatever the action, and though only the source is checked.
    for (int action : {0, 1, 2}) {
        SCOPED_TRACE(action);
        Profile p;
        p.InterruptedTransfer(false);
        p.Scan(action, {p.inbox});
        const MessageArray inbox = Read(p.inbox);
        const MessageArray archive = Read(p.archive);
        ASSERT_EQ(inbox.size(), 3u);
        // The second "big" was moved: live once, as its copy; the first stays where it is.
        EXPECT_EQ(inbox[1].deleted, 1);
        EXPECT_EQ(LiveCount(archive, "big"), 1);
        EXPECT_EQ(inbox[0].deleted, 0);
        EXPECT_EQ(LiveCount(inbox, "other"), 1);
        EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(p.archive)));
        // The finishing wipe belongs to the interrupted scan's undo record.
        std::vector<STR_UNDO_RECORD> records;
        ASSERT_TRUE(ReadUndoRecords(UndoJournalPath(p.data), records));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].CountOf(UndoEntryType::Copy), 1);
        EXPECT_EQ(records[0].CountOf(UndoEntryType::Wipe), 1);
    }
}

TEST(InterruptedTransferScan, APartialCopyIsCutAwayEvenAfterAWipeOnlyScanWipedItsSource) {
    Profile p;
    p.InterruptedTransfer(true);
    // A wipe-only scan of the inbox alone: it does not read the destination, and wipes the
    // second "big" as a duplicate of the first.
    p.Scan(0, {p.inbox});
    EXPECT_EQ(LiveCount(Read(p.inbox), "big"), 1);
    // Then a transfer scan: the destination's partial copy goes, though its source changed.
    p.Scan(1, {p.inbox});
    EXPECT_EQ(ReadFile(p.archive), p.archiveBefore);
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(p.archive)));
    EXPECT_EQ(LiveCount(Read(p.inbox), "big"), 1);
}

TEST(InterruptedTransferScan, AScanThatReadsTheDestinationCutsAPartialCopyAwayFirst) {
    Profile p;
    p.InterruptedTransfer(true);
    p.Scan(2, {p.archive});  // display only, the destination checked
    EXPECT_EQ(ReadFile(p.archive), p.archiveBefore);
    EXPECT_EQ(ReadFile(p.inbox).size(), std::filesystem::file_size(p.inbox));
    EXPECT_EQ(LiveCount(Read(p.inbox), "big"), 2);
}

}  // namespace
