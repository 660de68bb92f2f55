/*
 * Hands out page-granular memory straight from anonymous private mappings: a process-wide
 * polymorphic memory resource, a sparse buffer that reserves address space without backing it, a
 * hint that pre-faults a large range for writing, and a request that the C heap give free pages
 * back. The resource and the buffer map one byte for a zero-byte request and unmap with the same
 * rounding, so every release must pass the size that was mapped.
 */
#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace platform {

namespace {

class CPageMemory final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // mmap only promises page alignment, so a stricter alignment is refused rather than
        // returned unmet.
        if (alignment > 4096) throw std::bad_alloc();
        void* p = mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t) override { munmap(p, bytes == 0 ? 1 : bytes); }
    // Equal only to itself: blocks from one mapping resource may be freed only through that same
    // object.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

std::pmr::memory_resource* PageMemory() {
    static CPageMemory memory;
    return &memory;
}

void PrepareForWriting(void* p, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it, and the pages fault as before
#endif
    constexpr size_t kPage = 4096;
    constexpr size_t kWorthIt = 16 * kPage;
    // Only whole pages inside the range are advised: p at 0x1010 with 0x20000 bytes gives 0x2000
    // to 0x21000, 31 pages, which passes the 16-page threshold.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) / kPage * kPage;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / kPage * kPage;
    if (!p || to < from + kWorthIt) return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void ReleaseFreedMemory() {
    // glibc returns whole free pages of every arena, not only the top of the heap.
    malloc_trim(0);
}

CSparseBuffer::~CSparseBuffer() {
    if (data) munmap(data, size == 0 ? 1 : size);
}

void CSparseBuffer::Release() {
    if (data) munmap(data, size == 0 ? 1 : size);
    data = nullptr;
    size = 0;
}

bool CSparseBuffer::Reserve(size_t bytes) {
    Release();
    // MAP_NORESERVE maps without reserving swap, so untouched pages cost nothing; Release runs
    // first, so a failed map leaves the buffer empty.
    void* p = mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    data = static_cast<char*>(p);
    size = bytes;
    return true;
}

}  // namespace platform
