/*
 * Finds the current user's processes by name through /proc, asks one to end, looks programs up on
 * PATH and starts programs detached from the caller. FindProcessesByName reads comm, the exe link,
 * cmdline, stat and status of each numeric /proc entry; the stat and status parsers below are
 * shared with RequestProcessEnd, which reads the owner again just before signalling.
 * StartDetachedProcess forks twice so the program ends up in its own session and is not the
 * caller's child, and learns of a failed exec through a close-on-exec pipe.
 */
#include "platform/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <strings.h>
#include "platform/FileLayer.h"

namespace {
std::string ReadSmallFile(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

std::string ReadLink(const std::string& path) {
    char buffer[4096];
    // readlink writes no terminator, so the returned length bounds the string; an error or an
    // empty link gives an empty string.
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// State letter of /proc/PID/stat; the name in parentheses may hold spaces and ")".
char ProcessState(const std::string& procDir) {
    const std::string stat = ReadSmallFile(procDir + "/stat");
    const size_t close = stat.rfind(')');
    // Example: "42 (a) b) S 1" has its last ")" just before " S", so close + 2 is 'S'; text too
    // short to reach that index yields '?'.
    if (close == std::string::npos || close + 2 >= stat.size()) return '?';
    return stat[close + 2];
}

// First field of the "Uid:" line of /proc/PID/status: the real user id. False when the
// line cannot be read (the process has ended, or its details are hidden from us).
bool RealUserId(const std::string& procDir, uint32_t& uid) {
    const std::string status = ReadSmallFile(procDir + "/status");
    // The leading newline anchors the match at a line start; the 5 then skips "\nUid:", blanks
    // follow, and digits are read up to the first non-digit.
    size_t line = status.rfind("\nUid:");
    if (line == std::string::npos) return false;
    size_t i = line + 5;
    while (i < status.size() && (status[i] == ' ' || status[i] == '\t')) ++i;
    if (i >= status.size() || status[i] < '0' || status[i] > '9') return false;
    uint64_t value = 0;
    for (; i < status.size() && status[i] >= '0' && status[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(status[i] - '0');
        // An id beyond 32 bits is rejected instead of wrapping.
        if (value > UINT32_MAX) return false;
    }
    uid = static_cast<uint32_t>(value);
    return true;
}

bool NameMatches(const std::string& candidate, const std::vector<std::string>& names) {
    if (candidate.empty()) return false;
    for (const auto& n : names)
        if (strcasecmp(candidate.c_str(), n.c_str()) == 0) return true;
    return false;
}
}  // namespace

uint32_t CurrentUserId() { return static_cast<uint32_t>(getuid()); }

std::string UserName(uint32_t uid) {
    struct passwd entry {};
    struct passwd* result = nullptr;
    // When the entry is missing or 16 KB cannot hold it, the numeric id is returned as text
    // instead.
    std::vector<char> buffer(16384);
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name && *result->pw_name)
        return result->pw_name;
    return std::to_string(uid);
}

std::vector<STR_PROCESS> FindProcessesByName(const std::vector<std::string>& names,
                                             std::vector<STR_PROCESS>* otherUsers) {
    std::vector<STR_PROCESS> found;
    if (otherUsers) otherUsers->clear();
    const uint32_t me = CurrentUserId();
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names made wholly of digits are processes; "self" and the other entries fail the
        // end check.
        if (pid <= 0 || !end || *end != '\0') continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        STR_PROCESS p;
        p.pid = static_cast<int>(pid);
        p.name = ReadSmallFile(dir + "/comm");
        while (!p.name.empty() && (p.name.back() == '\n' || p.name.back() == ' ' || p.name.back() == '\t')) p.name.pop_back();
        std::string exe = ReadLink(dir + "/exe");
        constexpr std::string_view deletedMark = " (deleted)";
        // The kernel appends " (deleted)" to the link of a replaced or removed executable;
        // stripping it lets the base name still match.
        if (exe.size() > deletedMark.size() && exe.ends_with(deletedMark)) exe.resize(exe.size() - deletedMark.size());
        p.executablePath = exe;
        const std::string cmdline = ReadSmallFile(dir + "/cmdline");
        size_t start = 0;
        // cmdline holds NUL-terminated arguments: "a\0b\0" gives "a" and "b", and the final NUL
        // adds no empty argument.
        while (start < cmdline.size()) {
            size_t nul = cmdline.find('\0', start);
            if (nul == std::string::npos) nul = cmdline.size();
            p.arguments.push_back(cmdline.substr(start, nul - start));
            start = nul + 1;
        }
        // A match on the short name, the executable's base name or argv[0]'s base name is enough,
        // each compared ASCII case-insensitively.
        const bool matches = NameMatches(p.name, names) || NameMatches(BaseName(p.executablePath), names) ||
                             (!p.arguments.empty() && NameMatches(BaseName(p.arguments[0]), names));
        if (!matches) continue;
        const char state = ProcessState(dir);
        // Zombies, dead entries and entries whose stat could not be read are skipped.
        if (state == 'Z' || state == 'X' || state == '?') continue;
        // Only the user's own processes count: another user's Thunderbird works on that
        // user's profiles, and is neither ours to wait for nor ours to end. A process whose
        // owner cannot be read is not taken as ours.
        const bool known = RealUserId(dir, p.uid);
        if (!known || p.uid != me) {
            // Another user's process is reported only when its owner was read.
            if (otherUsers && known) otherUsers->push_back(std::move(p));
            continue;
        }
        p.workingFolder = ReadLink(dir + "/cwd");
        found.push_back(std::move(p));
    }
    closedir(proc);
    return found;
}

bool RequestProcessEnd(int pid) {
    if (pid <= 0) return false;
    // Checked again at the last moment: a process id that was reused by another user's
    // process in between is not signalled (root could signal it).
    uint32_t uid = 0;
    if (!RealUserId("/proc/" + std::to_string(pid), uid) || uid != CurrentUserId()) return false;
    return kill(pid, SIGTERM) == 0;
}

std::string FindOnPath(const std::string& program) {
    // A name holding a slash is not searched for, so nothing is returned for it.
    if (program.empty() || program.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets the part after the last colon be tried too; empty parts, as in "/a::/b", are
    // skipped.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool StartDetachedProcess(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].empty()) return false;
    // Everything the children need is made before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers point into arguments, which outlives the call; each child works on its own copy
    // of this memory.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    // Close-on-exec lets a successful exec close the grandchild's write end, which the parent then
    // reads as end of file.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        // The middle child leaves at once, exiting 1 if the second fork failed; the grandchild,
        // already in a new session, is left without a parent to wait for it.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            if (devNull > 2) close(devNull);
        }
        execv(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see end of file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data when exec succeeded (close-on-exec).
    int error = 0;
    ssize_t n;
    // n is 0 when the pipe closed empty, after a successful exec or when no grandchild was made;
    // it is the size of an int when errno arrived.
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Success needs the middle child to have exited 0, so its second fork worked, and no errno to
    // have been reported.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}
