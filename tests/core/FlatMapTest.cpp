// The one-array hash map behind the summary parser's row index and the originals index.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "core/FlatMap.h"

namespace {

struct SpreadHash {
    uint64_t operator()(uint64_t key) const { return key; }
};
// Every key in the same place: each lookup walks the whole run of taken slots.
struct ClashingHash {
    uint64_t operator()(uint64_t) const { return 7; }
};

template <typename Hash>
void AgreesWithStdMap(int count, uint64_t keyRange, size_t reserve) {
    CFlatMap<uint64_t, int, Hash> flat;
    flat.Reserve(reserve);
    std::map<uint64_t, int> reference;
    std::mt19937_64 rng(static_cast<uint64_t>(count) * 31 + keyRange);
    for (int i = 0; i < count; ++i) {
        const uint64_t key = rng() % keyRange;
        bool fresh = false;
        int& value = flat.Emplace(key, i, fresh);
        const bool expectedFresh = reference.emplace(key, i).second;
        ASSERT_EQ(fresh, expectedFresh) << key;
        EXPECT_EQ(value, reference[key]);
    }
    EXPECT_EQ(flat.Size(), reference.size());
    for (uint64_t key = 0; key < keyRange && key < 5000; ++key) {
        const int* found = flat.Find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(found != nullptr, expected != reference.end()) << key;
        if (found) {
            EXPECT_EQ(*found, expected->second);
        }
    }
}

TEST(FlatMap, AgreesWithAnOrderedMapThroughGrowthAndClashes) {
    AgreesWithStdMap<SpreadHash>(20000, 30000, 0);   // grows many times
    AgreesWithStdMap<SpreadHash>(20000, 30000, 20000);  // reserved: never grows
    AgreesWithStdMap<SpreadHash>(3000, uint64_t{1} << 62, 0);  // keys far apart
    AgreesWithStdMap<ClashingHash>(500, 800, 0);      // one long probe run
}

TEST(FlatMap, EmptyMapFindsNothingAndAValueCanBeChangedInPlace) {
    CFlatMap<uint64_t, int, SpreadHash> flat;
    EXPECT_EQ(flat.Find(1), nullptr);
    bool fresh = false;
    flat.Emplace(5, 1, fresh) = 9;
    EXPECT_TRUE(fresh);
    EXPECT_EQ(flat.Emplace(5, 1, fresh), 9);
    EXPECT_FALSE(fresh);
    ASSERT_NE(flat.Find(5), nullptr);
    EXPECT_EQ(*flat.Find(5), 9);
}

}  // namespace
