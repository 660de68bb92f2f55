/*
 * Exercises Thunderbird process control: reading executable and profile from a command line,
 * finding processes by name and owner, the start-up guard CheckThunderbirdAtStart and
 * StartThunderbird. Most tests start a DummyThunderbird script in a TempDir and pass
 * dummy.OnlyThis() as the selector, so each search sees only that one process. When the guard
 * finds the process, it writes its executable and profile into app.settings. It then calls the
 * notice and store callbacks and asks the process to end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DummyThunderbird.h"
#include "TestSupport.h"
#include "thunderbird/ProcessControl.h"

using testsupport::TempDir;
using testsupport::WriteFile;
using tbtest::DummyThunderbird;

TEST(ThunderbirdCommandLine, Parsing) {
    // Expected outputs for one argument vector; "before" means the output must stay as it was,
    // which every rejected case expects for both fields.
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::string executable;
        std::string profile;
    };
    // The executable is the first argument naming thunderbird or thunderbird-bin in any letter
    // case, so a /bin/sh wrapper in front is skipped. -profile and --profile match in any case,
    // and surrounding double quotes are removed. Only the single argument after the switch is
    // taken. -P, or a switch with nothing after it, leaves the profile untouched while the call
    // still succeeds.
    const Case cases[] = {
        {{"/usr/lib/thunderbird/thunderbird", "-profile", "/home/U/My Profile.Default"}, true,
         "/usr/lib/thunderbird/thunderbird", "/home/U/My Profile.Default"},
        {{"/bin/sh", "/tmp/x/thunderbird", "--profile", "Rel/Dir"}, true, "/tmp/x/thunderbird", "Rel/Dir"},
        {{"/usr/lib/thunderbird/thunderbird-bin", "-Profile", "\"/q/\""}, true, "/usr/lib/thunderbird/thunderbird-bin", "/q/"},
        {{"/usr/bin/THUNDERBIRD", "-P", "work"}, true, "/usr/bin/THUNDERBIRD", "before"},  // -P names a profile, not a folder
        {{"thunderbird", "-profile", "/p", "-foreground"}, true, "thunderbird", "/p"},       // later switches stay out
        {{"thunderbird", "-profile"}, true, "thunderbird", "before"},
        {{"thunderbird"}, true, "thunderbird", "before"},
        {{"/usr/bin/firefox", "-profile", "/p"}, false, "before", "before"},
        {{"/usr/bin/thunderbird-wrapper", "-profile", "/p"}, false, "before", "before"},
        {{}, false, "before", "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
        std::string executable = "before", profile = "before";
        EXPECT_EQ(ParseThunderbirdCommandLine(c.arguments, executable, profile), c.ok);
        EXPECT_EQ(executable, c.executable);
        EXPECT_EQ(profile, c.profile);
    }
}


TEST(ThunderbirdProcess, FoundParsedAndClosedByTheGuard) {
    TempDir dir;
    // A blank and capitals in the folder name check that the profile comes back exactly as given.
    const std::string profile = dir.str() + "/Profiles/My Profile.Default";
    std::filesystem::create_directories(profile);
    DummyThunderbird dummy(dir.str(), {"-profile", profile});
    ASSERT_TRUE(dummy.Started());

    // The name is matched without regard to letter case.
    EXPECT_TRUE(IsProcessRunning("thunderbird"));
    EXPECT_TRUE(IsProcessRunning("ThunderBird"));
    EXPECT_TRUE(IsThunderbirdRunning(dummy.OnlyThis()));
    const auto found = FindThunderbirdProcesses(dummy.OnlyThis());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, dummy.pid);
    EXPECT_EQ(found[0].executablePath, dummy.script);
    EXPECT_EQ(found[0].profile, profile);  // letter case and blanks kept

    CTavixTApp app;
    // With extra warnings on and a process found, the notice callback is called once.
    app.settings.displayExtraWarnings = 1;
    int notices = 0, stores = 0;
    std::string storedPath, storedProfile;
    // The store callback sees the settings already filled, so storedPath and storedProfile record
    // what was handed over for saving.
    EXPECT_TRUE(CheckThunderbirdAtStart(app, [&] { ++notices; },
                                        [&](const CTavixTApp& a) {
                                            ++stores;
                                            storedPath = a.settings.thunderbirdPath;
                                            storedProfile = a.settings.commandLineProfile;
                                        },
                                        dummy.OnlyThis()));
    EXPECT_TRUE(app.ThunderbirdClosedAtStart);
    EXPECT_EQ(app.settings.thunderbirdPath, dummy.script);
    EXPECT_EQ(app.settings.commandLineProfile, profile);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(storedPath, dummy.script);
    EXPECT_EQ(storedProfile, profile);
    // By the time the guard returns, the dummy has ended, so a second search no longer finds it.
    EXPECT_TRUE(dummy.Ended());
    EXPECT_FALSE(IsThunderbirdRunning(dummy.OnlyThis()));
}

// Only the user's own Thunderbird counts: another user's is neither reported, nor blocking,
// nor asked to end (root included: root's own processes only).
TEST(ThunderbirdProcess, OnlyTheUsersOwnProcessesCount) {
    // Running the dummy as another user needs special rights; without them the test is skipped
    // with the reason given.
    const std::string why = DummyThunderbird::WhyNoOtherUser();
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* title;
        uid_t runAs;
        bool ours;
    };
    // The same dummy runs once as another user and once as this user; ours tells which list it
    // must land in.
    const Case cases[] = {
        {"another user (nobody)", DummyThunderbird::kNobody, false},
        {"this user", getuid(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const std::string profile = dir.str() + "/profile";
        std::filesystem::create_directories(profile);
        DummyThunderbird dummy(dir.str(), {"-profile", profile}, "thunderbird", c.runAs);
        ASSERT_TRUE(dummy.Started());

        // The platform keeps the others apart, with their real user id.
        std::vector<STR_PROCESS> others;
        // The caller's own processes are returned and the rest go into others, each with its real
        // uid, which the two loops below compare with CurrentUserId.
        const auto own = FindProcessesByName({"thunderbird"}, &others);
        const auto has = [&](const std::vector<STR_PROCESS>& list) {
            return std::any_of(list.begin(), list.end(), [&](const STR_PROCESS& p) { return p.pid == dummy.pid; });
        };
        EXPECT_EQ(has(own), c.ours);
        EXPECT_EQ(has(others), !c.ours);
        for (const auto& p : others) EXPECT_NE(p.uid, CurrentUserId());
        for (const auto& p : own) EXPECT_EQ(p.uid, CurrentUserId());

        // Starts at -1 to show that FindThunderbirdProcesses sets the count even when it is zero.
        int otherUsers = -1;
        const auto found = FindThunderbirdProcesses(dummy.OnlyThis(), &otherUsers);
        EXPECT_EQ(found.size(), c.ours ? 1u : 0u);
        EXPECT_EQ(otherUsers, c.ours ? 0 : 1);
        if (c.ours) {
            EXPECT_EQ(found[0].uid, CurrentUserId());
        }
        EXPECT_EQ(IsThunderbirdRunning(dummy.OnlyThis()), c.ours);
        CTavixTApp app;
        // Both callbacks may be null; the guard still searches and, for the user's own process,
        // asks it to end.
        EXPECT_EQ(CheckThunderbirdAtStart(app, nullptr, nullptr, dummy.OnlyThis()), c.ours);
        EXPECT_EQ(app.ThunderbirdClosedAtStart, c.ours);
        if (c.ours) {
            EXPECT_TRUE(dummy.Ended());  // the start-up guard asked it to end
        } else {
            // For another user's process neither closing windows nor a direct end request by pid
            // has any effect, and the dummy is still alive afterwards.
            EXPECT_EQ(CloseThunderbirdWindows(dummy.OnlyThis()), 0);
            EXPECT_FALSE(RequestProcessEnd(dummy.pid));  // not even when asked by its id
            EXPECT_TRUE(dummy.StillRunning());           // never signalled
        }
    }
    // UserName gives the account name for a uid and the decimal number when no account has that
    // id.
    EXPECT_EQ(UserName(0), "root");
    EXPECT_EQ(UserName(DummyThunderbird::kNobody), "nobody");
    EXPECT_EQ(UserName(4000000000u), "4000000000");  // no such user: the number
}

TEST(ThunderbirdProcess, NoNoticeWhenExtraWarningsAreOffAndNoProfileArgument) {
    TempDir dir;
    // Only -foreground is passed, so no profile is found, and with displayExtraWarnings at 0 no
    // notice is shown.
    DummyThunderbird dummy(dir.str(), {"-foreground"});
    ASSERT_TRUE(dummy.Started());
    CTavixTApp app;
    app.settings.displayExtraWarnings = 0;
    app.settings.commandLineProfile = "/stored/before";
    int notices = 0;
    EXPECT_TRUE(CheckThunderbirdAtStart(app, [&] { ++notices; }, nullptr, dummy.OnlyThis()));
    EXPECT_EQ(notices, 0);
    // The old stored profile is replaced by "", not kept.
    EXPECT_EQ(app.settings.commandLineProfile, "");  // stored empty: the restart passes no profile
    EXPECT_TRUE(dummy.Ended());
}

TEST(ThunderbirdProcess, RelativeProfileIsTakenAgainstTheWorkingFolder) {
    TempDir dir;
    // A relative profile is expected back joined onto current_path(), blanks kept.
    DummyThunderbird dummy(dir.str(), {"-profile", "Relative Dir/p"});
    ASSERT_TRUE(dummy.Started());
    const auto found = FindThunderbirdProcesses(dummy.OnlyThis());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].profile, (std::filesystem::current_path() / "Relative Dir/p").string());
    // One matching process, so the count of processes acted on is 1.
    EXPECT_EQ(CloseThunderbirdWindows(dummy.OnlyThis()), 1);
    EXPECT_TRUE(dummy.Ended());
}

TEST(ThunderbirdProcess, OnlyThunderbirdExecutableNamesCount) {
    const struct {
        const char* name;
        bool thunderbird;
    } cases[] = {{"thunderbird-bin", true}, {"ThunderBird", true}, {"firefox", false}, {"thunderbird2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DummyThunderbird dummy(dir.str(), {"-profile", dir.str()}, c.name);
        ASSERT_TRUE(dummy.Started());
        EXPECT_EQ(IsThunderbirdRunning(dummy.OnlyThis()), c.thunderbird);
        EXPECT_EQ(CloseThunderbirdWindows(dummy.OnlyThis()), c.thunderbird ? 1 : 0);
        if (c.thunderbird) {
            EXPECT_TRUE(dummy.Ended());
        } else {
            EXPECT_TRUE(dummy.Started());  // untouched
        }
    }
}

TEST(ThunderbirdProcess, NotRunningLeavesTheStoredValues) {
    CTavixTApp app;
    app.settings.thunderbirdPath = "/usr/bin/thunderbird";
    app.settings.commandLineProfile = "/p/";
    int notices = 0;
    // With a selector that rejects every process, nothing is ever found.
    const ProcessSelector nothing = [](const STR_PROCESS&) { return false; };
    // When nothing is found, the guard returns false, leaves the flag, path and profile as they
    // were and shows no notice.
    EXPECT_FALSE(CheckThunderbirdAtStart(app, [&] { ++notices; }, nullptr, nothing));
    EXPECT_FALSE(app.ThunderbirdClosedAtStart);
    EXPECT_EQ(app.settings.thunderbirdPath, "/usr/bin/thunderbird");
    EXPECT_EQ(app.settings.commandLineProfile, "/p/");
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(CloseThunderbirdWindows(nothing), 0);
}

TEST(ThunderbirdProcess, HelperProcessesAndZombiesAreLeftOut) {
    TempDir dir;
    {
        // A -contentproc process is left out of the profile search and of closing, yet
        // IsThunderbirdRunning still reports it.
        DummyThunderbird helper(dir.str(), {"-contentproc", "-isForBrowser"});
        ASSERT_TRUE(helper.Started());
        EXPECT_TRUE(FindThunderbirdProcesses(helper.OnlyThis()).empty());
        EXPECT_EQ(CloseThunderbirdWindows(helper.OnlyThis()), 0);
        EXPECT_TRUE(IsThunderbirdRunning(helper.OnlyThis()));  // it still counts as running
    }
    DummyThunderbird dead(dir.str(), {});
    ASSERT_TRUE(dead.Started());
    // Kill ends the dummy without reaping it, so it lingers as a zombie.
    dead.Kill();
    // Not reaped yet: a zombie is not a running Thunderbird.
    for (int i = 0; i < 500 && IsThunderbirdRunning(dead.OnlyThis()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop gave up to 500 × 10 ms = 5 s for the zombie to stop counting as running.
    EXPECT_FALSE(IsThunderbirdRunning(dead.OnlyThis()));
}

TEST(ThunderbirdProcess, StartPassesProfileAndExtraArgumentsWithoutAShell) {
    TempDir dir;
    const std::string output = dir.str() + "/arguments.txt";
    const std::string executable = dir.str() + "/bin/thunderbird";
    // The script writes each argument on its own line to a .part file and then renames it, so the
    // test never reads a half-written file.
    WriteFile(executable, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + output + ".part'\nmv '" +
                              output + ".part' '" + output + "'\n");
    chmod(executable.c_str(), 0755);
    // Blanks, $ and ; would be split or expanded by a shell; getting the path back intact shows
    // the arguments are passed as they are.
    const std::string profile = dir.str() + "/Prof ile $HOME;";
    std::filesystem::create_directories(profile);

    CTavixTApp app;
    app.settings.thunderbirdPath = executable;
    // The two extra trailing slashes do not appear in the output below, so the profile is passed
    // without them.
    app.settings.commandLineProfile = profile + "//";
    ASSERT_TRUE(StartThunderbird(app, {"-compose", "to='a@b.invalid',subject=\"x y\""}));
    for (int i = 0; i < 1000 && !std::filesystem::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // -profile and its folder come first, then the extra arguments unchanged, quotes included.
    EXPECT_EQ(testsupport::ReadFile(output), "-profile\n" + profile + "\n-compose\nto='a@b.invalid',subject=\"x y\"\n");

    // A profile that is no folder is left out; a missing executable starts nothing.
    std::filesystem::remove(output);
    // Text after the folder makes it no existing folder, so no -profile is passed and the script
    // writes an empty file.
    app.settings.commandLineProfile = profile + " -foreground";
    ASSERT_TRUE(StartThunderbird(app));
    for (int i = 0; i < 1000 && !std::filesystem::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadFile(output), "");
    app.settings.thunderbirdPath = dir.str() + "/missing/thunderbird";
    // A missing executable, and below an empty path, make StartThunderbird return false.
    EXPECT_FALSE(StartThunderbird(app));
    app.settings.thunderbirdPath = "";
    EXPECT_FALSE(StartThunderbird(app));
}
