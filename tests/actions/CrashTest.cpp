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
#include "actions/Transfer.h"
#include "actions/TransferRecovery.h"
#include "actions/TransferJournal.h"
#include "actions/StatusLine.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "actions/Wipe.h"
#include "core/MboxFormat.h"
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
        if (!Succeeded(TransferMessage(app, source.messages[i], dest))) return 10;
        if (!Succeeded(WipeMessage(app, source.messages[i]))) return 11;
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

    EXPECT_NE(RecoverInterruptedTransfer(run.dest.path), RecoveryResult::Failed);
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

class OnMemoryFileSystem : public ::testing::Test {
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

class Crash : public OnMemoryFileSystem, public ::testing::WithParamInterface<Scenario> {};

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

// --- Killed, then run again ---------------------------------------------
//
// A scan's action (transfer or wipe, with the undo journal in a data folder) is killed at a
// changing file call, before it or in the middle of a write, or at a random time. Then the
// same scan runs again to its end, as a new process would: it recovers the mailfolders it
// reads and the destination, and acts on the messages that are still live. Afterwards every
// message is live exactly once, no destination ends in a partial copy, and every wipe in the
// files is in the undo journal. TAVIX_CRASH_KILLS sets the number of kills of each job
// (default 30; the full run uses 200).

enum class Job { Transfer, Wipe };
const std::vector<size_t> kWipeTargets = {1, 3, 4};

struct AgainRun {
    CrashRun files;
    Job job;
    std::string data;
    AgainRun(const Scenario& s, Job job) : files(s), job(job), data((files.dir / "data").string() + "/") {
        std::filesystem::create_directories(data);
        files.app.dataFolder = data;
    }
    const std::vector<size_t>& Targets() const { return job == Job::Transfer ? kOrder : kWipeTargets; }
};

int RunJob(CTavixTApp& app, Job job, const Mailfolder& source, const STR_MAILFOLDER& dest,
           const std::vector<size_t>& targets, const std::string& sourceNow) {
    CUndoRecordScope record(app, "scan");
    if (job == Job::Wipe) {
        // As a scan does: the wipes into the journal ahead, with one sync.
        MessageArray planned;
        for (size_t i : targets) planned.push_back(source.messages[i]);
        RecordPlannedWipes(app, planned);
    }
    for (size_t i : targets) {
        const STR_MESSAGE& m = source.messages[i];
        // A message that the first run already moved or wiped is read as deleted.
        if (StatusMeansDeleted(std::string_view(sourceNow).substr(static_cast<size_t>(m.offset + m.statusOffset) + 18, 4)))
            continue;
        if (job == Job::Transfer && !Succeeded(TransferMessage(app, m, dest))) return 10;
        if (!Succeeded(WipeMessage(app, m))) return 11;
    }
    return 0;
}

std::vector<FileStep> traceSteps;
bool TraceHook(const STR_FILE_STEP& step) {
    traceSteps.push_back(step.step);
    return true;
}

struct KillPoint {
    KillMode mode = KillMode::None;
    int call = 0;
    long delayMicroseconds = -1;  // a random kill instead
};

// Every changing call before it, every write in the middle; then random times, spread evenly
// until count is reached.
std::vector<KillPoint> KillPoints(const std::vector<FileStep>& steps, int count, long span, std::mt19937& random) {
    std::vector<KillPoint> all;
    for (int n = 1; n <= static_cast<int>(steps.size()); ++n) {
        all.push_back({KillMode::BeforeCall, n});
        if (steps[static_cast<size_t>(n - 1)] == FileStep::Write) all.push_back({KillMode::InsideWrite, n});
    }
    std::vector<KillPoint> chosen;
    if (static_cast<int>(all.size()) >= count) {
        for (int k = 0; k < count; ++k) chosen.push_back(all[static_cast<size_t>(k) * all.size() / static_cast<size_t>(count)]);
        return chosen;
    }
    chosen = all;
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, span));
    while (static_cast<int>(chosen.size()) < count) chosen.push_back({KillMode::None, 0, delay(random)});
    return chosen;
}

