#pragma once
// Whole-file replacement that never leaves a half-written or emptied file behind:
// the new bytes go to a temporary file in the target's folder, are flushed to disk,
// and the temporary file is then renamed over the target.
#include <functional>
#include <string>
#include <string_view>

enum class AtomicStage { Create, Write, Flush, Rename };

// Replaces (or creates) path with exactly these bytes. False when any step fails; the
// previous file is then untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Test seam: when set, the hook is asked before each stage and a true answer makes
// that stage fail (a failing Write stage writes about half of the bytes first, like a
// full disk would). Pass an empty function to remove it.
using AtomicFaultHook = std::function<bool(AtomicStage stage, const std::string& path)>;
void SetAtomicFaultHook(AtomicFaultHook hook);
