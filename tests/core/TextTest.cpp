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
