#include "core/MboxFormat.h"

#include "core/Text.h"

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexDigitValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

bool IsSeparatorLine(std::string_view line) {
    return line.size() == 31 && line.compare(0, 7, "From - ") == 0;
}

bool StatusMeansDeleted(std::string_view value) {
    value = LineWithoutEnd(value);
    if (value.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!IsHexDigit(value[i])) return false;
    return (HexDigitValue(value[3]) & 0x8) != 0;
}
