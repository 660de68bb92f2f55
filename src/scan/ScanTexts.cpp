#include "scan/ScanTexts.h"

#include <ctime>

std::string CountInWords(int64_t n) {
    if (n == 0) return "Zero";
    if (n == 1) return "One";
    return std::to_string(n);
}

std::string ResultCountsText(size_t originals, size_t duplicates) {
    return std::to_string(originals) + " Original(s). " + std::to_string(duplicates) + " Duplicate(s).";
}

std::string LocaleDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, n);
}

std::string LocaleTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%X", &local);
    return std::string(text, n);
}
