// Crash consistency: a child process transfers and wipes like the scan's action does and is
// killed (SIGKILL) at every changing file call, in the middle of every write, and at random
// times. Afterwards every source message is untouched, or wiped with a complete copy in the
// destination; once the destination has been recovered, it holds only complete copies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/MessageActions.h"
#include "platform/FileIo.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// --- The child's side ---------------------------------------------------

enum class KillMode { None, BeforeCall, InsideWrite };
KillMode killMode = KillMode::None;
int killAtCall = 0;
int callCount = 0;

bool KillingHook(const STR_FILE_STEP& step) {
    ++callCount;
    if (callCount != killAtCall) return true;
    if (killMode == KillMode::InsideWrite) {
        if (step.step != FileStep::Write) return true;  // only writes are cut in this mode
        // The system may stop a large write part way: write the first half, then die.
        std::string all;
        for (std::string_view piece : step.bytes) all.append(piece);
        const size_t half = all.size() / 2;
        if (::pwrite(static_cast<int>(step.handle), all.data(), half, step.offset) < 0) _exit(90);
    }
    ::raise(SIGKILL);
    return true;
}

const std::vector<size_t> kOrder = {4, 1, 2};  // which source messages are moved, in order
constexpr int kRandomKills = 40;

// What the scan's action does for each duplicate: transfer, then wipe only after success.
int RunActions(CTavixTApp& app, const Mailfolder& source, const STR_MAILFOLDER& dest) {
    for (size_t i : kOrder) {
        if (!TransferMessage(app, source.messages[i], dest)) return 10;
        if (!WipeMessage(app, source.messages[i])) return 11;
    }
    return 0;
}

// --- The parent's side --------------------------------------------------

struct Scenario {
    const char* name;
    bool destinationExists;
    const char* initial;  // the destination's bytes before the run
};

