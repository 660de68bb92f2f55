// tavixt-cli undo: a wipe or a transfer on the demo profile, then undo, gives back every
// mailfolder file byte for byte (summary files aside: those of the mailfolders changed are
// removed, so that Thunderbird rebuilds them).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "TestSupport.h"
#include "generators/DemoProfile.h"
#include "../thunderbird/DummyThunderbird.h"

using testsupport::CommandResult;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

using clitest::CliRun;

// Every file of the profile's mail folders except summary files, with its bytes.
std::map<std::string, std::string> MailFiles(const std::string& profileDir) {
    // Keying a std::map by path makes == compare both the set of files and each file's bytes.
    // Skipping .msf lets summary files differ without failing the comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(profileDir) / "Mail")) {
        if (!entry.is_regular_file() || entry.path().extension() == ".msf") continue;
        files[entry.path().string()] = ReadFile(entry.path());
    }
    return files;
}

struct Demo {
    // cli runs the program, and its dir holds the demo profile written below.
    CliRun cli;
    gen::DemoProfileInfo info;
    std::map<std::string, std::string> before;
    Demo() {
        EXPECT_TRUE(gen::WriteDemoProfile((cli.dir / "demo").string(), &info));
        // This snapshot, taken right after creation, is what every undo must give back.
        before = MailFiles(info.profileDir);
    }
    void ExpectAsBefore() const {
        const auto now = MailFiles(info.profileDir);
        // Equal sizes plus every old path present mean no file was added or lost. EXPECT_TRUE on
        // == reports only the path when bytes differ, not the file contents.
        ASSERT_EQ(now.size(), before.size());
        for (const auto& [path, bytes] : before) {
            ASSERT_TRUE(now.count(path)) << path;
            EXPECT_TRUE(now.at(path) == bytes) << path << " differs after undo";
        }
    }
};

