// The action of a scan (wipe, transfer) changes nothing it cannot change safely and
// completely, and its counts say what was really written.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "ScanTestSupport.h"
#include "TestSupport.h"
#include "generators/DemoProfile.h"
#include "generators/MboxWriter.h"
#include "scan/ScanDriver.h"
#include "thunderbird/MailfolderTree.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::TempDir;
using testsupport::Unchangeable;
using namespace scantest;

namespace {

// True when part occurs anywhere in text; the notices and summaries checked below carry paths
// around their fixed sentences, so the tests look for a sentence rather than compare whole
// strings.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each case offers a transfer destination that exists on disk but is not a mailfolder node of the
// scanned tree: the source's own summary, the profile's prefs.js, and a valid mbox outside the
// profile. It must be refused twice: by the pre-scan check, so StartScan reads and writes nothing,
// and by the action itself when the comparison is run directly.
TEST(ScanAction, TransferDestinationMustBeAMailfolderOfTheTree) {
    const struct {
        const char* name;
        // Given the inbox path, the profile directory with a trailing slash and the outside mbox
        // path, each case returns the one path it tests.
        std::function<std::string(const std::string& inbox, const std::string& profile, const std::string& outside)> destination;
    } cases[] = {
        {"the summary file of the source", [](const std::string& inbox, const std::string&, const std::string&) { return inbox + ".msf"; }},
        {"prefs.js", [](const std::string&, const std::string& profile, const std::string&) { return profile + "prefs.js"; }},
        {"a mailfolder outside every profile", [](const std::string&, const std::string&, const std::string& outside) { return outside; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        TempDir elsewhere;
        const int32_t account = s.Account("Local Folders");
        // The two identical "a" messages give exactly one duplicate, which the direct run must
        // find yet leave in place.
        const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("b", "b@x"), Mail("a", "a@x")});
        ASSERT_TRUE(gen::WriteWholeFile(inbox + ".msf", kMorkSummary));
        ASSERT_TRUE(gen::WriteWholeFile(s.dir.str() + "/prefs.js", "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"));
        const std::string outside = (elsewhere / "Archive").string();
        // The outside file is a well-formed mailfolder, so its refusal can only come from where it
        // lies, not from its contents.
        ASSERT_TRUE(gen::WriteWholeFile(outside, gen::RenderMailfolder({Mail("z", "z@x")})));
        const std::string destination = c.destination(inbox, s.dir.str() + "/", outside);
        // Both trees are snapshotted so the refused scan and the direct action can each be shown
        // to have changed no file, the outside one included.
        const auto before = Snapshot(s.dir.path()), beforeElsewhere = Snapshot(elsewhere.path());

        CScanDriver driver = s.Driver();
        driver.actionOnDuplicates = ScanAction::Transfer;
        driver.fullPathDestination = destination;
        EXPECT_TRUE(Contains(driver.PreScanCheck(), "Destination mailfolder not specified.\r\n\r\n\"" + destination +
                                                        "\" is not a mailfolder of the scanned profiles."))
            << driver.PreScanCheck();
        EXPECT_FALSE(driver.StartScan());
        ASSERT_EQ(s.observer.notices.size(), 1u);
        EXPECT_TRUE(s.app.messageTable.empty()) << "a refused scan reads nothing";
        EXPECT_EQ(Snapshot(s.dir.path()), before);
        EXPECT_EQ(Snapshot(elsewhere.path()), beforeElsewhere);

        // The action itself refuses such a destination too, should a front end skip the check.
        ASSERT_TRUE(s.Driver().StartScan());  // display: reads the records
        // This driver skips StartScan and its check; RunComparison works on the records the
        // display scan above left in the app tables.
        CScanDriver direct = s.Driver();
        direct.actionOnDuplicates = ScanAction::Transfer;
        direct.fullPathDestination = destination;
        direct.RunComparison();
        // The duplicate is still found; only the action refuses it, so the count of transferred
        // messages stays zero.
        EXPECT_EQ(direct.duplicates.size(), 1u);
        EXPECT_EQ(direct.actionCount, 0);
        EXPECT_EQ(Snapshot(s.dir.path()), before);
        EXPECT_EQ(Snapshot(elsewhere.path()), beforeElsewhere);
        EXPECT_TRUE(Contains(direct.lastSummary, "Zero duplicated messages transferred to mailfolder "));
    }
}

// The Inbox's duplicate is transferred into notes, so Inbox and notes change while the unchecked
// Archive does not. Only the Inbox's .msf, a Mork summary of a changed mailfolder, may go:
// notes.msf holds plain user text and Archive's belongs to an untouched mailfolder.
TEST(ScanAction, OnlyTheMorkSummaryOfAChangedMailfolderIsRemoved) {
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
    const std::string notes = s.Mailfolder(account, "notes", {Mail("n", "n@x")});
    const std::string archive = s.Mailfolder(account, "Archive", {Mail("c", "c@x")});
    // The node last added is Archive; unchecking it keeps it out of the scan entirely.
    s.app.mailfolderTable.back().checked = 0;
    ASSERT_TRUE(gen::WriteWholeFile(inbox + ".msf", kMorkSummary));
    // Files that merely carry a summary's name: the user's own notes, and a summary of a
    // mailfolder this scan does not change.
    const std::string userNotes = "my notes about the notes folder\n";
    ASSERT_TRUE(gen::WriteWholeFile(notes + ".msf", userNotes));
    ASSERT_TRUE(gen::WriteWholeFile(archive + ".msf", kMorkSummary));

    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Transfer;
    // The destination is changed by the transfer too, so its .msf survives only because its
    // content is no Mork summary.
    driver.fullPathDestination = notes;
    ASSERT_TRUE(driver.StartScan());
    EXPECT_EQ(driver.actionCount, 1);
    EXPECT_FALSE(fs::exists(inbox + ".msf")) << "the changed source's summary goes";
    ASSERT_TRUE(fs::exists(notes + ".msf")) << "a file that is no Mork summary stays";
    EXPECT_EQ(ReadFile(notes + ".msf"), userNotes);
    EXPECT_EQ(ReadFile(archive + ".msf"), kMorkSummary) << "an unchanged mailfolder keeps its summary";
    EXPECT_TRUE(Contains(ReadFile(notes), "Subject: a")) << "the copy arrived";
}

// Four apps load the same demo profile. While the first wiping run is in progress, its observer
// starts a second wiping run, which must be refused with one notice and change nothing, and a
// display run, which must start. Once the first run ends its lock file is gone and a fourth wiping
// run may start.
TEST(ScanAction, ASecondActingRunInTheSameProfileIsRefused) {
    TempDir dir;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((dir / "demo").string(), &demo));
    // Points the app at the demo profile, builds its mailfolder tree from disk and checks every
    // mailfolder node, so each run scans the whole profile.
    const auto load = [&](CTavixTApp& app) {
        app.profiles = {demo.profileDir};
        CMailfolderTree tree(app);
        tree.ReloadMailfolderTree(true);
        for (auto& node : app.mailfolderTable)
            if (node.kind == KIND_MAILFOLDER) node.checked = 1;
    };
    // The first run's observer starts the other runs while the first is reading.
    class CNestedRuns : public CRecordingObserver {
    public:
        // The nested runs start on the first pump only; started keeps later pumps from starting
        // them again, and an empty runs makes Pump do nothing.
        void Pump() override {
            if (runs && !started) {
                started = true;
                runs();
            }
        }
        std::function<void()> runs;
        bool started = false;
    };
    const CScanServices noServices;
    const auto before = Snapshot(demo.profileDir);
    // These start at the opposite of the expected outcome, so the checks below fail if the nested
    // runs never assign them.
    bool secondStarted = true, displayStarted = false;
    std::vector<std::string> secondNotices;
    std::map<std::string, std::string> duringFirst;

