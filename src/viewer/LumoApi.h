#pragma once
// The three entry points of the message-viewer library libLumo.so, which the desktop
// program loads by name from its own folder. Results are ignored by the caller.
//
// extViewMessageRaw receives the raw message as a length-prefixed UTF-16 string: `text`
// points at the first code unit; the four bytes before it hold the length in bytes
// (without the terminating zero unit that follows the text). The caller allocates the
// string and frees it after the call. `owner` is the main window (on Linux its QWidget
// pointer, since both sides share one Qt); the viewer windows belong to it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
typedef int (*LumoInitializeFunction)();
typedef int (*LumoViewMessageRawFunction)(const char16_t* text, void* owner);
typedef int (*LumoFinishFunction)();
}

inline constexpr const char* kLumoInitialize = "extInitialize";
inline constexpr const char* kLumoViewMessageRaw = "extViewMessageRaw";
inline constexpr const char* kLumoFinish = "extFinish";

// Builds the length-prefixed string in one block of 16-bit units: two units of length
// prefix, the text, a zero unit. Pass LumoTextOf(block).
inline std::vector<char16_t> MakeLumoText(const char16_t* units, size_t count) {
    std::vector<char16_t> block(count + 3, u'\0');
    const uint32_t bytes = static_cast<uint32_t>(count * sizeof(char16_t));
    std::memcpy(block.data(), &bytes, sizeof bytes);
    if (count) std::memcpy(block.data() + 2, units, count * sizeof(char16_t));
    return block;
}
inline const char16_t* LumoTextOf(const std::vector<char16_t>& block) { return block.data() + 2; }
// The length in code units that the prefix before text gives.
inline size_t LumoTextLength(const char16_t* text) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(char16_t);
}
