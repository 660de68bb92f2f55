/*
 * Computes standard CRC-32 checksums through zlib's crc32, of texts and of whole files. Update is
 * the only caller of zlib, and TextCrc32 and FileCrc32 both feed it starting from 0. FileCrc32
 * reads in blocks and lets an optional observer pump and throttle after each block.
 */
#include "compare/Crc32.h"

#include <zlib.h>

#include <cstdio>

#include "core/ScanObserver.h"

uint32_t CCrc32Static::Update(uint32_t crc, std::string_view bytes) {
    // zlib takes at most a uInt per call.
    while (!bytes.empty()) {
        // Slices of at most 2^30 bytes fit zlib's uInt length, so a 3 GiB view takes three crc32
        // calls with the same result as one.
        const size_t n = bytes.size() > 0x40000000u ? 0x40000000u : bytes.size();
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
        bytes.remove_prefix(n);
    }
    return crc;
}

uint32_t CCrc32Static::TextCrc32(std::string_view text) { return Update(0, text); }

uint32_t CCrc32Static::FileCrc32(const std::string& path, IScanObserver* observer) {
    FILE* file = std::fopen(path.c_str(), "rb");
    // An unopenable file gives 0, the same value as an empty file.
    if (!file) return 0;
    uint32_t crc = 0;
    char block[4096];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, file);
        if (n > 0) crc = Update(crc, std::string_view(block, n));
        if (observer) {
            observer->Pump();
            observer->Throttle();
        }
        // A short block means end of file or a read error; either way the checksum of the bytes
        // read so far is returned.
        if (n < sizeof block) break;  // end of file or read error
    }
    std::fclose(file);
    return crc;
}

// Two's-complement negation when the sign bit is set: 0xFFFFFFFF (-1) gives 1. For 0x80000000 the
// negation wraps back to itself.
uint32_t AbsoluteCrc(uint32_t crc) { return (crc & 0x80000000u) ? 0u - crc : crc; }
