/*
 * Implements FileLayer.h with plain POSIX calls. ReplaceFileAtomically writes into a mkstemp file
 * beside the target, syncs it, renames it over the target and then syncs the folder. AppendToFile
 * cuts a failed append back to the length seen at open. One process-wide AtomicFaultHook, set by
 * SetAtomicFaultHook, is asked before each stage. ReadWholeFile opens through
 * OpenRegularFileForReading, so only regular files are read.
 */
#include "platform/FileLayer.h"

#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// A function-local static, built on first use whatever the order of static initialisation; it is
// read and assigned with no lock.
AtomicFaultHook& FaultHook() {
    static AtomicFaultHook hook;
    return hook;
}

bool Faulted(AtomicStage stage, const std::string& path) {
    const AtomicFaultHook& hook = FaultHook();
    return hook && hook(stage, path);
}

// write may take fewer bytes than asked, so this loops until all are written. EINTR is retried,
// and any other error returns false with part of the data already written.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The rename is durable only once the folder entry itself is on disk.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
}  // namespace

void SetAtomicFaultHook(AtomicFaultHook hook) { FaultHook() = std::move(hook); }

bool ReplaceFileAtomically(const std::string& givenPath, std::string_view bytes) {
    if (givenPath.empty()) return false;
    // A file kept elsewhere through a symbolic link is replaced where it lives, and the
    // link stays.
    std::string path = givenPath;
    struct stat link {};
    // realpath resolves the whole chain, so the temporary file and the rename go to the real
    // target's folder and the link is left as it was; a dangling link fails here.
    if (lstat(givenPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(givenPath.c_str(), nullptr);
        if (!real) return false;
        path = real;
        free(real);
    }
    // The temporary file sits beside the target so that rename stays on one file system. mkstemp
    // needs a writable buffer ending in XXXXXX.
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (Faulted(AtomicStage::Create, path)) return false;
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    const std::string tempPath(name.data());
    // Closes the descriptor when it is still open and removes the temporary file, so every failure
    // after mkstemp leaves no temporary file behind.
    auto fail = [&](bool isOpen) {
        if (isOpen) close(fd);
        unlink(tempPath.c_str());
        return false;
    };

    // The new file keeps the old one's permissions; a new file gets the usual ones.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        // mkstemp creates with 0600, so the old mode bits are copied, 07777 keeping setuid, setgid
        // and sticky; the owner is not copied.
        fchmod(fd, old.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; with
        // umask 022 the file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }

    if (Faulted(AtomicStage::Write, path)) {
        WriteAll(fd, bytes.data(), bytes.size() / 2);
        return fail(true);
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) return fail(true);
    if (Faulted(AtomicStage::Flush, path) || fsync(fd) != 0) return fail(true);
    // close can still report a deferred error; the descriptor is gone either way, hence
    // fail(false).
    if (close(fd) != 0) return fail(false);
    if (Faulted(AtomicStage::Rename, path) || rename(tempPath.c_str(), path.c_str()) != 0) return fail(false);
    // A failed folder sync is ignored, because the rename has already taken effect.
    SyncFolder(FolderOf(path));
    return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    // O_APPEND puts each write at the current end; a new file gets 0666 less the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    // The size seen before writing is the length to cut back to; when fstat fails, no cut-back is
    // tried.
    const bool sized = fstat(fd, &st) == 0;
    bool ok;
    if (Faulted(AtomicStage::Append, path)) {
        WriteAll(fd, bytes.data(), bytes.size() / 2);
        ok = false;
    } else {
        ok = WriteAll(fd, bytes.data(), bytes.size());
    }
    // For a 1000-byte file whose 200-byte append stops after 120 bytes, the file is cut back to
    // 1000 bytes.
    if (!ok && sized && ftruncate(fd, st.st_size) != 0) {
        // The cut-back failed as well; nothing more can be done here.
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = static_cast<int>(OpenRegularFileForReading(path));
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    // The stat size only pre-sizes the string; reading goes on until read returns 0, so bytes
    // added after fstat are read too.
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool EmptyExistingFile(const std::string& path) {
    // The open below has no O_CREAT, so a file removed between this check and the open makes the
    // call return false.
    if (!PathExists(path)) return true;
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    return close(fd) == 0;
}

// stat follows links, so a dangling link counts as not existing.
bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}
