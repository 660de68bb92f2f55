// Reads a generated mbox of at least 500 MB with the mailfolder reader and compares its
// throughput with `wc -l` on the same file; prints peak memory.
//   bench_reader [MEGABYTES] [FOLDER]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "mailstore/MailfolderReader.h"

namespace {

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The time spans fork, exec and the whole run of wc. Its output is discarded, and a failed exec
// exits 127. The status is not checked, so a missing wc still yields a time.
double TimeWcL(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execlp("wc", "wc", "-l", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 512;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    // The file name is fixed, so each run overwrites the previous file unless --keep finds it.
    const std::string path = folder + "/tavix-bench-reader.mbox";

    // Write the mailfolder message by message; memory stays small while writing.
    const bool keep = argc > 3 && std::string(argv[3]) == "--keep";
    // --keep is read only as the third argument, so FOLDER must be given with it.
    if (!(keep && std::filesystem::exists(path))) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The loop stops after the first message that reaches the target, so the file is at least
        // target bytes, not exactly.
        const long long target = megabytes * 1024LL * 1024LL;
        long long written = 0;
        for (int i = 0; written < target; ++i) {
            std::string body;
            // Bodies have 40 to 79 lines (40 + i % 40).
            for (int line = 0; line < 40 + i % 40; ++line)
                body += "Line " + std::to_string(line) + " of message " + std::to_string(i) +
                        " with some ordinary text to make it look like mail.\n";
            if (i % 100 == 0) body += std::string(20000, 'x') + "\n";  // a long line now and then
            auto m = gen::TextMessage("Sender " + std::to_string(i % 97) + " <s@bench.invalid>", "r@bench.invalid",
                                      "Subject " + std::to_string(i), "Sat, 12 Dec 2026 10:00:00 +0100",
                                      "bench" + std::to_string(i) + "@bench.invalid", body);
            // Odd messages get CRLF line ends and even ones the Pop3 style, so the reader sees
            // both in one file.
            const std::string bytes = gen::RenderMessage(m, i % 2 ? gen::LineEnds::Crlf : gen::LineEnds::Pop3);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            written += static_cast<long long>(bytes.size());
        }
    }
    const auto fileSize = std::filesystem::file_size(path);
    // Taken after writing, so the string buffers used while writing are already in this peak.
    const long rssBefore = PeakRssKb();

    // Warm the page cache for both readers alike.
    TimeWcL(path);
    // Only the second run is timed; the first only warms the page cache.
    const double wcSeconds = TimeWcL(path);

    CTavixTApp app;
    const STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", -1, "Bench");
    MessageArray messages;
    const auto start = std::chrono::steady_clock::now();
    const int count = ReadMailfolder(app.recordIds, node, messages);
    const double readSeconds = Seconds(start);
    // ru_maxrss is a high-water mark, so growth shows only what reading adds above the earlier
    // peak.
    const long rssAfter = PeakRssKb();

    const double mb = static_cast<double>(fileSize) / (1024.0 * 1024.0);
    std::printf("file: %.1f MB, %d messages\n", mb, count);
    std::printf("ReadMailfolder: %.3f s, %.0f MB/s\n", readSeconds, mb / readSeconds);
    std::printf("wc -l:          %.3f s, %.0f MB/s\n", wcSeconds, mb / wcSeconds);
    // wcSeconds / readSeconds equals reader speed over wc speed: wc in 0.5 s and the reader in 1.0
    // s gives 0.50.
    std::printf("reader speed / wc -l speed: %.2f (goal >= 0.5)\n", wcSeconds / readSeconds);
    std::printf("records: %zu x %zu bytes (+ strings)\n", messages.size(), sizeof(STR_MESSAGE));
    std::printf("peak RSS: %.1f MB before reading, %.1f MB after (growth %.1f MB, %.0f bytes per record)\n",
                rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
                count ? (rssAfter - rssBefore) * 1024.0 / count : 0.0);
    if (!keep) std::filesystem::remove(path);
    return 0;
}
