#pragma once
// Checks made before a mail file is changed, without changing anything: is this still the
// file that was read, could it be written now, could a file be removed now; and the
// exclusive lock that keeps two acting runs apart.
#include <cstdint>
#include <string>

#include "platform/FileIo.h"
#include "platform/FileStamp.h"

// True when the regular file could be opened for writing now and no other program holds
// an advisory lock on it. Nothing is written. reason (when given) says why not.
bool CanWriteFile(const std::string& path, std::string* reason = nullptr);

// True when the file could be removed now, or nothing is there: its folder is writable and
// searchable, the folder's sticky bit allows it, neither the folder nor the file is
// immutable or append-only, and the name is no mount point. reason says why not.
bool CanRemoveFile(const std::string& path, std::string* reason = nullptr);

// An exclusive lock held through a lock file (created when missing, removed when released).
// Other processes and other CLockFile objects of this process that name the same file are
// refused (Busy) while it is held.
class CLockFile {
public:
    CLockFile() = default;
    ~CLockFile();
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    // Locked, Busy (someone else holds it) or Failed (the lock file cannot be made; reason
    // says why). A held lock is released first.
    FileLock Acquire(const std::string& path, std::string* reason = nullptr);
    void Release();
    bool Held() const { return handle != -1; }
    const std::string& Path() const { return lockPath; }

private:
    int handle = -1;
    std::string lockPath;
};
