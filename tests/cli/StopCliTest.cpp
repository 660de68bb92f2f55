// tavixt-cli scan stops on SIGINT and SIGTERM: before its action it changes no mail file and
// ends with 130; what was compared so far is still reported.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TestSupport.h"
#include "generators/BenchStore.h"

namespace {

// exitCode stays -1 and signalled false when the run could not be started, so the test's assertion
// on signalled fails instead of testing nothing.
struct StoppedRun {
    int exitCode = -1;
    std::string err;
    bool signalled = false;  // the signal was sent while the scan compared
};

// Runs tavixt-cli with the arguments, sends `signal` once the progress line says the
// comparison runs, and waits for the end.
StoppedRun RunAndStop(const clitest::CliRun& cli, std::vector<std::string> args, int signal) {
    // The program path goes first, since execv takes argv[0] as the file to run; the data
    // directory comes from the CliRun.
    args.insert(args.begin(), {TAVIX_CLI_PATH, "--data-dir", cli.data});
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child only stderr goes into the pipe; HOME and XDG_CONFIG_HOME point into the
        // test's home and XDG_DATA_HOME is removed. If execv fails the child ends with 127.
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        close(errPipe[1]);
        setenv("HOME", cli.home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_CONFIG_HOME", (cli.home + "/.config").c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end, so read returns 0 once the child closes stderr and the loop
    // ends.
    close(errPipe[1]);
    StoppedRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(errPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.err.append(buffer, static_cast<size_t>(n));
        // The whole collected stderr is searched, so the text is found even when split across two
        // reads; the signal is sent only once.
        if (!run.signalled && run.err.find("Processing messages") != std::string::npos) {
            kill(pid, signal);
            run.signalled = true;
        }
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal, like a shell does: SIGTERM
    // would give 143, so the expected 130 after SIGTERM means the program exited by itself.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

TEST(StopCli, SignalsStopTheScanBeforeItChangesAnything) {
    clitest::CliRun cli;
    const std::string profile = (cli.dir / "bench.default").string();
    std::filesystem::create_directories(profile + "/Mail");
    gen::BenchStoreInfo info;
    ASSERT_TRUE(gen::WriteBenchStore(profile + "/Mail", 20000, 8, 10, false, &info));
    // Two accounts whose directories point into the generated store: Local Folders of type none
    // and a pop3 server.
    std::ofstream(profile + "/prefs.js")
        << "user_pref(\"mail.accountmanager.accounts\", \"account1,account2\");\n"
           "user_pref(\"mail.account.account1.server\", \"server1\");\n"
           "user_pref(\"mail.account.account2.server\", \"server2\");\n"
           "user_pref(\"mail.server.server1.directory\", \"" << profile << "/Mail/Local Folders\");\n"
           "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
           "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
           "user_pref(\"mail.server.server1.type\", \"none\");\n"
           "user_pref(\"mail.server.server2.directory\", \"" << profile << "/Mail/pop.bench.invalid\");\n"
           "user_pref(\"mail.server.server2.hostname\", \"pop.bench.invalid\");\n"
           "user_pref(\"mail.server.server2.name\", \"bench@bench.invalid\");\n"
           "user_pref(\"mail.server.server2.type\", \"pop3\");\n";
    const auto before = testsupport::Snapshot(profile + "/Mail");
    ASSERT_FALSE(before.empty());

    struct Case { int signal; const char* action; };
    // SIGINT stops a wipe, which would change files, and SIGTERM stops a display; both must end
    // with 130 and leave the store unchanged.
    for (const Case c : {Case{SIGINT, "wipe"}, Case{SIGTERM, "display"}}) {
        const StoppedRun run = RunAndStop(cli, {"scan", "--profile", profile, "--all", "--action", c.action, "--yes",
                                                "--progress", "--speed", "4"}, c.signal);
        // Without the signal the scan could have finished normally, and the rest of the checks
        // would prove nothing.
        ASSERT_TRUE(run.signalled) << run.err;
        EXPECT_EQ(run.exitCode, 130) << run.err;
        EXPECT_NE(run.err.find("tavixt-cli: stopped; no mail file was changed."), std::string::npos) << run.err;
        EXPECT_TRUE(testsupport::Snapshot(profile + "/Mail") == before) << c.action;
    }
    // The log says the scan stopped, with what it had compared.
    const std::string log = testsupport::ReadFile(std::filesystem::path(cli.data) / "Tavix.log");
    // The log must record both the stop and that no mail file was changed.
    EXPECT_NE(log.find("Scan stopped at "), std::string::npos);
    EXPECT_NE(log.find("No mail file was changed: the scan was stopped before its action."), std::string::npos);
}
