/*
 * Checks that the title gains a BETA tag with the version for the "Beta" and empty markers, while
 * "Final" gives the bare name.
 */
#include <gtest/gtest.h>

#include "frontend/MainWindowTexts.h"

TEST(MainWindowTexts, TitleNamesBetaBuildsOnly) {
    struct Case { const char* marker; const char* title; };
    for (const Case& c : {Case{"Final", "Tavix"}, Case{"Beta", "Tavix [BETA 1.0.0.0]"}, Case{"", "Tavix [BETA 1.0.0.0]"}})
        EXPECT_EQ(MainWindowTitle("Tavix", "1.0.0.0", c.marker), c.title) << c.marker;
}
