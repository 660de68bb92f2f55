/*
 * Checks the undo wording in the frontend. It covers the result lines and one-line status of an
 * undo outcome, and the confirmation question built from an undo record and its counts. It also
 * checks that the read state of changed mailfolders is dropped. Each test fills the structures by
 * hand and compares exact text or table contents.
 */
#include <gtest/gtest.h>

#include "frontend/UndoText.h"

TEST(UndoText, SaysWhatWasDoneWithoutTheRecordId) {
    STR_UNDO_OUTCOME o;
    o.found = true;
    o.recordId = "0123456789abcdef0123456789abcdef";
    o.restored = 3;
    // With only restored set, the zero counts and empty lists add no lines, so the text is a
    // single line.
    EXPECT_EQ(UndoOutcomeText(o), "Messages restored: 3\n");
    o.left = 1;
    o.copiesCutAway = 2;
    o.copiesWipedInPlace = 1;
    o.copiesAlreadyGone = 1;
    o.changedMailfolders = {"/p/Inbox"};
    o.notes = {"/p/Trash: compacted since"};
    const std::string text = UndoOutcomeText(o);
    EXPECT_EQ(text, "Messages restored: 3\nTransferred copies cut away: 2\nTransferred copies marked deleted where they "
                    "are: 1\nTransferred copies already gone: 1\nMessages left wiped: 1\nChanged: /p/Inbox\n"
                    "Left alone: /p/Trash: compacted since\n");
    // The record id is set on the outcome but must not appear anywhere in the text.
    EXPECT_EQ(text.find(o.recordId), std::string::npos);
    // The removed copies add up as cut away plus wiped in place plus already gone: 2 + 1 + 1 = 4.
    // The left count of 1 is reported separately.
    EXPECT_EQ(UndoStatusText(o), "Undone: 3 messages restored, 4 transferred copies removed; 1 left as they were.");
    // A refusal replaces all counts: the outcome text is only the refusal, and the status says
    // nothing was undone.
    o.refusal = "Thunderbird is running.";
    EXPECT_EQ(UndoOutcomeText(o), "Thunderbird is running.\n");
    EXPECT_EQ(UndoStatusText(o), "Nothing was undone.");
}

// The question names when, what and where; a wipe that completes a transfer counts as transferred.
TEST(UndoText, TheQuestionSaysWhenWhatAndWhere) {
    STR_UNDO_RECORD r;
    r.kind = "scan";
    r.startTime = 1797000000;
    STR_UNDO_ENTRY wipe;
    wipe.type = UndoEntryType::Wipe;
    wipe.path = "/p/Inbox";
    wipe.identity = {1, 2, true};
    wipe.offset = 10;
    STR_UNDO_ENTRY again = wipe;  // written ahead, then again: one message
    STR_UNDO_ENTRY moved = wipe;
    moved.offset = 500;
    STR_UNDO_ENTRY copy;
    copy.type = UndoEntryType::Copy;
    copy.path = "/p/Archive";
    copy.sourceIdentity = wipe.identity;
    copy.sourceOffset = 500;
    r.entries = {wipe, again, moved, copy};
    // Two wipe entries at offset 10 count as one message. The wipe at offset 500 is completed by
    // the copy whose source offset is 500, so it counts as transferred instead, giving wiped 1 and
    // transferred 1.
    const STR_UNDO_COUNTS counts = CountsOf(r);
    EXPECT_EQ(counts.wiped, 1);
    EXPECT_EQ(counts.transferred, 1);
    const std::string q = UndoQuestionText(r);
    // rfind from position 0 only checks that the question starts with this text.
    EXPECT_EQ(q.rfind("Undo the scan of " + UndoTimeText(r.startTime) + "?\n\nIt wiped 1 message and transferred 1 message, in:\n"
                      "\n/p/Inbox\n/p/Archive\n", 0),
              0u)
        << q;
}

// After an undo the records of the changed mailfolders are dropped and those mailfolders
// are read again by the next scan; the others keep what was read.
TEST(UndoText, ChangedMailfoldersAreReadAgain) {
    CTavixTApp app;
    STR_MAILFOLDER inbox = app.MakeMailfolderNode("/p/Inbox.msf", 1, "a");
    STR_MAILFOLDER trash = app.MakeMailfolderNode("/p/Trash.msf", 1, "a");
    inbox.parsed = trash.parsed = 1;
    app.mailfolderTable = {inbox, trash};
    // Inbox gets two messages and Trash one, so forgetting Inbox must leave exactly the Trash
    // message.
    for (const auto& node : {inbox, trash, inbox}) {
        STR_MESSAGE m;
        m.mailfolder = node;
        m.deleted = 1;
        app.messageTable.push_back(m);
    }
    ForgetMailfoldersRead(app, {inbox.path});
    ASSERT_EQ(app.messageTable.size(), 1u);
    EXPECT_EQ(app.messageTable[0].mailfolder->path, trash.path);
    // Only the changed mailfolder loses its parsed mark; Trash keeps its mark.
    EXPECT_EQ(app.mailfolderTable[0].parsed, 0);
    EXPECT_EQ(app.mailfolderTable[1].parsed, 1);
}