    CTavixTApp first;
    load(first);
    CNestedRuns observer;
    observer.runs = [&] {
        CTavixTApp second;
        load(second);
        CRecordingObserver secondObserver;
        CScanDriver acting(second, secondObserver, noServices);
        acting.actionOnDuplicates = ScanAction::Wipe;
        secondStarted = acting.StartScan();
        secondNotices = secondObserver.notices;
        // Taken while the first run still holds its lock, so this snapshot includes the lock file
        // besides the profile's own files.
        duringFirst = Snapshot(demo.profileDir);

        CTavixTApp third;
        load(third);
        CRecordingObserver thirdObserver;
        CScanDriver display(third, thirdObserver, noServices);
        displayStarted = display.StartScan();
    };
    CScanDriver driver(first, observer, noServices);
    driver.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(driver.StartScan());
    ASSERT_TRUE(observer.started);

    EXPECT_FALSE(secondStarted);
    ASSERT_EQ(secondNotices.size(), 1u);
    EXPECT_TRUE(Contains(secondNotices[0], "Another scan is wiping or transferring duplicates in the profile " + demo.profileDir))
        << secondNotices[0];
    // The lock file is the one entry expected to differ from the snapshot taken before any run;
    // without its key the two maps must be equal.
    duringFirst.erase(demo.profileDir + ".tavix.lock");
    EXPECT_EQ(duringFirst, before) << "the refused run changed nothing";
    EXPECT_TRUE(displayStarted) << "a display scan needs no lock";
    EXPECT_EQ(driver.actionCount, demo.expectedDuplicates);
    EXPECT_FALSE(fs::exists(demo.profileDir + ".tavix.lock")) << "the lock goes with the scan";

