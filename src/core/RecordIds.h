#pragma once
// The one sequence that numbers mailfolder nodes and message records. An id is handed out
// once and never reused; threads that read mailfolders side by side draw from it together.
// The readers take this, not the whole application object.
#include <atomic>
#include <cstdint>

#include "core/Records.h"

class CRecordIds {
public:
    // The next id (incremented, then read).
    int32_t Next() { return counter.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The last id handed out; 0 before the first.
    int32_t Last() const { return counter.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> counter{0};
};

// Clears a record for a new message and gives it the next id.
void StartMessageRecord(CRecordIds& ids, STR_MESSAGE& message);
