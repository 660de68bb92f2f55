// The sparse buffer a large summary is read into a piece at a time: pages given back read as
// zeros, and pages whose memory moved ahead take their bytes along and leave zeros behind.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Memory.h"

namespace {

constexpr size_t kPage = platform::CSparseBuffer::kPage;

bool AllZero(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(SparseBuffer, PagesGivenBackOrMovedAheadReadAsZerosAndTakeWrites) {
    struct STR_CASE {
        const char* name;
        size_t from, to, into;
        size_t readyTo;  // what GiveBackInto returns
    };
    // 64 pages; the first 16 written.
    const STR_CASE cases[] = {
        {"moved ahead of the written bytes", 0, 8 * kPage, 16 * kPage, 24 * kPage},
        {"a part page at either end stays", 100, 8 * kPage + 100, 16 * kPage, 23 * kPage},
        {"into rounded up to a page", 0, 8 * kPage, 16 * kPage - 10, 24 * kPage},
        {"does not fit at the end: given back", 0, 8 * kPage, 60 * kPage, 60 * kPage},
        {"would overlap itself: given back", 0, 8 * kPage, 4 * kPage, 4 * kPage},
        {"nothing whole inside: nothing moves", 10, kPage - 10, 16 * kPage, 16 * kPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CSparseBuffer buffer;
        ASSERT_TRUE(buffer.Reserve(64 * kPage));
        char* d = buffer.Data();
        std::memset(d, 'x', 16 * kPage);
        EXPECT_EQ(buffer.GiveBackInto(c.from, c.to, c.into), c.readyTo);
        const size_t start = (c.from + kPage - 1) / kPage * kPage;
        const size_t end = c.to / kPage * kPage;
        // Given back: zeros; around them the bytes stay.
        if (end > start) {
            EXPECT_TRUE(AllZero(d + start, end - start));
        }
        for (const size_t at : {size_t{0}, start - (start ? 1 : 0), end, 16 * kPage - 1}) {
            if (at < start || at >= end) {
                EXPECT_EQ(d[at], 'x') << at;
            }
        }
        // Where the memory went, the bytes went along; after the written bytes all else is zeros.
        const size_t moved = c.readyTo - (c.into + kPage - 1) / kPage * kPage;
        const size_t target = c.readyTo - moved;
        EXPECT_EQ(moved, end > start && moved ? end - start : 0);
        for (size_t i = 16 * kPage; i < 64 * kPage; ++i)
            ASSERT_EQ(d[i], i >= target && i < target + moved ? 'x' : 0) << i;
        std::memset(d + 16 * kPage, 'y', 48 * kPage);
        EXPECT_EQ(d[64 * kPage - 1], 'y');
        EXPECT_EQ(d[16 * kPage], 'y');
    }
}

}  // namespace
