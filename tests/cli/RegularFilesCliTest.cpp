// The commands that read mail files read only regular files: a FIFO or a symbolic link to
// /dev/zero in place of a mailfolder or a summary neither hangs them nor is read. Each run
// is bounded by timeout(1), so a regression fails (exit 124) instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "generators/DemoProfile.h"

namespace fs = std::filesystem;
using testsupport::CommandResult;
using testsupport::TempDir;

namespace {

constexpr int kTimedOut = 124;

CommandResult RunCliBounded(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"60", TAVIX_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProgram("/usr/bin/timeout", all, env);
}

TEST(RegularFilesCli, FifosAndDevicesAreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = (dir / "Fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((fifo + ".msf").c_str(), 0600), 0);
    const std::string zero = (dir / "Zero").string();
    fs::create_symlink("/dev/zero", zero);
    fs::create_symlink("/dev/zero", zero + ".msf");
    for (const std::string& path : {fifo, zero}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"messages", path}, {"signature", path}, {"summary", path + ".msf"}}) {
            SCOPED_TRACE(args[0] + " " + path);
            const CommandResult r = RunCliBounded(args, {"HOME=" + dir.str(), "XDG_CONFIG_HOME=" + dir.str()});
            ASSERT_NE(r.exitCode, kTimedOut) << "the command hung";
            EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        }
    }
}

TEST(RegularFilesCli, AScanSkipsMailfoldersThatAreNoRegularFiles) {
    TempDir dir;
    gen::DemoProfileInfo demo;
    ASSERT_TRUE(gen::WriteDemoProfile((dir / "demo").string(), &demo));
    ASSERT_GE(demo.mailfolders.size(), 3u);
    // One mailfolder becomes a FIFO (with its summary kept), another a link to /dev/zero.
    const std::string fifo = demo.mailfolders[0];
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = demo.mailfolders[1];
    fs::remove(zero);
    fs::create_symlink("/dev/zero", zero);

    const std::string home = (dir / "home").string();
    fs::create_directories(home);
    const CommandResult r =
        RunCliBounded({"--data-dir", (dir / "data").string(), "scan", "--profile", demo.profileDir, "--all", "--json"},
                      {"HOME=" + home, "XDG_DATA_HOME=", "XDG_CONFIG_HOME=" + home + "/.config"});
    ASSERT_NE(r.exitCode, kTimedOut) << "the scan hung";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    for (const auto& list : {j["originals"], j["duplicates"]})
        for (const auto& m : list) {
            EXPECT_NE(m["mailfolder"], fifo);
            EXPECT_NE(m["mailfolder"], zero);
        }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
