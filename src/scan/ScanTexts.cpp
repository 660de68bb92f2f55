/*
 * Builds short report texts: a count with 0 and 1 spelled out, the originals-and-duplicates line,
 * and the current local date or time in locale format.
 */
#include "scan/ScanTexts.h"

#include "core/LocalTime.h"

std::string CountInWords(int64_t n) {
    if (n == 0) return "Zero";
    if (n == 1) return "One";
    return std::to_string(n);
}

std::string ResultCountsText(size_t originals, size_t duplicates) {
    return std::to_string(originals) + " Original(s). " + std::to_string(duplicates) + " Duplicate(s).";
}

std::string LocaleDateText() { return LocalTimeText(LocalTimeNow(), "%x"); }

std::string LocaleTimeText() { return LocalTimeText(LocalTimeNow(), "%X"); }
