#pragma once
// Standard CRC-32 (ISO-HDLC / IEEE 802.3, zlib's crc32) of texts and files.
#include <cstdint>
#include <string>
#include <string_view>

class IScanObserver;

class CCrc32Static {
public:
    // Over every byte of the UTF-8 text, NULs included; an empty text gives 0.
    static uint32_t TextCrc32(std::string_view text);
    // Over the bytes of a file, read in 4,096-byte blocks; after each block the observer
    // pumps the user interface and throttles. 0 when the file cannot be opened; a read
    // error ends the checksum with the bytes read so far.
    static uint32_t FileCrc32(const std::string& path, IScanObserver* observer = nullptr);
    // Continues a running checksum (start with 0).
    static uint32_t Update(uint32_t crc, std::string_view bytes);
};

// The absolute value of a checksum taken as a signed 32-bit number; 0x80000000 stays.
uint32_t AbsoluteCrc(uint32_t crc);
