#include "platform/FileGuards.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Say(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The inode flags that forbid changes (0 when the file system keeps none).
int ProtectionFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags & (FS_IMMUTABLE_FL | FS_APPEND_FL);
}

}  // namespace

STR_FILE_STAMP FileStampOf(const std::string& path) {
    STR_FILE_STAMP stamp;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    stamp.valid = true;
    return stamp;
}

bool CanWriteFile(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Say(reason, "cannot be opened for writing (" + ErrorText(errno) + ")");
        return false;
    }
    bool ok = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Say(reason, "is not a regular file");
        ok = false;
    } else if (ProtectionFlags(fd) != 0) {
        Say(reason, "is immutable or append-only");
        ok = false;
    } else {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno == EWOULDBLOCK) {
            Say(reason, "is locked by another program");
            ok = false;
        }
        // Released by close; a file system without locks cannot be locked by anyone else.
    }
    ::close(fd);
    return ok;
}

bool CanRemoveFile(const std::string& path, std::string* reason) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0) {
        if (errno == ENOENT) return true;
        Say(reason, "cannot be examined (" + ErrorText(errno) + ")");
        return false;
    }
    if (S_ISDIR(file.st_mode)) {
        Say(reason, "is a folder");
        return false;
    }
    const std::string folder = FolderOf(path);
    // The kernel's own test for a removal: write and search permission on the folder
    // (this also catches a read-only file system and an immutable folder).
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        Say(reason, "its folder is not writable (" + ErrorText(errno) + ")");
        return false;
    }
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        Say(reason, "its folder cannot be examined (" + ErrorText(errno) + ")");
        return false;
    }
    // A sticky folder lets only the owner of the file or of the folder remove it (and a
    // process with CAP_FOWNER, taken here as the super-user).
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && me != file.st_uid && me != dir.st_uid) {
        Say(reason, "its folder is sticky and owned by someone else");
        return false;
    }
    if (file.st_dev != dir.st_dev) {
        Say(reason, "is a mount point");
        return false;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const int flags = ProtectionFlags(dirFd);
        ::close(dirFd);
        if (flags != 0) {
            Say(reason, "its folder is immutable or append-only");
            return false;
        }
    }
    if (S_ISREG(file.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
        if (fd >= 0) {
            const int flags = ProtectionFlags(fd);
            ::close(fd);
            if (flags != 0) {
                Say(reason, "is immutable or append-only");
                return false;
            }
        }
    }
    return true;
}

CLockFile::~CLockFile() { Release(); }

FileLock CLockFile::Acquire(const std::string& path, std::string* reason) {
    Release();
    // The lock file is removed on release, so the lock is only ours when, after locking,
    // the name still leads to the file we locked; otherwise try again with the new file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            Say(reason, "the lock file cannot be created (" + ErrorText(errno) + ")");
            return FileLock::Failed;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                Say(reason, "another run holds the lock");
                return FileLock::Busy;
            }
            Say(reason, "the lock file cannot be locked (" + ErrorText(error) + ")");
            return FileLock::Failed;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // Which process holds it, for a person who finds the file.
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
            }
            handle = fd;
            lockPath = path;
            return FileLock::Locked;
        }
        ::close(fd);
    }
    Say(reason, "the lock file keeps changing");
    return FileLock::Failed;
}

void CLockFile::Release() {
    if (handle == -1) return;
    // Removed while still locked, so that no other run can lock the old file and take it
    // for the current one.
    ::unlink(lockPath.c_str());
    ::close(handle);
    handle = -1;
    lockPath.clear();
}
