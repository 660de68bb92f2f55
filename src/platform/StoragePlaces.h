#pragma once
// Where the operating system keeps per-user and shared configuration and data, and
// who counts as an administrator. Folder paths end with exactly one "/".
#include <string>

// Folder of the running executable.
std::string ExecutableFolder();
// Full path of the running executable; empty when the system does not tell.
std::string ExecutablePath();
// $XDG_DATA_HOME, else ~/.local/share/ (the user's application-data folder).
std::string UserDataHome();
// $XDG_CONFIG_HOME, else ~/.config/.
std::string UserConfigHome();
// The machine's shared data folder: /var/lib/.
std::string CommonDataHome();
// The machine's shared configuration folder: /etc/xdg/.
std::string CommonConfigHome();
// Effective uid 0, or a member of the group sudo, wheel or admin.
bool IsUserAdministrator();
// Creates one folder level (no intermediate folders). True when it exists afterwards.
bool CreateFolderOneLevel(const std::string& folder);
bool FolderExists(const std::string& path);
