/*
 * Prepares feedback mail for Thunderbird's compose command line and the system details a bug
 * report carries. FeedbackComposeArguments packs address, subject and, for bug reports only, an
 * escaped body into one "-compose" value. CollectSystemInfo gathers the platform text (os-release
 * and uname), the Thunderbird version from application.ini, existing profile folders, and the log
 * and settings files. BugReportBody lays these out and, when the escaped result would exceed the
 * limit, keeps only the newest whole lines of the log. EscapedSize and LogTail count each escaped
 * character as three bytes, matching EscapeComposeValue.
 */
#include "frontend/FeedbackRules.h"

#include <sys/utsname.h>

#include <filesystem>

#include "core/TavixTApp.h"
#include "core/Text.h"
#include "platform/FileLayer.h"
#include "platform/StoragePlaces.h"
#include "storage/Log.h"
#include "storage/SettingsStore.h"
#include "thunderbird/Profiles.h"

std::string FeedbackSubject(FeedbackKind kind, std::string_view productName, std::string_view version) {
    return std::string(kind == FeedbackKind::Idea ? "New Ideas [" : "Bug Report [") + std::string(productName) + " " +
           std::string(version) + "]";
}

std::string EscapeComposeValue(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // One pass over the input means a produced "%25" is never escaped again. The comma matters
        // because the compose string built below separates its fields with commas.
        if (c == '%') escaped += "%25";
        else if (c == ',') escaped += "%2C";
        else if (c == '"') escaped += "%22";
        else escaped += c;
    }
    return escaped;
}

std::vector<std::string> FeedbackComposeArguments(FeedbackKind kind, std::string_view supportAddress,
                                                  std::string_view productName, std::string_view version,
                                                  std::string_view body) {
    // Address and subject are not escaped; only the body goes through EscapeComposeValue, and an
    // idea gets no body field even when body is not empty.
    std::string compose = "to=" + std::string(supportAddress) + ",subject=" + FeedbackSubject(kind, productName, version);
    if (kind == FeedbackKind::BugReport) compose += ",body=" + EscapeComposeValue(body);
    return {"-compose", compose};
}

namespace {
// The value of KEY=VALUE in an os-release text, its shell quoting removed.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
    // Lines are scanned in order and the first line holding the key wins.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = TrimWhite(text.substr(at, end - at));
        at = end + 1;
        // The key must be followed directly by '=', so looking up "NAME" skips "PRETTY_NAME=..."
        // and "NAMES=...". A bare "NAME=" gives an empty value.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes are stripped only when both ends hold the same quote. Inside double quotes a
        // backslash keeps the character after it, so NAME="A \"B\"" gives A "B". Single-quoted
        // text stays literal.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            if (quote == '"') {
                std::string unescaped;
                for (size_t i = 0; i < value.size(); ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    unescaped += value[i];
                }
                value = unescaped;
            }
        }
        return TrimWhite(value);
    }
    return {};
}
}  // namespace

std::string OsReleaseName(std::string_view osReleaseText) {
    if (std::string pretty = OsReleaseValue(osReleaseText, "PRETTY_NAME"); !pretty.empty()) return pretty;
    std::string name = OsReleaseValue(osReleaseText, "NAME");
    const std::string version = OsReleaseValue(osReleaseText, "VERSION");
    // VERSION alone, without NAME, is ignored.
    if (name.empty()) return "Linux";
    return version.empty() ? name : name + " " + version;
}

std::string PlatformText(std::string_view distribution, std::string_view kernelName, std::string_view kernelRelease,
                         std::string_view machine) {
    // An empty release or machine is left out together with its space, so a failed uname gives
    // "<distribution> / Kernel: Linux".
    std::string text = std::string(distribution) + " / Kernel: " + std::string(kernelName);
    if (!kernelRelease.empty()) text.append(" ").append(kernelRelease);
    if (!machine.empty()) text.append(" ").append(machine);
    return text;
}

std::string RunningPlatformText() {
    std::string osRelease;
    // The second path is tried only when the first cannot be read.
    if (!ReadWholeFile("/etc/os-release", osRelease)) ReadWholeFile("/usr/lib/os-release", osRelease);
    utsname names{};
    if (uname(&names) != 0) return PlatformText(OsReleaseName(osRelease), "Linux", "", "");
    return PlatformText(OsReleaseName(osRelease), names.sysname, names.release, names.machine);
}

std::string ThunderbirdVersion(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    std::error_code error;
    // canonical follows symbolic links, so a link in a bin folder leads to the real installation
    // folder. A missing file sets error and gives an empty version.
    const std::filesystem::path real = std::filesystem::canonical(executablePath, error);
    if (error) return {};
    const std::filesystem::path folder = real.parent_path();
    // The candidates are tried in order: beside the real executable, then ../lib/thunderbird for a
    // launcher script. The first readable file that has the key decides.
    for (const std::filesystem::path& candidate :
         {folder / "application.ini", folder.parent_path() / "lib" / "thunderbird" / "application.ini"}) {
        std::string text;
        if (!ReadWholeFile(candidate.string(), text)) continue;
        // [App] section, Version key.
        bool inApp = false;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = TrimWhite(std::string_view(text).substr(at, end - at));
            at = end + 1;
            // Every section header resets inApp, so a Version= line under any other section is
            // ignored. The section name is compared without regard to case.
            if (!line.empty() && line.front() == '[') {
                inApp = EqualsNoCase(line, "[App]");
            } else if (inApp && StartsWithNoCase(line, "Version=")) {
                // 8 is the length of "Version=".
                return TrimWhite(std::string_view(line).substr(8));
            }
        }
    }
    return {};
}

