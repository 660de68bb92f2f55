// Whole scans of a generated store of many mailfolders:
//   first Standard scan, second scan, Light scan from summary files and from mailfolders,
// each in a process of its own (so that its peak memory is its own), next to `cat` of all
// mailfolders and a bare GMime parse of all messages in the same run.
//   bench_scan [MESSAGES (50000)] [MAILFOLDERS (24)] [FOLDER (/tmp)] [--scale] [--throttle]
//              [--only light-summary|light-mailfolder|standard|bare-parse|throttle|memory] [--keep] [--tiny]
//              [--real-shape | --real-size]
// --scale adds the first Standard scan's time per message at 10k, 50k and 100k messages;
// --throttle the throttle rows; --only runs one part alone; --keep keeps the store; --tiny
// makes every message a tiny one (headers and a line: the most records per byte); --real-shape
// shapes the store like a real one (messages dated over ten years, long ids, summaries with
// Thunderbird's twenty-odd cells per row and its thread rows) beside the plain generated one;
// --real-size does so with messages as long as those of a real POP3 Inbox (some 21 KB each).
#include <gmime/gmime.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "compare/MimeMessage.h"
#include "scan/ScanDriver.h"
#include "scan/MessagePreparation.h"
#include "core/ScanThrottle.h"
#include "core/TavixTApp.h"
#include "generators/BenchStore.h"
#include "mailstore/MailfolderReader.h"
#include "platform/FileIo.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this process (user and system, all threads): on a shared machine it
// varies far less than the time on the clock.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Phase {
    double seconds = 0;
    double peakMb = 0;
    double extra = 0;  // phase-specific: the second scan's seconds, or a count
    double cpu = 0;    // processor seconds of the (first) scan
};

