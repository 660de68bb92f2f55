#pragma once
// Files beside the desktop program's executable: the server tool with its arguments, and
// the user guide.
#include <string>
#include <vector>

// The server tool "kelvo" in the executable's folder and its arguments:
// "/import:thunderbird" and the full path of Profiles.lst (one argument, never through a shell).
std::string ServerToolPath(const std::string& executableFolder);
std::vector<std::string> ServerToolArguments(const std::string& dataFolder);
// The user guide that Help/Topics opens.
std::string HelpFilePath(const std::string& executableFolder);
