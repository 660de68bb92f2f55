#include <gtest/gtest.h>

#include "frontend/UndoText.h"

TEST(UndoText, SaysWhatWasRestoredAndWhatWasLeft) {
    STR_UNDO_OUTCOME o;
    o.found = true;
    o.recordId = "7";
    o.restored = 3;
    EXPECT_EQ(UndoOutcomeText(o), "Undone: 7\nMessages restored: 3\n");
    o.left = 1;
    o.copiesRemoved = 2;
    o.changedMailfolders = {"/p/Inbox"};
    o.notes = {"/p/Trash: compacted since"};
    EXPECT_EQ(UndoOutcomeText(o), "Undone: 7\nMessages restored: 3\nTransferred copies removed: 2\nMessages left wiped: 1\n"
                                  "Changed: /p/Inbox\nLeft alone: /p/Trash: compacted since\n");
}

// After an undo the records of the changed mailfolders are dropped and those mailfolders
// are read again by the next scan; the others keep what was read.
TEST(UndoText, ChangedMailfoldersAreReadAgain) {
    CTavixTApp app;
    STR_MAILFOLDER inbox = app.MakeMailfolderNode("/p/Inbox.msf", 1, "a");
    STR_MAILFOLDER trash = app.MakeMailfolderNode("/p/Trash.msf", 1, "a");
    inbox.parsed = trash.parsed = 1;
    app.mailfolderTable = {inbox, trash};
    for (const auto& node : {inbox, trash, inbox}) {
        STR_MESSAGE m;
        m.mailfolder = node;
        m.deleted = 1;
        app.messageTable.push_back(m);
    }
    ForgetMailfoldersRead(app, {inbox.path});
    ASSERT_EQ(app.messageTable.size(), 1u);
    EXPECT_EQ(app.messageTable[0].mailfolder->path, trash.path);
    EXPECT_EQ(app.mailfolderTable[0].parsed, 0);
    EXPECT_EQ(app.mailfolderTable[1].parsed, 1);
}
