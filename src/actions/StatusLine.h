#pragma once
// A message's status line ("X-Mozilla-Status: " and four hexadecimal digits): read and
// rewritten in place, always after the wipe's check (mailstore/StoredMessage.h IsWipeTarget):
// a separator line at the message's offset, and at offset + statusOffset the message's first
// status line, inside its header block and its size.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileIo.h"

inline constexpr std::string_view kStatusFieldName = "X-Mozilla-Status: ";
inline constexpr std::string_view kWipedStatusLine = "X-Mozilla-Status: 0009";
// Thunderbird's expunged flag, the digits a wipe writes.
inline constexpr std::string_view kWipedDigits = kWipedStatusLine.substr(kStatusFieldName.size());

// True when bytes begin with a separator line: "From - " and a 24-character asctime date
// (31 characters), then LF or CR LF.
bool BeginsWithSeparatorLine(std::string_view bytes);

// A message's status line, for rewrites other than the plain wipe (finishing and undoing).
struct STR_STATUS_TARGET {
    std::string path;
    STR_FILE_IDENTITY identity;  // when valid, the file must still be this one
    int64_t offset = 0;
    int64_t size = 0;
    int64_t statusOffset = 0;
};
enum class StatusRewrite {
    Written,
    AlreadyThere,  // the line already reads the new digits; nothing written
    Mismatch,      // another file, or the line fails the wipe's check, or other digits
    Busy,          // another program holds a lock on the file
    Failed,        // a read, the check before the write, or the write failed
};
// Called under the lock right before the write, with the open file and the digits found;
// false stops the rewrite (Failed).
using StatusWriteCheck = std::function<bool(CFile& file, std::string_view digitsFound)>;
// Rewrites the four status digits at target under an exclusive lock, after the wipe's check
// (IsWipeTarget) in the same file. With expected given, only when the digits read
// expected now (ignoring case). Synced when sync.
StatusRewrite RewriteStatusDigits(const STR_STATUS_TARGET& target, std::string_view expected,
                                  std::string_view replacement, const StatusWriteCheck& beforeWrite, bool sync);
// The four status digits at target, after the same check. False when it fails.
bool ReadStatusDigits(const STR_STATUS_TARGET& target, std::string& digits);

// The wipe's file part: checks under an exclusive lock, then writes the 22 bytes.
bool WipeStatusLine(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset);