    // Once the first run has ended, an acting run may start (and finds nothing left).
    CTavixTApp fourth;
    load(fourth);
    CRecordingObserver fourthObserver;
    CScanDriver after(fourth, fourthObserver, noServices);
    after.actionOnDuplicates = ScanAction::Wipe;
    EXPECT_TRUE(after.StartScan());
    // The first run wiped every duplicate and wiped messages are left out of the comparison, so
    // nothing is found.
    EXPECT_TRUE(after.duplicates.empty());
}

// A display scan reads the Inbox first; each case then changes the file or leaves it, and a wiping
// scan follows. Only the unchanged file may be wiped; after any change the wipe leaves the file as
// it now is, and both summary and log give the reason.
TEST(ScanAction, AMailfolderChangedSinceItWasReadIsLeftAlone) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;  // empty: unchanged
    } cases[] = {
        {"unchanged", {}},
        {"appended to", [](const std::string& path) { testsupport::WriteFile(path, ReadFile(path) + gen::RenderMessage(Mail("new", "new@x"))); }},
        {"changed in place",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             // "X-Mozilla-Status: " is 18 characters, so 21 further lands on the fourth status
             // digit of the first message's header.
             const size_t digits = bytes.find("X-Mozilla-Status: 0001") + 21;
             bytes[digits] = '5';  // the first message marked read elsewhere
             const auto time = fs::last_write_time(path);
             // The size stays the same and the mtime is set 2 seconds past the old one, so only
             // the changed byte and the later time tell this file from the one that was read.
             testsupport::WriteFile(path, bytes);
             fs::last_write_time(path, time + std::chrono::seconds(2));
         }},
        {"replaced by a copy",
         [](const std::string& path) {
             // A byte-identical copy with the old mtime is renamed over the file: contents, size
             // and time match what was read, but the path now names a different file.
             const auto time = fs::last_write_time(path);
             fs::copy_file(path, path + ".new");
             fs::last_write_time(path + ".new", time);
             fs::rename(path + ".new", path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const int32_t account = s.Account("Local Folders");
        const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("b", "b@x"), Mail("a", "a@x")});
        ASSERT_TRUE(s.Driver().StartScan());  // display: the mailfolder is read now
        if (c.change) c.change(inbox);
        // Read after the change, so the refused cases compare against the file as it now stands.
        const std::string changed = ReadFile(inbox);

        CScanDriver driver = s.Driver();
        driver.actionOnDuplicates = ScanAction::Wipe;
        ASSERT_TRUE(driver.StartScan());
        ASSERT_EQ(driver.duplicates.size(), 1u);
        if (!c.change) {
            EXPECT_EQ(driver.actionCount, 1);
            EXPECT_NE(ReadFile(inbox), changed);
            EXPECT_FALSE(Contains(driver.lastSummary, "Not changed"));
            continue;
        }
        EXPECT_EQ(driver.actionCount, 0);
        EXPECT_EQ(ReadFile(inbox), changed);
        EXPECT_TRUE(Contains(driver.lastSummary, "Action performed on duplicates: Zero duplicated messages wiped (deleted "
                                                 "permanently)\r\nNot changed: One duplicated messages (Local Folders/Inbox: it "
                                                 "changed after it was read)\r\n"))
            << driver.lastSummary;
        EXPECT_TRUE(Contains(s.log, "Not changed: One duplicated messages")) << "the log says the same";
    }
}

