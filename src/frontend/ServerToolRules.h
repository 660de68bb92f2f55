#pragma once
// The server tool's start-up and texts without Qt: which profiles it works on (from the
// arguments the main window starts it with, or --profile), and the texts of its window.
#include <string>
#include <vector>

struct STR_SERVER_TOOL_START {
    std::vector<std::string> profiles;  // profile folders, each ending in "/"
    std::string profilesList;           // the Profiles.lst it was given, if any
    std::string dataDir;                // --data-dir
    std::string error;                  // not empty: the arguments are wrong (say it and stop)
    bool help = false;
};

// Arguments after the program name: "/import:thunderbird" followed by the path of
// Profiles.lst (as the next argument, or in the same one, quoted or not), "--profile DIR"
// (repeatable), "--data-dir DIR", "--help". With Profiles.lst the profiles are those it lists
// and those in Thunderbird's default places (as the main window finds them).
STR_SERVER_TOOL_START ParseServerToolArguments(const std::vector<std::string>& arguments);

// The usage text of kelvo.
std::string ServerToolUsage();

// The names of the actions on duplicates as the window offers them, in the order of
// ServerAction (display, move to Trash, mark as deleted).
const std::vector<std::string>& ServerActionNames();
