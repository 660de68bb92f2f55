/*
 * Runs tavixt-cli scan end to end through CliRun and checks its JSON, text output, log and the
 * mail files afterwards. Cases cover a display of the generated demo profile, a wipe of a copied
 * real Thunderbird POP3 store, a transfer, checks stored by the check command, refusals with their
 * hints, a run while Thunderbird is up, and the speed and progress options. Each test starts from
 * its own CliRun and freshly written profile. ReadBack reads a mailfolder with the program's own
 * reader, so deletion flags and offsets are seen as the program sees them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/DemoProfile.h"
#include "mailstore/MailfolderReader.h"
#include "../thunderbird/DummyThunderbird.h"

using testsupport::CommandResult;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace fs = std::filesystem;

using clitest::CliRun;

namespace {

// Reads the mailfolder through a node built for its summary path (path plus .msf) and returns its
// messages with offset, statusOffset and deleted. Each call builds its own CTavixTApp, so no app
// object is shared between reads.
MessageArray ReadBack(const std::string& path) {
    CTavixTApp app;
    MessageArray out;
    ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), out);
    return out;
}

}  // namespace

TEST(ScanCli, DemoProfileDisplayFindsTheKnownDuplicates) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    std::map<std::string, std::string> before;
    // The content of every mailfolder is kept, to prove afterwards that a display run writes
    // nothing.
    for (const auto& f : demo.mailfolders) before[f] = ReadFile(f);

    const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["method"], "standard");
    EXPECT_EQ(j["action"], "display");
    EXPECT_EQ(j["originals"].size(), static_cast<size_t>(demo.expectedOriginals));
    EXPECT_EQ(j["duplicates"].size(), static_cast<size_t>(demo.expectedDuplicates));
    // Every duplicate must carry the full set of fields, and none may be deleted by a display.
    for (const auto& d : j["duplicates"]) {
        for (const char* key : {"id", "mailfolder", "account", "offset", "size", "messageId", "from", "subject",
                                "dateText", "deleted", "originalId"})
            EXPECT_TRUE(d.contains(key)) << key;
        EXPECT_FALSE(d["deleted"].get<bool>());
    }
    // Only originals that have at least one duplicate are listed.
    for (const auto& o : j["originals"]) EXPECT_GE(o["duplicateCount"].get<int>(), 1);
    // The demo profile holds 4 duplicates; the summary must state that total.
    EXPECT_NE(j["summary"].get<std::string>().find("Total number of detected duplicates: 4"), std::string::npos);
    for (const auto& f : demo.mailfolders) EXPECT_EQ(ReadFile(f), before[f]) << "display changes no mail file";
    // The log file got the same texts.
    const std::string log = ReadFile(fs::path(cli.data) / "Tavix.log");
    EXPECT_NE(log.find("Action performed on duplicates: 4 duplicated messages displayed"), std::string::npos);
    // One blank line after each block, never two.
    EXPECT_EQ(log.find("\r\n\r\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n\r\nMailfolder: "), std::string::npos) << log;

    // Without --json: the log texts and the summary.
    const CommandResult text = cli({"scan", "--profile", demo.profileDir, "--all", "--quiet"});
    ASSERT_EQ(text.exitCode, 0);
    // The text output uses CRLF line ends, like the log.
    EXPECT_NE(text.out.find("Mailfolder: Inbox\r\nNumber of Messages (Total/Compared/Filtered-Out): "), std::string::npos);
    EXPECT_NE(text.out.find("Scan completed at "), std::string::npos);
    EXPECT_EQ(text.out.find("\r\n\r\n\r\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\r\n\r\nMailfolder: "), std::string::npos) << text.out;
}

TEST(ScanCli, RealThunderbirdPop3StoreIsWipedExactly) {
    CliRun cli;
    // The fixture is copied into the temporary directory, so the wipe changes only the copy and
    // the untouched fixture can serve as the reference for the byte comparison below.
    const fs::path profile = testsupport::CopyFixture("thunderbird/real-pop3-profile", cli.dir.path());
    const std::string inbox = (profile / "Mail/127.0.0.1/Inbox").string();
    const std::string before = ReadFile(inbox);

    // Wipe needs a confirmation: without --yes and without a terminal it is refused.
    const CommandResult refused = cli({"scan", "--profile", profile.string(), "--all", "--action", "wipe"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(ReadFile(inbox), before);

    const CommandResult shown = cli({"scan", "--profile", profile.string(), "--all", "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto found = nlohmann::json::parse(shown.out);
    // Thunderbird downloaded the 13 messages twice and the server held two identical ones.
    EXPECT_EQ(found["duplicates"].size(), 16u);

    const CommandResult wiped = cli({"scan", "--profile", profile.string(), "--all", "--action", "wipe", "--yes", "--json"});
    ASSERT_EQ(wiped.exitCode, 0) << wiped.err;
    const auto done = nlohmann::json::parse(wiped.out);
    ASSERT_EQ(done["duplicates"].size(), 16u);
    // Duplicates are identified by mailfolder and offset, which stay the same across runs, unlike
    // record ids.
    std::set<std::pair<std::string, int64_t>> duplicates;
    for (const auto& d : done["duplicates"]) {
        EXPECT_TRUE(d["deleted"].get<bool>());
        duplicates.insert({d["mailfolder"].get<std::string>(), d["offset"].get<int64_t>()});
    }
    // The wipe must leave no summary for the changed Inbox.
    EXPECT_FALSE(fs::exists(inbox + ".msf")) << "Thunderbird rebuilds the summary of a changed mailfolder";

    // A fresh read of every mailfolder: exactly the duplicates are deleted, and the bytes
    // changed are only their status digits.
    for (const auto& entry : fs::recursive_directory_iterator(profile / "Mail")) {
        // Only mailfolders are compared: directories, summaries (.msf) and .dat files are skipped.
        if (!entry.is_regular_file() || entry.path().extension() == ".msf" || entry.path().extension() == ".dat") continue;
        const std::string path = entry.path().string();
        const std::string after = ReadFile(path);
        const std::string original = ReadFile(testsupport::Fixture("thunderbird/real-pop3-profile") /
                                              fs::relative(entry.path(), profile));
        // Equal size shows the wipe rewrote in place, adding or removing no bytes.
        ASSERT_EQ(after.size(), original.size()) << path;
        size_t changedBytes = 0, wipedHere = 0;
        for (size_t i = 0; i < after.size(); ++i) changedBytes += after[i] != original[i];
        for (const auto& m : ReadBack(path)) {
            // A message must be deleted exactly when its mailfolder and offset are among the wiped
            // duplicates, and its status header, found at offset plus statusOffset, must then read
            // 0009; 22 is the length of that header text.
            const bool duplicate = duplicates.count({path, m.offset}) > 0;
            EXPECT_EQ(m.deleted, duplicate ? 1 : 0) << path << " @" << m.offset;
            if (duplicate) {
                EXPECT_EQ(after.compare(static_cast<size_t>(m.offset + m.statusOffset), 22, "X-Mozilla-Status: 0009"), 0);
                ++wipedHere;
            }
        }
        // At most four bytes, the status digits, may differ per wiped message: a file with 3 wiped
        // messages may differ from the fixture in at most 12 bytes.
        EXPECT_LE(changedBytes, wipedHere * 4) << path;
    }

    // The next scan of the same store finds nothing more.
    const CommandResult again = cli({"scan", "--profile", profile.string(), "--all", "--json"});
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_TRUE(nlohmann::json::parse(again.out)["duplicates"].empty());
}

// A transfer moves the 4 duplicates into Unsent Messages, where all 4 must be live (not deleted),
// and the summary must say so.
TEST(ScanCli, TransferIntoADestinationMailfolder) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    const std::string destination = demo.localFolders + "Unsent Messages";
    const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "transfer", "--destination",
                                 destination, "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["duplicates"].size(), 4u);
    const MessageArray moved = ReadBack(destination);
    ASSERT_EQ(moved.size(), 4u);
    for (const auto& m : moved) EXPECT_EQ(m.deleted, 0);
    EXPECT_NE(j["summary"].get<std::string>().find("4 duplicated messages transferred to mailfolder Unsent Messages"),
              std::string::npos);

    // A destination that does not exist is refused with exit 2 before anything is moved.
    const CommandResult missing = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "transfer",
                                       "--destination", demo.localFolders + "Nowhere", "--yes"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("Destination mailfolder not specified."), std::string::npos);
}

TEST(ScanCli, StoredChecksAndRefusals) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));

    // Nothing checked: the commands that help, never the window's menus; a refused run (2).
    const CommandResult none = cli({"scan", "--profile", demo.profileDir});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("No mailfolder is checked."), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("tavixt-cli check --all"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("scan --all"), std::string::npos) << none.err;
    EXPECT_EQ(none.err.find("Profile/Add"), std::string::npos) << none.err;
    EXPECT_EQ(none.err.find("profiles --add"), std::string::npos) << none.err;  // a profile is there
    // No profile at all: how to add one, and the listing says so too.
    const CommandResult empty = cli({"scan"});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("tavixt-cli profiles --add DIR"), std::string::npos) << empty.err;
    EXPECT_EQ(empty.err.find("start Thunderbird"), std::string::npos) << empty.err;
    // The listing itself succeeds with empty stdout and gives its hint on stderr.
    const CommandResult noProfiles = cli({"profiles"});
    EXPECT_EQ(noProfiles.exitCode, 0);
    EXPECT_EQ(noProfiles.out, "");
    EXPECT_NE(noProfiles.err.find("No Thunderbird profile folder was found"), std::string::npos) << noProfiles.err;
    EXPECT_NE(noProfiles.err.find("tavixt-cli profiles --add DIR"), std::string::npos) << noProfiles.err;

    // A --check path that is no mailfolder of the profile is refused with exit 2.
    const CommandResult unknown = cli({"scan", "--profile", demo.profileDir, "--check", demo.localFolders + "NotThere"});
    EXPECT_EQ(unknown.exitCode, 2);

    // Checks stored by "check" are what a plain scan uses.
    ASSERT_EQ(cli({"profiles", "--add", demo.profileDir}).exitCode, 0);
    ASSERT_EQ(cli({"check", demo.localFolders + "Inbox"}).exitCode, 0);
    const CommandResult stored = cli({"scan", "--json"});
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    const auto j = nlohmann::json::parse(stored.out);
    ASSERT_EQ(j["duplicates"].size(), 1u) << "only the copy inside Inbox";
    EXPECT_EQ(j["duplicates"][0]["subject"], "Re: Duplicate me");

    // --check chooses for this run only; the stored checks stay.
    const CommandResult chosen = cli({"scan", "--check", demo.localFolders + "Inbox.sbd/Projects", "--json"});
    ASSERT_EQ(chosen.exitCode, 0);
    EXPECT_TRUE(nlohmann::json::parse(chosen.out)["duplicates"].empty());
    EXPECT_EQ(nlohmann::json::parse(cli({"scan", "--json"}).out)["duplicates"].size(), 1u);

    // Light method for this run.
    const CommandResult light = cli({"scan", "--all", "--method", "light", "--json"});
    ASSERT_EQ(light.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(light.out)["method"], "light");
}

TEST(ScanCli, RefusedWhileThunderbirdRuns) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    const std::string before = ReadFile(demo.localFolders + "Inbox");
    // DummyThunderbird runs with -profile pointing at the demo profile, so the wipe must be
    // refused with exit 3 and Inbox must stay as it was.
    tbtest::DummyThunderbird thunderbird(cli.dir.str(), {"-profile", demo.profileDir});
    ASSERT_TRUE(thunderbird.Started());
    const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--action", "wipe", "--yes"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Thunderbird is still closing down. Give it a few more seconds before proceeding."),
              std::string::npos);
    EXPECT_EQ(ReadFile(demo.localFolders + "Inbox"), before);
}

// --speed overrides the stored speed for one run and takes 0..4 only; --progress writes
// plain progress lines even when stderr is a pipe, and the results are the same either way.
TEST(ScanCli, SpeedAndProgressOptions) {
    CliRun cli;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &demo));
    // -1 and 5 lie outside 0..4 and fast is no number; each must be refused with exit 2 and a
    // message.
    for (const char* bad : {"-1", "5", "fast"}) {
        const CommandResult r = cli({"scan", "--profile", demo.profileDir, "--all", "--speed", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
    const CommandResult quiet = cli({"scan", "--profile", demo.profileDir, "--all", "--json", "--speed", "0"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // --json at speed 0 without --progress must leave stderr empty.
    EXPECT_EQ(quiet.err, "");
    const CommandResult shown = cli({"scan", "--profile", demo.profileDir, "--all", "--json", "--speed", "4", "--progress"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The last progress line reports 100%, and only LF ends are written into the pipe.
    EXPECT_NE(shown.err.find("100% "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\r'), std::string::npos) << "no terminal control codes into a pipe";
    // Record ids count in the order the parallel workers happen to finish: compare the
    // records by place, and each duplicate's original by the original's place.
    const auto byPlace = [](nlohmann::json j) {
        std::map<int, nlohmann::json> places;
        for (auto& o : j["originals"]) places[o["id"].get<int>()] = {o["mailfolder"], o["offset"]};
        for (auto& o : j["originals"]) o.erase("id");
        for (auto& d : j["duplicates"]) {
            d.erase("id");
            d["originalId"] = places[d["originalId"].get<int>()];
        }
        return j;
    };
    const auto a = byPlace(nlohmann::json::parse(quiet.out)), b = byPlace(nlohmann::json::parse(shown.out));
    EXPECT_EQ(a["originals"], b["originals"]);
    EXPECT_EQ(a["duplicates"], b["duplicates"]);
    // A non-empty list keeps the comparison above from passing on two empty results.
    EXPECT_FALSE(a["duplicates"].empty());
}
