/*
 * Implements the descriptor-level file layer on Linux. CFile holds one POSIX descriptor from Open
 * until Close or destruction, and works through positioned reads and writes, Sync, Truncate and a
 * non-blocking flock. The free functions work by path. Before any system call, every write,
 * truncate, sync and removal asks one process-wide fault hook, and a refusal fails that step.
 * Reads, writes and syncs are tallied in shared atomic counters that FileCounters reads and
 * ResetFileCounters zeroes. Opening for CFile and for OpenRegularFileForReading goes through
 * OpenRegular, so only regular files are handed out.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <vector>

namespace {

// A plain function pointer held atomically, so it can be swapped while other threads write; the
// release store in SetFileFaultHook pairs with the acquire load in Allowed.
std::atomic<FileFaultHook> faultHook{nullptr};

// Statistics only, updated with relaxed ordering, so FileCounters may read each counter at a
// slightly different moment.
std::atomic<uint64_t> bytesRead{0};
std::atomic<uint64_t> bytesWritten{0};
std::atomic<uint64_t> readCalls{0};
std::atomic<uint64_t> writeCalls{0};
std::atomic<uint64_t> syncCalls{0};

// True when no hook is set or the hook approves; a false answer is what makes the caller fail the
// step.
bool Allowed(const STR_FILE_STEP& step) {
    FileFaultHook hook = faultHook.load(std::memory_order_acquire);
    return hook == nullptr || hook(step);
}

// Opens without waiting, refuses anything but a regular file, then makes the descriptor
// blocking again (reads of a regular file never wait on O_NONBLOCK anyway, but nothing
// later should depend on it). -1 with errno set on failure.
int OpenRegular(const std::string& path, int flags) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting on something like a FIFO before the type check can refuse
    // it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    // The type is tested on the descriptor, so it is the opened file that is checked and not
    // whatever the name leads to afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat itself fails, st stays zeroed, so the error reported is EINVAL.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int current = ::fcntl(fd, F_GETFL);
    if (current == -1 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) == -1) {
        // errno is kept across close, which may change it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { faultHook.store(hook, std::memory_order_release); }

STR_FILE_COUNTERS FileCounters() {
    STR_FILE_COUNTERS c;
    c.bytesRead = bytesRead.load();
    c.bytesWritten = bytesWritten.load();
    c.readCalls = readCalls.load();
    c.writeCalls = writeCalls.load();
    c.syncCalls = syncCalls.load();
    return c;
}

void ResetFileCounters() {
    bytesRead = 0;
    bytesWritten = 0;
    readCalls = 0;
    writeCalls = 0;
    syncCalls = 0;
}

CFile::~CFile() { Close(); }

// Closes any earlier descriptor first. With ReadWriteCreate, a missing file is made with O_EXCL
// and mode 0600 (less the umask), so created is true only when this call made it. If another
// process creates it between the two opens, EEXIST leads to opening that file, and created stays
// false.
bool CFile::Open(const std::string& path, Mode mode, bool* created) {
    Close();
    if (created) *created = false;
    lastError = 0;
    if (path.empty()) {
        lastError = ENOENT;
        return false;
    }
    const int flags = mode == Mode::Read ? O_RDONLY : O_RDWR;
    int fd = OpenRegular(path, flags);
    if (fd < 0 && errno == ENOENT && mode == Mode::ReadWriteCreate) {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 && created) *created = true;
        if (fd < 0 && errno == EEXIST) fd = OpenRegular(path, flags);  // made by someone else meanwhile
    }
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    handle = fd;
    openPath = path;
    return true;
}

void CFile::Close() {
    if (handle != -1) ::close(static_cast<int>(handle));
    handle = -1;
    openPath.clear();
}

// Never waits; EINTR is retried. The flock lock belongs to the open descriptor and ends with
// Close.
FileLock CFile::TryLock(bool exclusive) {
    if (handle == -1) return FileLock::Failed;
    int rc;
    do {
        rc = ::flock(static_cast<int>(handle), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return FileLock::Locked;
    lastError = errno;
    if (errno == EWOULDBLOCK) return FileLock::Busy;
    // The file system refuses flock altogether; LockUsable lets callers go on in that case.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return FileLock::Unsupported;
    return FileLock::Failed;
}

STR_FILE_IDENTITY CFile::Identity() {
    STR_FILE_IDENTITY id;
    struct stat st {};
    if (handle != -1 && ::fstat(static_cast<int>(handle), &st) == 0) {
        id.device = static_cast<uint64_t>(st.st_dev);
        id.inode = static_cast<uint64_t>(st.st_ino);
        id.valid = true;
    }
    return id;
}

int64_t CFile::Size() {
    struct stat st {};
    if (handle == -1 || ::fstat(static_cast<int>(handle), &st) != 0) {
        lastError = errno;
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

// Loops until length bytes are read or the end of the file is reached. Asking for 100 bytes at
// offset 950 of a 1000-byte file returns 50. On an error it returns -1, and bytes already placed
// in buffer are not counted.
int64_t CFile::ReadAt(int64_t offset, char* buffer, int64_t length) {
    if (handle == -1 || offset < 0 || length < 0) return -1;
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(static_cast<int>(handle), buffer + done, static_cast<size_t>(length - done),
                                  static_cast<off_t>(offset + done));
        readCalls.fetch_add(1, std::memory_order_relaxed);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError = errno;
            return -1;
        }
        if (n == 0) break;
        done += n;
        bytesRead.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    }
    return done;
}

// The hook is asked once for the whole set of pieces. Empty pieces are left out, so writing
// nothing makes no system call and returns true.
bool CFile::WriteAt(int64_t offset, std::span<const std::string_view> pieces) {
    if (handle == -1 || offset < 0) return false;
    STR_FILE_STEP step;
    step.step = FileStep::Write;
    step.handle = handle;
    step.offset = offset;
    step.bytes = pieces;
    step.path = openPath;
    if (!Allowed(step)) {
        lastError = EIO;
        return false;
    }
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (std::string_view p : pieces)
        if (!p.empty()) left.push_back({const_cast<char*>(p.data()), p.size()});
    size_t first = 0;
    int64_t at = offset;
    while (first < left.size()) {
        // pwritev takes at most IOV_MAX vectors a call, so longer lists go in several calls.
        const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::pwritev(static_cast<int>(handle), left.data() + first, count, static_cast<off_t>(at));
        writeCalls.fetch_add(1, std::memory_order_relaxed);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError = errno;
            return false;
        }
        // A zero-byte result would repeat forever, so it is reported as EIO.
        if (n == 0) {
            lastError = EIO;
            return false;
        }
        bytesWritten.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        at += n;
        // This skips the pieces written in full and trims the first partial one. With pieces of 10
        // and 20 bytes and n = 15, the first piece is dropped, and the second starts 5 bytes in
        // with 15 left, written next at offset + 15.
        size_t written = static_cast<size_t>(n);
        while (first < left.size() && written >= left[first].iov_len) {
            written -= left[first].iov_len;
            ++first;
        }
        if (written > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + written;
            left[first].iov_len -= written;
        }
    }
    return true;
}

bool CFile::WriteAt(int64_t offset, std::string_view bytes) {
    const std::string_view pieces[1] = {bytes};
    return WriteAt(offset, std::span<const std::string_view>(pieces));
}

// fsync covers the file's data only; a newly created or renamed name also needs SyncFolderOf.
bool CFile::Sync() {
    if (handle == -1) return false;
    STR_FILE_STEP step;
    step.step = FileStep::Sync;
    step.handle = handle;
    step.path = openPath;
    if (!Allowed(step)) {
        lastError = EIO;
        return false;
    }
    syncCalls.fetch_add(1, std::memory_order_relaxed);
    if (::fsync(static_cast<int>(handle)) != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

// The hook sees the new length as offset; the length may grow the file as well as shrink it.
bool CFile::Truncate(int64_t length) {
    if (handle == -1 || length < 0) return false;
    STR_FILE_STEP step;
    step.step = FileStep::Truncate;
    step.handle = handle;
    step.offset = length;
    step.path = openPath;
    if (!Allowed(step)) {
        lastError = EIO;
        return false;
    }
    int rc;
    do {
        rc = ::ftruncate(static_cast<int>(handle), static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

// Returns the raw descriptor, or -1 with error set when given; the caller gives it back with
// CloseFileHandle.
intptr_t OpenRegularFileForReading(const std::string& path, int* error) {
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0 && error) *error = errno;
    return fd;
}

void CloseFileHandle(intptr_t handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

// Follows symbolic links and accepts any kind of entry, so a dangling link counts as missing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

STR_FILE_IDENTITY FileIdentityOf(const std::string& path) {
    STR_FILE_IDENTITY id;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        id.device = static_cast<uint64_t>(st.st_dev);
        id.inode = static_cast<uint64_t>(st.st_ino);
        id.valid = true;
    }
    return id;
}

// lstat makes a symbolic link itself the thing removed, not its target. A missing name is success
// and a folder is refused. The hook is asked only when there is something to remove. ENOENT from
// unlink means it vanished meanwhile, which still counts as success.
bool RemoveFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    STR_FILE_STEP step;
    step.step = FileStep::Remove;
    step.path = path;
    if (!Allowed(step)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Makes the folder's entries durable, so that a created, renamed or removed name survives a crash.
// The hook sees the folder's path. False when the folder cannot be opened or synced.
bool SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    STR_FILE_STEP step;
    step.step = FileStep::Sync;
    step.handle = fd;
    step.path = folder;
    bool ok = Allowed(step);
    if (ok) {
        syncCalls.fetch_add(1, std::memory_order_relaxed);
        ok = ::fsync(fd) == 0;
    }
    ::close(fd);
    return ok;
}
