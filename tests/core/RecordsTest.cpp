/*
 * Checks how CTavixTApp builds mailfolder nodes and message records. MakeMailfolderNode turns a
 * summary file path into a node with a kind, a node path and a display name. Nodes and message
 * records draw their ids from the one counter app.recordIds, which StartMessageRecord also uses
 * when it resets a record. A message record holds its node through a CMailfolderRef, and records
 * compare by the node's contents. The file also covers the CText value type and lookups in
 * mailfolderTable. Each test builds its own CTavixTApp, so no ids or table rows carry over between
 * tests.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "core/TavixTApp.h"

TEST(MailfolderNode, KindsAndNamesFromPaths) {
    struct Case {
        const char* path;
        int kind;
        const char* nodePath;
        const char* displayName;
    };
    // The ".msf" suffix in any case gives a mailfolder, and the node path drops only that last
    // suffix ("Archives.2019" keeps its dot). ".sbd" in any case gives a subfolder node that keeps
    // the full path but shows the name without the suffix. A trailing slash gives an account node,
    // which shows the account name passed in.
    const Case cases[] = {
        {"/p/Mail/Local Folders/Inbox.MSF", KIND_MAILFOLDER, "/p/Mail/Local Folders/Inbox", "Inbox"},
        {"/p/Mail/Local Folders/Archives.2019.msf", KIND_MAILFOLDER, "/p/Mail/Local Folders/Archives.2019", "Archives.2019"},
        {"/p/Mail/Local Folders/Inbox.sbd", KIND_SUBFOLDERS, "/p/Mail/Local Folders/Inbox.sbd", "Inbox"},
        {"/p/Mail/Local Folders/Inbox.SBD", KIND_SUBFOLDERS, "/p/Mail/Local Folders/Inbox.SBD", "Inbox"},
        {"/p/Mail/Local Folders/", KIND_ACCOUNT, "/p/Mail/Local Folders/", "Account name"},
    };
    CTavixTApp app;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // summaryPath always keeps the path exactly as given, while message count, checked and
        // parsed all start at zero.
        const STR_MAILFOLDER node = app.MakeMailfolderNode(c.path, 7, "Account name");
        EXPECT_EQ(node.kind, c.kind);
        EXPECT_EQ(node.path, c.nodePath);
        EXPECT_EQ(node.summaryPath, c.path);
        EXPECT_EQ(node.displayName, c.displayName);
        EXPECT_EQ(node.accountId, 7);
        EXPECT_EQ(node.accountName, "Account name");
        EXPECT_EQ(node.messageCount, 0);
        EXPECT_EQ(node.checked, 0);
        EXPECT_EQ(node.parsed, 0);
    }
}

TEST(MailfolderNode, AccountNodeOwnsItselfAndIdsComeFromOneSequence) {
    CTavixTApp app;
    // Passing -1 as the account id makes the node use its own fresh id as its accountId.
    const STR_MAILFOLDER account = app.MakeMailfolderNode("/p/Mail/Local Folders/", -1, "Local Folders");
    EXPECT_EQ(account.accountId, account.id);
    STR_MESSAGE first, second;
    StartMessageRecord(app.recordIds, first);
    const STR_MAILFOLDER between = app.MakeMailfolderNode("/p/Mail/Local Folders/Inbox.msf", account.id, "Local Folders");
    StartMessageRecord(app.recordIds, second);
    // One id drawn for a record, then one for a node, then one for a record gives three
    // consecutive values. This shows that nodes and records share one counter that steps by one.
    EXPECT_EQ(between.id, first.id + 1);
    EXPECT_EQ(second.id, between.id + 1);
}

TEST(MessageRecord, StartResetsEverythingButTheMailfolder) {
    CTavixTApp app;
    STR_MESSAGE m;
    STR_MAILFOLDER node;
    node.displayName = "kept";
    m.mailfolder = node;
    m.from = "x";
    m.messageKey = "12";
    // Five billion does not fit in 32 bits, so the reset is checked on a full 64-bit offset.
    m.offset = 5'000'000'000LL;  // 64-bit positions
    m.signature = {1, 2, 3, 4, 5};
    m.deleted = 1;
    m.signatureReady = 1;
    m.headersReady = 1;
    StartMessageRecord(app.recordIds, m);
    EXPECT_EQ(m.mailfolder->displayName, "kept");
    EXPECT_TRUE(m.from.empty());
    EXPECT_TRUE(m.messageKey.empty());
    EXPECT_EQ(m.offset, 0);
    // The signature is reset to five zero words, not left with its old values.
    EXPECT_EQ(m.signature, (std::array<uint32_t, 5>{}));
    EXPECT_EQ(m.deleted, 0);
    EXPECT_EQ(m.signatureReady, 0);
    EXPECT_EQ(m.headersReady, 0);
}

TEST(MessageRecord, CopiesAreIndependent) {
    STR_MAILFOLDER inbox;
    inbox.displayName = "Inbox";
    STR_MESSAGE a;
    a.mailfolder = inbox;
    a.subject = "first subject of some length";
    STR_MESSAGE b = a;
    EXPECT_EQ(a, b);
    // The node is copied out, changed and assigned back to b. If a and b shared one node, a would
    // now show "Other".
    STR_MAILFOLDER other = *b.mailfolder;
    other.displayName = "Other";
    b.mailfolder = other;
    b.subject = "changed";
    EXPECT_EQ(a.mailfolder->displayName, "Inbox");
    EXPECT_EQ(a.subject, "first subject of some length");
    EXPECT_NE(a, b);
    // Records of one mailfolder share its node, and still compare by what it holds.
    const CMailfolderRef shared(inbox);
    STR_MESSAGE c, d;
    c.mailfolder = shared;
    d.mailfolder = inbox;
    // A record assigned from a CMailfolderRef points at that same node object. A record assigned
    // from a plain STR_MAILFOLDER gets a node of its own at another address, yet the two records
    // still compare equal.
    EXPECT_EQ(&*c.mailfolder, &*shared);
    EXPECT_NE(&*d.mailfolder, &*shared);
    EXPECT_EQ(c, d);
    EXPECT_EQ(STR_MESSAGE().mailfolder->path, "");  // a fresh record names an empty node
}

// Texts on both sides of the inline limit, and the blocks a record's refresh writes over.
TEST(CompactText, BehavesLikeTheTextItHolds) {
    // The samples run from empty through 6, 7 and 40 bytes to 70000 bytes. The 10-byte sample has
    // a NUL inside, so size must be tracked and never taken from strlen.
    const std::string samples[] = {"", "a", "abcdef", "abcdefg", std::string(40, 'x'), std::string("nul\0inside", 10),
                                   std::string(70000, 'y')};
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.size());
        CText t(sample);
        EXPECT_EQ(t.size(), sample.size());
        EXPECT_EQ(t.empty(), sample.empty());
        EXPECT_EQ(t.view(), sample);
        EXPECT_EQ(t.str(), sample);
        // Even with the size stored, c_str must still end in a NUL byte.
        EXPECT_EQ(t.c_str()[t.size()], '\0');
        CText copy = t;
        EXPECT_EQ(copy, t);
        CText moved = std::move(copy);
        EXPECT_EQ(moved, t);
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
        // Every sample is assigned over every other sample, covering each pair of inline and heap
        // sizes in both directions.
        for (const auto& other : samples) {
            CText u(other);
            u = t;
            EXPECT_EQ(u.view(), sample);
            u = other;
            EXPECT_EQ(u.view(), other);
        }
        std::string joined = "<" + t + ">";
        EXPECT_EQ(joined, "<" + sample + ">");
    }
    CText self("a longer text that lives on the heap");
    // The source view points into self's own heap bytes, so they must be read before that block is
    // released for the inline form.
    self = self.view().substr(2, 6);  // its own bytes, now short enough to live inline
    EXPECT_EQ(self, "longer");
    CText grow("short");
    grow = std::string(30, 'z');
    EXPECT_EQ(grow, std::string(30, 'z'));
    CText shrink(std::string(30, 'z'));
    const char* block = shrink.data();
    // 30 bytes are replaced by 20, and data() keeps the same address, so a shorter text reuses the
    // existing block.
    shrink = std::string(20, 'w');  // shorter: written over the same block
    EXPECT_EQ(shrink.data(), block);
    EXPECT_EQ(shrink, std::string(20, 'w'));
    // The source starts 5 bytes into the destination block, so the 15 bytes overlap and must be
    // moved, not copied forward blindly.
    shrink = shrink.view().substr(5);  // overlapping move within the block
    EXPECT_EQ(shrink, std::string(15, 'w'));
    EXPECT_LT(CText("abc"), CText("abd"));
    EXPECT_EQ(CText("x") + CText("y"), "xy");
}

TEST(RecordIdCounter, ConcurrentDrawsAreUnique) {
    CTavixTApp app;
    std::vector<std::vector<int32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&app, &ids] {
            for (int i = 0; i < 10000; ++i) {
                STR_MESSAGE m;
                StartMessageRecord(app.recordIds, m);
                ids.push_back(m.id);
            }
        });
    for (auto& t : threads) t.join();
    std::unordered_set<int32_t> all;
    for (const auto& ids : drawn) all.insert(ids.begin(), ids.end());
    // 4 × 10000 = 40000 distinct ids only if no two draws ever returned the same value.
    EXPECT_EQ(all.size(), 40000u);
}

TEST(MailfolderTable, LookupsAndCheckedCount) {
    CTavixTApp app;
    STR_MAILFOLDER account = app.MakeMailfolderNode("/p/Mail/Local Folders/", -1, "Local Folders");
    STR_MAILFOLDER sbd = app.MakeMailfolderNode("/p/Mail/Local Folders/Inbox.sbd", account.id, "Local Folders");
    STR_MAILFOLDER inbox = app.MakeMailfolderNode("/p/Mail/Local Folders/Inbox.msf", account.id, "Local Folders");
    STR_MAILFOLDER trash = app.MakeMailfolderNode("/p/Mail/Local Folders/Trash.msf", account.id, "Local Folders");
    // The account, subfolder and inbox nodes are all marked checked, yet the count below is 1.
    // Only the inbox, a mailfolder with checked set to 1, is counted.
    account.checked = sbd.checked = inbox.checked = 1;
    trash.checked = -1;  // damaged state: checked for the scan, not counted
    app.mailfolderTable = {account, sbd, inbox, trash};

    EXPECT_EQ(app.CountCheckedMailfolders(), 1);
    // Lookup is by node path without ".msf", and the result is the row position, so trash, the
    // fourth row, gives 3.
    EXPECT_EQ(app.IndexOfMailfolder("/p/Mail/Local Folders/Trash"), 3);
    EXPECT_EQ(app.IndexOfMailfolder("/p/Mail/Local Folders/Missing"), -1);
    // Paths compare by the file system's rule: exactly on Linux.
    EXPECT_EQ(app.IndexOfMailfolder("/p/Mail/Local Folders/trash"), -1);
    STR_MAILFOLDER found;
    // FindMailfolderById reports success through its result and fills the out parameter with a
    // copy of the row.
    ASSERT_TRUE(app.FindMailfolderById(inbox.id, found));
    EXPECT_EQ(found, inbox);
    ASSERT_TRUE(app.FindMailfolderByPath("/p/Mail/Local Folders/Inbox", found));
    EXPECT_EQ(found.id, inbox.id);
    // An id that is in no row gives false.
    EXPECT_FALSE(app.FindMailfolderById(9999, found));
}
