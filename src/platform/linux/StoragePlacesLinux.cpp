/*
 * Resolves the places the program uses: its own executable and folder, per-user data and
 * configuration folders from the XDG variables with fallbacks below the home folder, fixed
 * system-wide folders, whether the user counts as an administrator, and single-folder checks and
 * creation. Every folder these functions return ends with a slash.
 */
#include "platform/StoragePlaces.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::string WithSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // HOME wins when set and non-empty, then the password entry, then the root folder.
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return WithSlash(value);
    // Example: with the variable unset and HOME "/home/u", ".config" gives "/home/u/.config/".
    return WithSlash(WithSlash(HomeFolder()) + fallbackBelowHome);
}
}  // namespace

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator; the returned length builds the string.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ExecutableFolder() {
    const std::string path = ExecutablePath();
    if (path.empty()) return "./";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string UserDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string CommonDataHome() { return "/var/lib/"; }
std::string CommonConfigHome() { return "/etc/xdg/"; }

bool IsUserAdministrator() {
    // Effective root counts at once; otherwise membership in a group named sudo, wheel or admin
    // decides.
    if (geteuid() == 0) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        const group* g = getgrgid(groups[static_cast<size_t>(i)]);
        if (!g || !g->gr_name) continue;
        if (std::strcmp(g->gr_name, "sudo") == 0 || std::strcmp(g->gr_name, "wheel") == 0 ||
            std::strcmp(g->gr_name, "admin") == 0)
            return true;
    }
    return false;
}

bool CreateFolderOneLevel(const std::string& folder) {
    if (folder.empty()) return false;
    if (FolderExists(folder)) return true;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Only the last level is made, with 0777 before the umask; a mkdir failure still counts as
    // success when the folder now exists, as after a concurrent creation.
    return mkdir(path.c_str(), 0777) == 0 || FolderExists(folder);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
