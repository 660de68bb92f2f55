/*
 * Checks the CRC-32 helpers in four ways. Byte strings are compared against fixed checksums. A
 * checksum read as a signed 32-bit number has its absolute value taken. A file checksum reports to
 * an observer after each block. Update carries a checksum over split input.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compare/Crc32.h"
#include "core/ScanObserver.h"

namespace {

// Counts each callback so the test can tie the calls to the number of blocks read.
struct CountingObserver : IScanObserver {
    int pumps = 0;
    int throttles = 0;
    void Pump() override { ++pumps; }
    void Throttle() override { ++throttles; }
};

TEST(Crc32, TextChecksums) {
    struct Case {
        std::string text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"abc", 0x352441C2u},
        {"", 0u},
        {"123456789", 0xCBF43926u},
        // Every byte counts: a NUL does not end the text, and UTF-8 is taken whole.
        {std::string("a\0b", 3), 0x15E87871u},
        {"\xC3\xA9", 0x0E048D3Eu},
    };
    for (const auto& c : cases) EXPECT_EQ(CCrc32Static::TextCrc32(c.text), c.crc) << c.text;
    EXPECT_NE(CCrc32Static::TextCrc32(std::string("a\0b", 3)), CCrc32Static::TextCrc32("a"));
}

TEST(Crc32, AbsoluteValueAsSignedNumber) {
    // 0xFFFFFFFF read as signed is -1 and gives 1. 0x80000000 is the lowest value, whose negation
    // does not fit, and it comes back unchanged.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0u, 0u}, {1u, 1u}, {0x7FFFFFFFu, 0x7FFFFFFFu}, {0xFFFFFFFFu, 1u}, {0x80000001u, 0x7FFFFFFFu},
        {0x80000000u, 0x80000000u},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AbsoluteCrc(in), out) << in;
}

TEST(Crc32, FileChecksumPumpsAfterEveryBlock) {
    testsupport::TempDir dir;
    std::string bytes(10000, '\0');
    // A repeating pattern of 251 values fills the 10000 bytes, so the blocks do not repeat.
    // Missing and empty files both give 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    testsupport::WriteFile(dir / "f", bytes);
    CountingObserver observer;
    EXPECT_EQ(CCrc32Static::FileCrc32((dir / "f").string(), &observer), CCrc32Static::TextCrc32(bytes));
    EXPECT_EQ(observer.pumps, 3);  // 4096 + 4096 + 1808
    EXPECT_EQ(observer.throttles, 3);
    EXPECT_EQ(CCrc32Static::FileCrc32((dir / "missing").string()), 0u);
    testsupport::WriteFile(dir / "empty", "");
    EXPECT_EQ(CCrc32Static::FileCrc32((dir / "empty").string()), 0u);
}

TEST(Crc32, UpdateContinuesAChecksum) {
    // Starting from 0 with "ab" and continuing with "c" gives the checksum of "abc".
    EXPECT_EQ(CCrc32Static::Update(CCrc32Static::Update(0, "ab"), "c"), 0x352441C2u);
}

}  // namespace
