/*
 * Tests the status-pane texts: how many originals and duplicates there are and how many are wiped,
 * and what a wipe or transfer did to the selected duplicates.
 */
#include <gtest/gtest.h>

#include "frontend/StatusPaneTexts.h"

TEST(StatusPaneTexts, CountsOfTheListsAsTheyAreNow) {
    MessageArray originals(2), duplicates(3);
    EXPECT_EQ(ResultsPaneText(originals, duplicates), "2 Original(s). 3 Duplicate(s).");
    // Only duplicates flagged deleted count as wiped, and the wiped part appears only when that
    // count is nonzero.
    duplicates[0].deleted = 1;
    duplicates[2].deleted = 1;
    EXPECT_EQ(ResultsPaneText(originals, duplicates), "2 Original(s). 3 Duplicate(s). 2 wiped.");
    EXPECT_EQ(ResultsPaneText({}, {}), "0 Original(s). 0 Duplicate(s).");
}

TEST(StatusPaneTexts, WhatAListActionDid) {
    struct Case { bool transfer; size_t changed, selected; const char* destination; const char* text; };
    // A selection of one takes the singular "duplicate". A destination adds "to ..." only when it
    // is not empty.
    const Case cases[] = {
        {false, 3, 4, "", "Wiped 3 of 4 selected duplicates."},
        {false, 0, 1, "", "Wiped 0 of 1 selected duplicate."},
        {true, 2, 2, "Archive", "Transferred 2 of 2 selected duplicates to Archive."},
        {true, 1, 1, "", "Transferred 1 of 1 selected duplicate."},
    };
    for (const Case& c : cases) EXPECT_EQ(ListActionStatusText(c.transfer, c.changed, c.selected, c.destination), c.text);
}
