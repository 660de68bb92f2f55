/*
 * Checks the mbox separator line and the deleted bit of the status header by looking at fixed
 * character positions.
 */
#include "core/MboxFormat.h"

#include "core/Text.h"

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// This is only called on a hex digit; OR-ing with 0x20 lowercases 'A'-'F', so both cases map to
// 10-15.
int HexDigitValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

bool IsSeparatorLine(std::string_view line) {
    if (line.size() != 31 || line.compare(0, 7, "From - ") != 0) return false;
    // "Www Mmm dd hh:mm:ss yyyy"; asctime pads the day with a space ("Dec  1").
    const std::string_view d = line.substr(7);
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // These are fixed offsets in the 24 characters after "From - ". Only the day's tens place may
    // be a space, and the year must have four digits.
    return letter(d[0]) && letter(d[1]) && letter(d[2]) && d[3] == ' ' && letter(d[4]) && letter(d[5]) &&
           letter(d[6]) && d[7] == ' ' && (d[8] == ' ' || digit(d[8])) && digit(d[9]) && d[10] == ' ' &&
           digit(d[11]) && digit(d[12]) && d[13] == ':' && digit(d[14]) && digit(d[15]) && d[16] == ':' &&
           digit(d[17]) && digit(d[18]) && d[19] == ' ' && digit(d[20]) && digit(d[21]) && digit(d[22]) &&
           digit(d[23]);
}

bool StatusMeansDeleted(std::string_view value) {
    value = LineWithoutEnd(value);
    // Only the first four characters are read, so any text after them does not matter.
    if (value.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!IsHexDigit(value[i])) return false;
    // The fourth digit is the lowest nibble: "0008" and "000f" mean deleted, while "0001" does
    // not.
    return (HexDigitValue(value[3]) & 0x8) != 0;
}
