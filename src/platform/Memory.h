#pragma once
// The process's own memory.
#include <algorithm>
#include <cstddef>
#include <iterator>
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

// Gives memory to the whole pages inside [p, p + bytes) at once, as writing them would. A
// page fault costs far more than the page (on a virtual machine some 15 µs a page), so a
// large block about to be filled is faulted in by one call instead of page by page. Nothing
// is done for a small range, or where the system cannot do it.
void PrepareForWriting(void* p, size_t bytes);

// PrepareForWriting for the room a vector has reserved beyond its elements.
template <class Vector>
void PrepareReservedRoom(Vector& v) {
    PrepareForWriting(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(*v.data()));
}

// reserve(capacity) for a vector (or string) that is then filled: the new block's pages are
// had at once, before the elements move there (a plain reserve faults them in one by one).
template <class Vector>
void ReserveFilled(Vector& v, size_t capacity) {
    if (capacity <= v.capacity()) return;
    Vector bigger(v.get_allocator());
    bigger.reserve(capacity);
    PrepareReservedRoom(bigger);
    bigger.insert(bigger.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(bigger);
}

// Before a vector grows within its reserved room to newSize elements: the pages it grows
// into are had a step of 256 KiB at a time (one call a step, not a fault a page).
template <class Vector>
void PrepareGrowth(Vector& v, size_t newSize) {
    constexpr size_t kStep = 256 * 1024;
    const size_t element = sizeof(*v.data());
    const size_t from = v.size() * element;
    const size_t to = std::min(newSize, v.capacity()) * element;
    if (to <= from || (from != 0 && from / kStep == to / kStep)) return;
    const size_t end = std::min(v.capacity() * element, (to / kStep + 1) * kStep);
    PrepareForWriting(reinterpret_cast<char*>(v.data()) + from, end - from);
}

// Room for one more element, had as ReserveFilled: twice the room when the vector is full.
template <class Vector>
void RoomForOneMore(Vector& v) {
    if (v.size() == v.capacity()) ReserveFilled(v, std::max<size_t>(64, v.capacity() * 2));
}

// A range of addresses that takes memory only where it is written: for reading a large file
// a piece at a time at places that may lie far into it.
class CSparseBuffer {
public:
    CSparseBuffer() = default;
    CSparseBuffer(const CSparseBuffer&) = delete;
    CSparseBuffer& operator=(const CSparseBuffer&) = delete;
    ~CSparseBuffer();
    // False when the addresses cannot be had.
    bool Reserve(size_t bytes);
    // Gives the addresses and their memory back.
    void Release();
    char* Data() const { return data; }
    size_t Size() const { return size; }

private:
    char* data = nullptr;
    size_t size = 0;
};

}  // namespace platform
