#pragma once
// The small texts of scan reports: counts in words, the result counts, the local date and time.
#include <cstddef>
#include <cstdint>
#include <string>

// Decimal, except 0 as "Zero" and 1 as "One".
std::string CountInWords(int64_t n);
// The results pane's counts: "<n> Original(s). <m> Duplicate(s)."
std::string ResultCountsText(size_t originals, size_t duplicates);
// The local date alone and the time alone, in the user's locale format.
std::string LocaleDateText();
std::string LocaleTimeText();
