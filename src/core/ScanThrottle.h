#pragma once
// The processor-load throttle of long scans.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/SystemTimes.h"

struct ScanThrottle {
    int threshold = 60;  // CPU usage in percent above which the scan pauses
    int pause = 16;      // milliseconds

    bool operator==(const ScanThrottle&) const = default;
};

// ScanningSpeed 0..4 to its pair; any other value gives the Standard pair (60 %, 16 ms).
ScanThrottle DeriveScanThrottle(int scanningSpeed);

// Processor usage of everything but this process, system-wide, averaged over the last
// five computations that lie at least 200 ms apart. Safe to call from any thread.
class CpuUsageMeter {
public:
    using TimesSource = std::function<bool(platform::SystemTimes&)>;
    using TickSource = std::function<uint32_t()>;

    CpuUsageMeter();
    // For tests: injected system times and tick count.
    CpuUsageMeter(TimesSource times, TickSource ticks);

    // 0 to 100; the first call after the meter was made returns 0.
    int Sample();

private:
    std::mutex lock;
    TimesSource readTimes;
    TickSource readTicks;
    uint32_t lastComputation = 0;
    bool havePrevious = false;
    platform::SystemTimes previous;
    std::array<int32_t, 5> samples{};
    int32_t sampleCount = 0;
    int32_t nextSample = 0;
    int32_t lastResult = 0;
};

// The one meter of the process.
CpuUsageMeter& ProcessCpuUsageMeter();

// The longest pause ThrottleIfBusy ever makes.
constexpr int kThrottleWaitLimitMs = 10000;

// Samples the meter; when the usage is above the threshold, pauses for the throttle's
// pause (bounded at 10,000 ms). Returns the milliseconds paused (0: no pause).
int ThrottleIfBusy(const ScanThrottle& throttle);
int ThrottleIfBusy(const ScanThrottle& throttle, CpuUsageMeter& meter, const std::function<bool(int)>& sleep);
