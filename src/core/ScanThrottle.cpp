/*
 * Maps the speed setting to a threshold and a pause, measures system CPU load minus this process's
 * own share, and sleeps when that load passes the threshold. Sample recomputes at most every 200
 * ms under a mutex and averages a ring of five percentages.
 */
#include "core/ScanThrottle.h"

#include <algorithm>

ScanThrottle DeriveScanThrottle(int scanningSpeed) {
    switch (scanningSpeed) {
        // Faster speeds pause less and only at higher load: speed 0 waits 64 ms above 40 %, speed
        // 4 waits 4 ms above 80 %.
        case 0: return {40, 64};
        case 1: return {50, 32};
        case 3: return {70, 8};
        case 4: return {80, 4};
        default: return {60, 16};
    }
}

CpuUsageMeter::CpuUsageMeter() : CpuUsageMeter(platform::ReadSystemTimes, platform::TickCountMs) {}

CpuUsageMeter::CpuUsageMeter(TimesSource times, TickSource ticks)
    : readTimes(std::move(times)), readTicks(std::move(ticks)) {
    lastComputation = readTicks();
}

int CpuUsageMeter::Sample() {
    std::lock_guard<std::mutex> guard(lock);
    const uint32_t now = readTicks();
    // Tick counts wrap: the difference is taken modulo 2^31.
    if (havePrevious && ((now - lastComputation) & 0x7FFFFFFFu) <= 200u) return lastResult;
    platform::SystemTimes current;
    // The first read only sets a baseline and returns 0. If that read fails, havePrevious stays
    // false and the next call retries.
    if (!havePrevious) {
        if (readTimes(current)) {
            previous = current;
            havePrevious = true;
        }
        lastResult = 0;
        lastComputation = now;
        return 0;
    }
    if (!readTimes(current)) {
        lastComputation = now;
        return lastResult;
    }
    const int64_t kernel = current.kernel - previous.kernel;
    const int64_t user = current.user - previous.user;
    const int64_t idle = current.idle - previous.idle;
    const int64_t total = kernel + user;
    // Only the load that is not the scan's own counts: an otherwise idle machine never
    // makes the scan pause, other work still makes it yield.
    const int64_t own = std::max<int64_t>(current.process - previous.process, 0);
    int32_t busy = 0;
    if (total > 0) {
        // With total 1000, idle 600 and own 300, the result is 100*100/1000 = 10 %, clamped to
        // 0..100.
        int64_t share = (total - idle - own) * 100 / total;
        busy = static_cast<int32_t>(share < 0 ? 0 : share > 100 ? 100 : share);
    }
    previous = current;
    samples[static_cast<size_t>(nextSample)] = busy;
    nextSample = (nextSample + 1) % 5;
    if (sampleCount < 5) ++sampleCount;
    int64_t sum = 0;
    // Until five samples exist, only those taken so far are averaged.
    for (int i = 0; i < sampleCount; ++i) sum += samples[static_cast<size_t>(i)];
    lastResult = static_cast<int32_t>(sum / sampleCount);
    lastComputation = now;
    return lastResult;
}

CpuUsageMeter& ProcessCpuUsageMeter() {
    static CpuUsageMeter meter;
    return meter;
}

int ThrottleIfBusy(const ScanThrottle& throttle, CpuUsageMeter& meter, const std::function<bool(int)>& sleep) {
    if (meter.Sample() <= throttle.threshold) return 0;
    // A pause is capped at 10,000 ms, and a pause of zero or less means no sleep.
    const int pause = throttle.pause > kThrottleWaitLimitMs ? kThrottleWaitLimitMs : throttle.pause;
    if (pause <= 0) return 0;
    // When sleep returns false, 0 is reported.
    return sleep(pause) ? pause : 0;
}

int ThrottleIfBusy(const ScanThrottle& throttle) {
    return ThrottleIfBusy(throttle, ProcessCpuUsageMeter(), platform::SleepMs);
}
