#pragma once
// A thin layer over the file calls that change users' mailfolders: positioned reads and
// writes, flush to disk, truncation, advisory locks, removal. Every call reports its
// result; nothing throws. Two process-wide services sit here because every changing
// call passes through this layer: byte counters (for benchmarks) and a fault seam that
// tests use to make a call fail or to end the process just before it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class FileStep { Write, Sync, Truncate, Remove };

// One changing call, as the fault seam sees it before the call is made.
struct STR_FILE_STEP {
    FileStep step = FileStep::Write;
    intptr_t handle = -1;                     // platform handle of the open file; -1 for Remove
    int64_t offset = 0;                       // Write: first byte written; Truncate: new length
    std::span<const std::string_view> bytes;  // Write: the pieces, in order
    std::string_view path;                    // Remove: the file; otherwise the path it was opened with
};

// Called before every Write, Sync, Truncate and Remove of this layer. Returning false makes
// that call fail without doing anything, as if the system had refused it (error EIO).
// Null (the default) lets every call through. Meant for tests.
using FileFaultHook = bool (*)(const STR_FILE_STEP& step);
void SetFileFaultHook(FileFaultHook hook);

struct STR_FILE_COUNTERS {
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    uint64_t readCalls = 0;
    uint64_t writeCalls = 0;
    uint64_t syncCalls = 0;
};
STR_FILE_COUNTERS FileCounters();
void ResetFileCounters();

// Device and file number: two paths name the same file when both are equal.
struct STR_FILE_IDENTITY {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool valid = false;
    bool operator==(const STR_FILE_IDENTITY&) const = default;
};

// Unsupported: the file system offers no such locks (so no other program holds one).
enum class FileLock { Locked, Busy, Unsupported, Failed };

class CFile {
public:
    enum class Mode {
        Read,             // existing file, read only
        ReadWrite,        // existing file, read and write, never truncated
        ReadWriteCreate,  // as ReadWrite, created empty when missing
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // `created` (optional) tells whether this call made the file.
    bool Open(const std::string& path, Mode mode, bool* created = nullptr);
    void Close();
    bool IsOpen() const { return handle != -1; }
    intptr_t Handle() const { return handle; }
    const std::string& Path() const { return openPath; }
    int LastError() const { return lastError; }

    // An advisory lock without waiting: Busy when another open file holds a conflicting one.
    // Released by Close.
    FileLock TryLock(bool exclusive);
    STR_FILE_IDENTITY Identity();
    int64_t Size();  // -1 on failure
    // Reads up to length bytes at offset; fewer only at the end of the file. -1 on failure.
    int64_t ReadAt(int64_t offset, char* buffer, int64_t length);
    // Writes all pieces one after the other from offset (one gather call when the system
    // takes it whole). False unless every byte was written.
    bool WriteAt(int64_t offset, std::span<const std::string_view> pieces);
    bool WriteAt(int64_t offset, std::string_view bytes);
    bool Sync();  // data and size reach the disk
    bool Truncate(int64_t length);

private:
    intptr_t handle = -1;
    std::string openPath;
    int lastError = 0;
};

// Opens an existing file for reading, but only a regular file: the open never waits (a FIFO
// without a writer), and a FIFO, a device (also through a symbolic link, such as one to
// /dev/zero), a socket or a folder is refused. Every reader of users' files opens through
// here (CFile::Open does the same check). Returns the platform handle, or -1 with the
// error number in error (when given).
intptr_t OpenRegularFileForReading(const std::string& path, int* error = nullptr);
// Closes a handle from OpenRegularFileForReading.
void CloseFileHandle(intptr_t handle);

bool FileExists(const std::string& path);
// Size of a file, -1 when it cannot be read.
int64_t FileSizeOf(const std::string& path);
STR_FILE_IDENTITY FileIdentityOf(const std::string& path);
// Removes a file (not a folder); true when it is gone afterwards.
bool RemoveFile(const std::string& path);
// Makes a newly created or removed name in the file's folder reach the disk.
bool SyncFolderOf(const std::string& path);