struct AgainFigures {
    int kills = 0;
    int insideWrites = 0;
    int randomKills = 0;
    int hits = 0;  // kills that met a running job
    int journalsLeft = 0;  // transfer journals found after the kill
    int withoutLiveCopy = 0;
    int twoLiveCopies = 0;
    int tornTails = 0;
    int unrecordedWipes = 0;
};

// The destination as copies of the source messages, each followed by CR LF; a copy's status
// digits may differ. False when something else is left (a partial copy).
bool ParseCopies(const AgainRun& run, const std::string& dest, std::vector<int>& liveCopies) {
    const std::string& initial = run.files.initial;
    if (dest.size() < initial.size() || dest.compare(0, initial.size(), initial) != 0) return false;
    size_t at = initial.size();
    if (at == dest.size()) return true;
    if (!initial.empty() && initial.back() != '\n') at += initial.back() == '\r' ? 1 : 2;
    while (at < dest.size()) {
        bool matched = false;
        for (size_t i = 0; i < run.files.source.messages.size() && !matched; ++i) {
            std::string copy = run.files.Message(i) + "\r\n";
            if (dest.size() - at < copy.size()) continue;
            const size_t digits = static_cast<size_t>(run.files.source.messages[i].statusOffset) + 18;
            std::string found = dest.substr(at, copy.size());
            const std::string status = found.substr(digits, 4);
            found.replace(digits, 4, copy.substr(digits, 4));
            if (found != copy) continue;
            if (!StatusMeansDeleted(status)) ++liveCopies[i];
            at += copy.size();
            matched = true;
        }
        if (!matched) return false;
    }
    return true;
}

void CheckAfterSecondRun(AgainRun& run, AgainFigures& figures, const std::string& where) {
    SCOPED_TRACE(where);
    const auto& messages = run.files.source.messages;
    const std::string source = ReadFile(run.files.dir / "Inbox");
    ASSERT_EQ(source.size(), run.files.source.bytes.size());
    std::vector<int> live(messages.size(), 0);
    std::vector<bool> wiped(messages.size(), false);
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        const std::string now = source.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size));
        std::string wipedForm = run.files.Message(i);
        wipedForm.replace(static_cast<size_t>(m.statusOffset), 22, kWipedStatusLine);
        if (now == wipedForm) wiped[i] = true;
        else EXPECT_EQ(now, run.files.Message(i)) << "message " << i << " changed otherwise";
        if (!wiped[i]) ++live[i];
    }
    if (run.job == Job::Transfer) {
        const std::string dest = std::filesystem::exists(run.files.dir / "Archive") ? ReadFile(run.files.dir / "Archive") : "";
        if (!ParseCopies(run, dest, live)) {
            ++figures.tornTails;
            ADD_FAILURE() << "the destination ends in something that is no complete copy";
        }
    }
    const auto& targets = run.Targets();
    for (size_t i = 0; i < messages.size(); ++i) {
        const bool target = std::find(targets.begin(), targets.end(), i) != targets.end();
        // A wiped target stands for a duplicate whose original lives elsewhere: it counts as
        // one more live copy while it is live.
        const int copies = live[i] + (run.job == Job::Wipe && target ? 1 : 0);
        if (copies == 0) ++figures.withoutLiveCopy;
        if (copies > 1) ++figures.twoLiveCopies;
        EXPECT_EQ(copies, 1) << "message " << i;
        if (run.job == Job::Wipe || !target) {
            EXPECT_EQ(wiped[i], target) << "message " << i;
        }
    }
    // Every wipe in the file was in the undo journal before it was written.
    std::vector<STR_UNDO_RECORD> records;
    ASSERT_TRUE(ReadUndoRecords(UndoJournalPath(run.data), records));
    for (size_t i = 0; i < messages.size(); ++i) {
        if (!wiped[i]) continue;
        bool recorded = false;
        for (const auto& r : records)
            for (const auto& e : r.entries)
                recorded = recorded || (e.type == UndoEntryType::Wipe && e.offset == messages[i].offset && e.digits == "0001");
        if (!recorded) ++figures.unrecordedWipes;
        EXPECT_TRUE(recorded) << "message " << i << " wiped without an undo entry";
    }
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(run.files.dest.path)));
}

