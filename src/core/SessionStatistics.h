#pragma once
// Counters of the current run (a session), never stored; they start at 0 at every start.
#include <cstdint>

struct SessionStatistics {
    int32_t scans = 0;             // comparison runs since the program started
    int32_t comparedMessages = 0;  // messages compared in all runs
    int32_t duplicates = 0;        // duplicates found in all runs
};
