#pragma once
// Control of the Thunderbird process: is it running, with which executable and profile,
// closing it (the Thunderbird guard) and starting it again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TavixTApp.h"
#include "platform/Processes.h"

// Executable names of Thunderbird on Linux (the wrapper script and the binary).
inline const std::vector<std::string> kThunderbirdExecutableNames = {"thunderbird", "thunderbird-bin"};

// Limits which processes count; an empty selector takes every Thunderbird process.
using ProcessSelector = std::function<bool(const STR_PROCESS&)>;

struct STR_THUNDERBIRD_PROCESS {
    int pid = 0;
    uint32_t uid = 0;  // its real user id: always the current user's
    std::string executablePath;  // empty when the command line names no Thunderbird executable
    std::string profile;         // the "-profile" argument, absolute; empty when not given
    std::vector<std::string> arguments;
};

// Only the current user's processes are found, tested and closed (their real user id is
// this process's real user id; root's own processes for root): another user's Thunderbird
// neither blocks a scan nor is asked to end. A Thunderbird of this user blocks a scan
// whatever profile it uses.
//
// True when a process of this user with that executable name (ignoring ASCII case) runs.
bool IsProcessRunning(std::string_view executableName);
// True when any Thunderbird process runs.
bool IsThunderbirdRunning(const ProcessSelector& select = {});
// Argument vector of the first process with that executable name; empty when none.
std::vector<std::string> GetProcessCommandLine(std::string_view executableName);
// From an argument vector: the Thunderbird executable (the first argument whose file name
// is a Thunderbird executable name) and the argument after "-profile" (or "--profile"),
// letter case kept. False, outputs unchanged, when no argument names the executable;
// profile unchanged when there is no "-profile".
bool ParseThunderbirdCommandLine(const std::vector<std::string>& arguments, std::string& executablePath,
                                 std::string& profile);
// The running Thunderbird main processes (content processes left out), with their
// executable and profile made absolute against the process's working folder.
// otherUsers (optional) receives how many Thunderbird main processes of other users were
// seen (and left alone) among those the selector takes.
std::vector<STR_THUNDERBIRD_PROCESS> FindThunderbirdProcesses(const ProcessSelector& select = {},
                                                              int* otherUsers = nullptr);

// Start-up step: when Thunderbird runs, remembers its executable and profile in
// app.settings, hands them to storeSettings (Apps/Thunderbird, Profiles/CommandLine), sets
// ThunderbirdClosedAtStart, shows the notice when DisplayExtraWarnings is 1 (the call returns
// when it was dismissed) and runs the guard (closeWindows when given: a front end that can
// close Thunderbird's windows; else CloseThunderbirdWindows). Returns whether Thunderbird was
// running; when not, app.settings keeps the stored values.
bool CheckThunderbirdAtStart(CTavixTApp& app, const std::function<void()>& showNotice,
                             const std::function<void(const CTavixTApp&)>& storeSettings,
                             const ProcessSelector& select = {}, const std::function<void()>& closeWindows = {});
// The Thunderbird guard: asks every Thunderbird main process to end and returns at once.
// Returns how many processes were asked.
int CloseThunderbirdWindows(const ProcessSelector& select = {});
// Starts app.settings.thunderbirdPath detached with "-profile" and the command-line profile
// (when it is an existing folder) and the extra arguments; never through a shell. Does
// nothing (false) when the executable is not an existing file.
bool StartThunderbird(const CTavixTApp& app, const std::vector<std::string>& extraArguments = {});
