/*
 * Converts a moment to local broken-down time with the reentrant localtime_r, and formats it with
 * strftime.
 */
#include "core/LocalTime.h"

std::tm LocalTimeOf(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

std::string LocalTimeText(const std::tm& localTime, const char* format) {
    char text[256];
    // When the text would not fit in 256 bytes, strftime returns 0 and the result is empty.
    const size_t n = std::strftime(text, sizeof text, format, &localTime);
    return std::string(text, n);
}
