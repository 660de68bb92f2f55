/*
 * Checks the explain subcommand, which takes two messages as MAILFOLDER:OFFSET and reports a
 * verdict, a reason and the compared rows. It is tested against the scan's own results and against
 * its input rules. The tests run the CLI through CliRun, first scanning a copied profile fixture
 * to JSON and then explaining the pairs that scan reported, so both commands see the same files
 * and settings. Settings changed with "settings set" between calls, such as CrossMailfolders or
 * UseMorkFiles, apply to the next explain as they do to a scan. Explain is expected to write
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "TestSupport.h"
#include "generators/MboxWriter.h"

using testsupport::CommandResult;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

using clitest::CliRun;

// Builds the MAILFOLDER:OFFSET argument that explain takes from a scan record's mailfolder path
// and byte offset, for example "/p/Inbox:1234".
std::string Ref(const nlohmann::json& record) {
    return record["mailfolder"].get<std::string>() + ":" + std::to_string(record["offset"].get<int64_t>());
}

}  // namespace

TEST(ExplainCli, AgreesWithTheScanOnARealThunderbirdProfile) {
    CliRun cli;
    const fs::path profile = testsupport::CopyFixture("thunderbird/real-pop3-profile", cli.dir.path());
    const CommandResult scan = cli({"scan", "--profile", profile.string(), "--all", "--json", "--quiet"});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    const auto found = nlohmann::json::parse(scan.out);
    std::map<int, nlohmann::json> originals;
    // Originals keyed by id, so each duplicate can find its original through originalId.
    for (const auto& o : found["originals"]) originals[o["id"].get<int>()] = o;
    ASSERT_GE(found["duplicates"].size(), 10u);

    // Taken before any explain call, to show below that none of them changed a file under the test
    // directory.
    const auto before = Snapshot(cli.dir.path());
    std::string crossPair[2];
    for (const auto& d : found["duplicates"]) {
        const nlohmann::json& o = originals.at(d["originalId"].get<int>());
        // Given either way round, the scan's original is the message met first.
        for (const bool originalFirst : {true, false}) {
            const std::string a = originalFirst ? Ref(o) : Ref(d);
            const std::string b = originalFirst ? Ref(d) : Ref(o);
            const CommandResult r = cli({"explain", "--profile", profile.string(), a, b, "--json"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const auto e = nlohmann::json::parse(r.out);
            EXPECT_EQ(e["verdict"], "duplicates") << a << " " << b << ": " << e["reason"];
            // scanOrder 1 marks the message the scan met first, which must be the original in
            // whichever position it was given.
            EXPECT_EQ(e["messages"][originalFirst ? 0 : 1]["scanOrder"], 1) << a << " " << b;
            // The first message's account is compared with the original's in both orders, so a
            // duplicate and its original are expected to share an account in this fixture.
            EXPECT_EQ(e["messages"][0]["account"], o["account"]);
            EXPECT_TRUE(e["messages"][0]["accountKnown"].get<bool>());
        }
        // Keeps the last pair whose two messages lie in different mailfolders, for the check with
        // cross-mailfolder comparison off.
        if (o["mailfolder"] != d["mailfolder"]) {
            crossPair[0] = Ref(o);
            crossPair[1] = Ref(d);
        }
    }
    EXPECT_EQ(Snapshot(cli.dir.path()), before) << "explain writes nothing, neither mail nor data files";

    // The same pair across mailfolders with cross-mailfolder comparison switched off.
    ASSERT_FALSE(crossPair[0].empty());
    // This settings write comes after the snapshot comparison, so it does not count against
    // explain.
    ASSERT_EQ(cli({"settings", "set", "Comparison", "CrossMailfolders", "0"}).exitCode, 0);
    const CommandResult off = cli({"explain", "--profile", profile.string(), crossPair[0], crossPair[1], "--json"});
    const auto e = nlohmann::json::parse(off.out);
    EXPECT_EQ(e["verdict"], "not compared");
    EXPECT_NE(e["reason"].get<std::string>().find("cross-mailfolder comparison is off"), std::string::npos) << e["reason"];
    EXPECT_FALSE(e["settings"]["crossMailfolders"].get<bool>());
    EXPECT_FALSE(e["settings"]["crossAccounts"].get<bool>()) << "cross-account comparison goes off with it, as in a scan";
}

TEST(ExplainCli, MailfolderOutsideTheTreeTextJsonAndBadInput) {
    CliRun cli;
    // A file name with a colon: the offset follows the last one.
    const std::string path = (cli.dir / "Saved:Mail").string();
    const auto mail = [](const std::string& subject, const std::string& id) {
        return gen::TextMessage("a@example.org", "b@example.org", subject, "Sat, 12 Dec 2026 10:00:00 +0100", id, "Text.");
    };
    const auto a = mail("Hello", "h@x");
    const auto b = mail("Hello again", "h@x");
    ASSERT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder({a, a, b})));
    // Rendered messages follow one another, so the second message starts at the first one's size
    // and the third at twice that size.
    const std::string second = std::to_string(gen::RenderMessage(a).size());
    const std::string third = std::to_string(2 * gen::RenderMessage(a).size());

    // Both paths lie outside any profile, so inTree and accountKnown are false and the account is
    // null.
    CommandResult r = cli({"explain", path + ":0", path + ":" + second, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto e = nlohmann::json::parse(r.out);
    EXPECT_EQ(e["verdict"], "duplicates");
    EXPECT_EQ(e["method"], "standard");
    EXPECT_FALSE(e["messages"][0]["inTree"].get<bool>());
    EXPECT_FALSE(e["messages"][0]["accountKnown"].get<bool>());
    EXPECT_TRUE(e["messages"][0]["account"].is_null());
    EXPECT_EQ(e["messages"][1]["offset"].get<int64_t>(), std::stoll(second));
    ASSERT_TRUE(e["rows"].is_array());
    bool sawSubject = false;
    for (const auto& row : e["rows"])
        if (row["section"] == "Headers" && row["label"] == "Subject") {
            sawSubject = true;
            EXPECT_TRUE(row["counts"].get<bool>());
            EXPECT_EQ(row["a"], "Hello");
        }
    EXPECT_TRUE(sawSubject);

    // Text: the verdict, the reason naming the header, the difference marked.
    r = cli({"explain", path + ":0", path + ":" + third});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Verdict: different\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reason: the compared header \"Subject\" differs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("account unknown"), std::string::npos) << r.out;
    // The differing Subject is marked with "*" and shows both values, and headerSum is marked too.
    // plainTextSum, equal for both messages, is printed without a mark.
    EXPECT_NE(r.out.find("\n  * Subject\n      A: Hello\n      B: Hello again\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  * headerSum\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n    plainTextSum: "), std::string::npos) << "equal words are not marked\n" << r.out;

    // The same two under Light: one identifier, so duplicates.
    r = cli({"explain", path + ":0", path + ":" + third, "--method", "light", "--json"});
    e = nlohmann::json::parse(r.out);
    EXPECT_EQ(e["method"], "light");
    EXPECT_EQ(e["verdict"], "duplicates") << e["reason"];

    // Missing colon, empty offset, non-numeric offset, empty path and negative offset are each
    // refused with the MAILFOLDER:OFFSET form named in the error.
    for (const std::string& bad : {path, path + ":", path + ":12x", std::string(":5"), path + ":-1"}) {
        r = cli({"explain", bad, path + ":0"});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("MAILFOLDER:OFFSET"), std::string::npos) << bad << ": " << r.err;
    }
    // A named file that is missing or cannot be read is refused (exit 2), not explained.
    for (const std::string& missing : {(cli.dir / "Nowhere").string() + ":0", cli.dir.path().string() + ":0"}) {
        // The first argument names a missing file, then a directory. Both exit with 2 and nothing
        // is printed as an explanation.
        r = cli({"explain", missing, path + ":0"});
        EXPECT_EQ(r.exitCode, 2) << missing << ": " << r.out;
        EXPECT_NE(r.err.find("cannot read the mailfolder"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(cli.data)) << "explain creates no data folder";
}

TEST(ExplainCli, FollowsTheScanWhetherItReadsTheSummaryOrTheMailfolder) {
    // The real store holds a message without Message-ID twice. Its summary gives both the same
    // "md5:" stand-in identifier, the mailfolder file gives none. The stand-in is no Message-ID:
    // under Light (LightAlternative 0) a scan pairs them on neither reading path, and the
    // explanation says the same on both.
    CliRun cli;
    const fs::path profile = testsupport::CopyFixture("thunderbird/real-pop3-profile", cli.dir.path());
    const std::string inbox = (profile / "Mail/127.0.0.1/Inbox").string();
    // One pass reads the summary (1) and one reads the mailfolder file (0). The scan and explain
    // calls are the same on both passes.
    for (const int useMork : {1, 0}) {
        ASSERT_EQ(cli({"settings", "set", "Performance", "UseMorkFiles", std::to_string(useMork)}).exitCode, 0);
        const CommandResult scan =
            cli({"scan", "--profile", profile.string(), "--check", inbox, "--method", "light", "--json", "--quiet"});
        ASSERT_EQ(scan.exitCode, 0) << scan.err;
        const auto found = nlohmann::json::parse(scan.out);
        std::map<int, nlohmann::json> byId;
        for (const auto& o : found["originals"]) byId[o["id"].get<int>()] = o;
        std::string pair[2];
        // Looks among the duplicates for the two messages by subject. The expectation below is
        // that none is found.
        for (const auto& d : found["duplicates"])
            if (d["subject"] == "Message without Message-ID") {
                pair[0] = Ref(byId.at(d["originalId"].get<int>()));
                pair[1] = Ref(d);
            }
        EXPECT_TRUE(pair[0].empty()) << "a summary's stand-in identifier pairs nothing";
        if (pair[0].empty()) {
            // The two messages as the summary-less scan left them: find their offsets in the file.
            const std::string bytes = ReadFile(inbox);
            // Finds both Subject lines and takes the "From - " found by searching back from each
            // one as that message's offset.
            const size_t at = bytes.find("Subject: Message without Message-ID");
            const size_t later = bytes.find("Subject: Message without Message-ID", at + 1);
            ASSERT_NE(later, std::string::npos);
            pair[0] = inbox + ":" + std::to_string(bytes.rfind("From - ", at));
            pair[1] = inbox + ":" + std::to_string(bytes.rfind("From - ", later));
        }
        const CommandResult r = cli({"explain", "--profile", profile.string(), pair[0], pair[1], "--method", "light", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto e = nlohmann::json::parse(r.out);
        // fromSummary follows the setting and is true only on the UseMorkFiles 1 pass.
        EXPECT_EQ(e["messages"][0]["fromSummary"].get<bool>(), useMork == 1);
        EXPECT_EQ(e["verdict"], "not compared") << e["reason"];
        EXPECT_NE(e["reason"].get<std::string>().find("LightAlternative 0"), std::string::npos) << e["reason"];
    }
}
