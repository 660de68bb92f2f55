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

// A range of addresses that takes memory only where it is written, and gives whole pages
// back on request (they read as zeros afterwards): for reading a large file a piece at a
// time at the places its bytes belong.
class CSparseBuffer {
public:
    CSparseBuffer() = default;
    CSparseBuffer(const CSparseBuffer&) = delete;
    CSparseBuffer& operator=(const CSparseBuffer&) = delete;
    ~CSparseBuffer();
    // False when the addresses cannot be had.
    bool Reserve(size_t bytes);
    char* Data() const { return data; }
    size_t Size() const { return size; }
    // Gives back the whole pages inside [from, to).
    void GiveBack(size_t from, size_t to);
    // As GiveBack, but the memory of those pages, with the bytes it holds, goes to the pages
    // from `into` on (rounded up to a page), which must hold nothing still needed: writing
    // there then costs no page fault, and a fault a page costs more than the bytes written
    // (most of all on a virtual machine). Where that range does not fit beside [from, to)
    // inside the buffer, the pages go back to the system as with GiveBack. Returns the end of
    // the pages that received memory (`into` rounded up when none did).
    size_t GiveBackInto(size_t from, size_t to, size_t into);
    static constexpr size_t kPage = 4096;

private:
    char* data = nullptr;
    size_t size = 0;
};

}  // namespace platform