// The first call to the running check, made by the pre-scan check, answers no and every later call
// yes, so the scan starts but must stop before changing the mailfolder: the file stays, the count
// is zero, and the summary and one notice give the reason.
TEST(ScanAction, ThunderbirdStartedDuringTheScanStopsTheAction) {
    Store s;
    int calls = 0;
    s.services.isThunderbirdRunning = [&calls] { return ++calls > 1; };  // starts after the pre-scan check
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
    const std::string before = ReadFile(inbox);
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(driver.StartScan());
    // Two calls or more show the driver asked again after the pre-scan check.
    EXPECT_GE(calls, 2) << "asked again right before the action";
    EXPECT_EQ(ReadFile(inbox), before);
    EXPECT_EQ(driver.actionCount, 0);
    EXPECT_TRUE(Contains(driver.lastSummary, "Zero duplicated messages wiped (deleted permanently)\r\nNot changed: One "
                                             "duplicated messages (Thunderbird is running)\r\n"))
        << driver.lastSummary;
    ASSERT_EQ(s.observer.notices.size(), 1u);
    EXPECT_TRUE(Contains(s.observer.notices[0], "Thunderbird is running"));
}

// Sources that cannot be wiped completely are left alone, before anything is copied.
TEST(ScanAction, MailfoldersThatCannotBeChangedCompletelyAreLeftAlone) {
    // Three ways a source cannot be wiped completely: its duplicate has no status line to rewrite,
    // the mailfolder cannot be opened for writing, or its folder is not writable so the summary
    // cannot be removed.
    enum class Block { NoStatusLine, MailfolderReadOnly, SummaryNotRemovable };
    const struct {
        const char* name;
        // The ScanAction value as an int, cast in the run loop; the case names call 1 a transfer
        // and 0 a wipe.
        int action;
        Block block;
        std::string reason;  // start of the reason in the summary
    } cases[] = {
        {"transfer, duplicate without status line", 1, Block::NoStatusLine, "it has no \"X-Mozilla-Status\" line that can be rewritten in place)"},
        {"transfer, read-only mailfolder", 1, Block::MailfolderReadOnly, "one/Inbox: the mailfolder cannot be opened for writing"},
        {"transfer, summary not removable", 1, Block::SummaryNotRemovable,
         "one/Inbox: its summary file cannot be removed: its folder is not writable"},
        {"wipe, duplicate without status line", 0, Block::NoStatusLine, "it has no \"X-Mozilla-Status\" line that can be rewritten in place)"},
        {"wipe, read-only mailfolder", 0, Block::MailfolderReadOnly, "one/Inbox: the mailfolder cannot be opened for writing"},
        {"wipe, summary not removable", 0, Block::SummaryNotRemovable,
         "one/Inbox: its summary file cannot be removed: its folder is not writable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const int32_t one = s.Account("one");
        const int32_t two = s.Account("two");
        gen::MboxMessage second = Mail("a", "a@x");
        // Only the second "a", which becomes the duplicate, loses its status header; the original
        // keeps it.
        if (c.block == Block::NoStatusLine) second.status.clear();
        const std::string inbox = s.Mailfolder(one, "Inbox", {Mail("a", "a@x"), second});
        ASSERT_TRUE(gen::WriteWholeFile(inbox + ".msf", kMorkSummary));
        const std::string dest = s.Mailfolder(two, "Dest", {Mail("z", "z@x")});
        // Dest is unchecked: it only receives transfers and its "z" takes no part in the
        // comparison.
        s.app.mailfolderTable.back().checked = 0;
        const std::string inboxBefore = ReadFile(inbox), destBefore = ReadFile(dest);
        // The guard is held through all runs of a case, and Works must hold, so a case cannot pass
        // merely because its block never took effect.
        std::unique_ptr<Unchangeable> guard;
        if (c.block == Block::MailfolderReadOnly) guard = std::make_unique<Unchangeable>(inbox);
        // This folder holds both the Inbox and its .msf, so the summary cannot be removed from it.
        if (c.block == Block::SummaryNotRemovable) guard = std::make_unique<Unchangeable>(s.dir / "one");
        if (guard) {
            ASSERT_TRUE(guard->Works());
        }

        // Three runs on the same files show that a refused run leaves nothing behind that would
        // let a later run act.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            CScanDriver driver = s.Driver();
            driver.actionOnDuplicates = static_cast<ScanAction>(c.action);
            driver.fullPathDestination = dest;
            ASSERT_TRUE(driver.StartScan());
            ASSERT_EQ(driver.duplicates.size(), 1u);
            EXPECT_EQ(driver.actionCount, 0);
            EXPECT_EQ(ReadFile(inbox), inboxBefore);
            EXPECT_EQ(ReadFile(dest), destBefore) << "nothing is copied of a source that cannot be wiped";
            EXPECT_TRUE(fs::exists(inbox + ".msf"));
            EXPECT_TRUE(Contains(driver.lastSummary, "Action performed on duplicates: Zero duplicated messages "));
            EXPECT_TRUE(Contains(driver.lastSummary, "\r\nNot changed: One duplicated messages (" + c.reason))
                << driver.lastSummary;
        }
    }
}

