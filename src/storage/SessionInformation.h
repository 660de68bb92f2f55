#pragma once
// The current session: when it started, the counters of its scans, and the text of the
// "Session Information:" box.
#include <cstdint>
#include <ctime>
#include <string>

#include "core/SessionStatistics.h"

class CTavixTApp;

// "%H:%M:%S (%A, %B %d %Y)" of a local time.
std::string FormatSessionStartText(const std::tm& localTime);
std::string SessionStartTextNow();

// Scan bookkeeping: one more comparison run at its start; its compared messages and
// duplicates at its end, after the summary was appended to the log. The counters stop
// at the int32 limit instead of wrapping.
void CountScanStarted(SessionStatistics& statistics);
void CountScanEnded(SessionStatistics& statistics, int64_t comparedMessages, int64_t duplicates);

// The extra text of the "Session Information:" box: start time, counters (in words),
// profile folders and the settings file's path, lines ending in CR LF.
std::string SessionInformationText(const CTavixTApp& app, const std::string& settingsFilePath);
