// What the action did with each duplicate, as front ends get it (one entry per duplicate),
// and the lines of the summary that say what was left undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScanTestSupport.h"
#include "TestSupport.h"
#include "platform/FileIo.h"
#include "scan/ScanDriver.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using namespace scantest;

namespace {

// The hook is handed a plain function, which holds no state of its own, so the refused path lives
// here.
std::string gRefusedPath;  // writes into this file fail

// Returns false only for a Write step on exactly gRefusedPath. Reads, other step kinds and writes
// to other files all go ahead.
bool RefuseWritesToOneFile(const STR_FILE_STEP& step) {
    return !(step.step == FileStep::Write && step.path == gRefusedPath);
}

// The path is set before the hook is installed, so the hook never sees an old path. The destructor
// removes the hook, so later tests run without faults.
struct FaultSeam {
    explicit FaultSeam(const std::string& path) {
        gRefusedPath = path;
        SetFileFaultHook(&RefuseWritesToOneFile);
    }
    ~FaultSeam() { SetFileFaultHook(nullptr); }
};

// Linear search that returns the first outcome with that id, or nullptr. The pointer stays valid
// only while actionOutcomes is not changed.
const STR_ACTION_OUTCOME* OutcomeOf(const CScanDriver& driver, int32_t id) {
    for (const auto& o : driver.actionOutcomes)
        if (o.messageId == id) return &o;
    return nullptr;
}

}  // namespace

