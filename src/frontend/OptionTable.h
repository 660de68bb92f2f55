#pragma once
// The desktop program's command line read into a table of options, and the options that
// choose where its data lives.
#include <map>
#include <string>
#include <vector>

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
