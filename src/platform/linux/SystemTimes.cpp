/*
 * Reads CPU times from the kernel's text files and converts clock ticks to 100-nanosecond units:
 * system-wide idle, user and kernel times from the first line of /proc/stat, and this process's
 * user plus system time from /proc/self/stat. The parsers take the text and the tick rate as
 * arguments; ReadSystemTimes reads the first line of each file and feeds it to them. A wrapping
 * monotonic millisecond counter and an interrupt-tolerant sleep complete it.
 */
#include "platform/SystemTimes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

bool ParseProcStatCpuLine(std::string_view text, long ticksPerSecond, SystemTimes& times) {
    // The trailing space selects the aggregate line; a per-CPU line such as "cpu0" is rejected, as
    // is a non-positive tick rate.
    if (text.substr(0, 4) != "cpu " || ticksPerSecond <= 0) return false;
    const size_t eol = text.find('\n');
    std::string line(text.substr(4, eol == std::string_view::npos ? std::string_view::npos : eol - 4));
    // user nice system idle iowait irq softirq steal (later columns count inside user).
    unsigned long long v[8] = {};
    const int n = std::sscanf(line.c_str(), "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6], &v[7]);
    // Columns past the fourth may be absent and then stay zero; the first four are required.
    if (n < 4) return false;
    // Ticks become 100-nanosecond units: at 100 ticks per second one tick is 100000 units.
    const long double scale = 10000000.0L / static_cast<long double>(ticksPerSecond);
    const unsigned long long idle = v[3] + v[4];
    const unsigned long long user = v[0] + v[1];
    // Kernel time here includes idle and iowait, so idle is counted inside kernel rather than
    // beside it.
    const unsigned long long kernel = v[2] + v[5] + v[6] + v[7] + idle;
    times.idle = static_cast<int64_t>(static_cast<long double>(idle) * scale);
    times.user = static_cast<int64_t>(static_cast<long double>(user) * scale);
    times.kernel = static_cast<int64_t>(static_cast<long double>(kernel) * scale);
    return true;
}

bool ParseProcessStatTimes(std::string_view text, long ticksPerSecond, int64_t& processTime) {
    // The name in parentheses may hold spaces and ")"; the fields after the last ")" are
    // state (3), ..., utime (14), stime (15).
    const size_t close = text.rfind(')');
    if (close == std::string_view::npos || ticksPerSecond <= 0) return false;
    std::string rest(text.substr(close + 1));
    unsigned long long utime = 0, stime = 0;
    // After the state character come ppid, pgrp, session, tty and tpgid, then flags and four fault
    // counters, all skipped; the next two numbers are utime and stime.
    if (std::sscanf(rest.c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    const long double scale = 10000000.0L / static_cast<long double>(ticksPerSecond);
    processTime = static_cast<int64_t>(static_cast<long double>(utime + stime) * scale);
    return true;
}

namespace {
bool ReadFirstLine(const char* path, char* line, size_t size) {
    // The "e" in the mode, a glibc extension, opens the file close-on-exec.
    FILE* file = std::fopen(path, "re");
    if (!file) return false;
    const bool read = std::fgets(line, static_cast<int>(size), file) != nullptr;
    std::fclose(file);
    return read;
}
}  // namespace

bool ReadSystemTimes(SystemTimes& times) {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    char line[1024];
    if (!ReadFirstLine("/proc/stat", line, sizeof line) || !ParseProcStatCpuLine(line, ticksPerSecond, times)) return false;
    int64_t process = 0;
    // Process time is optional: when its file fails, times.process keeps its earlier value and the
    // call still succeeds.
    if (ReadFirstLine("/proc/self/stat", line, sizeof line) && ParseProcessStatTimes(line, ticksPerSecond, process))
        times.process = process;
    return true;
}

uint32_t TickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Truncation to 32 bits wraps the count about every 49.7 days; a difference of two readings in
    // unsigned arithmetic stays right across one wrap.
    return static_cast<uint32_t>(ms);
}

bool SleepMs(int milliseconds) {
    if (milliseconds <= 0) return false;
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the time left in rest, so an interrupted sleep resumes for only the
    // remainder.
    while (nanosleep(&rest, &rest) == -1)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace platform
