#pragma once
// Rules of the desktop program's start-up and shutdown that need no window: the
// command-line option table, the Thunderbird notice, the server tool's arguments, the
// single-instance names and the window state written when the main window closes.
#include <map>
#include <string>
#include <vector>

#include "frontend/ProductAddresses.h"

#include "frontend/MainWindowLayout.h"

struct CAppSettings;

// Each argument in turn: a switch ("/Name", "-Name" or "--name") is recorded under its name
// without the prefix with the value "TRUE" and becomes the pending switch; a plain argument
// after a pending switch becomes its value. Names keep their case. A long option ("--name")
// takes the next argument as its value unless that begins with "-", so "--data-dir /path" works.
using OptionTable = std::map<std::string, std::string>;
OptionTable ParseCommandLineOptions(const std::vector<std::string>& arguments);
// The data folder given with "--data-dir DIR" (or "/data-dir DIR"); empty when none.
std::string DataDirOption(const OptionTable& options);
bool WinStartOption(const OptionTable& options);
// The options of this run that choose where its data lives ("--data-dir" and the folder,
// made absolute), for a later run that must use the same data (the autostart entry).
std::vector<std::string> DataChoosingArguments(const OptionTable& options);

// The mutex GUID: the single-instance lock and the local server are named with it.
inline constexpr const char* kInstanceGuid = "{D4AC6270-21D9-47BA-8335-F22FF440C3D4}";
// File names (inside the user's runtime folder) of the lock and of the local server.
std::string InstanceLockName();
std::string InstanceServerName();
// The message a second instance sends to the first.
inline constexpr const char* kRaiseRequest = "raise\n";

// The notice shown before a running Thunderbird is closed at start-up.
struct STR_THUNDERBIRD_NOTICE {
    std::string caption, text, extraText, button1;
};
STR_THUNDERBIRD_NOTICE ThunderbirdNotice(const std::string& productName);

// The server tool "kelvo" in the executable's folder and its arguments:
// "/import:thunderbird" and the full path of Profiles.lst (one argument, never through a shell).
std::string ServerToolPath(const std::string& executableFolder);
std::vector<std::string> ServerToolArguments(const std::string& dataFolder);
// The user guide that Help/Topics opens.
std::string HelpFilePath(const std::string& executableFolder);

// Closing: the window state (2 maximised, 1 minimised, 0 normal with the rectangle in
// screen pixels), the view and whether the menu bar is shown go into the settings that
// SaveMainWindowSettings writes.
void ApplyClosingWindowState(CAppSettings& settings, bool maximised, bool minimised, const STR_RECT& normalRect,
                             int mainView, bool menuShown);
