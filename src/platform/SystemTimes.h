#pragma once
// System-wide processor times and a millisecond tick count.
#include <cstdint>
#include <string_view>

namespace platform {

// Times in 100-nanosecond units since boot. As on Windows, kernel includes idle.
// `process` is the processor time this process has used (all its threads, user and
// system), so that a load meter can leave the process's own work out.
struct SystemTimes {
    int64_t idle = 0;
    int64_t kernel = 0;
    int64_t user = 0;
    int64_t process = 0;
};

// False when the system times cannot be read; `process` stays 0 when only it cannot.
bool ReadSystemTimes(SystemTimes& times);
// Milliseconds since system start, wrapping at 2^32.
uint32_t TickCountMs();
// Pauses the calling thread; false when the wait could not be set up.
bool SleepMs(int milliseconds);

#ifdef __linux__
// The first ("cpu ") line of /proc/stat in clock ticks, converted with ticksPerSecond.
bool ParseProcStatCpuLine(std::string_view text, long ticksPerSecond, SystemTimes& times);
// utime + stime of a /proc/PID/stat text (after the parenthesised name), in 100 ns units.
bool ParseProcessStatTimes(std::string_view text, long ticksPerSecond, int64_t& processTime);
#endif

}  // namespace platform
