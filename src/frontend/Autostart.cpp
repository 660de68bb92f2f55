/*
 * Builds, writes or removes the XDG autostart entry, and decides at start-up whether a scheduled
 * scan is due. AutostartEntryText escapes the executable and each argument with
 * DesktopExecArgument and then appends the start switch. SetStartWithWindows writes that text into
 * the folder chosen by AutostartFolder, or deletes the entry there. ScheduledScanDueNow maps
 * today's weekday, counted from Monday, onto the seven day flags.
 */
#include "frontend/Autostart.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/FileLayer.h"
#include "platform/StoragePlaces.h"

std::string AutostartFolder(int allUsers) {
    // allUsers 1 picks the common location; any other value picks the user's.
    return (allUsers == 1 ? CommonConfigHome() : UserConfigHome()) + "autostart/";
}

std::string AutostartEntryPath(const std::string& folder, const std::string& productName) {
    return folder + productName + ".desktop";
}

std::string DesktopExecArgument(const std::string& argument) {
    // A line break cannot go into the one-line Exec key, so an empty result marks failure. An
    // empty argument is still written, as a quoted pair.
    if (argument.find_first_of("\r\n") != std::string::npos) return {};
    // Reserved characters of the desktop entry's Exec key.
    const bool quote = argument.empty() || argument.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string exec;
    if (quote) exec += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            // Escaped once for the quoting rule, and the backslash once more because the
            // value itself is a string with backslash escapes.
            exec += c == '\\' ? "\\\\\\\\" : std::string("\\\\") + c;
        } else if (c == '%') {
            // % starts a field code in Exec, so it is doubled whether or not the argument is
            // quoted.
            exec += "%%";
        } else {
            exec += c;
        }
    }
    if (quote) exec += '"';
    return exec;
}

std::string AutostartEntryText(const std::string& productName, const std::string& executablePath,
                               const std::vector<std::string>& arguments) {
    std::string program = DesktopExecArgument(executablePath);
    // DesktopExecArgument returns empty only for a line break, because quoting makes an empty
    // argument non-empty. The product name is checked too because it goes into the Name line.
    if (program.empty() || productName.find_first_of("\r\n") != std::string::npos) return {};
    for (const std::string& argument : arguments) {
        const std::string exec = DesktopExecArgument(argument);
        if (exec.empty()) return {};
        program += " " + exec;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + productName + "\n"
           "Comment=Scans the checked mailfolders for duplicates on the chosen weekdays\n"
           "Exec=" + program + " " + kWinStartSwitch + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetStartWithWindows(bool enable, const std::string& folder, const std::string& productName,
                         const std::string& executablePath, const std::vector<std::string>& arguments) {
    const std::string path = AutostartEntryPath(folder, productName);
    std::error_code error;
    if (!enable) {
        // Removal errors are ignored; success is judged by whether the file is gone, so an entry
        // that was already missing counts as removed.
        std::filesystem::remove(path, error);
        return !PathExists(path);
    }
    const std::string text = AutostartEntryText(productName, executablePath, arguments);
    if (text.empty()) return false;
    // Folder creation errors are not checked; only the write's result is returned.
    std::filesystem::create_directories(folder, error);
    return ReplaceFileAtomically(path, text);
}

// tm_wday counts from Sunday = 0, so adding 6 modulo 7 turns Sunday into 6 and Monday into 0.
int MondayFirstWeekday(const std::tm& localTime) { return (localTime.tm_wday + 6) % 7; }

bool ScheduledScanDue(bool startedWithWinStart, const std::array<int, 7>& days, const std::tm& localTime) {
    if (!startedWithWinStart) return false;
    const int weekday = MondayFirstWeekday(localTime);
    // The bounds check keeps the index inside the array whatever tm_wday holds.
    return weekday >= 0 && weekday < 7 && days[static_cast<size_t>(weekday)] == 1;
}

bool ScheduledScanDueNow(bool startedWithWinStart, const std::array<int, 7>& days, const LocalClock& clock) {
    // An empty clock falls back to LocalTimeNow.
    return ScheduledScanDue(startedWithWinStart, days, clock ? clock() : LocalTimeNow());
}
