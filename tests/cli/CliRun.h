#pragma once
// Runs tavixt-cli with a home, data folder and settings of the test's own.
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace clitest {

class CliRun {
public:
    CliRun() : home((dir / "home").string()), data((dir / "data").string()) { std::filesystem::create_directories(home); }
    testsupport::CommandResult operator()(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", data});
        return testsupport::RunCli(args, {"HOME=" + home, "XDG_DATA_HOME=", "XDG_CONFIG_HOME=" + home + "/.config"});
    }
    testsupport::TempDir dir;
    std::string home;
    std::string data;
};

}  // namespace clitest