const Scenario kScenarios[] = {
    {"MissingDestination", false, ""},
    {"EmptyDestination", true, ""},
    {"DestinationWithoutFinalLineFeed", true, "From - Sat Dec 12 09:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nlast"},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct CrashRun {
    TempDir dir;
    CTavixTApp app;
    Mailfolder source;
    STR_MAILFOLDER dest;
    std::string initial;
    bool existed = false;

    explicit CrashRun(const Scenario& s) {
        source = WriteMailfolder(app, dir / "Inbox", SampleMessages(6));
        WriteFile(dir / "Inbox.msf", kMorkSummaryText);
        existed = s.destinationExists;
        initial = s.initial;
        if (existed) WriteFile(dir / "Archive", initial);
        dest = AddNode(app, dir / "Archive");
    }
    std::string Message(size_t i) const {
        const auto& m = source.messages[i];
        return source.bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
    }
    // The destination after k complete copies.
    std::string Expected(size_t k) const {
        std::string out = initial;
        if (k > 0 && !out.empty() && out.back() != '\n') out += out.back() == '\r' ? "\n" : "\r\n";
        for (size_t j = 0; j < k; ++j) out += Message(kOrder[j]) + "\r\n";
        return out;
    }
};

// Forks a child that runs the actions; `kill` runs in the parent with the child's pid.
template <typename Kill>
int RunChild(CrashRun& run, KillMode mode, int at, Kill kill) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        killMode = mode;
        killAtCall = at;
        callCount = 0;
        SetFileFaultHook(KillingHook);
        const int rc = RunActions(run.app, run.source, run.dest);
        _exit(rc == 0 ? std::min(callCount, 99) : 100 + rc);  // the count of calls when all went well
    }
    kill(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

int CountCalls(const Scenario& s) {
    CrashRun run(s);
    return RunChild(run, KillMode::None, 0, [](pid_t) {});
}

struct Outcome {
    bool partialBeforeRecovery = false;
    size_t copies = 0;
};

// Checks the files after the child ended, recovers the destination, and checks again.
Outcome CheckInvariants(CrashRun& run, const std::string& where) {
    SCOPED_TRACE(where);
    Outcome outcome;
    // The source: same length; each message untouched or wiped (its four digits now 0009).
    const std::string source = ReadFile(run.dir / "Inbox");
    EXPECT_EQ(source.size(), run.source.bytes.size());
    std::vector<bool> wiped(run.source.messages.size(), false);
    for (size_t i = 0; i < run.source.messages.size(); ++i) {
        const auto& m = run.source.messages[i];
        const std::string now = source.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
        const std::string was = run.Message(i);
        if (now == was) continue;
        std::string wipedForm = was;
        wipedForm.replace(static_cast<size_t>(m.statusOffset), 22, kWipedStatusLine);
        EXPECT_EQ(now, wipedForm) << "message " << i << " changed otherwise";
        wiped[i] = true;
    }

    // The destination, as the killed child left it: complete copies, perhaps followed by a
    // partial one that the journal describes.
    const std::string journal = TransferJournalPath(run.dest.path);
    const bool exists = std::filesystem::exists(run.dir / "Archive");
    const std::string raw = exists ? ReadFile(run.dir / "Archive") : std::string();
    bool complete = false;
    for (size_t k = 0; k <= kOrder.size(); ++k)
        if ((exists || !run.existed) && raw == run.Expected(k)) complete = true;
    if (!complete) {
        outcome.partialBeforeRecovery = true;
        EXPECT_TRUE(std::filesystem::exists(journal)) << "a partial copy without a journal";
    }

    EXPECT_NE(RecoverInterruptedTransfer(run.dest.path), kRecoveryFailed);
    EXPECT_FALSE(std::filesystem::exists(journal));
    const std::string recovered = std::filesystem::exists(run.dir / "Archive") ? ReadFile(run.dir / "Archive") : "";
    size_t copies = kOrder.size() + 1;
    for (size_t k = 0; k <= kOrder.size(); ++k)
        if (recovered == run.Expected(k)) copies = k;
    EXPECT_LE(copies, kOrder.size()) << "the destination does not end with a complete message";
    outcome.copies = copies;

    // A wiped message has its copy; the ones moved before it were wiped; the rest untouched.
    for (size_t j = 0; j < kOrder.size(); ++j) {
        const size_t i = kOrder[j];
        if (wiped[i]) {
            EXPECT_LT(j, copies) << "message " << i << " wiped without a complete copy";
        }
        if (j + 1 < copies) {
            EXPECT_TRUE(wiped[i]) << "message " << i << " was copied and the next one too";
        }
        if (j >= copies) {
            EXPECT_FALSE(wiped[i]);
        }
    }
    for (size_t i = 0; i < wiped.size(); ++i)
        if (std::find(kOrder.begin(), kOrder.end(), i) == kOrder.end()) {
            EXPECT_FALSE(wiped[i]) << "message " << i << " was never meant to move";
        }
    return outcome;
}

class Crash : public ::testing::TestWithParam<Scenario> {
protected:
    // A killed process leaves the same files on any file system; a memory-backed one keeps
    // the many syncs of these runs from taking seconds.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmpdir = old;
        hadTmpdir = old != nullptr;
        if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    void TearDown() override {
        if (hadTmpdir)
            ::setenv("TMPDIR", oldTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::string oldTmpdir;
    bool hadTmpdir = false;
};

TEST_P(Crash, KilledAtEveryChangingFileCall) {
    const Scenario& s = GetParam();
    const int total = CountCalls(s);
    ASSERT_GT(total, 6) << "the uninterrupted run failed or made too few calls";
    int partial = 0;
    int writes = 0;
    for (KillMode mode : {KillMode::BeforeCall, KillMode::InsideWrite}) {
        for (int n = 1; n <= total; ++n) {
            CrashRun run(s);
            const int result = RunChild(run, mode, n, [](pid_t) {});
            if (mode == KillMode::InsideWrite && result >= 0) continue;  // call n is no write
            ASSERT_EQ(result, -SIGKILL) << "call " << n;
            if (mode == KillMode::InsideWrite) ++writes;
            const Outcome o = CheckInvariants(run, std::string(s.name) + " killed at call " + std::to_string(n) +
                                                       (mode == KillMode::InsideWrite ? " inside the write" : ""));
            if (o.partialBeforeRecovery) ++partial;
        }
    }
    EXPECT_GT(writes, 0);
    std::printf("[ kill points ] %s: %d changing calls, %d kills inside writes, %d partial copies recovered\n",
                s.name, total, writes, partial);
}

TEST_P(Crash, KilledAtRandomTimes) {
    const Scenario& s = GetParam();
    // How long an uninterrupted run takes, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GT(CountCalls(s), 0);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const unsigned seed = 20261213u;
    std::mt19937 random(seed);
    // The measured span includes starting and reaping the child; the work sits in its first part.
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, static_cast<long>(span) * 2 / 3));
    int killed = 0;
    for (int round = 0; round < kRandomKills; ++round) {
        CrashRun run(s);
        const long wait = delay(random);
        const int result = RunChild(run, KillMode::None, 0, [wait](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
            ::kill(pid, SIGKILL);
        });
        if (result == -SIGKILL) ++killed;
        CheckInvariants(run, std::string(s.name) + " random kill after " + std::to_string(wait) + " us");
    }
    std::printf("[ kill points ] %s: %d random kills over %ld us (seed %u), %d hit a running child\n", s.name, kRandomKills,
                static_cast<long>(span), seed, killed);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Crash, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
