#pragma once
// A hash map in one array, for many small entries that are added and looked up but never
// erased (the rows of a summary file, the originals of a scan): no block per entry, and
// the whole of it goes at once. Open addressing with linear probing; the array is a power
// of two long and never more than half full.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Memory.h"

template <typename Key, typename Value, typename Hash>
class CFlatMap {
public:
    // Room for count entries without growing.
    void Reserve(size_t count) {
        size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        if (capacity > slots.size()) Grow(capacity);
    }

    // The value of key; nullptr when there is none.
    const Value* Find(const Key& key) const {
        if (slots.empty()) return nullptr;
        const size_t mask = slots.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }

    // Asks for the memory where key's look-up starts, so that a look-up made soon after finds
    // it in the cache.
    void Prefetch(const Key& key) const {
        if (!slots.empty()) __builtin_prefetch(&slots[Home(key)]);
    }

    // The value of key; initial is added for it when there was none (fresh tells which).
    Value& Emplace(const Key& key, const Value& initial, bool& fresh) {
        if ((used + 1) * 2 > slots.size()) Grow(slots.empty() ? 16 : slots.size() * 2);
        const size_t mask = slots.size() - 1;
        size_t i = Home(key);
        for (; slots[i].used; i = (i + 1) & mask)
            if (slots[i].key == key) {
                fresh = false;
                return slots[i].value;
            }
        slots[i] = Slot{key, initial, true};
        ++used;
        fresh = true;
        return slots[i].value;
    }

    size_t Size() const { return used; }

    // f(key, value) for every entry, in no particular order.
    template <typename F>
    void ForEach(F&& f) const {
        for (const Slot& slot : slots)
            if (slot.used) f(slot.key, slot.value);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    // Fibonacci hashing spreads whatever bits Hash gives over the top bits taken.
    size_t Home(const Key& key) const {
        return static_cast<size_t>((static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL) >> shift);
    }

    void Grow(size_t capacity) {
        std::vector<Slot> old;
        platform::ReserveFilled(old, capacity);  // the whole array is written at once
        old.resize(capacity);
        old.swap(slots);
        shift = 64;
        for (size_t c = capacity; c > 1; c /= 2) --shift;
        const size_t mask = capacity - 1;
        for (const Slot& slot : old) {
            if (!slot.used) continue;
            size_t i = Home(slot.key);
            while (slots[i].used) i = (i + 1) & mask;
            slots[i] = slot;
        }
    }

    std::vector<Slot> slots;
    unsigned shift = 64;
    size_t used = 0;
};
