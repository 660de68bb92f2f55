#pragma once
// The start-up check of a scheduled scan: the main window's timer 0 fires once, 1000 ms
// after the window opened, and calls RunStartupScheduleCheck.
#include <functional>
#include <string>
#include <vector>

#include "frontend/Autostart.h"

class CTavixTApp;
class QObject;

inline constexpr int kStartupCheckDelayMs = 1000;

// Starts a scan through startScan when the program was started with "/WinStart" and
// today's weekday is checked. Returns whether it started one.
bool RunStartupScheduleCheck(const CTavixTApp& app, bool startedWithWinStart, const std::function<void()>& startScan,
                             const LocalClock& clock = LocalTimeNow);
// Test seams of the main window's timer 0: a clock, and a switch standing in for the command
// line. Without them the local time and the real command line count.
void SetStartupScheduleSeams(LocalClock clock, int winStart = -1);
LocalClock StartupScheduleClock();
bool StartupScheduleWinStart(bool fromCommandLine);
// For a main window without a timer 0 of its own: one single-shot timer owned by window.
void ScheduleStartupCheck(QObject* window, const CTavixTApp& app, bool startedWithWinStart,
                          std::function<void()> startScan, LocalClock clock = LocalTimeNow,
                          int delayMs = kStartupCheckDelayMs);
