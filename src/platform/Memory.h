#pragma once
// The process's own memory.
#include <cstddef>
#include <memory_resource>

namespace platform {

// Memory straight from the system in blocks of whole pages, each given back whole when it
// is freed. The upstream of a pool for short-lived work with many small blocks: they then
// never lie between the long-lived blocks of the ordinary heap.
std::pmr::memory_resource* PageMemory();

// Gives the pages of freed memory back to the system. Short-lived work that allocates many
// small blocks between long-lived ones (a summary file's parse between the records made
// from it) leaves holes that the allocator keeps; a large store would pay for them all.
void ReleaseFreedMemory();

}  // namespace platform