// Runs fn in a child process and returns what it wrote back.
Phase InChild(const std::function<Phase()>& fn) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Phase p = fn();
        p.peakMb = PeakMb();
        if (write(fds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Phase p;
    if (read(fds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) p = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return p;
}

void BuildTree(CTavixTApp& app, const std::vector<std::string>& mailfolders, const std::string& root) {
    std::map<std::string, int32_t> accounts;
    for (const auto& path : mailfolders) {
        const std::string accountDir = path.substr(0, path.rfind('/') + 1);
        if (!accounts.count(accountDir)) {
            const std::string name = accountDir.substr(root.size() + 1, accountDir.size() - root.size() - 2);
            const STR_MAILFOLDER account = app.MakeMailfolderNode(accountDir, -1, name);
            app.mailfolderTable.push_back(account);
            accounts[accountDir] = account.id;
        }
    }
    for (const auto& path : mailfolders) {
        const std::string accountDir = path.substr(0, path.rfind('/') + 1);
        STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", accounts[accountDir], "");
        node.checked = 1;
        app.mailfolderTable.push_back(node);
    }
}

Phase Scan(const std::vector<std::string>& mailfolders, const std::string& root, int method, int useMorkFiles,
           bool second) {
    CTavixTApp app;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    app.settings.useMorkFiles = useMorkFiles;
    BuildTree(app, mailfolders, root);
    IScanObserver observer;
    CScanServices services;
    CScanDriver driver(app, observer, services);
    driver.comparisonMethod = static_cast<ComparisonMethod>(method);
    Phase p;
    auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    driver.StartScan();
    p.seconds = Since(start);
    p.cpu = CpuSeconds() - cpuStart;
    if (second) {
        // The second scan's time is the best of a few, as it is short next to timer noise.
        const char* repeat = std::getenv("TAVIX_BENCH_SECOND_SCANS");
        const int times = repeat ? std::max(1, std::atoi(repeat)) : 3;
        p.extra = 1e300;
        for (int i = 0; i < times; ++i) {
            start = Clock::now();
            driver.StartScan();
            p.extra = std::min(p.extra, Since(start));
        }
    } else {
        p.extra = static_cast<double>(driver.duplicates.size());
    }
    if (std::getenv("TAVIX_BENCH_HEAP")) {
        const auto info = mallinfo2();
        size_t text = 0;
        for (const auto& m : app.messageTable)
            for (const CText* t : {&m.messageKey, &m.from, &m.subject, &m.to, &m.cc, &m.bcc, &m.dateText, &m.messageId})
                text += t->size() <= CText::kInlineLength ? 0 : t->size() + 5;  // length, text, NUL
        std::fprintf(stderr, "record %zu bytes, %zu records, text blocks %.0f B/record, heap in use %.1f MB, mmapped %.1f MB\n",
                     sizeof(STR_MESSAGE), app.messageTable.size(),
                     static_cast<double>(text) / static_cast<double>(std::max<size_t>(1, app.messageTable.size())),
                     static_cast<double>(info.uordblks) / 1048576.0, static_cast<double>(info.hblkhd) / 1048576.0);
    }
    return p;
}

// The throttle as the command line wires it, counting what it did.
class CCountingThrottle : public IScanObserver {
public:
    explicit CCountingThrottle(int speed) : throttle(DeriveScanThrottle(speed)), on(speed >= 0) {}
    void Throttle() override {
        if (!on) return;
        const int ms = ThrottleIfBusy(throttle);
        if (ms > 0) {
            ++pauses;
            paused += ms;
        }
    }
    ScanThrottle throttle;
    bool on;
    int64_t pauses = 0;
    int64_t paused = 0;
};

struct ThrottleRow {
    double seconds = 0;
    double cpu = 0;
    int64_t pauses = 0;
    int64_t paused = 0;
};

// The comparison's work for `seconds`: each message of the mailfolders prepared in turn (read,
// parsed, fingerprinted) and the throttle called after each, as the scan does, at a scanning
// speed (-1: no throttle), in a child process. A whole scan would not do here: with other
// work running, a pause after every message makes it last for ever.
ThrottleRow ThrottledScan(const std::vector<std::string>& mailfolders, const std::string& root, int speed,
                          double seconds = 3.0) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        (void)root;
        CTavixTApp app;
        app.headerNames = {"From", "Subject", "To", "CC", "Date"};
        std::vector<MessageArray> records;
        for (const auto& path : mailfolders) {
            records.emplace_back();
            ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), records.back());
        }
        CCountingThrottle observer(speed);
        ThrottleRow r;
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        int64_t prepared = 0;
        const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
        while (Since(start) < seconds) {
            for (size_t f = 0; f < mailfolders.size() && Since(start) < seconds; ++f) {
                CFile file;
                if (!file.Open(mailfolders[f], CFile::Mode::Read)) continue;
                for (const auto& m : records[f]) {
                    STR_MESSAGE copy = m;
                    if (PrepareStoredMessage(file, options, copy, nullptr, false, nullptr)) ++prepared;
                    observer.Throttle();
                    if (Since(start) >= seconds) break;
                }
            }
        }
        r.seconds = static_cast<double>(prepared);
        r.cpu = CpuSeconds() - cpuStart;
        r.pauses = observer.pauses;
        r.paused = observer.paused;
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    ThrottleRow r;
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

// Another process with two threads that only spin; killed by the caller.
pid_t StartBusyLoops() {
    const pid_t pid = fork();
    if (pid == 0) {
        auto spin = [] {
            volatile uint64_t x = 0;
            for (;;) x = x + 1;
        };
        std::thread a(spin), b(spin);
        a.join();
        _exit(0);
    }
    return pid;
}

// `cat` is spawned without a fork: a fork would share this process's memory copy-on-write,
// and the scan after it would pay a fault for every page it writes again.
double TimeCat(const std::vector<std::string>& files) {
    std::fflush(stdout);
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
    if (!failed) waitpid(pid, nullptr, 0);
    const double seconds = Since(start);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        // Every figure is measured against it.
        std::fprintf(stderr, "bench_scan: cannot start cat: %s\n", std::strerror(failed));
        std::exit(1);
    }
    return seconds;
}

