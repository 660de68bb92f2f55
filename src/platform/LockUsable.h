#pragma once
// Whether a lock attempt lets the caller go on.
#include "platform/FileIo.h"

// Locked, or the file system cannot lock at all (then no other program can hold a lock either).
inline bool LockUsable(FileLock lock) { return lock == FileLock::Locked || lock == FileLock::Unsupported; }
