#pragma once
// Starting with the desktop session and scanning on chosen weekdays. The start-up entry is
// an XDG autostart entry named by the product name that runs the executable with
// "/WinStart"; the main window asks once, a second after it opened, whether this start is
// a scheduled one.
#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/LocalTime.h"

// The switch that the autostart entry passes (read by WinStartOption, frontend/OptionTable.h).
inline constexpr const char* kWinStartSwitch = "/WinStart";

// The folder of autostart entries: $XDG_CONFIG_HOME/autostart/ (default
// ~/.config/autostart/), or /etc/xdg/autostart/ for all users (allUsers 1).
std::string AutostartFolder(int allUsers);
// folder + productName + ".desktop".
std::string AutostartEntryPath(const std::string& folder, const std::string& productName);
// The Exec value of a desktop entry for one program argument: kept as it is when it holds
// no reserved character, otherwise in double quotes with ", `, $ and \ escaped; "%" is
// written "%%". Empty when the text cannot be written in an entry (a line break).
std::string DesktopExecArgument(const std::string& argument);
// The whole entry: the executable, the arguments (the options that chose this run's data,
// see DataChoosingArguments) and "/WinStart"; empty when one of them cannot be written in an
// entry.
std::string AutostartEntryText(const std::string& productName, const std::string& executablePath,
                               const std::vector<std::string>& arguments = {});
// enable: writes the entry (replacing an earlier one atomically, creating the folder when
// missing); otherwise removes it when present. Failures are silent; the result tells the
// tests whether the entry now is as asked.
bool SetStartWithWindows(bool enable, const std::string& folder, const std::string& productName,
                         const std::string& executablePath, const std::vector<std::string>& arguments = {});

// Monday = 0 ... Sunday = 6, from a local broken-down time.
int MondayFirstWeekday(const std::tm& localTime);
// The local time now (LocalTimeNow); the check takes it as a parameter so that tests choose the day.
using LocalClock = std::function<std::tm()>;
// The start-up check: a scan is due when the program was started with the switch and
// today's weekday is checked.
bool ScheduledScanDue(bool startedWithWinStart, const std::array<int, 7>& days, const std::tm& localTime);
// The same with the clock asked now.
bool ScheduledScanDueNow(bool startedWithWinStart, const std::array<int, 7>& days,
                         const LocalClock& clock = LocalTimeNow);
