// tavixt-cli scan with wipe or transfer: refusals before any file is touched, one acting run
// per profile, and exit code 4 when the action was only partly done.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "TestSupport.h"
#include "generators/DemoProfile.h"
#include "generators/MboxWriter.h"

using clitest::CliRun;
using testsupport::CommandResult;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

// Plain substring test, so the assertions match a sentence anywhere in stderr, the summary or the
// log without depending on what surrounds it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Three destinations that are not mailfolders of the profile: the summary of a real mailfolder,
// the profile's prefs.js, and a file outside the profile that even has an .msf beside it. Each
// must be refused with exit 2 and the same sentence, and neither the profile nor the outside
// directory may change.
TEST(ScanActionCli, DestinationThatIsNoMailfolderOfTheProfilesIsRefused) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    TempDir elsewhere;
    const std::string outside = (elsewhere / "notes").string();
    // The .msf beside it gives the outside file the shape of a mailfolder with its summary, so the
    // refusal cannot rest on a missing summary.
    ASSERT_TRUE(gen::WriteWholeFile(outside, "my own notes\n"));
    ASSERT_TRUE(gen::WriteWholeFile(outside + ".msf", "more notes\n"));
    for (const std::string& destination : {demo.localFolders + "Inbox.msf", demo.profileDir + "prefs.js", outside}) {
        SCOPED_TRACE(destination);
        // Both trees are snapshotted anew for each destination, so every case is checked on its
        // own and a change made by an earlier case is not carried into the next comparison.
        const auto before = Snapshot(demo.profileDir), beforeElsewhere = Snapshot(elsewhere.path());
        const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "transfer", "--destination",
                                     destination, "--yes", "--quiet"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Contains(r.err, "\"" + destination + "\" is not a mailfolder of the scanned profiles.")) << r.err;
        EXPECT_EQ(Snapshot(demo.profileDir), before);
        EXPECT_EQ(Snapshot(elsewhere.path()), beforeElsewhere);
    }
}

TEST(ScanActionCli, SecondActingRunInAProfileIsRefused) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    const auto before = Snapshot(demo.profileDir);
    // Another run holds the profile (as an acting scan does for its whole length).
    const std::string lockPath = demo.profileDir + ".tavix.lock";
    // O_CLOEXEC keeps this descriptor out of the CLI processes the test starts, so only the test
    // holds the lock; LOCK_NB makes the assertion fail at once instead of blocking if the lock is
    // already taken.
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const CommandResult refused = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "wipe", "--yes", "--quiet"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "Another scan is wiping or transferring duplicates in the profile " + demo.profileDir))
        << refused.err;
    // The snapshot was taken before the lock file existed, so that file is dropped from the
    // comparison; every other file must be unchanged.
    auto now = Snapshot(demo.profileDir);
    now.erase(lockPath);
    EXPECT_EQ(now, before);
    // A display run must still succeed while the lock is held.
    const CommandResult display = cli({"scan", "--profile", demo.profileDir, "--all", "--quiet"});
    EXPECT_EQ(display.exitCode, 0) << "a display scan needs no lock: " << display.err;

    ::close(held);
    // Closing the descriptor released the flock, so the same wipe now runs, finds every duplicate
    // of the demo profile, and must delete the lock file when it ends.
    const CommandResult acting = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "wipe", "--yes", "--json"});
    ASSERT_EQ(acting.exitCode, 0) << acting.err;
    EXPECT_EQ(nlohmann::json::parse(acting.out)["duplicates"].size(), static_cast<size_t>(demo.expectedDuplicates));
    EXPECT_FALSE(fs::exists(lockPath)) << "the run removes its lock file";
}

// A wipe in which Inbox cannot be written: its duplicates stay, the others are wiped, and the run
// ends with 4 and a Not changed sentence in stderr, the summary, the log and the outcomes.
TEST(ScanActionCli, PartlyDoneExitsWithFourAndSaysWhy) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    const std::string inbox = demo.localFolders + "Inbox";
    const std::string before = ReadFile(inbox);
    testsupport::Unchangeable readOnly(inbox);
    // The rest of the test relies on Inbox being unwritable, so it stops here if that could not be
    // set up.
    ASSERT_TRUE(readOnly.Works());

    const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "wipe", "--yes", "--json"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(ReadFile(inbox), before);
    const auto j = nlohmann::json::parse(r.out);
    // inInbox counts the Inbox duplicates by adding the bool results; each duplicate must be
    // marked deleted exactly when it lies outside Inbox.
    size_t inInbox = 0;
    for (const auto& d : j["duplicates"]) {
        inInbox += d["mailfolder"] == inbox;
        EXPECT_EQ(d["deleted"].get<bool>(), d["mailfolder"] != inbox) << d["mailfolder"];
    }
    // Without at least one duplicate in Inbox the partly-done path would not be reached.
    ASSERT_GE(inInbox, 1u);
    // With 4 duplicates and 1 of them in Inbox, wiped is 3 and the expected text begins "Not
    // changed: One duplicated messages".
    const size_t wiped = static_cast<size_t>(demo.expectedDuplicates) - inInbox;
    // Exactly one is written as the word One; any other count is written in digits.
    const std::string notChanged = "Not changed: " + (inInbox == 1 ? std::string("One") : std::to_string(inInbox)) +
                                   " duplicated messages (Local Folders/Inbox: the mailfolder cannot be opened for writing";
    EXPECT_TRUE(Contains(r.err, notChanged)) << r.err;
    const std::string summary = j["summary"];
    // The Not changed sentence must follow the wiped line directly, after a single CRLF.
    EXPECT_TRUE(Contains(summary, "Action performed on duplicates: " + std::to_string(wiped) +
                                      " duplicated messages wiped (deleted permanently)\r\n" + notChanged))
        << summary;
    EXPECT_TRUE(Contains(ReadFile(fs::path(cli.data) / "Tavix.log"), notChanged));
    size_t done = 0, left = 0;
    // Each outcome is either done or not changed; the two counts must match the wiped and kept
    // duplicates.
    for (const auto& o : j["outcomes"]) {
        done += o["result"] == "done";
        left += o["result"] == "not changed";
    }
    EXPECT_EQ(done, wiped);
    EXPECT_EQ(left, inInbox);

    // The help text must list 4 among the exit codes.
    const CommandResult help = cli({"scan", "--help"});
    EXPECT_TRUE(Contains(help.out, "4 partly done")) << help.out;
}
