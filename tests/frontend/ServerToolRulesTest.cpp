// How the server tool learns its profiles: the main window's "/import:thunderbird" with the
// path of Profiles.lst (as one argument or two, quoted or not), or --profile.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frontend/ServerToolRules.h"
#include "frontend/ProgramFiles.h"

using namespace testsupport;

TEST(ServerToolRules, ProfilesFromTheMainWindowsArgumentsOrProfileOptions) {
    TempDir dir;
    const std::string a = dir.str() + "/a b/";
    const std::string b = dir.str() + "/c/";
    WriteFile(dir / "a b/prefs.js", "");
    WriteFile(dir / "c/prefs.js", "");
    WriteFile(dir / "data/Profiles.lst", a + "\r\n" + b + "\r\n");
    const std::string list = dir.str() + "/data/Profiles.lst";
    // What the main window passes, and the one-text form " /import:thunderbird "path"".
    for (const auto& arguments : {ServerToolArguments(dir.str() + "/data/"),
                                  std::vector<std::string>{" /import:thunderbird \"" + list + "\""}}) {
        const STR_SERVER_TOOL_START start = ParseServerToolArguments(arguments);
        EXPECT_TRUE(start.error.empty()) << start.error;
        EXPECT_EQ(start.profilesList, list);
        ASSERT_GE(start.profiles.size(), 2u);
        EXPECT_EQ(start.profiles[0], a);
        EXPECT_EQ(start.profiles[1], b);
    }
    const STR_SERVER_TOOL_START own = ParseServerToolArguments({"--profile", dir.str() + "/c", "--data-dir", "/x"});
    EXPECT_EQ(own.profiles, std::vector<std::string>{b});
    EXPECT_EQ(own.dataDir, "/x");
    EXPECT_FALSE(ParseServerToolArguments({"--profile", dir.str() + "/missing"}).error.empty());
    EXPECT_FALSE(ParseServerToolArguments({"--bogus"}).error.empty());
    EXPECT_FALSE(ParseServerToolArguments({"/import:thunderbird"}).error.empty());
}