// Each value is cast to ScanAction though the test treats it as no known action. The destination
// is the Inbox itself, so a transfer would change the file; instead the file stays, the summary
// reports a display, and the duplicate is not marked deleted.
TEST(ScanAction, AnActionOutsideTheKnownValuesOnlyDisplays) {
    for (const int action : {3, -1, 42}) {
        SCOPED_TRACE(action);
        Store s;
        const int32_t account = s.Account("Local Folders");
        const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
        const std::string before = ReadFile(inbox);
        CScanDriver driver = s.Driver();
        driver.actionOnDuplicates = static_cast<ScanAction>(action);
        driver.fullPathDestination = inbox;
        ASSERT_TRUE(driver.StartScan());
        EXPECT_EQ(ReadFile(inbox), before);
        EXPECT_TRUE(Contains(driver.lastSummary, "Action performed on duplicates: One duplicated messages displayed\r\n=-"))
            << driver.lastSummary;
        EXPECT_EQ(driver.duplicates[0].deleted, 0);
    }
}

// A destination on a file system without space: nothing is moved, and the summary says so.
class ScanActionDiskFull : public ::testing::Test {
protected:
    // Skips unless run as root. It makes the folder account "two" will use, moves the process into
    // its own mount namespace when it can, and mounts a 64 KiB tmpfs there, so the destination
    // mailfolder lies on a file system that fills quickly.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
        small = s.dir / "two";
        fs::create_directory(small);
        // If unshare fails the mount goes ahead in the current namespace; when it succeeds, making
        // all mounts private keeps the tmpfs from propagating outside.
        if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(small.c_str(), MNT_DETACH);
    }

    Store s;
    fs::path small;
    // Set only once the mount succeeded, so TearDown unmounts nothing after a skip.
    bool mounted = false;
};

