/*
 * Checks the autostart support for desktop sessions. AutostartEntryText builds a desktop entry
 * whose Exec line runs the executable with the /WinStart switch. DesktopExecArgument quotes and
 * escapes each argument for that line, and DataChoosingArguments carries a chosen data folder over
 * into it. SetStartWithWindows writes the entry into, or removes it from, the folder that
 * AutostartFolder gives. ScheduledScanDue and ScheduledScanDueNow decide from weekday flags
 * whether a started run should scan.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "frontend/Autostart.h"
#include "frontend/OptionTable.h"

TEST(Autostart, EntryTextRunsTheExecutableWithTheSwitch) {
    EXPECT_EQ(AutostartEntryText("Tavix", "/usr/bin/tavixt"),
              "[Desktop Entry]\nType=Application\nName=Tavix\n"
              "Comment=Scans the checked mailfolders for duplicates on the chosen weekdays\n"
              "Exec=/usr/bin/tavixt /WinStart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    struct Case { const char* path; const char* exec; };
    // A plain path stays as it is, a space adds quotes and "%" is doubled. Inside quotes, "$", '"'
    // and "\" each get an escaping backslash, and every backslash is then doubled again for the
    // file's own string rules. A backslash therefore ends up as four. A newline cannot be written
    // at all and gives an empty result.
    for (const Case& c : {Case{"/opt/tavix/tavixt", "/opt/tavix/tavixt"},
                          Case{"/home/a b/tavixt", "\"/home/a b/tavixt\""},
                          Case{"/x/100%/tavixt", "/x/100%%/tavixt"},
                          Case{"/x/$HOME/t", "\"/x/\\\\$HOME/t\""},
                          Case{"/x/a\"b", "\"/x/a\\\\\"b\""},
                          Case{"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
                          Case{"/x/line\nbreak", ""}})
        EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
    // If the executable path cannot be expressed, the whole entry text is empty, so no broken file
    // is written.
    EXPECT_EQ(AutostartEntryText("Tavix", "/x/line\nbreak"), "");
}

// A run started with --data-dir writes an entry whose scheduled run uses the same data folder.
TEST(Autostart, EntryKeepsTheOptionsThatChoseTheData) {
    // Only --data-dir and its value are kept. /WinStart is dropped because the entry adds it by
    // itself.
    const std::vector<std::string> options = DataChoosingArguments(ParseCommandLineOptions({"--data-dir", "/srv/my data", "/WinStart"}));
    EXPECT_EQ(options, (std::vector<std::string>{"--data-dir", "/srv/my data"}));
    const std::string text = AutostartEntryText("Tavix", "/usr/bin/tavixt", options);
    EXPECT_NE(text.find("\nExec=/usr/bin/tavixt --data-dir \"/srv/my data\" /WinStart\n"), std::string::npos) << text;
    // A relative folder is made absolute: the session starts the entry from another folder.
    const std::vector<std::string> relative = DataChoosingArguments(ParseCommandLineOptions({"--data-dir", "rel"}));
    ASSERT_EQ(relative.size(), 2u);
    EXPECT_EQ(relative[1], (std::filesystem::current_path() / "rel").string());
    // With no option that chooses the data, nothing extra goes into the Exec line.
    EXPECT_TRUE(DataChoosingArguments(ParseCommandLineOptions({"/WinStart"})).empty());
    // A newline in a carried option empties the whole entry, just as it does in the executable
    // path.
    EXPECT_EQ(AutostartEntryText("Tavix", "/usr/bin/tavixt", {"--data-dir", "/a\nb"}), "");

    testsupport::TempDir dir;
    const std::string folder = (dir / "autostart").string() + "/";
    // The target folder does not exist yet. The written file must equal the text built above, byte
    // for byte.
    ASSERT_TRUE(SetStartWithWindows(true, folder, "Tavix", "/usr/bin/tavixt", options));
    EXPECT_EQ(testsupport::ReadFile(AutostartEntryPath(folder, "Tavix")), text);
}

TEST(Autostart, FolderFollowsXdgConfigHomeAndAllUsers) {
    testsupport::TempDir dir;
    // The old value is saved so the variable can be restored at the end, or unset if it was not
    // set.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    // Scope 0 is the user's folder under XDG_CONFIG_HOME, and scope 1 is the system folder for all
    // users.
    EXPECT_EQ(AutostartFolder(0), dir.str() + "/autostart/");
    EXPECT_EQ(AutostartFolder(1), "/etc/xdg/autostart/");

    // Enable creates the missing folder and the entry; disable removes the entry only.
    const std::string folder = AutostartFolder(0);
    EXPECT_TRUE(SetStartWithWindows(true, folder, "Tavix", "/opt/t/tavixt"));
    EXPECT_NE(testsupport::ReadFile(folder + "Tavix.desktop").find("\nExec=/opt/t/tavixt /WinStart\n"),
              std::string::npos);
    // Enabling again overwrites the existing entry with the new executable path.
    EXPECT_TRUE(SetStartWithWindows(true, folder, "Tavix", "/opt/u/tavixt"));  // replaced
    EXPECT_NE(testsupport::ReadFile(folder + "Tavix.desktop").find("Exec=/opt/u/tavixt"), std::string::npos);
    testsupport::WriteFile(std::filesystem::path(folder) / "Other.desktop", "x");
    // Disabling deletes only the entry with this name. The other desktop file in the folder stays.
    EXPECT_TRUE(SetStartWithWindows(false, folder, "Tavix", "/opt/u/tavixt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "Tavix.desktop"));
    EXPECT_TRUE(std::filesystem::exists(folder + "Other.desktop"));
    // Disabling when there is no entry still counts as success.
    EXPECT_TRUE(SetStartWithWindows(false, folder, "Tavix", "/opt/u/tavixt"));  // nothing to remove

    // A folder that cannot be made: silent failure.
    testsupport::WriteFile(dir / "file", "x");
    // The folder would have to be made under a regular file, which fails, so false is returned.
    EXPECT_FALSE(SetStartWithWindows(true, (dir / "file").string() + "/autostart/", "Tavix", "/opt/t/tavixt"));
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, WeekdayCheck) {
    // 2026-12-14 is a Monday; tm_wday counts from Sunday.
    auto day = [](int wdaySundayFirst) {
        std::tm tm{};
        // Day of month is 13 plus the weekday, with Sunday (0) counted as 7, so Monday to Sunday
        // fall on consecutive days.
        tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 13 + (wdaySundayFirst == 0 ? 7 : wdaySundayFirst);
        tm.tm_wday = wdaySundayFirst;
        return tm;
    };
    // The flag arrays start with Monday and end with Sunday, while tm_wday starts with Sunday. So
    // sundayOnly with tm_wday 0 must be due.
    const std::array<int, 7> mondayOnly{1, 0, 0, 0, 0, 0, 0};
    const std::array<int, 7> sundayOnly{0, 0, 0, 0, 0, 0, 1};
    struct Case { bool winStart; std::array<int, 7> days; int wday; bool due; };
    // Without the start switch nothing is ever due, and with no day flagged nothing is due either.
    for (const Case& c : {Case{true, mondayOnly, 1, true}, Case{true, mondayOnly, 2, false},
                          Case{false, mondayOnly, 1, false}, Case{true, sundayOnly, 0, true},
                          Case{true, sundayOnly, 6, false}, Case{true, {}, 3, false}})
        EXPECT_EQ(ScheduledScanDue(c.winStart, c.days, day(c.wday)), c.due) << c.winStart << " " << c.wday;
    // ScheduledScanDueNow gets the current time from the function passed in, so a fixed day can
    // stand in for the clock.
    EXPECT_TRUE(ScheduledScanDueNow(true, mondayOnly, [&] { return day(1); }));
    EXPECT_FALSE(ScheduledScanDueNow(true, mondayOnly, [&] { return day(5); }));

    // The entry's switch is the one the start-up reads.
    EXPECT_TRUE(WinStartOption(ParseCommandLineOptions({"tavixt", kWinStartSwitch})));
}
