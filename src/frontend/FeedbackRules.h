#pragma once
// Feedback by e-mail: the argument vector that opens Thunderbird's compose window addressed
// to the support address, and the bug report's body with the system information.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CTavixTApp;
class SettingsStore;

enum class FeedbackKind { Idea, BugReport };

// "New Ideas [Tavix 1.0.0.0]" or "Bug Report [Tavix 1.0.0.0]".
std::string FeedbackSubject(FeedbackKind kind, std::string_view productName, std::string_view version);
// A compose value as Thunderbird decodes it: "%" -> "%25", "," -> "%2C", '"' -> "%22".
std::string EscapeComposeValue(std::string_view text);
// {"-compose", "to=ADDRESS,subject=SUBJECT[,body=ESCAPED BODY]"}; an idea has no body.
std::vector<std::string> FeedbackComposeArguments(FeedbackKind kind, std::string_view supportAddress,
                                                  std::string_view productName, std::string_view version,
                                                  std::string_view body);

// The distribution's name from the text of /etc/os-release: PRETTY_NAME, else NAME and
// VERSION, else "Linux".
std::string OsReleaseName(std::string_view osReleaseText);
// "Debian GNU/Linux 12 (bookworm) / Kernel: Linux 6.1.0-18-amd64 x86_64".
std::string PlatformText(std::string_view distribution, std::string_view kernelName, std::string_view kernelRelease,
                         std::string_view machine);
// The same for the running system (/etc/os-release and uname).
std::string RunningPlatformText();
// Version of the Thunderbird installation the executable belongs to (application.ini beside
// the real executable, or in ../lib/thunderbird/ of a launcher); empty when unknown.
std::string ThunderbirdVersion(const std::string& executablePath);

struct STR_SYSTEM_INFO {
    std::string platform;
    std::string thunderbirdVersion;  // empty: the line is left out
    std::string thunderbirdPath;
    std::string commandLineProfile;
    std::string defaultProfiles;
    bool administrator = false;
    bool logExists = false;
    std::string logText;
    bool settingsFileExists = false;
    std::string settingsText;
};
// What the bug report tells about this system.
STR_SYSTEM_INFO CollectSystemInfo(const CTavixTApp& app, const SettingsStore& store);

// Thunderbird receives the compose data as one program argument, and Linux refuses an
// argument longer than 128 KiB: the body is kept below this many bytes once escaped.
inline constexpr size_t kComposeBodyLimit = 100000;
// The bug report's body (CR LF line ends). When the escaped body would exceed limit, the
// oldest lines of the log are left out and a line says so.
std::string BugReportBody(const STR_SYSTEM_INFO& info, size_t limit = kComposeBodyLimit);
