#pragma once
// What a file was when it was looked at: which file (device and inode), how long, and when
// it was last modified (to the nanosecond where the file system keeps it). Two stamps are
// equal only when nothing of this changed in between.
#include <cstdint>
#include <string>

struct STR_FILE_STAMP {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool valid = false;
    bool operator==(const STR_FILE_STAMP&) const = default;
};

// The stamp of a regular file; not valid when it cannot be read or is no regular file.
STR_FILE_STAMP FileStampOf(const std::string& path);
