/*
 * Drives whole scans over small mbox files built in a Store fixture and checks what they report
 * and write: pre-scan refusals, which messages become originals or duplicates under the
 * cross-scope, priority and Light settings, and exactly which bytes a wipe or transfer changes,
 * confirmed by re-reading the files with ReadMailfolder in a fresh app. Drivers made from the same
 * Store share its app tables, so a later scan sees the records, signatures and deleted flags an
 * earlier one left. Observers record notices, status texts, progress and sounds, or ask the scan
 * to stop. The last tests run the worker helpers RunInParallel and CTaskPool on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScanTestSupport.h"
#include "TestSupport.h"
#include "scan/ScanDriver.h"
#include "scan/ScanWorkers.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MailfolderReader.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

using namespace scantest;

// Renders each message as "mailfolder:subject" in list order, so an expected vector checks both
// which messages are listed and their order.
std::vector<std::string> Subjects(const MessageArray& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.mailfolder->displayName + ":" + m.subject);
    return out;
}

}  // namespace

// One store passes through each refusal in turn: no mailfolder at all, one mailfolder left
// unchecked, the mail client still running, and a transfer to a path with no mailfolder. The last
// refusal must also leave the message table empty and no scan marked in progress.
TEST(ScanDriver, PreScanChecksAndTheirTexts) {
    Store s;
    CScanDriver empty = s.Driver();
    EXPECT_FALSE(empty.StartScan());
    ASSERT_EQ(s.observer.notices.size(), 1u);
    EXPECT_EQ(s.observer.notices[0],
              "Please check at least one mailfolder.\r\n\r\nTo add mailfolders manually, click 'Profile/Add', and add "
              "your Thunderbird-profile folder.\r\n\r\nTo add default-mailfolders automatically, end this session, start "
              "Thunderbird, then start Tavix.");

    const int32_t account = s.Account("Local Folders");
    s.Mailfolder(account, "Inbox", {Mail("a", "a@x")});
    s.app.mailfolderTable.back().checked = 0;
    // With a mailfolder present but unchecked, the check returns only the first sentence, without
    // the advice the notice above adds.
    EXPECT_EQ(s.Driver().PreScanCheck(), "Please check at least one mailfolder.");

    s.app.mailfolderTable.back().checked = 1;
    s.thunderbirdRuns = true;
    EXPECT_EQ(s.Driver().PreScanCheck(), "Thunderbird is still closing down. Give it a few more seconds before proceeding.");

    s.thunderbirdRuns = false;
    CScanDriver transfer = s.Driver();
    transfer.actionOnDuplicates = ScanAction::Transfer;
    // No file named Gone exists, so this destination cannot be found.
    transfer.fullPathDestination = s.dir.str() + "/Local Folders/Gone";
    EXPECT_EQ(transfer.PreScanCheck(),
              "Destination mailfolder not specified.\r\n\r\nTo specify destination mailfolder click 'Action/On "
              "Duplicates/Transfer to/[Mailfolder]' from the main menu.");
    EXPECT_FALSE(transfer.StartScan());
    EXPECT_TRUE(s.app.messageTable.empty()) << "a refused scan reads nothing";
    EXPECT_FALSE(s.app.ScanInProgress);
}

TEST(ScanDriver, TwoIdenticalMessagesInOneMailfolder) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    gen::MboxMessage later = Mail("same", "same@x");
    // Only the separator date differs from the earlier "same", and it still counts as its
    // duplicate, so the separator line takes no part in the comparison.
    later.separatorDate = "Sun Dec 13 10:00:00 2026";
    s.Mailfolder(account, "Inbox", {Mail("other", "o@x"), Mail("same", "same@x"), later});
    CScanDriver driver = s.Driver();
    ASSERT_TRUE(driver.StartScan());
    // "other" has no duplicate, so of three records only the earlier "same" stays an original.
    ASSERT_EQ(driver.originals.size(), 1u) << "originals without duplicates are dropped";
    ASSERT_EQ(driver.duplicates.size(), 1u);
    EXPECT_LT(driver.originals[0].offset, driver.duplicates[0].offset);
    EXPECT_EQ(driver.duplicates[0].originalId, driver.originals[0].id);
    EXPECT_EQ(driver.originals[0].duplicateCount, 1);
    // 3/3/0: all three messages counted and compared, none filtered out.
    EXPECT_NE(s.log.find("Mailfolder: Inbox\r\nNumber of Messages (Total/Compared/Filtered-Out): 3/3/0\r\n"
                         "Number of Duplicates: One\r\n"),
              std::string::npos)
        << s.log;
    EXPECT_NE(s.log.find("Total number of detected duplicates: One\r\n"), std::string::npos);
    EXPECT_NE(s.log.find("Action performed on duplicates: One duplicated messages displayed\r\n"), std::string::npos);
    EXPECT_EQ(s.observer.status[112].back(), "Scan completed. One duplicates detected in 1 mailfolders.");
    EXPECT_EQ(s.observer.status[113].back(), "1 Original(s). 1 Duplicate(s).");
    EXPECT_EQ(s.stats[0], 1);
    EXPECT_EQ(s.stats[1], 3);
    EXPECT_EQ(s.stats[2], 1);
    EXPECT_FALSE(s.app.ScanInProgress);
}

// The same message lies in three mailfolders of two accounts. With both flags on, account one's
// Inbox copy stays original and the other two are duplicates; with cross-mailfolder alone only the
// Archive copy is; without cross-mailfolder nothing matches, whatever the account flag says.
TEST(ScanDriver, CrossMailfolderAndCrossAccountRules) {
    const struct {
        int crossMailfolders;
        int crossAccounts;
        size_t duplicates;  // the message lies in Inbox and Archive of account 1 and in Inbox of account 2
    } cases[] = {{1, 1, 2}, {1, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.crossMailfolders) + std::to_string(c.crossAccounts));
        Store s;
        s.app.settings.crossScope = CrossScopeOf(c.crossMailfolders == 1, c.crossAccounts == 1);
        const int32_t one = s.Account("one");
        const int32_t two = s.Account("two");
        s.Mailfolder(one, "Inbox", {Mail("m", "m@x")});
        s.Mailfolder(one, "Archive", {Mail("m", "m@x")});
        s.Mailfolder(two, "Inbox", {Mail("m", "m@x")});
        CScanDriver driver = s.Driver();
        ASSERT_TRUE(driver.StartScan());
        EXPECT_EQ(driver.duplicates.size(), c.duplicates);
        // The log calls cross-account comparison on only when cross-mailfolder comparison is on
        // too, matching the counts above.
        const bool crossAccountsOn = c.crossMailfolders == 1 && c.crossAccounts == 1;
        EXPECT_NE(s.log.find(std::string("Cross-Accounts Comparison: ") + (crossAccountsOn ? "On" : "Off")),
                  std::string::npos);
    }
}

// B then A are prioritized, so B's "shared" is compared first and becomes the original, with A's
// and C's as its duplicates; "only A" has no match and is dropped.
TEST(ScanDriver, PrioritizedMailfoldersComeFirst) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string a = s.Mailfolder(account, "A", {Mail("shared", "s@x"), Mail("only A", "a@x")});
    const std::string b = s.Mailfolder(account, "B", {Mail("shared", "s@x")});
    s.Mailfolder(account, "C", {Mail("shared", "s@x")});
    s.app.prioritizedMailfolders = {b, a};
    CScanDriver driver = s.Driver();
    ASSERT_TRUE(driver.StartScan());
    EXPECT_EQ(Subjects(driver.originals), std::vector<std::string>{"B:shared"});
    EXPECT_EQ(Subjects(driver.duplicates), (std::vector<std::string>{"A:shared", "C:shared"}));
    // The order stays for later scans.
    EXPECT_EQ(s.app.mailfolderTable[0].displayName, "B");
    EXPECT_EQ(s.app.mailfolderTable[1].displayName, "A");
    const size_t firstB = s.log.find("Mailfolder: B"), firstA = s.log.find("Mailfolder: A"), firstC = s.log.find("Mailfolder: C");
    EXPECT_LT(firstB, firstA);
    EXPECT_LT(firstA, firstC);
}

// Under Light, messages with ids match on the id alone, ignoring ASCII case, so Other's "with id"
// duplicates the Inbox's though the bodies differ. Messages without an id match only when the
// alternative is on, and then only Other's "no id", equal to the Inbox copy in size and basic
// headers; the copy with a different body is not listed.
TEST(ScanDriver, LightMethodWithAndWithoutAlternative) {
    for (const int alternative : {0, 1}) {
        SCOPED_TRACE(alternative);
        Store s;
        s.app.settings.lightAlternative = static_cast<LightAlternative>(alternative);
        const int32_t account = s.Account("Local Folders");
        gen::MboxMessage noId = Mail("no id", "unused");
        // Removing it leaves the three no-id messages alike except for their bodies.
        noId.headers.erase(noId.headers.begin() + 4);  // Message-ID
        gen::MboxMessage noIdOtherBody = noId;
        noIdOtherBody.body = "Different words.";
        gen::MboxMessage sameIdOtherBody = Mail("with id", "id@x", "Another body entirely");
        s.Mailfolder(account, "Inbox", {noId, Mail("with id", "ID@X"), noIdOtherBody});
        s.Mailfolder(account, "Other", {noId, sameIdOtherBody});
        CScanDriver driver = s.Driver();
        driver.comparisonMethod = ComparisonMethod::Light;
        ASSERT_TRUE(driver.StartScan());
        // Ids compare ignoring ASCII case, whatever the bodies say.
        std::vector<std::string> expected = {"Other:with id"};
        if (alternative == 1) expected.insert(expected.begin(), "Other:no id");  // equal size and basic headers
        EXPECT_EQ(Subjects(driver.duplicates), expected);
        EXPECT_NE(s.log.find("Comparison Method: Light"), std::string::npos);
        // Light needs only the header values: no signature was computed.
        for (const auto& m : s.app.messageTable) EXPECT_EQ(m.signatureReady, 0);
    }
}

// A wiping scan prepares signatures by reading message bytes and wipes the second "x". The next
// scan on the same tables compares the stored signatures, reads no bytes, and leaves the wiped
// record out, so only 2 of the 3 messages are compared.
TEST(ScanDriver, SecondScanReadsNoMessageBytesAndLeavesWipedMessagesOut) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("x", "x@x"), Mail("y", "y@x"), Mail("x", "x@x")});
    CScanDriver first = s.Driver();
    first.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(first.StartScan());
    EXPECT_GT(first.bytesReadForPreparation, 0);
    ASSERT_EQ(first.duplicates.size(), 1u);
    EXPECT_EQ(first.actionCount, 1);
    EXPECT_NE(s.log.find("Action performed on duplicates: One duplicated messages wiped (deleted permanently)"),
              std::string::npos);

    CScanDriver second = s.Driver();
    ASSERT_TRUE(second.StartScan());
    EXPECT_EQ(second.bytesReadForPreparation, 0) << "stored signatures are compared again";
    EXPECT_TRUE(second.duplicates.empty()) << "the wiped message is no longer compared";
    EXPECT_EQ(second.totalCompared, 2);
    EXPECT_NE(s.log.find("Action performed on duplicates: Zero duplicated messages displayed"), std::string::npos);

    // A Light scan after Standard scans needs no bytes either; a Standard scan after a Light
    // one computes the signatures it lacks.
    CScanDriver light = s.Driver();
    light.comparisonMethod = ComparisonMethod::Light;
    ASSERT_TRUE(light.StartScan());
    EXPECT_EQ(light.bytesReadForPreparation, 0);
}

// Account one's Inbox repeats "a"; account two's Inbox, written with LineEnds::Pop3, repeats
// account one's "b". The duplicates are the second "a" and account two's "b", one per file, and
// the stale summary of the changed Inbox must be removed.
TEST(ScanDriver, WipeChangesExactlyTheStatusOfTheDuplicates) {
    Store s;
    const int32_t one = s.Account("one");
    const int32_t two = s.Account("two");
    const std::string inbox = s.Mailfolder(one, "Inbox", {Mail("a", "a@x"), Mail("b", "b@x"), Mail("a", "a@x")});
    const std::string pop = s.Mailfolder(two, "Inbox", {Mail("b", "b@x"), Mail("c", "c@x")}, gen::LineEnds::Pop3);
    const std::string beforeInbox = ReadFile(inbox), beforePop = ReadFile(pop);
    ASSERT_TRUE(gen::WriteWholeFile(inbox + ".msf", kMorkSummary + "stale\n"));
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(driver.StartScan());
    ASSERT_EQ(driver.duplicates.size(), 2u);
    for (const auto& d : driver.duplicates) EXPECT_EQ(d.deleted, 1);
    EXPECT_FALSE(std::filesystem::exists(inbox + ".msf")) << "Thunderbird must rebuild the summary";

    // A fresh read: exactly the duplicates carry 0009, every other byte is unchanged.
    for (const auto& [path, before] : {std::pair{inbox, beforeInbox}, std::pair{pop, beforePop}}) {
        const std::string after = ReadFile(path);
        ASSERT_EQ(after.size(), before.size());
        CTavixTApp fresh;
        MessageArray read;
        ReadMailfolder(fresh.recordIds, fresh.MakeMailfolderNode(path + ".msf", -1, ""), read);
        size_t changed = 0;
        // The sizes are equal, so each index compares the same position in both versions.
        for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        size_t wipedHere = 0;
        for (const auto& m : read) {
            bool isDuplicate = false;
            // Matched on path and offset, since an original and its duplicate have equal content.
            for (const auto& d : driver.duplicates) isDuplicate = isDuplicate || (d.mailfolder->path == path && d.offset == m.offset);
            EXPECT_EQ(m.deleted, isDuplicate ? 1 : 0);
            if (isDuplicate) {
                EXPECT_EQ(after.substr(static_cast<size_t>(m.offset + m.statusOffset), 22), "X-Mozilla-Status: 0009");
                ++wipedHere;
            }
        }
        EXPECT_LE(changed, wipedHere * 1) << "only the last status digit changes (0001 -> 0009)";
        EXPECT_EQ(wipedHere, 1u);
    }
}

// The Inbox's second "a" is moved: a copy is appended to Duplicates and the source is marked
// deleted. Duplicates' own "b" is a duplicate of the Inbox's "b", but it already lies in the
// destination, so it is neither copied nor marked. The destination's summary goes because that
// file changed.
TEST(ScanDriver, TransferMovesDuplicatesIntoTheDestination) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x"), Mail("b", "b@x")});
    const std::string dest = s.Mailfolder(account, "Duplicates", {Mail("b", "b@x")});
    ASSERT_TRUE(gen::WriteWholeFile(dest + ".msf", kMorkSummary + "old\n"));
    // The appended copy must start exactly at the destination's old end.
    const int64_t destBefore = static_cast<int64_t>(std::filesystem::file_size(dest));
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Transfer;
    driver.fullPathDestination = dest;
    ASSERT_TRUE(driver.StartScan());
    // "b" in the destination is a duplicate too, but it already lies there.
    ASSERT_EQ(Subjects(driver.duplicates), (std::vector<std::string>{"Inbox:a", "Duplicates:b"}));
    EXPECT_EQ(driver.actionCount, 1);
    EXPECT_EQ(driver.duplicates[0].deleted, 1);
    EXPECT_EQ(driver.duplicates[1].deleted, 0);
    EXPECT_FALSE(std::filesystem::exists(dest + ".msf"));
    EXPECT_NE(s.log.find("One duplicated messages transferred to mailfolder Duplicates"), std::string::npos);

    CTavixTApp fresh;
    MessageArray read;
    ASSERT_EQ(ReadMailfolder(fresh.recordIds, fresh.MakeMailfolderNode(dest + ".msf", -1, ""), read), 2);
    EXPECT_EQ(read[1].offset, destBefore);
    EXPECT_EQ(read[1].subject, "a");
    EXPECT_EQ(read[1].deleted, 0);
    MessageArray source;
    ReadMailfolder(fresh.recordIds, fresh.MakeMailfolderNode(inbox + ".msf", -1, ""), source);
    EXPECT_EQ(source[1].deleted, 1);
    EXPECT_EQ(source[0].deleted, 0);
}

// In the first part the bodies hold a line beginning "From " and the records come from a summary
// written for the mailfolder; the wiped duplicate must carry the offset and size a fresh read of
// the mbox finds. The second part plants records shifted 3 bytes past their separators, and none
// of them may be compared or wiped.
TEST(ScanDriver, SummaryRecordsGetTheirRealExtentAndStaleOnesChangeNothing) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox =
        s.Mailfolder(account, "Inbox", {Mail("a", "a@x", "One\nFrom the start\n"), Mail("b", "b@x"), Mail("a", "a@x", "One\nFrom the start\n")});
    ASSERT_TRUE(gen::WriteSummaryForMailfolder(inbox));
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(driver.StartScan());
    ASSERT_EQ(driver.duplicates.size(), 1u);
    EXPECT_FALSE(driver.duplicates[0].messageKey.empty()) << "the records came from the summary";
    CTavixTApp fresh;
    MessageArray read;
    ReadMailfolder(fresh.recordIds, fresh.MakeMailfolderNode(inbox + ".msf", -1, ""), read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(driver.duplicates[0].offset, read[2].offset);
    EXPECT_EQ(driver.duplicates[0].size, read[2].size) << "the mailfolder's extent, not the summary's size";
    EXPECT_EQ(read[2].deleted, 1);

    // Records whose offsets no longer point at separator lines are never prepared or wiped.
    Store t;
    const int32_t acc = t.Account("Local Folders");
    const std::string box = t.Mailfolder(acc, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
    const std::string before = ReadFile(box);
    CScanDriver stale = t.Driver();
    stale.actionOnDuplicates = ScanAction::Wipe;
    t.app.messageTable.clear();
    MessageArray records;
    ReadMailfolder(t.app.recordIds, t.app.mailfolderTable.back(), records);
    for (auto& r : records) r.offset += 3;
    t.app.messageTable = records;
    // Marking the node read makes the scan take the planted records from the table rather than
    // reading the file again.
    t.app.mailfolderTable.back().parsed = 1;
    ASSERT_TRUE(stale.StartScan());
    EXPECT_TRUE(stale.duplicates.empty());
    EXPECT_EQ(stale.totalCompared, 0);
    EXPECT_EQ(ReadFile(box), before);
}

// Light asks the index ahead for records later in the mailfolder and hashes their ids then;
// a record that changes on its own turn (here: prepared then, its id read from the message)
// is looked up and added under its id as it is after that, not as it was ahead.
TEST(ScanDriver, RecordsPreparedOnTheirTurnMatchByTheirIdsAsPrepared) {
    // Twenty messages take ids id0 to id14 in turn (i % 15), so m15 to m19 repeat the ids of m0 to
    // m4 and are the five duplicates. Each unprepared record's id is first wrapped in angle
    // brackets; Light must still match each later record under the id it has once prepared.
    Store s;
    const int32_t account = s.Account("Local Folders");
    std::vector<gen::MboxMessage> mails;
    for (int i = 0; i < 20; ++i) mails.push_back(Mail("m" + std::to_string(i), "id" + std::to_string(i % 15) + "@x"));
    const std::string box = s.Mailfolder(account, "Inbox", mails);
    s.app.messageTable.clear();
    MessageArray records;
    ReadMailfolder(s.app.recordIds, s.app.mailfolderTable.back(), records);
    ASSERT_EQ(records.size(), 20u);
    for (auto& r : records) {
        ASSERT_EQ(r.headersReady, 0);
        // The same id, written as some summaries write it: the message's own replaces it when
        // the record is prepared, on its turn.
        r.messageId = "<" + std::string(r.messageId) + ">";
    }
    s.app.messageTable = records;
    s.app.mailfolderTable.back().parsed = 1;
    CScanDriver driver = s.Driver();
    driver.comparisonMethod = ComparisonMethod::Light;
    ASSERT_TRUE(driver.StartScan());
    EXPECT_EQ(Subjects(driver.duplicates), (std::vector<std::string>{"Inbox:m15", "Inbox:m16", "Inbox:m17", "Inbox:m18", "Inbox:m19"}));
}

// A second node points at a mailfolder whose file was never written. The scan still completes,
// that node stays unread, the log has no section for it, one sound plays, and the summary box
// starts with its completion line and ends with neither rule character.
TEST(ScanDriver, UnreadableMailfolderStaysUnreadAndSummaryBoxAndSound) {
    Store s;
    s.app.settings.showScanSummary = 1;
    s.app.settings.playSound = 1;
    const int32_t account = s.Account("Local Folders");
    s.Mailfolder(account, "Inbox", {Mail("a", "a@x")});
    STR_MAILFOLDER missing = s.app.MakeMailfolderNode(s.dir.str() + "/Local Folders/Missing.msf", account, "Local Folders");
    missing.checked = 1;
    s.app.mailfolderTable.push_back(missing);
    CScanDriver driver = s.Driver();
    ASSERT_TRUE(driver.StartScan());
    STR_MAILFOLDER node;
    ASSERT_TRUE(s.app.FindMailfolderByPath(missing.path, node));
    EXPECT_EQ(node.parsed, 0) << "read again by the next scan";
    EXPECT_EQ(s.log.find("Mailfolder: Missing"), std::string::npos) << "no log text for a file that cannot be opened";
    EXPECT_EQ(s.observer.sounds, 1);
    ASSERT_FALSE(s.observer.summaryBox.empty());
    EXPECT_NE(s.observer.summaryBox.back(), '-');
    EXPECT_NE(s.observer.summaryBox.back(), '=');
    EXPECT_EQ(s.observer.summaryBox.rfind("Scan completed at ", 0), 0u);
}

// Every task runs once, whatever the number of threads, and the waiting thread keeps pumping.
TEST(ScanWorkers, RunInParallelRunsEveryTaskOnceAndPumpsWhileWaiting) {
    // The pairs of task count and thread count cover no tasks, more threads than tasks, one
    // thread, and many tasks on 2 or 0 threads. Task 0 sleeps 60 ms so the caller waits long
    // enough to pump at least once.
    for (const auto& [count, threads] : {std::pair<size_t, unsigned>{0, 2}, {1, 4}, {7, 1}, {300, 2}, {300, 0}}) {
        // One atomic per task, since tasks may run on several threads at once; a final value of 1
        // shows the task ran exactly once.
        std::vector<std::atomic<int>> runs(count);
        std::atomic<int> pumps{0};
        RunInParallel(count, [&](size_t i) {
            if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
            runs[i].fetch_add(1);
        }, threads, [&] { pumps.fetch_add(1); });
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
        if (count > 0) {
            EXPECT_GE(pumps.load(), 1) << "the caller pumped while task 0 slept";
        }
    }
}

// Jobs queued back to back: every task runs once, a job is done when Wait returns (while a
// later one may still run), the waiting thread pumps, and the pool ends only after its jobs.
TEST(ScanWorkers, TaskPoolRunsQueuedJobsInTurn) {
    // Three jobs are queued back to back: a (40 tasks, task 0 sleeping 60 ms), b (300) and an
    // empty one. Waiting on each in turn must find all its tasks done. A last job is queued with
    // no Wait; leaving the block destroys the pool, and its tasks must still have run.
    for (const unsigned threads : {1u, 2u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> first(40), second(300), last(5);
        std::atomic<int> pumps{0};
        {
            CTaskPool pool(threads);
            const auto a = pool.Queue(first.size(), [&](size_t i) {
                if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
                first[i].fetch_add(1);
            });
            const auto b = pool.Queue(second.size(), [&](size_t i) { second[i].fetch_add(1); });
            // Any task of the empty job running counts as a failure.
            const auto none = pool.Queue(0, [](size_t) { ADD_FAILURE() << "a job of no tasks runs nothing"; });
            pool.Wait(none);
            pool.Wait(a, [&] { pumps.fetch_add(1); });
            for (const auto& runs : first) EXPECT_EQ(runs.load(), 1);
            EXPECT_GE(pumps.load(), 1) << "the caller pumped while task 0 slept";
            pool.Wait(b);
            for (const auto& runs : second) EXPECT_EQ(runs.load(), 1);
            pool.Queue(last.size(), [&](size_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                last[i].fetch_add(1);
            });
        }
        for (const auto& runs : last) EXPECT_EQ(runs.load(), 1) << "queued jobs are done before the pool ends";
    }
}

namespace {
// Asks the scan to stop after `compared` messages of the comparison (or at once, with -1,
// while the mailfolders are read); records the progress it is shown.
class CStoppingObserver : public scantest::CRecordingObserver {
public:
    // A negative limit asks the scan to stop at once, while reading. Otherwise pumps are counted
    // only after comparing begins, and the stop is asked for once they reach the limit; the test
    // below expects a limit of 2 to leave 2 messages compared.
    explicit CStoppingObserver(int compared) : limit(compared) {}
    void LogReload() override { comparing = true; }  // the first log text opens the comparison
    void Pump() override { pumps += comparing ? 1 : 0; }
    // Records progress as a whole percentage, e.g. 50 of 200 gives 25; a total of 0 records 0
    // rather than dividing by zero.
    void Progress(int64_t done, int64_t total) override { progress.push_back(total > 0 ? done * 100 / total : 0); }
    bool StopRequested() const override { return limit < 0 || (comparing && pumps >= limit); }
    int limit;
    bool comparing = false;
    int pumps = 0;
    std::vector<int64_t> progress;
};
}  // namespace

// Stopped during the comparison of a wiping scan: no file changes, the results are what was
// compared until then, and the texts say so.
TEST(ScanDriver, StopBeforeTheActionChangesNothingAndKeepsWhatWasCompared) {
    // Inbox holds a, a, b and Archive holds b, c. Stopped after two compared messages, the scan
    // keeps the one duplicate found so far, the second "a", unmarked; it takes no action, changes
    // no file, and its texts say it was stopped. A full scan on the same tables then compares all
    // five messages and finds both duplicates.
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x"), Mail("b", "b@x")});
    const std::string archive = s.Mailfolder(account, "Archive", {Mail("b", "b@x"), Mail("c", "c@x")});
    const std::string inboxBefore = ReadFile(inbox), archiveBefore = ReadFile(archive);
    CStoppingObserver observer(2);
    CScanDriver driver(s.app, observer, s.services);
    driver.actionOnDuplicates = ScanAction::Wipe;
    // StartScan still returns true: a stopped scan counts as one that ran.
    ASSERT_TRUE(driver.StartScan());
    EXPECT_TRUE(driver.Stopped());
    EXPECT_EQ(driver.totalCompared, 2);
    ASSERT_EQ(driver.duplicates.size(), 1u);
    EXPECT_EQ(driver.duplicates[0].subject, "a");
    EXPECT_EQ(driver.duplicates[0].deleted, 0);
    EXPECT_TRUE(driver.actionOutcomes.empty());
    EXPECT_EQ(ReadFile(inbox), inboxBefore);
    EXPECT_EQ(ReadFile(archive), archiveBefore);
    EXPECT_FALSE(s.app.ScanInProgress);
    EXPECT_EQ(observer.status[112].back(), "Scan stopped. One duplicates in 2 compared messages.");
    EXPECT_EQ(driver.lastSummary.rfind("Scan stopped at ", 0), 0u) << driver.lastSummary;
    EXPECT_NE(driver.lastSummary.find("No mail file was changed: the scan was stopped before its action.\r\n"), std::string::npos);
    EXPECT_NE(s.log.find("Scan stopped at "), std::string::npos);

    // A scan that is not stopped goes on as before.
    CStoppingObserver never(1000);
    CScanDriver whole(s.app, never, s.services);
    ASSERT_TRUE(whole.StartScan());
    EXPECT_FALSE(whole.Stopped());
    EXPECT_EQ(whole.totalCompared, 5);
    EXPECT_EQ(whole.duplicates.size(), 2u);
}

// Stopped while the mailfolders are read: nothing is compared, nothing read counts as read.
TEST(ScanDriver, StopWhileReadingComparesNothing) {
    // A limit of -1 stops the scan while reading: nothing is compared, the message table stays
    // empty, and no node is marked read, so the next scan reads every mailfolder again.
    Store s;
    const int32_t account = s.Account("Local Folders");
    s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
    CStoppingObserver observer(-1);
    CScanDriver driver(s.app, observer, s.services);
    ASSERT_TRUE(driver.StartScan());
    EXPECT_TRUE(driver.Stopped());
    EXPECT_EQ(driver.totalCompared, 0);
    EXPECT_TRUE(driver.duplicates.empty());
    EXPECT_TRUE(s.app.messageTable.empty());
    for (const auto& node : s.app.mailfolderTable) EXPECT_NE(node.parsed, 1) << node.path;
}

// The progress is the share of all checked mailfolders' bytes: it never goes back, also
// when a prioritized mailfolder late in the table is compared first.
TEST(ScanDriver, ProgressNeverRunsBackwards) {
    // Two mailfolders of 70 distinct messages each; Zeta lies last in the table but is
    // prioritized, so it is compared first. The recorded percentages must never fall and must end
    // at 100; the limit is high enough that the scan is never stopped.
    Store s;
    const int32_t account = s.Account("Local Folders");
    std::vector<gen::MboxMessage> many;
    for (int i = 0; i < 70; ++i) many.push_back(Mail("m" + std::to_string(i), "m" + std::to_string(i) + "@x"));
    s.Mailfolder(account, "Inbox", many);
    const std::string last = s.Mailfolder(account, "Zeta", many);
    s.app.prioritizedMailfolders = {last};
    CStoppingObserver observer(100000);
    CScanDriver driver(s.app, observer, s.services);
    ASSERT_TRUE(driver.StartScan());
    ASSERT_GE(observer.progress.size(), 3u);
    for (size_t i = 1; i < observer.progress.size(); ++i)
        EXPECT_GE(observer.progress[i], observer.progress[i - 1]) << "step " << i;
    EXPECT_EQ(observer.progress.back(), 100);
}