TEST(UndoCli, WipeThenUndoGivesBackEveryFileByteForByte) {
    Demo demo;
    const CommandResult wiped = demo.cli({"scan", "--profile", demo.info.profileDir, "--all", "--action", "wipe", "--yes", "--json"});
    ASSERT_EQ(wiped.exitCode, 0) << wiped.err;
    const auto j = nlohmann::json::parse(wiped.out);
    ASSERT_EQ(j["duplicates"].size(), static_cast<size_t>(demo.info.expectedDuplicates));
    // The mailfolders named by the reported duplicates are the ones whose summary files the undo
    // must remove.
    std::set<std::string> changed;
    for (const auto& d : j["duplicates"]) changed.insert(d["mailfolder"].get<std::string>());
    // The wipe must have changed something, or the later byte comparison would prove nothing.
    ASSERT_NE(MailFiles(demo.info.profileDir), demo.before);

    // The record: when, how many, which mailfolders.
    const CommandResult listed = demo.cli({"undo", "--list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto records = nlohmann::json::parse(listed.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["kind"], "scan");
    EXPECT_EQ(records[0]["wiped"], demo.info.expectedDuplicates);
    EXPECT_EQ(records[0]["transferred"], 0);
    // start is only checked to be a positive number.
    EXPECT_GT(records[0]["start"].get<int64_t>(), 0);
    EXPECT_EQ(records[0]["mailfolders"].size(), changed.size());
    EXPECT_FALSE(records[0]["undone"].get<bool>());

    // A summary file written since (Thunderbird ran) is removed again by the undo.
    for (const auto& path : changed) testsupport::WriteFile(path + ".msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n// rebuilt summary\n");
    // Undo restores the wiped messages and deletes the .msf just written beside each changed
    // mailfolder.
    const CommandResult undone = demo.cli({"undo", "--profile", demo.info.profileDir});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_NE(undone.out.find("Messages restored: " + std::to_string(demo.info.expectedDuplicates)), std::string::npos)
        << undone.out;
    demo.ExpectAsBefore();
    for (const auto& path : changed) EXPECT_FALSE(fs::exists(path + ".msf")) << path;

    // Once undone, a second undo has nothing to do and changes nothing.
    const CommandResult again = demo.cli({"undo", "--profile", demo.info.profileDir});
    // A second undo exits 2 and the files stay as restored, while the list marks the record as
    // undone.
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("Nothing to undo."), std::string::npos);
    demo.ExpectAsBefore();
    const CommandResult text = demo.cli({"undo", "--list"});
    EXPECT_NE(text.out.find("(undone "), std::string::npos) << text.out;

    // And the duplicates are found again.
    const CommandResult scan = demo.cli({"scan", "--profile", demo.info.profileDir, "--all", "--json"});
    ASSERT_EQ(scan.exitCode, 0);
    // Finding the same number of duplicates again shows the messages are back.
    EXPECT_EQ(nlohmann::json::parse(scan.out)["duplicates"].size(), static_cast<size_t>(demo.info.expectedDuplicates));
}

TEST(UndoCli, TransferThenUndoCutsTheCopiesAwayAndRestoresTheSources) {
    Demo demo;
    const std::string destination = demo.info.localFolders + "Unsent Messages";
    const CommandResult moved = demo.cli({"scan", "--profile", demo.info.profileDir, "--all", "--action", "transfer",
                                          "--destination", destination, "--yes", "--json"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    // The transfer appends the duplicates to Unsent Messages, so the destination grows, and no
    // .tavix-transfer work file is left beside it.
    ASSERT_GT(ReadFile(destination).size(), demo.before[destination].size());
    EXPECT_FALSE(fs::exists(fs::path(destination).parent_path() / ".Unsent Messages.tavix-transfer"));

    const CommandResult listed = demo.cli({"undo", "--list", "--json"});
    const auto records = nlohmann::json::parse(listed.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["transferred"], demo.info.expectedDuplicates);
    EXPECT_EQ(records[0]["wiped"], 0);

    const CommandResult undone = demo.cli({"undo", "--json", "--profile", demo.info.profileDir});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    const auto o = nlohmann::json::parse(undone.out);
    EXPECT_EQ(o["restored"], demo.info.expectedDuplicates);
    // restored counts the sources given back and copiesRemoved the copies taken off the
    // destination; both equal the number of duplicates.
    EXPECT_EQ(o["copiesRemoved"], demo.info.expectedDuplicates);
    // The copies were still the destination's tail, unchanged: it is cut back to its former
    // length, so every file, the destination included, is as before.
    demo.ExpectAsBefore();
}

TEST(UndoCli, RefusedWhileThunderbirdRunsAndNothingToUndoAtFirst) {
    Demo demo;
    // Before any wipe there is no record: undo exits 2, while the list exits 0 with a message.
    const CommandResult empty = demo.cli({"undo", "--profile", demo.info.profileDir});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("Nothing to undo."), std::string::npos);
    const CommandResult list = demo.cli({"undo", "--list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("No wipes or transfers are recorded."), std::string::npos);

    ASSERT_EQ(demo.cli({"scan", "--profile", demo.info.profileDir, "--all", "--action", "wipe", "--yes", "--quiet"}).exitCode, 0);
    // Snapshot of the wiped state, to show that the refused undo changes nothing.
    const auto wiped = MailFiles(demo.info.profileDir);
    {
        // A dummy Thunderbird using the demo profile makes undo exit 3 with the closing-down
        // message.
        tbtest::DummyThunderbird thunderbird(demo.cli.dir.str(), {"-profile", demo.info.profileDir});
        ASSERT_TRUE(thunderbird.Started());
        const CommandResult r = demo.cli({"undo", "--profile", demo.info.profileDir});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find("Thunderbird is still closing down. Give it a few more seconds before proceeding."),
                  std::string::npos);
        EXPECT_EQ(MailFiles(demo.info.profileDir), wiped);
    }
    // With the dummy out of scope, the same undo succeeds and gives back the original files.
    EXPECT_EQ(demo.cli({"undo", "--profile", demo.info.profileDir}).exitCode, 0);
    demo.ExpectAsBefore();
}

}  // namespace
