#pragma once
// Process services of the operating system: finding processes by executable name, their
// command lines, ending them, and starting a program detached from this one.
#include <string>
#include <vector>

struct STR_PROCESS {
    int pid = 0;
    std::string name;                    // the executable name the system keeps for the process
    std::string executablePath;          // the running image; empty when it cannot be read
    std::string workingFolder;           // empty when it cannot be read
    std::vector<std::string> arguments;  // the argument vector, letter case kept
};

// Every live process (zombies left out) whose executable name, image name or first
// argument's file name equals one of names, ignoring ASCII case. Empty on any failure.
std::vector<STR_PROCESS> FindProcessesByName(const std::vector<std::string>& names);
// Asks the process to end (SIGTERM on Linux). False when it cannot be signalled.
bool RequestProcessEnd(int pid);
// Runs arguments[0] with the argument vector, never through a shell, detached from this
// process (own session, standard streams on /dev/null); returns at once. False when the
// program could not be started.
bool StartDetachedProcess(const std::vector<std::string>& arguments);
// Full path of a program name without "/" found on PATH; empty when not found.
std::string FindOnPath(const std::string& program);