TEST(ScanOutcomes, OneEntryPerDuplicateWithItsResultAndReason) {
    Store s;
    const int32_t one = s.Account("one");
    const int32_t two = s.Account("two");
    gen::MboxMessage noStatus = Mail("b", "b@x");
    // With its status line cleared, this otherwise equal copy of "b" can still be found as a
    // duplicate but cannot be rewritten in place.
    noStatus.status.clear();
    const std::string inbox = s.Mailfolder(one, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x"), Mail("b", "b@x"), noStatus});
    const std::string dest = s.Mailfolder(two, "Dest", {Mail("a", "a@x"), Mail("z", "z@x")});
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Transfer;
    driver.fullPathDestination = dest;
    ASSERT_TRUE(driver.StartScan());
    ASSERT_EQ(driver.duplicates.size(), 3u);  // the second "a", the "b" without status line, the "a" in Dest
    ASSERT_EQ(driver.actionOutcomes.size(), 3u);
    // Outcomes are recorded in reverse of the order in which the duplicates were found, so
    // duplicates[2] comes first.
    EXPECT_EQ(driver.actionOutcomes[0].messageId, driver.duplicates[2].id) << "last found first";
    const auto* inDest = OutcomeOf(driver, driver.duplicates[2].id);
    const auto* moved = OutcomeOf(driver, driver.duplicates[0].id);
    const auto* noLine = OutcomeOf(driver, driver.duplicates[1].id);
    ASSERT_TRUE(inDest && moved && noLine);
    EXPECT_EQ(inDest->result, ACTION_IN_DESTINATION);
    EXPECT_EQ(moved->result, ACTION_DONE);
    EXPECT_TRUE(moved->reason.empty());
    EXPECT_EQ(noLine->result, ACTION_NOT_CHANGED);
    EXPECT_EQ(noLine->reason, "it has no \"X-Mozilla-Status\" line that can be rewritten in place");
    // actionCount counts only ACTION_DONE. An ACTION_IN_DESTINATION outcome is counted neither as
    // done nor as not changed.
    EXPECT_EQ(driver.actionCount, 1);
    EXPECT_EQ(driver.NotChangedCount(), 1);
    EXPECT_EQ(driver.PartlyDoneCount(), 0);
    // A count of one is written as "One", followed by the reason in parentheses and a CRLF.
    EXPECT_EQ(driver.ActionFailureText(), "Not changed: One duplicated messages (it has no \"X-Mozilla-Status\" line that "
                                          "can be rewritten in place)\r\n")
        << "a duplicate already in the destination is no failure";

    // A display scan acts on nothing.
    CScanDriver display = s.Driver();
    ASSERT_TRUE(display.StartScan());
    EXPECT_TRUE(display.actionOutcomes.empty());
    EXPECT_TRUE(display.ActionFailureText().empty());
}

// A copy whose source cannot then be wiped is taken back while it is still the destination's
// tail: nothing is changed, and that is what is said.
TEST(ScanOutcomes, ACopyWhoseSourceCannotBeWipedIsTakenBack) {
    Store s;
    const int32_t one = s.Account("one");
    const int32_t two = s.Account("two");
    const std::string inbox = s.Mailfolder(one, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x"), Mail("c", "c@x"), Mail("c", "c@x")});
    const std::string archive = s.Mailfolder(one, "Archive", {Mail("d", "d@x"), Mail("d", "d@x")});
    const std::string dest = s.Mailfolder(two, "Dest", {Mail("z", "z@x")});
    // Dest was pushed last, so this unchecks it: only Inbox and Archive are scanned, and the three
    // duplicates are the second "a", the second "c" and the second "d".
    s.app.mailfolderTable.back().checked = 0;
    const std::string destBefore = ReadFile(dest);
    const FaultSeam seam(inbox);  // every write into Inbox fails: the wipe after the copy
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Transfer;
    driver.fullPathDestination = dest;
    ASSERT_TRUE(driver.StartScan());
    ASSERT_EQ(driver.duplicates.size(), 3u);
    EXPECT_EQ(driver.actionCount, 1) << "only the one from Archive was moved";
    EXPECT_EQ(driver.PartlyDoneCount(), 0);
    EXPECT_EQ(driver.NotChangedCount(), 2);
    for (const auto& o : driver.actionOutcomes)
        if (o.result == ACTION_NOT_CHANGED) {
            EXPECT_EQ(o.reason, "its status line could not be written");
        }
    // Checked as a substring of the whole summary: the done line, then the not-changed line with
    // count 2, then the start of the following separator.
    EXPECT_NE(driver.lastSummary.find("Action performed on duplicates: One duplicated messages transferred to mailfolder "
                                      "Dest\r\nNot changed: 2 duplicated messages (its status line could not be written)\r\n=-"),
              std::string::npos)
        << driver.lastSummary;
    // Only the Archive copy is marked deleted, because the two Inbox copies were taken back.
    EXPECT_EQ(driver.duplicates[0].deleted + driver.duplicates[1].deleted + driver.duplicates[2].deleted, 1);
    // The destination holds the one message moved, after what it held.
    const std::string destAfter = ReadFile(dest);
    // The destination still begins with its old bytes, so taking the copies back cut them off its
    // tail and left the rest untouched.
    EXPECT_EQ(destAfter.compare(0, destBefore.size(), destBefore), 0);
    EXPECT_NE(destAfter.find("d@x", destBefore.size()), std::string::npos);
    EXPECT_EQ(destAfter.find("a@x", destBefore.size()), std::string::npos);
    EXPECT_EQ(destAfter.find("c@x", destBefore.size()), std::string::npos);
}

TEST(ScanOutcomes, SeveralReasonsAreCountedEach) {
    Store s;
    const int32_t account = s.Account("one");
    gen::MboxMessage noStatus = Mail("b", "b@x");
    noStatus.status.clear();
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("b", "b@x"), noStatus, Mail("c", "c@x"), noStatus});
    const std::string other = s.Mailfolder(account, "Other", {Mail("a", "a@x"), Mail("a", "a@x")});
    // Both drivers share s.app, so this first scan, with no action, reads Other before the file is
    // altered on the next line.
    ASSERT_TRUE(s.Driver().StartScan());
    testsupport::WriteFile(other, ReadFile(other) + "\r\n");  // changed by someone else after reading
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(driver.StartScan());
    // With more than one reason, each reason gets its own count after a colon and the reasons are
    // joined by "; ". The changed-file reason is prefixed with "account/mailfolder", and 3 = 1 +
    // 2.
    EXPECT_EQ(driver.ActionFailureText(),
              "Not changed: 3 duplicated messages (one/Other: it changed after it was read: 1; it has no "
              "\"X-Mozilla-Status\" line that can be rewritten in place: 2)\r\n")
        << driver.lastSummary;
}
