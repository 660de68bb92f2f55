#include <gtest/gtest.h>

#include <vector>

#include "core/ScanThrottle.h"
#include "core/TavixTApp.h"

namespace {

TEST(ScanThrottle, DerivedFromScanningSpeed) {
    struct Case {
        int speed;
        ScanThrottle throttle;
    };
    const Case cases[] = {{0, {40, 64}}, {1, {50, 32}}, {2, {60, 16}}, {3, {70, 8}},
                          {4, {80, 4}},  {7, {60, 16}}, {-1, {60, 16}}};
    for (const auto& c : cases) EXPECT_EQ(DeriveScanThrottle(c.speed), c.throttle) << c.speed;
    CTavixTApp app;
    EXPECT_EQ(app.scanThrottle, (ScanThrottle{60, 16}));
}

// A machine whose busy share per step is scripted: each step advances the clock and
// the system times by 1000 units of which `busy` percent are not idle.
struct FakeMachine {
    uint32_t tick = 1000;
    platform::SystemTimes times;
    void Advance(uint32_t ms, int busyPercent, int ownPercent = 0) {
        tick += ms;
        times.kernel += 600;  // kernel includes idle
        times.user += 400;
        times.idle += 1000 - busyPercent * 10;
        times.process += ownPercent * 10;
    }
    CpuUsageMeter Meter() {
        return CpuUsageMeter([this](platform::SystemTimes& t) { t = times; return true; }, [this] { return tick; });
    }
};

TEST(CpuUsageMeter, FirstSampleIsZeroAndRecomputesAtMostEvery200ms) {
    FakeMachine machine;
    CpuUsageMeter meter = machine.Meter();
    EXPECT_EQ(meter.Sample(), 0);
    machine.Advance(300, 50);
    EXPECT_EQ(meter.Sample(), 50);
    machine.Advance(150, 100);
    EXPECT_EQ(meter.Sample(), 50);  // within 200 ms: the last result
    machine.Advance(50, 100);
    EXPECT_EQ(meter.Sample(), 50);  // exactly 200 ms
    machine.Advance(1, 0);
    EXPECT_EQ(meter.Sample(), (50 + 67) / 2);  // 201 ms: (100+100+0)/3 = 66.7 busy since the last computation
}

TEST(CpuUsageMeter, AveragesTheLastFiveSamples) {
    FakeMachine machine;
    CpuUsageMeter meter = machine.Meter();
    meter.Sample();
    const int loads[] = {10, 20, 30, 40, 50, 60, 71};
    std::vector<int> results;
    for (int load : loads) {
        machine.Advance(250, load);
        results.push_back(meter.Sample());
    }
    EXPECT_EQ(results[0], 10);
    EXPECT_EQ(results[1], 15);
    EXPECT_EQ(results[4], 30);
    EXPECT_EQ(results[5], 40);              // 20..60
    EXPECT_EQ(results[6], (30 + 40 + 50 + 60 + 71) / 5);
}

TEST(CpuUsageMeter, TickWrapAndUnreadableTimes) {
    FakeMachine machine;
    machine.tick = 0xFFFFFF00u;
    CpuUsageMeter meter = machine.Meter();
    meter.Sample();
    machine.Advance(0x200, 80);  // wraps past 2^32
    EXPECT_EQ(meter.Sample(), 80);

    uint32_t tick = 0;
    CpuUsageMeter broken([](platform::SystemTimes&) { return false; }, [&tick] { return tick; });
    EXPECT_EQ(broken.Sample(), 0);
    tick += 500;
    EXPECT_EQ(broken.Sample(), 0);
}

TEST(ThrottleIfBusy, PausesOnlyAboveTheThreshold) {
    struct Case {
        int load;
        ScanThrottle throttle;
        int paused;
    };
    const Case cases[] = {
        {60, {60, 16}, 0},  // equal: no pause
        {61, {60, 16}, 16},
        {81, {80, 4}, 4},
        {41, {40, 64}, 64},
        {100, {40, 50000}, kThrottleWaitLimitMs},  // bounded
        {100, {40, 0}, 0},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        CpuUsageMeter meter = machine.Meter();
        meter.Sample();
        machine.Advance(300, c.load);
        std::vector<int> sleeps;
        const int paused = ThrottleIfBusy(c.throttle, meter, [&sleeps](int ms) {
            sleeps.push_back(ms);
            return true;
        });
        EXPECT_EQ(paused, c.paused) << c.load;
        EXPECT_EQ(sleeps.size(), c.paused ? 1u : 0u) << c.load;
    }
}

// The scan's own processor time is not a reason to pause: on an otherwise idle machine the
// meter reads 0 however busy the scan keeps both cores; other work still counts.
TEST(CpuUsageMeter, LeavesTheProcessOwnLoadOut) {
    struct Case { int busy; int own; int expected; };
    const Case cases[] = {{100, 100, 0}, {50, 50, 0}, {100, 50, 50}, {90, 10, 80}, {30, 0, 30}, {20, 40, 0}};
    for (const auto& c : cases) {
        FakeMachine machine;
        CpuUsageMeter meter = machine.Meter();
        meter.Sample();
        machine.Advance(300, c.busy, c.own);
        EXPECT_EQ(meter.Sample(), c.expected) << c.busy << " busy, " << c.own << " own";
    }
}

TEST(SystemTimes, ProcessStatTimes) {
    int64_t t = 0;
    // pid (name with ") x") state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    ASSERT_TRUE(platform::ParseProcessStatTimes("42 (a ) b) R 1 42 42 0 -1 4194304 10 0 0 0 250 50 0 0 20 0", 100, t));
    EXPECT_EQ(t, 300 * 100000LL);
    EXPECT_FALSE(platform::ParseProcessStatTimes("42 no parenthesis", 100, t));
    platform::SystemTimes now;
    ASSERT_TRUE(platform::ReadSystemTimes(now));
    EXPECT_GE(now.process, 0);
}

TEST(SystemTimes, ProcStatCpuLine) {
    platform::SystemTimes t;
    ASSERT_TRUE(platform::ParseProcStatCpuLine("cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4\n", 100, t));
    // 100 ticks a second: one tick is 100,000 units of 100 ns.
    EXPECT_EQ(t.user, 120 * 100000LL);
    EXPECT_EQ(t.idle, 450 * 100000LL);
    EXPECT_EQ(t.kernel, (30 + 6 + 7 + 8 + 450) * 100000LL);
    EXPECT_FALSE(platform::ParseProcStatCpuLine("cpu0 1 2 3 4\n", 100, t));
    EXPECT_FALSE(platform::ParseProcStatCpuLine("cpu  1 2\n", 100, t));
    EXPECT_TRUE(platform::ReadSystemTimes(t));
    EXPECT_GT(t.kernel, 0);
    EXPECT_GE(ProcessCpuUsageMeter().Sample(), 0);
}

}  // namespace
