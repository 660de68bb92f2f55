#pragma once
// The names that keep the desktop program to one running instance: its lock file, its
// local server and the message a second instance sends.
#include <string>

// The mutex GUID: the single-instance lock and the local server are named with it.
inline constexpr const char* kInstanceGuid = "{D4AC6270-21D9-47BA-8335-F22FF440C3D4}";
// File names (inside the user's runtime folder) of the lock and of the local server.
std::string InstanceLockName();
std::string InstanceServerName();
// The message a second instance sends to the first.
inline constexpr const char* kRaiseRequest = "raise\n";