int KillsFromEnvironment() {
    const char* text = std::getenv("TAVIX_CRASH_KILLS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 30;
}

class KilledThenRunAgain : public OnMemoryFileSystem, public ::testing::WithParamInterface<Job> {};

TEST_P(KilledThenRunAgain, EveryMessageIsLiveExactlyOnce) {
    const Job job = GetParam();
    const int count = KillsFromEnvironment();
    std::mt19937 random(20261213u);
    // The kills are spread over the three destination scenarios.
    std::vector<std::vector<KillPoint>> points;
    std::vector<std::vector<FileStep>> traces;
    for (const Scenario& s : kScenarios) {
        AgainRun run(s, job);
        traceSteps.clear();
        SetFileFaultHook(TraceHook);
        const auto start = std::chrono::steady_clock::now();
        const int rc = RunJob(run.files.app, job, run.files.source, run.files.dest, run.Targets(), run.files.source.bytes);
        const long span = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        SetFileFaultHook(nullptr);
        ASSERT_EQ(rc, 0) << s.name;
        traces.push_back(traceSteps);
        const int share = count / 3 + (static_cast<int>(points.size()) < count % 3 ? 1 : 0);
        points.push_back(KillPoints(traceSteps, share, span * 2, random));
    }
    AgainFigures figures;
    for (size_t k = 0; k < std::size(kScenarios); ++k) {
        const Scenario& s = kScenarios[k];
        for (const KillPoint& point : points[k]) {
            AgainRun run(s, job);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                killMode = point.mode;
                killAtCall = point.call;
                callCount = 0;
                SetFileFaultHook(KillingHook);
                const int rc = RunJob(run.files.app, job, run.files.source, run.files.dest, run.Targets(),
                                      run.files.source.bytes);
                _exit(rc == 0 ? 0 : 100 + rc);
            }
            if (point.delayMicroseconds >= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(point.delayMicroseconds));
                ::kill(pid, SIGKILL);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!killed) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the job failed without a kill";
                if (point.delayMicroseconds < 0) ADD_FAILURE() << "no kill at call " << point.call;
            }
            ++figures.kills;
            if (killed) ++figures.hits;
            if (point.mode == KillMode::InsideWrite) ++figures.insideWrites;
            if (point.delayMicroseconds >= 0) ++figures.randomKills;
            if (std::filesystem::exists(TransferJournalPath(run.files.dest.path))) ++figures.journalsLeft;

            // The second run: a new process would start like this.
            CTavixTApp next;
            next.dataFolder = run.data;
            EXPECT_NE(RecoverInterruptedTransfer(next, run.files.source.path), RecoveryResult::Failed);
            if (job == Job::Transfer) {
                EXPECT_NE(RecoverInterruptedTransfer(next, run.files.dest.path), RecoveryResult::Failed);
            }
            EXPECT_EQ(RunJob(next, job, run.files.source, run.files.dest, run.Targets(), ReadFile(run.files.dir / "Inbox")), 0);
            const std::string where = std::string(s.name) + (job == Job::Transfer ? " transfer" : " wipe") +
                                      (point.delayMicroseconds >= 0 ? " random kill after " + std::to_string(point.delayMicroseconds) + " us"
                                                                    : " killed at call " + std::to_string(point.call) +
                                                                          (point.mode == KillMode::InsideWrite ? " inside the write" : ""));
            CheckAfterSecondRun(run, figures, where);
        }
    }
    std::printf("[ kill points ] %s: %d kills (%d inside writes, %d at random times; %d met a running job), %d transfer journals left "
                "behind; after the second run: %d messages without a live copy, %d with two live copies, %d torn "
                "tails, %d wipes without an undo entry\n",
                job == Job::Transfer ? "transfers" : "wipes", figures.kills, figures.insideWrites, figures.randomKills,
                figures.hits, figures.journalsLeft, figures.withoutLiveCopy, figures.twoLiveCopies, figures.tornTails,
                figures.unrecordedWipes);
    EXPECT_EQ(figures.kills, count);
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledThenRunAgain, ::testing::Values(Job::Transfer, Job::Wipe),
                         [](const auto& info) { return std::string(info.param == Job::Transfer ? "Transfer" : "Wipe"); });

}  // namespace
