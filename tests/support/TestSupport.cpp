/*
 * Linux test helpers for files and processes. TempDir and Unchangeable are scope-bound:
 * constructors set state up, and destructors undo it while ignoring errors, so they never throw.
 * The file helpers move raw bytes without newline translation, so tests can compare exact content.
 * RunProgram runs a child with stdin on /dev/null and captures stdout and stderr in unlinked
 * temporary files, which it reads back after the child exits.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

// create_directory returns false when the name exists, so a collision just tries another random
// name. It gives up after 100 attempts.
TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("tavix-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            root = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Without owner rights, remove_all could fail on entries a test made read-only.
TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only files or folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

namespace {
// Sets or clears the immutable flag; false when the file system or the user cannot.
bool SetImmutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
}  // namespace

// Permission bits do not stop root, so root sets the immutable flag instead. Other users lose
// every write bit. works tells the test whether the file is really locked, and before keeps the
// mode to restore.
Unchangeable::Unchangeable(const fs::path& path) : target(path) {
    std::error_code ec;
    before = fs::status(path, ec).permissions();
    if (::geteuid() == 0) {
        immutable = works = SetImmutable(path, true);
        return;
    }
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    works = !ec;
}

// The guard undoes only what the constructor managed to do.
Unchangeable::~Unchangeable() {
    std::error_code ec;
    if (immutable) SetImmutable(target, false);
    else if (works) fs::permissions(target, before, fs::perm_options::replace, ec);
}

// Missing parent folders are created; a failed write throws instead of being ignored.
void WriteFile(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Keys are full path strings, so two snapshots of the same tree can be compared directly. A
// missing root gives an empty map.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
    return files;
}

fs::path Fixture(const std::string& relative) { return fs::path(TAVIX_TEST_FIXTURES) / relative; }

// Fixtures may be read-only where they live, so the copied entries gain owner read and write. The
// top gets owner_all so a copied folder can be listed and changed.
fs::path CopyFixture(const std::string& relative, const fs::path& dir) {
    const fs::path source = Fixture(relative);
    const fs::path target = dir / source.filename();
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
    return target;
}

namespace {
std::string Drain(int fd) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}
}  // namespace

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv) {
    CommandResult result;
    // Unlinking right after mkstemp leaves files that vanish when closed. The child inherits the
    // open descriptors and shares their offsets, which is why both are rewound after the wait.
    char outName[] = "/tmp/tavix-out-XXXXXX";
    char errName[] = "/tmp/tavix-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    unlink(outName);
    unlink(errName);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // putenv runs only in the child, so the test process's environment stays unchanged.
        for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; 127 marks that.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal is reported as 128 plus the signal number, so it never collides with a
    // normal exit code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(outFd, 0, SEEK_SET);
    lseek(errFd, 0, SEEK_SET);
    result.out = Drain(outFd);
    result.err = Drain(errFd);
    close(outFd);
    close(errFd);
    return result;
}

CommandResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    return RunProgram(TAVIX_CLI_PATH, args, extraEnv);
}

// Each "\n" becomes "\r\n", and existing "\r" bytes are kept, so "\r\n" in the input becomes
// "\r\r\n".
std::string Crlf(const std::string& lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

}  // namespace testsupport