TEST_F(ScanActionDiskFull, TransferIntoAFullFileSystem) {
    std::string body;
    // Each line is about 38 bytes, e.g. "A line of a long message, number 1999.\n" is 39, so the
    // body is roughly 75 KB, more than the whole 64 KiB tmpfs holds.
    for (int i = 0; i < 2000; ++i) body += "A line of a long message, number " + std::to_string(i) + ".\n";
    const int32_t one = s.Account("one");
    const int32_t two = s.Account("two");
    const std::string inbox = s.Mailfolder(one, "Inbox", {Mail("big", "big@x", body), Mail("big", "big@x", body)});
    const std::string dest = s.Mailfolder(two, "Dest", {Mail("z", "z@x")});
    s.app.mailfolderTable.back().checked = 0;
    {
        // Appends 4 KiB blocks until a write comes up short, leaving the tmpfs with little or no
        // free space before the scan starts.
        const int fd = ::open((small / "filler").c_str(), O_CREAT | O_WRONLY | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        ::close(fd);
    }
    const std::string inboxBefore = ReadFile(inbox), destBefore = ReadFile(dest);
    CScanDriver driver = s.Driver();
    driver.actionOnDuplicates = ScanAction::Transfer;
    driver.fullPathDestination = dest;
    ASSERT_TRUE(driver.StartScan());
    EXPECT_EQ(driver.actionCount, 0);
    EXPECT_EQ(ReadFile(inbox), inboxBefore);
    // The destination keeps its old bytes, so no partial copy is left in it.
    EXPECT_EQ(ReadFile(dest), destBefore);
    EXPECT_TRUE(Contains(driver.lastSummary, "Zero duplicated messages transferred to mailfolder Dest\r\nNot changed: One "
                                             "duplicated messages (its copy could not be completed in the destination mailfolder, which "
                                             "was left as it was)\r\n"))
        << driver.lastSummary;
}

// Nodes the tree marks read-only (their real path leaves the profile's mail folder) are
// read and compared, never written: neither as a duplicate's mailfolder nor as destination.
TEST(ScanAction, ReadOnlyNodesAreNeverChanged) {
    // Both nodes are marked read-only in the table: the Inbox holds the duplicate and Linked
    // serves as destination. A transfer to Linked fails the pre-scan check, and a wipe finds the
    // Inbox's duplicate but changes no file and names the reason.
    Store s;
    const int32_t account = s.Account("Local Folders");
    const std::string inbox = s.Mailfolder(account, "Inbox", {Mail("a", "a@x"), Mail("a", "a@x")});
    // The flag is set on the node directly, with no real link on disk, so the driver must honour
    // the flag alone.
    s.app.mailfolderTable.back().readOnly = 1;
    const std::string linked = s.Mailfolder(account, "Linked", {Mail("z", "z@x")});
    s.app.mailfolderTable.back().readOnly = 1;
    s.app.mailfolderTable.back().checked = 0;
    const auto before = Snapshot(s.dir.path());

    CScanDriver transfer = s.Driver();
    transfer.actionOnDuplicates = ScanAction::Transfer;
    transfer.fullPathDestination = linked;
    EXPECT_TRUE(Contains(transfer.PreScanCheck(), "\"" + linked + "\" is not a mailfolder of the scanned profiles."));
    EXPECT_FALSE(transfer.StartScan());

    CScanDriver wipe = s.Driver();
    wipe.actionOnDuplicates = ScanAction::Wipe;
    ASSERT_TRUE(wipe.StartScan());
    ASSERT_EQ(wipe.duplicates.size(), 1u);
    EXPECT_EQ(wipe.actionCount, 0);
    EXPECT_EQ(Snapshot(s.dir.path()), before);
    EXPECT_TRUE(Contains(wipe.lastSummary, "Not changed: One duplicated messages (Local Folders/Inbox: it lies outside its "
                                           "profile's mail folder and is only read)"))
        << wipe.lastSummary;
}
