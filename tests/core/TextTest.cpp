#include <gtest/gtest.h>

#include "core/Text.h"

TEST(Text, UnfoldHeaderValueRemovesTheLineEndBeforeWhiteSpace) {
    struct Case { const char* value; const char* shown; };
    const Case cases[] = {
        {"Hello from\r\n Alice", "Hello from Alice"},
        {"Hello from\n\tAlice", "Hello from\tAlice"},
        {"two\r\n  folds\r\n here", "two  folds here"},
        {"bare CR\r continues", "bare CR continues"},
        {"plain", "plain"},
        {"", ""},
        // A line end not followed by white space is no fold and stays.
        {"end\r\n", "end\r\n"},
        {"a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnfoldHeaderValue(c.value), c.shown) << c.value;
}

// Eight bytes are compared at a step: every byte value, in a step and in the rest, folds as
// AsciiLower folds it alone (only A to Z; bytes of 0x80 and more never).
TEST(Text, EqualsNoCaseFoldsOnlyAsciiCapitalsWhereverTheyStand) {
    for (const size_t length : {1u, 7u, 8u, 9u, 16u, 19u}) {
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            for (int value = 0; value < 256; ++value) {
                const char c = static_cast<char>(value);
                std::string a(length, 'q'), b(length, 'q');
                a[at] = c;
                for (const char other : {AsciiLower(c), static_cast<char>(value ^ 0x20), static_cast<char>(value ^ 0x80)}) {
                    b[at] = other;
                    EXPECT_EQ(EqualsNoCase(a, b), AsciiLower(c) == AsciiLower(other)) << length << " " << at << " " << value;
                }
            }
        }
    }
    EXPECT_FALSE(EqualsNoCase("Message-ID", "Message-IDs"));
    EXPECT_TRUE(EqualsNoCase("<ABCDEFGH.IJKLMNOP@Example.ORG>", "<abcdefgh.ijklmnop@example.org>"));
}
