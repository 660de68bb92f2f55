/*
 * Keeps the session's bookkeeping: the start-time text, the scan counters, and the information-box
 * text built from the app's statistics, start text and profile folders. CountScanStarted belongs
 * at a scan's start and CountScanEnded at its end.
 */
#include "storage/SessionInformation.h"

#include <climits>

#include "core/LocalTime.h"
#include "core/TavixTApp.h"
#include "core/Text.h"

namespace {
// Decimal, except 0 is "Zero" and 1 is "One".
std::string InWords(int64_t count) {
    if (count == 0) return "Zero";
    if (count == 1) return "One";
    return std::to_string(count);
}

// Adds in 64 bits so the sum cannot overflow, then clamps to 0..INT32_MAX; e.g. 2147483000 plus
// 1000 gives 2147483647, and 5 plus -10 gives 0.
int32_t SaturatingAdd(int32_t base, int64_t add) {
    const int64_t sum = static_cast<int64_t>(base) + add;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < 0) return 0;
    return static_cast<int32_t>(sum);
}
}  // namespace

std::string FormatSessionStartText(const std::tm& localTime) {
    return LocalTimeText(localTime, "%H:%M:%S (%A, %B %d %Y)");
}

std::string SessionStartTextNow() { return FormatSessionStartText(LocalTimeNow()); }

void CountScanStarted(SessionStatistics& statistics) { statistics.scans = SaturatingAdd(statistics.scans, 1); }

void CountScanEnded(SessionStatistics& statistics, int64_t comparedMessages, int64_t duplicates) {
    statistics.comparedMessages = SaturatingAdd(statistics.comparedMessages, comparedMessages);
    statistics.duplicates = SaturatingAdd(statistics.duplicates, duplicates);
}

std::string SessionInformationText(const CTavixTApp& app, const std::string& settingsFilePath) {
    const SessionStatistics& s = app.sessionStatistics;
    std::string text = "Session started at: " + app.SessionStartText + "\r\n";
    text += "Number of scans: " + InWords(s.scans) + "\r\n";
    text += "Total number of compared messages: " + InWords(s.comparedMessages) + "\r\n";
    text += "Total number of duplicates: " + InWords(s.duplicates) + "\r\n";
    text += "Profiles folders: \r\n";
    for (const std::string& folder : app.profiles) text += folder + "\r\n";
    // Strips the trailing line end before putting back one CR LF, so no empty line comes before
    // the settings line; with no profiles this trims the header line itself.
    text = TrimRight(text) + "\r\n";
    text += "Settings file: \r\n" + settingsFilePath;
    return text;
}
