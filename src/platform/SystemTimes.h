#pragma once
// System-wide processor times and a millisecond tick count.
#include <cstdint>
#include <string_view>

namespace platform {

// Times in 100-nanosecond units since boot. As on Windows, kernel includes idle.
struct SystemTimes {
    int64_t idle = 0;
    int64_t kernel = 0;
    int64_t user = 0;
};

// False when the times cannot be read.
bool ReadSystemTimes(SystemTimes& times);
// Milliseconds since system start, wrapping at 2^32.
uint32_t TickCountMs();
// Pauses the calling thread; false when the wait could not be set up.
bool SleepMs(int milliseconds);

#ifdef __linux__
// The first ("cpu ") line of /proc/stat in clock ticks, converted with ticksPerSecond.
bool ParseProcStatCpuLine(std::string_view text, long ticksPerSecond, SystemTimes& times);
#endif

}  // namespace platform
