// Reads a generated summary of 100,000 message rows (Thunderbird 153 layout, with thread
// tables) with ReadSummary and prints rows per second and the peak memory of the process.
// The summary is written by a child process so that its making does not count.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MorkParser.h"
#include "mailstore/SummaryReader.h"

namespace {

// ru_maxrss is the process's high-water mark (in KiB on Linux), so it never goes down once memory
// is freed.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each row's storeToken is the running offset, which grows by the row's size plus 35. Row 0: token
// 0, size 1500; row 1: token 1535, size 1537.
bool WriteBenchSummary(const std::string& path, int rows) {
    std::vector<gen::SummaryRow> list;
    list.reserve(static_cast<size_t>(rows));
    int64_t offset = 0;
    for (int i = 0; i < rows; ++i) {
        gen::SummaryRow r;
        r.key = static_cast<uint32_t>(i + 1);
        r.storeToken = offset;
        r.size = 1500 + (i * 37) % 9000;
        offset += r.size + 35;
        r.date = 1700000000u + static_cast<uint32_t>(i) * 61u;
        // Two rows in every three (i % 3 not zero) get flags 1.
        r.flags = (i % 3) ? 1 : 0;
        r.messageId = std::to_string(i) + ".bench." + std::to_string(i * 7919 % 100003) + "@example.org";
        // The subject holds a multi-byte UTF-8 sequence, so reading does not only see ASCII.
        r.subject = "Quarterly report " + std::to_string(i % 5000) + " \xE2\x80\x93 draft (rev " + std::to_string(i % 7) + ")";
        r.sender = "Sender " + std::to_string(i % 800) + " <sender" + std::to_string(i % 800) + "@example.org>";
        r.recipients = "Team " + std::to_string(i % 40) + " <team" + std::to_string(i % 40) + "@example.org>";
        if (i % 10 == 0) r.ccList = "Boss <boss@example.org>";
        list.push_back(std::move(r));
    }
    gen::MorkWriterOptions options;
    options.threadTables = true;
    options.appendGroup = true;
    // The final offset, the sum of all sizes and gaps, is passed with the rows.
    return gen::WriteWholeFile(path, gen::RenderSummary(list, static_cast<uint64_t>(offset), options));
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which makes a summary with no rows.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavix-bench-mork-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string summary = (dir / "Inbox.msf").string();

    // The rows and the rendered text live only in the child, so they never raise the parent's
    // peak; _exit leaves without running the parent's exit handlers or flushing its stdio buffers.
    const pid_t child = fork();
    if (child == 0) _exit(WriteBenchSummary(summary, rows) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal is not WIFEXITED and is treated like a failed write.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot write %s\n", summary.c_str());
        return 1;
    }
    const auto fileBytes = std::filesystem::file_size(summary);
    // Taken after the child is gone, so the baseline holds only this process's own start-up.
    const long baseline = PeakKiB();

    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode(summary, -1, "Bench");
    std::vector<double> seconds;
    long peak = 0;
    int count = 0;
    for (int run = 0; run < 5; ++run) {
        MessageArray out;
        const auto start = std::chrono::steady_clock::now();
        count = ReadSummary(app.recordIds, node, out);
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        // Peak is read only after the first run: later runs may reuse memory freed by the earlier
        // ones and would not raise the high-water mark.
        if (run == 0) peak = PeakKiB();
    }
    // The parse alone, without making records.
    double parseSeconds = 1e9;
    // The best of three is kept, starting from 1e9 so that the first run always replaces it.
    for (int run = 0; run < 3; ++run) {
        MorkTextParser parser;
        const auto start = std::chrono::steady_clock::now();
        parser.Load(summary);
        parseSeconds = std::min(parseSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // With five runs, index 2 is the middle value after sorting.
    const double median = seconds[seconds.size() / 2];
    std::printf("summary file: %d rows, %.1f MiB\n", rows, static_cast<double>(fileBytes) / 1048576.0);
    std::printf("ReadSummary: %d records, median %.3f s (best %.3f s) = %.0f rows/s\n", count, median, seconds.front(),
                count / median);
    std::printf("parse alone: %.3f s\n", parseSeconds);
    std::printf("peak memory: %.1f MiB (process before reading: %.1f MiB; reading added %.1f MiB, records included)\n",
                peak / 1024.0, baseline / 1024.0, (peak - baseline) / 1024.0);
    std::printf("record size: %zu bytes each without their strings\n", sizeof(STR_MESSAGE));
    std::filesystem::remove_all(dir);
    // count is the last run's result; exit 0 only when it equals the requested rows.
    return count == rows ? 0 : 1;
}
