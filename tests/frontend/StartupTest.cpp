/*
 * Tests startup and main-window helpers: parsing the command-line option table, the notice shown
 * before Thunderbird is closed, and the server tool's path and arguments. It also covers the
 * instance server name, the window state saved on close, the About version text, and the guard's
 * choice of Thunderbird windows.
 */
#include <gtest/gtest.h>

#include "core/AppSettings.h"
#include "frontend/MainWindowTexts.h"
#include "frontend/ClosingWindowState.h"
#include "frontend/InstanceNames.h"
#include "frontend/OptionTable.h"
#include "frontend/ProgramFiles.h"
#include "frontend/ThunderbirdNotice.h"
#include "frontend/ThunderbirdWindowRules.h"

TEST(Startup, CommandLineOptionTable) {
    struct Case { std::vector<std::string> args; OptionTable table; };
    // A leading "/", "-" or "--" is stripped. A name with no value gets "TRUE", and a following
    // word that is not an option becomes its value. A stray word after a value is dropped.
    const Case cases[] = {
        {{"/WinStart"}, {{"WinStart", "TRUE"}}},
        {{"-WinStart"}, {{"WinStart", "TRUE"}}},
        {{"-profile", "work", "stray"}, {{"profile", "work"}}},
        {{"--data-dir", "/tmp/data", "/WinStart"}, {{"data-dir", "/tmp/data"}, {"WinStart", "TRUE"}}},
        {{"/winstart"}, {{"winstart", "TRUE"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandLineOptions(c.args), c.table);
    EXPECT_EQ(DataDirOption(ParseCommandLineOptions({"--data-dir", "/tmp/d"})), "/tmp/d");
    // With no value after --data-dir, DataDirOption gives an empty string.
    EXPECT_EQ(DataDirOption(ParseCommandLineOptions({"--data-dir"})), "");
    EXPECT_TRUE(WinStartOption(ParseCommandLineOptions({"/WinStart"})));
    EXPECT_FALSE(WinStartOption(ParseCommandLineOptions({"/winstart"})));  // names keep their case
}

TEST(Startup, ThunderbirdNoticeAndServerTool) {
    const STR_THUNDERBIRD_NOTICE n = ThunderbirdNotice("Tavix");
    EXPECT_EQ(n.caption, "Tavix");
    EXPECT_EQ(n.text, "Tavix will now close running instance of Thunderbird.\r\nIf you are in the middle of something save your "
                      "work, then hit 'Proceed'.");
    EXPECT_EQ(n.extraText.substr(n.extraText.find("\r\n\r\n")), "\r\n\r\nTo turn off extra warnings, click 'Settings/Misc' "
                                                                 "from the main menu, and uncheck related box.");
    EXPECT_EQ(n.button1, "&Proceed");
    // The tool's file name "kelvo" is appended to the folder path as given.
    EXPECT_EQ(ServerToolPath("/opt/tavix/"), "/opt/tavix/kelvo");
    // The path is one argument, spaces and quotes included: no shell ever sees it.
    EXPECT_EQ(ServerToolArguments("/home/a b/\"x\"/"),
              (std::vector<std::string>{"/import:thunderbird", "/home/a b/\"x\"/Profiles.lst"}));
    EXPECT_NE(InstanceServerName().find("{D4AC6270-21D9-47BA-8335-F22FF440C3D4}"), std::string::npos);
}

TEST(Startup, ClosingWindowState) {
    struct Case { bool max, min; int state; int left; };
    // Maximized is stored as state 2 and minimized as 1. Only a normal window takes its left edge
    // (20) from the rectangle, and the others keep 10.
    for (const Case c : {Case{false, false, 0, 20}, Case{true, false, 2, 10}, Case{false, true, 1, 10}}) {
        CAppSettings s;
        s.mainLeft = 10;
        ApplyClosingWindowState(s, c.max, c.min, {20, 30, 920, 730}, 0, false);
        EXPECT_EQ(s.mainState, c.state);
        EXPECT_EQ(s.mainLeft, c.left);  // the rectangle only for a normal window
        // mainView and showMainMenu end up 0 in every case.
        EXPECT_EQ(s.mainView, 0);
        EXPECT_EQ(s.showMainMenu, 0);
    }
    EXPECT_EQ(AboutVersionText("1.0.0.0", "Final"), "Version: 1.0.0.0 * 64-Bit Edition * Final Release");
    // The release label is matched ignoring case, and an empty label gives a BETA release.
    EXPECT_EQ(AboutVersionText("1.0.0.0", "final"), "Version: 1.0.0.0 * 64-Bit Edition * Final Release");
    EXPECT_EQ(AboutVersionText("1.0.0.0", ""), "Version: 1.0.0.0 * 64-Bit Edition * BETA Release");
}

// The guard's choice of windows: compose windows, dialogs, main windows of Thunderbird's own
// processes only; never a window without title or a Firefox window.
TEST(Startup, GuardChoosesThunderbirdWindows) {
    const std::vector<STR_TOP_WINDOW> windows = {
        {1, 100, "thunderbird", "Write: (no subject) - Thunderbird", false},
        {2, 100, "thunderbird", "Inbox - Local Folders - Mozilla Thunderbird", false},
        {3, 100, "thunderbird", "Save Message", true},
        {4, 100, "thunderbird", "", false},
        {5, 200, "firefox", "Mozilla Thunderbird - Mozilla Firefox", false},
        {6, 300, "thunderbird", "Inbox - Mozilla Thunderbird", false},  // another user's
        {7, 100, "thunderbird", "Mozilla Thunderbird Tab - Mozilla Firefox", false},
    };
    // Process 300 is not in the set, so window 6 is never chosen. Window 7 comes from process 100
    // but carries a Firefox title, and window 4 has no title.
    const std::set<int> pids = {100, 200};
    EXPECT_EQ(SelectGuardWindows(windows, GUARD_COMPOSE, pids), (std::vector<uint32_t>{1}));
    EXPECT_EQ(SelectGuardWindows(windows, GUARD_DIALOG, pids), (std::vector<uint32_t>{3}));
    EXPECT_EQ(SelectGuardWindows(windows, GUARD_MAIN, pids), (std::vector<uint32_t>{2}));
}