// Reads every mailfolder whole and parses each message with GMime, nothing else.
Phase BareParse(const std::vector<std::string>& mailfolders) {
    CTavixTApp app;
    std::vector<MessageArray> records;
    for (const auto& path : mailfolders) {
        records.emplace_back();
        ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), records.back());
    }
    EnsureMimeInitialized();
    Phase p;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    size_t parsed = 0;
    for (size_t f = 0; f < mailfolders.size(); ++f) {
        std::ifstream in(mailfolders[f], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& m : records[f]) {
            const size_t eol = bytes.find('\n', static_cast<size_t>(m.offset));
            GByteArray view;
            view.data = reinterpret_cast<guint8*>(bytes.data() + eol + 1);
            view.len = static_cast<guint>(m.offset + m.size - static_cast<int64_t>(eol) - 1);
            GMimeStream* stream = g_mime_stream_mem_new();
            g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), &view);
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
            if (message) {
                ++parsed;
                g_object_unref(message);
            }
            g_object_unref(parser);
            g_object_unref(stream);
        }
    }
    p.seconds = Since(start);
    p.cpu = CpuSeconds() - cpuStart;
    p.extra = static_cast<double>(parsed);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool scale = false;
    // --only light-summary | light-mailfolder: that scan alone, eight times in this process
    // (for profilers and instruction counts), each after a `cat` of its own; --keep leaves the
    // store for the next run, which then uses it as it is.
    std::string only;
    bool keep = false;
    bool throttleRows = false;
    bool tiny = false;
    bool realShape = false;
    bool realSize = false;
    std::erase_if(args, [&](const std::string& a) { return a == "--real-shape" ? (realShape = true) : false; });
    std::erase_if(args, [&](const std::string& a) { return a == "--real-size" ? (realShape = realSize = true) : false; });
    std::erase_if(args, [&](const std::string& a) { return a == "--tiny" ? (tiny = true) : false; });
    std::erase_if(args, [&](const std::string& a) { return a == "--scale" ? (scale = true) : false; });
    std::erase_if(args, [&](const std::string& a) { return a == "--keep" ? (keep = true) : false; });
    std::erase_if(args, [&](const std::string& a) { return a == "--throttle" ? (throttleRows = true) : false; });
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--only") {
            only = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    const size_t messages = args.size() > 0 ? std::stoul(args[0]) : 50000;
    const size_t folders = args.size() > 1 ? std::stoul(args[1]) : 24;
    const std::string base = args.size() > 2 ? args[2] : std::filesystem::temp_directory_path().string();

    auto makeStore = [&](size_t count, gen::BenchStoreInfo& info) {
        const std::string root =
            base + "/tavix-bench-scan-" + (tiny ? "tiny-" : "") + (realSize ? "real-size-" : realShape ? "real-" : "") + std::to_string(count);
        if (keep && std::filesystem::exists(root + "/done")) {
            for (size_t f = 0; f < folders; ++f) {
                info.mailfolders.push_back(root + "/" + (f % 2 ? "pop.bench.invalid" : "Local Folders") + "/Folder" +
                                           std::to_string(f));
                info.bytes += std::filesystem::file_size(info.mailfolders.back());
            }
            info.messages = count;
            return root;
        }
        std::filesystem::remove_all(root);
        if (!gen::WriteBenchStore(root, count, folders, 10, true, &info, tiny, realShape, realSize)) {
            std::fprintf(stderr, "cannot write the store into %s\n", root.c_str());
            std::exit(1);
        }
        // The phases run in children of this process and would count its resident pages.
        malloc_trim(0);
        if (keep) std::ofstream(root + "/done") << "kept\n";
        return root;
    };

    gen::BenchStoreInfo info;
    const std::string root = makeStore(messages, info);
    const double mb = static_cast<double>(info.bytes) / (1024.0 * 1024.0);
    {
        FILE* statm = std::fopen("/proc/self/statm", "r");
        long size = 0, resident = 0;
        if (statm && std::fscanf(statm, "%ld %ld", &size, &resident) == 2)
            std::printf("benchmark process before the phases: %.1f MB resident\n", resident * 4096.0 / 1048576.0);
        if (statm) std::fclose(statm);
    }
    std::printf("store: %zu messages (%zu copies of earlier ones) in %zu mailfolders, %.1f MB\n", info.messages,
                info.duplicates, info.mailfolders.size(), mb);

    std::fflush(stdout);
    TimeCat(info.mailfolders);  // the page cache is warm for everybody alike
    const double cat = TimeCat(info.mailfolders);
    auto throttleTable = [&] {
        // A small store: with other work running, every message may pause (up to 64 ms).
        gen::BenchStoreInfo small;
        const std::string r = makeStore(600, small);
        TimeCat(small.mailfolders);
        auto row = [](const char* name, const ThrottleRow& t) {
            std::printf("throttle %-28s %7.0f messages in 3 s (%.2f s processor)  %5lld pauses  %6lld ms paused\n", name,
                        t.seconds, t.cpu, static_cast<long long>(t.pauses), static_cast<long long>(t.paused));
        };
        row("off", ThrottledScan(small.mailfolders, r, -1));
        for (int speed = 0; speed <= 4; ++speed)
            row(("speed " + std::to_string(speed)).c_str(), ThrottledScan(small.mailfolders, r, speed));
        const pid_t busy = StartBusyLoops();
        usleep(1200 * 1000);  // the meter averages its last five 200 ms samples
        row("two busy loops, off", ThrottledScan(small.mailfolders, r, -1));
        row("two busy loops, speed 0", ThrottledScan(small.mailfolders, r, 0));
        row("two busy loops, speed 4", ThrottledScan(small.mailfolders, r, 4));
        kill(busy, SIGKILL);
        waitpid(busy, nullptr, 0);
        if (!keep) std::filesystem::remove_all(r);
    };
    if (only == "memory") {
        // Peak memory of whole scans beyond that of a scan of empty mailfolders, per message.
        std::map<std::string, double> base;
        for (const size_t count : {size_t(0), messages}) {
            gen::BenchStoreInfo store;
            const std::string r = count == messages ? root : makeStore(count, store);
            const auto& files = count == messages ? info.mailfolders : store.mailfolders;
            const std::pair<const char*, std::pair<int, int>> kinds[] = {
                {"Standard", {0, 0}}, {"Light from summaries", {1, 1}}, {"Light from mailfolders", {1, 0}}};
            for (const auto& [name, how] : kinds) {
                const Phase p = InChild([&] { return Scan(files, r, how.first, how.second, false); });
                if (count == 0) {
                    base[name] = p.peakMb;
                    std::printf("memory %-24s 0 messages: peak %.1f MB\n", name, p.peakMb);
                } else {
                    std::printf("memory %-24s %zu messages: peak %.1f MB, %.0f bytes per message beyond the empty scan\n",
                                name, count, p.peakMb, (p.peakMb - base[name]) * 1048576.0 / static_cast<double>(count));
                }
            }
            if (count == 0) std::filesystem::remove_all(r);
        }
        if (!keep) std::filesystem::remove_all(root);
        return 0;
    }
    if (only == "throttle") {
        throttleTable();
        return 0;
    }
    if (!only.empty()) {
        const int useMorkFiles = only == "light-summary" ? 1 : 0;
        const int method = only == "standard" ? 0 : 1;
        const char* runs = std::getenv("TAVIX_BENCH_RUNS");
        // Each scan is paired with a `cat` right before it: this machine's speed drifts within
        // minutes, and a scan is measured against the floor of its own moment.
        std::vector<double> ratios;
        for (int i = 0, n = runs ? std::max(1, std::atoi(runs)) : 8; i < n; ++i) {
            const double catNow = i == 0 ? cat : TimeCat(info.mailfolders);
            ResetFileCounters();
            if (only == "bare-parse") {
                const Phase p = BareParse(info.mailfolders);
                std::printf("%s %8.3f s (%.3f s processor), cat %.3f s\n", only.c_str(), p.seconds, p.cpu, catNow);
                continue;
            }
            const Phase p = Scan(info.mailfolders, root, method, useMorkFiles, false);
            ratios.push_back(p.seconds / catNow);
            std::printf("%s %8.3f s (%.3f s processor), %.0f duplicates, cat %.3f s (x cat %.2f), %.1f MB read by %llu reads\n",
                        only.c_str(), p.seconds, p.cpu, p.extra, catNow, ratios.back(),
                        static_cast<double>(FileCounters().bytesRead) / 1048576.0,
                        static_cast<unsigned long long>(FileCounters().readCalls));
        }
        if (!ratios.empty()) {
            std::sort(ratios.begin(), ratios.end());
            std::printf("pairs of %s and cat: best x cat %.2f, median x cat %.2f, of %zu\n", only.c_str(), ratios.front(),
                        ratios[(ratios.size() - 1) / 2], ratios.size());
        }
        if (!keep) std::filesystem::remove_all(root);
        return 0;
    }
    const Phase bare = InChild([&] { return BareParse(info.mailfolders); });
    const Phase standard = InChild([&] { return Scan(info.mailfolders, root, 0, 0, true); });
    const Phase lightSummary = InChild([&] { return Scan(info.mailfolders, root, 1, 1, false); });
    const Phase lightMbox = InChild([&] { return Scan(info.mailfolders, root, 1, 0, false); });

    auto line = [&](const char* name, double seconds, double peak) {
        std::printf("%-34s %8.3f s %9.0f msg/s  x cat %6.2f  x bare parse %5.2f  peak %7.1f MB (budget %.1f MB)\n", name,
                    seconds, static_cast<double>(messages) / seconds, seconds / cat, seconds / bare.seconds, peak,
                    50.0 + static_cast<double>(messages) / 1024.0);
    };
    std::printf("%-34s %8.3f s %9.0f msg/s\n", "cat of all mailfolders", cat, static_cast<double>(messages) / cat);
    std::printf("%-34s %8.3f s %9.0f msg/s  (%.0f parsed)\n", "bare GMime parse (read + parse)", bare.seconds,
                static_cast<double>(messages) / bare.seconds, bare.extra);
    line("first Standard scan", standard.seconds, standard.peakMb);
    line("second scan (no bytes read)", standard.extra, standard.peakMb);
    std::printf("  second / first: %.2f%% (goal < 2%%)\n", 100.0 * standard.extra / standard.seconds);
    line("Light scan from summary files", lightSummary.seconds, lightSummary.peakMb);
    line("Light scan from mailfolders", lightMbox.seconds, lightMbox.peakMb);
    std::printf("  Light from summaries / from mailfolders: %.2f on the clock, %.2f in processor time (%.3f s / %.3f s)"
                " (goal <= 0.25)\n",
                lightSummary.seconds / lightMbox.seconds, lightSummary.cpu / lightMbox.cpu, lightSummary.cpu, lightMbox.cpu);
    std::printf("  Light from summaries / cat: %.2f (goal <= 6)\n", lightSummary.seconds / cat);
    if (!keep) std::filesystem::remove_all(root);

    if (throttleRows) throttleTable();

    if (scale) {
        for (const size_t count : {size_t(10000), size_t(50000), size_t(100000)}) {
            gen::BenchStoreInfo scaled;
            const std::string r = makeStore(count, scaled);
            TimeCat(scaled.mailfolders);
            const Phase p = InChild([&] { return Scan(scaled.mailfolders, r, 0, 0, false); });
            std::printf("first Standard scan at %6zu messages: %6.1f us per message, peak %.1f MB\n", count,
                        1e6 * p.seconds / static_cast<double>(count), p.peakMb);
            std::filesystem::remove_all(r);
        }
    }
    return 0;
}
