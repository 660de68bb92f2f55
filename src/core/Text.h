#pragma once
// Text helpers shared by every subsystem. Text inside the program is UTF-8;
// "ignoring case" folds only the ASCII letters A-Z.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// AsciiLower on the eight bytes of a word at once.
inline uint64_t AsciiLowerWord(uint64_t x) {
    // For the bytes below 0x80: the top bit of low + 0x3F is set from 'A' on, that of
    // low + 0x25 past 'Z'; no byte carries into the next.
    const uint64_t low = x & 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t capital = (low + 0x3F3F3F3F3F3F3F3FULL) & ~(low + 0x2525252525252525ULL) & ~x & 0x8080808080808080ULL;
    return x | (capital >> 2);
}
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Finds needle ignoring ASCII case; npos when absent.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);

// The whole text as a decimal number of type T: false when it is empty, out of range, or
// holds anything else.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Paths compare by the file system's rule: exactly on Linux, ignoring ASCII case on Windows.
bool PathsEqual(std::string_view a, std::string_view b);

// True when no byte has its high bit set (checked eight bytes at a time).
bool IsAscii(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Bytes taken from a message, as the "ANSI code page" reading: stops at the first NUL;
// valid UTF-8 is kept, anything else is read as Windows-1252.
std::string AnsiToUtf8(std::string_view bytes);
// Bytes declared UTF-8: kept when valid, otherwise read as Windows-1252 (no NUL cut).
std::string Utf8FromBytes(std::string_view bytes);
// Text that must be UTF-8 whatever it holds (the log, for one): valid UTF-8 sequences are
// kept as they are and only each byte outside them is read as Windows-1252, so one foreign
// name does not change the rest of the text.
std::string RepairUtf8(std::string_view bytes);
// Windows-1252 (one character per byte) to UTF-8, unconditionally.
std::string Cp1252ToUtf8(std::string_view bytes);

// The line without its line end (LF, or CR LF).
std::string_view LineWithoutEnd(std::string_view line);

// A header value as it is shown: folded lines unfolded (a line end, CR LF, LF or CR, that is
// followed by a space or a tab is removed; the white space stays). Comparisons keep the value
// as captured.
std::string UnfoldHeaderValue(std::string_view value);

std::string TrimWhite(std::string_view text);
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);
