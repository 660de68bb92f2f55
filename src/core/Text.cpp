/*
 * ASCII-only case folding and searching, trimming, line-end removal, header unfolding and the
 * conversion of arbitrary bytes to UTF-8. Comparisons fold through AsciiLower, or AsciiLowerWord
 * eight bytes at a time, so non-ASCII bytes compare exactly. The conversions share one validator,
 * Utf8SequenceAt. IsValidUtf8 walks it over the whole text, and RepairUtf8 asks it at each
 * position, keeping valid sequences and passing every other byte through Cp1252ToUtf8.
 */
#include "core/Text.h"

#include <cstdint>
#include <cstring>

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folding keeps the byte count, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    size_t i = 0;
    // Message ids and header values are compared by the hundred thousand: eight bytes a step.
    for (; i + 8 <= a.size(); i += 8) {
        // memcpy reads words that may be unaligned; both words fold byte by byte with no carry, so
        // byte order does not affect the equality test.
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (AsciiLowerWord(x) != AsciiLowerWord(y)) return false;
    }
    // The remaining bytes, fewer than eight: a 19-byte text compares two words and then 3 single
    // bytes.
    for (; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Most texts asked differ at once (header lines against a field's name).
    if (prefix.empty()) return true;
    // The size test comes first so that text[0] exists (prefix is non-empty here), and the
    // first-byte test rejects most texts before the word-wise comparison.
    if (text.size() < prefix.size() || AsciiLower(text[0]) != AsciiLower(prefix[0])) return false;
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size check guards the subtraction, which would wrap around as size_t.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
    // An empty needle is found at from itself, as std::string_view::find does, even at the very
    // end; a from past the end gives npos.
    if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
    // Written as i + needle.size() <= size so that nothing can wrap when the needle is longer;
    // needle 3 in haystack 5 tries i = 0, 1, 2.
    for (size_t i = from; i + needle.size() <= haystack.size(); ++i)
        if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

bool PathsEqual(std::string_view a, std::string_view b) {
#ifdef _WIN32
    return EqualsNoCase(a, b);
#else
    return a == b;
#endif
}

bool IsAscii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // Each 0x80 byte of the mask picks one byte's high bit, so one AND tests eight bytes.
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

namespace {
// Length of the valid UTF-8 sequence that starts at s[i]; 0 when none starts there.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    // Lead bytes 0xC0 and 0xC1 are refused because they could only encode values below 0x80, and
    // 0xF5 and up would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        // Every continuation byte must be 10xxxxxx; its six low bits are appended to the code
        // point.
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, values past U+10FFFF and the UTF-16 surrogate
    // range; E0 80 80 decodes to 0 and is refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}
}  // namespace

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // ASCII bytes skip the call.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t len = Utf8SequenceAt(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

namespace {
// Windows-1252 code points for 0x80..0x9F; the rest map to themselves (Latin-1).
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, which covers code points below 0x10000, and every input here is a
// byte value or a 16-bit table entry; 0xE9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Reserves extra space because each byte from 0x80 up grows to two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) out.push_back(ch);
        else if (c < 0xA0) AppendUtf8(out, kCp1252High[c - 0x80]);
        else AppendUtf8(out, c);
    }
    return out;
}

std::string RepairUtf8(std::string_view bytes) {
    // Valid input is returned unchanged, without the per-byte walk.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t len = Utf8SequenceAt(bytes, i);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            // An invalid byte becomes one Windows-1252 character (a lone 0xE9 becomes C3 A9), and
            // the walk resumes at the next byte, so a valid sequence that follows is kept.
            out += Cp1252ToUtf8(bytes.substr(i, 1));
            ++i;
        }
    }
    return out;
}

std::string Utf8FromBytes(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string AnsiToUtf8(std::string_view bytes) {
    // The text is cut at the first NUL before the check, so bytes after it play no part.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    return Utf8FromBytes(bytes);
}

namespace {
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string_view LineWithoutEnd(std::string_view line) {
    // LF is removed first and then CR, so CR LF and LF both go, and a lone CR at the end goes too.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string TrimRight(std::string_view t) {
    size_t e = t.size();
    while (e > 0 && IsWhite(t[e - 1])) --e;
    return std::string(t.substr(0, e));
}

std::string TrimLeft(std::string_view t) {
    size_t b = 0;
    while (b < t.size() && IsWhite(t[b])) ++b;
    return std::string(t.substr(b));
}

std::string TrimWhite(std::string_view t) { return TrimLeft(TrimRight(t)); }

std::string UnfoldHeaderValue(std::string_view value) {
    // A value with no line end is copied as it is.
    if (value.find_first_of("\r\n") == std::string_view::npos) return std::string(value);
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            size_t next = i + 1;
            // CR LF counts as one line end.
            if (c == '\r' && next < value.size() && value[next] == '\n') ++next;
            // Only a line end followed by a space or a tab is a fold: "a\r\n b" becomes "a b".
            // Other line ends, including one at the very end, are kept.
            if (next < value.size() && (value[next] == ' ' || value[next] == '\t')) {
                i = next - 1;  // the line end goes, the white space that follows stays
                continue;
            }
        }
        text += c;
    }
    return text;
}
