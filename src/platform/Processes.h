#pragma once
// Process services of the operating system: finding processes by executable name, their
// command lines, ending them, and starting a program detached from this one.
#include <cstdint>
#include <string>
#include <vector>

struct STR_PROCESS {
    int pid = 0;
    std::string name;                    // the executable name the system keeps for the process
    std::string executablePath;          // the running image; empty when it cannot be read
    std::string workingFolder;           // empty when it cannot be read
    std::vector<std::string> arguments;  // the argument vector, letter case kept
    uint32_t uid = 0;                    // the real user id of the process
};

// Every live process (zombies left out) of the current user whose executable name, image
// name or first argument's file name equals one of names, ignoring ASCII case. A process
// belongs to the current user when its real user id is this process's real user id (root
// too sees only root's own processes). Matching processes of other users are never
// returned; they go to otherUsers when it is given. Empty on any failure.
std::vector<STR_PROCESS> FindProcessesByName(const std::vector<std::string>& names,
                                             std::vector<STR_PROCESS>* otherUsers = nullptr);
// The real user id of this process.
uint32_t CurrentUserId();
// The login name of a user id; the decimal id when the system knows no name for it.
std::string UserName(uint32_t uid);
// Asks the process to end (SIGTERM on Linux). False when it cannot be signalled or is not
// the current user's own process.
bool RequestProcessEnd(int pid);
// Runs arguments[0] with the argument vector, never through a shell, detached from this
// process (own session, standard streams on /dev/null); returns at once. False when the
// program could not be started.
bool StartDetachedProcess(const std::vector<std::string>& arguments);
// Full path of a program name without "/" found on PATH; empty when not found.
std::string FindOnPath(const std::string& program);
