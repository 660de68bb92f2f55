#pragma once
// The process's own memory.

namespace platform {

// Gives the pages of freed memory back to the system. Short-lived work that allocates many
// small blocks between long-lived ones (a summary file's parse between the records made
// from it) leaves holes that the allocator keeps; a large store would pay for them all.
void ReleaseFreedMemory();

}  // namespace platform