STR_SYSTEM_INFO CollectSystemInfo(const CTavixTApp& app, const SettingsStore& store) {
    STR_SYSTEM_INFO info;
    info.platform = RunningPlatformText();
    info.thunderbirdPath = app.settings.thunderbirdPath;
    info.thunderbirdVersion = ThunderbirdVersion(info.thunderbirdPath);
    info.commandLineProfile = app.settings.commandLineProfile;
    const std::vector<std::string> folders = DefaultProfilesFolders();
    for (const std::string& folder : folders) {
        if (!DirectoryExists(folder)) continue;
        if (!info.defaultProfiles.empty()) info.defaultProfiles += "; ";
        info.defaultProfiles += folder;
    }
    // When none of the folders exists, the first candidate is still reported, so the line is not
    // blank.
    if (info.defaultProfiles.empty() && !folders.empty()) info.defaultProfiles = folders.front();
    info.administrator = IsUserAdministrator();
    const std::string logPath = LogFilePath(app);
    // The log counts as present only when a data folder is set and the file exists.
    info.logExists = !app.dataFolder.empty() && PathExists(logPath);
    if (info.logExists) info.logText = ReadLogText(logPath);
    info.settingsFileExists = !store.settingsFilePath.empty() && PathExists(store.settingsFilePath);
    if (info.settingsFileExists) ReadWholeFile(store.settingsFilePath, info.settingsText);
    return info;
}

namespace {
size_t EscapedSize(std::string_view text) {
    size_t size = 0;
    for (char c : text) size += (c == '%' || c == ',' || c == '"') ? 3 : 1;
    return size;
}

constexpr const char* kLogShortened = "(older lines of the log left out)\r\n";

// The newest part of the log whose escaped size is at most budget, starting at a line.
std::string LogTail(const std::string& log, size_t budget) {
    // Walks back from the end, adding each character's escaped cost until the next one would pass
    // the budget, and then moves forward to just after the next '\n' so the tail starts at a whole
    // line. For example, "ab\ncd" with budget 3 stops at the '\n' and returns "cd". A log that
    // fits entirely is returned whole, and a tail with no line break in it gives an empty string.
    size_t size = 0;
    size_t start = log.size();
    while (start > 0) {
        const char c = log[start - 1];
        const size_t add = (c == '%' || c == ',' || c == '"') ? 3 : 1;
        if (size + add > budget) break;
        size += add;
        --start;
    }
    if (start == 0) return log;
    const size_t lineStart = log.find('\n', start);
    return lineStart == std::string::npos ? std::string() : log.substr(lineStart + 1);
}

std::string BodyWithLog(const STR_SYSTEM_INFO& info, const std::string* logText) {
    std::string body;
    body += "Please describe the problem:\r\n\r\n\r\n\r\n";
    body += "Can you consistently duplicate the problem? If so, please list the exact steps to reproduce the "
            "problem:\r\n\r\n\r\n\r\n";
    body += "System Information -----------------------\r\n";
    body += "Platform: " + info.platform + "\r\n";
    if (!info.thunderbirdVersion.empty()) body += "Thunderbird Version: " + info.thunderbirdVersion + "\r\n";
    body += "Thunderbird Path: " + info.thunderbirdPath + "\r\n";
    body += "Command Line Profile: " + info.commandLineProfile + "\r\n";
    body += "Default Profiles: " + info.defaultProfiles + "\r\n";
    body += std::string("Administrative privileges for the account: ") + (info.administrator ? "Yes" : "No") + "\r\n";
    // When logText is given it replaces info.logText; BugReportBody passes an empty one to measure
    // everything but the log.
    if (info.logExists) body += "Log -----------------------\r\n" + (logText ? *logText : info.logText) + "\r\n";
    if (info.settingsFileExists) body += "Settings ---------------------\r\n" + info.settingsText + "\r\n";
    return body;
}
}  // namespace

std::string BugReportBody(const STR_SYSTEM_INFO& info, size_t limit) {
    std::string body = BodyWithLog(info, nullptr);
    // Only the log is ever shortened, so a body without a log is returned as it is, whatever its
    // size.
    if (EscapedSize(body) <= limit || !info.logExists) return body;
    const std::string empty;
    // fixed is the escaped size of the body with an empty log, plus the notice line. The log gets
    // the rest of the limit, for example 100000 - 3000 = 97000 escaped bytes, or 0 when nothing is
    // left, which leaves only the notice.
    const size_t fixed = EscapedSize(BodyWithLog(info, &empty)) + EscapedSize(kLogShortened);
    const std::string shortened = kLogShortened + LogTail(info.logText, fixed < limit ? limit - fixed : 0);
    return BodyWithLog(info, &shortened);
}
