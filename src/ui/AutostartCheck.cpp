/*
 * Checks once at start-up whether a scheduled scan is due, with test seams kept as file-level
 * state. SetStartupScheduleSeams stores an optional clock and a WinStart override.
 * StartupScheduleClock and StartupScheduleWinStart return those overrides or fall back to the real
 * values. ScheduleStartupCheck makes a single-shot timer that calls RunStartupScheduleCheck.
 */
#include "ui/AutostartCheck.h"

#include <QTimer>

#include "core/TavixTApp.h"

namespace {
LocalClock seamClock;
// -1 means no override.
int seamWinStart = -1;
}  // namespace

void SetStartupScheduleSeams(LocalClock clock, int winStart) {
    seamClock = std::move(clock);
    seamWinStart = winStart;
}

// An empty seam clock falls back to LocalTimeNow.
LocalClock StartupScheduleClock() { return seamClock ? seamClock : LocalClock(LocalTimeNow); }

// -1 takes the real command line, 1 forces true, and any other value forces false.
bool StartupScheduleWinStart(bool fromCommandLine) { return seamWinStart < 0 ? fromCommandLine : seamWinStart == 1; }

bool RunStartupScheduleCheck(const CTavixTApp& app, bool startedWithWinStart, const std::function<void()>& startScan,
                             const LocalClock& clock) {
    if (!ScheduledScanDueNow(startedWithWinStart, app.settings.scheduleDays, clock)) return false;
    if (startScan) startScan();
    return true;
}

void ScheduleStartupCheck(QObject* window, const CTavixTApp& app, bool startedWithWinStart,
                          std::function<void()> startScan, LocalClock clock, int delayMs) {
    // Owned by window, so it is deleted with the window even if it never fires.
    auto* timer = new QTimer(window);
    timer->setObjectName(QStringLiteral("startupScheduleTimer"));
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the check is meant to come after the delay.
    timer->setTimerType(Qt::PreciseTimer);
    // app is captured by reference and must outlive the timer. deleteLater frees the timer only
    // after this slot returns.
    QObject::connect(timer, &QTimer::timeout, window, [timer, &app, startedWithWinStart, startScan, clock] {
        timer->deleteLater();
        RunStartupScheduleCheck(app, startedWithWinStart, startScan, clock);
    });
    timer->start(delayMs);
}
