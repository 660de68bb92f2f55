#pragma once
// The file operations of the storage code. Whole-file replacement never leaves a
// half-written or emptied file behind: the new bytes go to a temporary file in the
// target's folder, are flushed to disk, and the temporary file is then renamed over the
// target. Appends that cannot be completed are cut back, so a file only ever grows by
// whole blocks. Every file is opened and closed inside one call.
#include <functional>
#include <string>
#include <string_view>

enum class AtomicStage { Create, Write, Flush, Rename, Append };

// Replaces (or creates) path with exactly these bytes. False when any step fails; the
// previous file is then untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);
// Appends the bytes at the end of the file, creating it when missing. False when the file
// cannot be opened or not all bytes could be written (the file then keeps its old length).
bool AppendToFile(const std::string& path, std::string_view bytes);
// The whole content of a regular file; false when it is missing or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Empties an existing file; a missing file is not created (and that is success).
bool EmptyExistingFile(const std::string& path);
// Anything at all exists under this name.
bool PathExists(const std::string& path);

// Test seam: when set, the hook is asked before each stage and a true answer makes
// that stage fail (a failing Write or Append stage writes about half of the bytes first,
// as a full disk would). Pass an empty function to remove it.
using AtomicFaultHook = std::function<bool(AtomicStage stage, const std::string& path)>;
void SetAtomicFaultHook(AtomicFaultHook hook);
