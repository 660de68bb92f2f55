/*
 * Checks the results lists' in-memory rules: cell text and column names, the text and date
 * comparisons behind SortResults, and sort state changed by commands and header clicks. It also
 * covers header marks, corresponding duplicates, button enabling, the view question, viewer text
 * conversion and fitted widths. Record and Ids build small record sets and read back their order.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "frontend/ResultsRules.h"

namespace {

// Builds a record carrying only sort keys; dateText mirrors the date as "d" plus the number,
// except 0xFFFFFFFF, which gets an empty text like a missing date.
STR_MESSAGE Record(int32_t id, const std::string& subject, uint32_t date = 1, const std::string& from = "",
                   int32_t originalId = 0) {
    STR_MESSAGE m;
    m.id = id;
    m.subject = subject;
    m.from = from;
    m.date = date;
    m.dateText = date == 0xFFFFFFFFu ? "" : "d" + std::to_string(date);
    m.originalId = originalId;
    return m;
}

// Lists the ids in current order so a sort's result compares as one vector.
std::vector<int32_t> Ids(const MessageArray& records) {
    std::vector<int32_t> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
}

}  // namespace

// Columns 0 to 5 are Account, Mailfolder, From, Subject, To and Date; the first two cells come
// from the record's mailfolder node, and an index outside 0 to 5 gives an empty cell and name.
TEST(ResultsRules, ColumnsShowTheirFieldsAndSortByTheirComparison) {
    STR_MESSAGE m;
    m.mailfolder.Change().accountName = "Local Folders";
    m.mailfolder.Change().displayName = "Inbox";
    m.from = "Ann <ann@example.org>";
    m.subject = "Hello";
    m.to = "Bob";
    m.dateText = "Sat, 12 Dec 2026 10:00:00 +0000";
    const char* expected[] = {"Local Folders", "Inbox", "Ann <ann@example.org>", "Hello", "Bob",
                              "Sat, 12 Dec 2026 10:00:00 +0000"};
    const char* names[] = {"Account", "Mailfolder", "From", "Subject", "To", "Date"};
    for (int c = 0; c < kResultsColumnCount; ++c) {
        EXPECT_EQ(ResultsCellText(m, c), expected[c]) << c;
        EXPECT_EQ(ResultsColumnName(c), names[c]);
    }
    EXPECT_EQ(ResultsCellText(m, 6), "");
    EXPECT_EQ(ResultsColumnName(-1), "");
}

TEST(ResultsRules, CellTextIsCutAtTheBufferAndNeverInsideACharacter) {
    STR_MESSAGE m;
    struct Case {
        std::string dateText;
        size_t expectedBytes;
    };
    const std::string umlaut = "\xC3\xA4";  // two bytes, one character
    // In the third case limit - 1 letters are followed by a two-byte character that straddles the
    // limit; the expected length is limit + 1, so the whole character is kept rather than split.
    const Case cases[] = {
        {std::string(kResultsCellTextLimit, 'x'), kResultsCellTextLimit},             // exactly fits
        {std::string(5000, 'x'), kResultsCellTextLimit},                              // a Date header longer than the cell
        {std::string(kResultsCellTextLimit - 1, 'x') + umlaut + "yy", kResultsCellTextLimit + 1},  // last character is two bytes
        {"", 0},
    };
    for (const Case& c : cases) {
        m.dateText = c.dateText;
        const std::string text = ResultsCellText(m, RESULTS_COLUMN_DATE);
        EXPECT_EQ(text.size(), c.expectedBytes) << c.dateText.size();
        EXPECT_EQ(text, c.dateText.substr(0, c.expectedBytes));
    }
    // Folded header values show on one line, unfolded: the line end goes, the white space stays.
    m.subject = "one\r\n\ttwo";
    // The tab after the line end shows as one space, so the cell reads "one two".
    EXPECT_EQ(ResultsCellText(m, RESULTS_COLUMN_SUBJECT), "one two");
    m.subject = "Hello from\r\n Alice";
    EXPECT_EQ(ResultsCellText(m, RESULTS_COLUMN_SUBJECT), "Hello from Alice");
    // A bare LF unfolds the same way.
    m.from = "A very long name\n <a@example.org>";
    EXPECT_EQ(ResultsCellText(m, RESULTS_COLUMN_FROM), "A very long name <a@example.org>");
}

// Only A-Z fold, to lower case: '_' sorting before 'a' proves it, since folding to upper would put
// 'A' before '_'. Other bytes compare unsigned, and a prefix sorts first. Each case runs both
// ways, so the sign must flip.
TEST(ResultsRules, TextKeysIgnoreAsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0}, {"Abc", "abd", -1}, {"b", "A", 1}, {"", "a", -1}, {"a", "ab", -1},
        {"_", "a", -1},  // '_' (0x5F) before 'a' (0x61), after 'Z' folds to 'z'
        {"\xC3\xA4", "z", 1},        // 8-bit bytes compare unsigned, after ASCII
        {"\xC3\x84", "\xC3\xA4", -1},  // only A-Z fold: Ä and ä stay different
    };
    for (const Case& c : cases) {
        const int r = CompareTextNoCase(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only the sign is specified.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        const int back = CompareTextNoCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

// Dates compare as unsigned: 0x80000000 sorts after 500 rather than before it as a negative int
// would. Records dated 0xFFFFFFFF come last ascending (order 0) and first descending (order 1).
TEST(ResultsRules, DatesSortAsUnsignedNumbersMissingDatesLast) {
    MessageArray records = {Record(1, "a", 0xFFFFFFFFu), Record(2, "b", 500), Record(3, "c", 0x80000000u),
                            Record(4, "d", 7), Record(5, "e", 0xFFFFFFFFu)};
    SortResults(records, RESULTS_COLUMN_DATE, 0);
    const std::vector<int32_t> ids = Ids(records);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + 3), (std::vector<int32_t>{4, 2, 3}));
    EXPECT_EQ(records[3].date, 0xFFFFFFFFu);
    EXPECT_EQ(records[4].date, 0xFFFFFFFFu);
    SortResults(records, RESULTS_COLUMN_DATE, 1);
    EXPECT_EQ(records[0].date, 0xFFFFFFFFu);
    EXPECT_EQ(records[2].id, 3);
    EXPECT_EQ(records[4].id, 4);
    // The cell still shows the header as written, empty for a missing date.
    EXPECT_EQ(ResultsCellText(records[0], RESULTS_COLUMN_DATE), "");
}

// Subjects are "s" + (i * 37) % 200; 37 and 200 share no factor, so all 200 differ. Each key and
// order sorts the previous result. Neighbours must obey CompareResults, and messageId and path
// must still match the id, proving whole records moved.
TEST(ResultsRules, SortMovesWholeRecordsWithoutLosingAny) {
    MessageArray records;
    for (int i = 0; i < 200; ++i) {
        STR_MESSAGE m = Record(i + 1, "s" + std::to_string((i * 37) % 200));
        m.messageId = "id" + std::to_string(i + 1);
        m.mailfolder.Change().path = "/p/" + std::to_string(i + 1);
        records.push_back(m);
    }
    for (int key = 0; key < kResultsColumnCount; ++key)
        for (int order = 0; order < 2; ++order) {
            SortResults(records, key, order);
            ASSERT_EQ(records.size(), 200u);
            for (size_t i = 1; i < records.size(); ++i) {
                const int c = CompareResults(records[i - 1], records[i], key);
                EXPECT_TRUE(order == 0 ? c <= 0 : c >= 0) << key << " " << order << " " << i;
            }
            for (const auto& r : records) {
                EXPECT_EQ(r.messageId, "id" + std::to_string(r.id));
                EXPECT_EQ(r.mailfolder->path, "/p/" + std::to_string(r.id));
            }
        }
}

// A fixed-seed 32-bit linear congruential step picks the pieces, so the 600 records are the same
// on every run.
TEST(ResultsRules, SortAgreesWithTheComparisonOnLongSharedPrefixesAndOddBytes) {
    // Texts that share 8 or 16 bytes, differ only in case, or hold NUL and 8-bit bytes.
    const std::string pieces[] = {"Local Folders", "local folders", "LOCAL FOLDERS/x", "Local Folders\0",
                                  std::string("ab\0", 3), "ab", std::string("ab\0\0", 4), "\xC3\xA4", "Z", "z",
                                  "0123456789abcdef", "0123456789ABCDEF0", "0123456789abcdeF", "", " "};
    MessageArray records;
    uint32_t seed = 5;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::string& a = pieces[(seed >> 8) % std::size(pieces)];
        seed = seed * 1664525u + 1013904223u;
        const std::string& b = pieces[(seed >> 8) % std::size(pieces)];
        // Every third record joins two pieces, adding texts that share a whole piece as prefix.
        STR_MESSAGE m = Record(i + 1, a + (seed % 3 == 0 ? b : ""));
        m.mailfolder.Change().accountName = a;
        records.push_back(m);
    }
    for (int key : {RESULTS_COLUMN_ACCOUNT, RESULTS_COLUMN_SUBJECT})
        for (int order = 0; order < 2; ++order) {
            SortResults(records, key, order);
            for (size_t i = 1; i < records.size(); ++i) {
                const int c = CompareResults(records[i - 1], records[i], key);
                // ASSERT stops at the first wrong neighbour instead of reporting hundreds.
                ASSERT_TRUE(order == 0 ? c <= 0 : c >= 0) << key << " " << order << " " << i;
            }
        }
}

// The sort commands and header clicks, as sequences of user actions on both lists.
TEST(ResultsRules, SortCommandsAndHeaderClicks) {
    enum Kind { Command, ClickOriginals, ClickDuplicates, ShiftClickOriginals, ShiftClickDuplicates };
    // One user action with the expected sort state of both lists after it; resort says which lists
    // must be sorted again, Originals first.
    struct Step {
        Kind kind;
        int value;  // command number or column
        STR_LIST_SORT originals;
        STR_LIST_SORT duplicates;
        STR_RESORT resort;
    };
    struct Case {
        const char* name;
        STR_LIST_SORT originals;
        STR_LIST_SORT duplicates;
        std::vector<Step> steps;
    };
    // The rules shown: clicking the sorted column flips its order, a new column keeps the current
    // order, Shift copies the result to the other list, a command sets both keys and takes the
    // Originals order, and other commands or column 6 change nothing and ask for no resort.
    const std::vector<Case> cases = {
        {"Subject twice, then Date: ascending, descending, then Date keeps descending",
         {0, 0},
         {0, 0},
         {{ClickOriginals, RESULTS_COLUMN_SUBJECT, {3, 0}, {0, 0}, {true, false}},
          {ClickOriginals, RESULTS_COLUMN_SUBJECT, {3, 1}, {0, 0}, {true, false}},
          {ClickOriginals, RESULTS_COLUMN_DATE, {5, 1}, {0, 0}, {true, false}}}},
        {"Shift-click in Duplicates gives Originals the same key and order",
         {1, 0},
         {2, 1},
         {{ShiftClickDuplicates, RESULTS_COLUMN_TO, {4, 1}, {4, 1}, {true, true}},
          {ShiftClickDuplicates, RESULTS_COLUMN_TO, {4, 0}, {4, 0}, {true, true}}}},
        {"Shift-click in Originals gives Duplicates the same key and order",
         {5, 1},
         {0, 0},
         {{ShiftClickOriginals, RESULTS_COLUMN_DATE, {5, 0}, {5, 0}, {true, true}}}},
        {"A plain click changes one list only",
         {0, 0},
         {0, 1},
         {{ClickDuplicates, RESULTS_COLUMN_ACCOUNT, {0, 0}, {0, 0}, {false, true}}}},
        {"Ctrl+3: both lists by From, Duplicates takes the Originals order",
         {3, 1},
         {5, 0},
         {{Command, RESULTS_CMD_SORT_FROM, {2, 1}, {2, 1}, {true, true}}}},
        {"Ctrl+1 ... Ctrl+6 give the keys 0 ... 5",
         {0, 0},
         {0, 0},
         {{Command, RESULTS_CMD_SORT_DATE, {5, 0}, {5, 0}, {true, true}},
          {Command, RESULTS_CMD_SORT_TO, {4, 0}, {4, 0}, {true, true}},
          {Command, RESULTS_CMD_SORT_SUBJECT, {3, 0}, {3, 0}, {true, true}},
          {Command, RESULTS_CMD_SORT_MAILFOLDER, {1, 0}, {1, 0}, {true, true}},
          {Command, RESULTS_CMD_SORT_ACCOUNT, {0, 0}, {0, 0}, {true, true}}}},
        {"Ascending and Descending set both orders, keys stay",
         {2, 0},
         {4, 0},
         {{Command, RESULTS_CMD_SORT_DESCENDING, {2, 1}, {4, 1}, {true, true}},
          {Command, RESULTS_CMD_SORT_ASCENDING, {2, 0}, {4, 0}, {true, true}}}},
        {"Other commands and columns change nothing",
         {2, 1},
         {4, 0},
         {{Command, RESULTS_CMD_WIPE, {2, 1}, {4, 0}, {false, false}},
          {ClickOriginals, 6, {2, 1}, {4, 0}, {false, false}}}},
    };
    for (const Case& c : cases) {
        STR_LIST_SORT originals = c.originals;
        STR_LIST_SORT duplicates = c.duplicates;
        int n = 0;
        for (const Step& s : c.steps) {
            STR_RESORT resort;
            switch (s.kind) {
            // Both sort states change in place; the returned flags only say which lists to sort
            // again.
            case Command: resort = ApplySortCommand(s.value, originals, duplicates); break;
            case ClickOriginals: resort = ApplyHeaderClick(false, s.value, false, originals, duplicates); break;
            case ClickDuplicates: resort = ApplyHeaderClick(true, s.value, false, originals, duplicates); break;
            case ShiftClickOriginals: resort = ApplyHeaderClick(false, s.value, true, originals, duplicates); break;
            case ShiftClickDuplicates: resort = ApplyHeaderClick(true, s.value, true, originals, duplicates); break;
            }
            EXPECT_EQ(originals, s.originals) << c.name << " step " << n;
            EXPECT_EQ(duplicates, s.duplicates) << c.name << " step " << n;
            EXPECT_EQ(resort, s.resort) << c.name << " step " << n;
            ++n;
        }
    }
}

// Only the sorted column shows a mark, by its order; ValidListSort resets a key outside 0 to 5 and
// an order outside 0 to 1 to 0, each independently, so -1 with order 1 gives {0, 1}.
TEST(ResultsRules, HeaderShowsThreeStatesPerColumn) {
    const STR_LIST_SORT ascendingSubject{3, 0};
    const STR_LIST_SORT descendingDate{5, 1};
    for (int column = 0; column < kResultsColumnCount; ++column) {
        EXPECT_EQ(HeaderMarkOf(ascendingSubject, column), column == 3 ? HEADER_ASCENDING : HEADER_PLAIN);
        EXPECT_EQ(HeaderMarkOf(descendingDate, column), column == 5 ? HEADER_DESCENDING : HEADER_PLAIN);
    }
    EXPECT_EQ(ValidListSort(9, 4), (STR_LIST_SORT{0, 0}));
    EXPECT_EQ(ValidListSort(-1, 1), (STR_LIST_SORT{0, 1}));
    EXPECT_EQ(ValidListSort(5, 1), (STR_LIST_SORT{5, 1}));
}

// Duplicates match selected originals by originalId. Originals 0 and 2 have ids 10 and 30, matched
// by rows 0, 1, 3 and 4. Rows come back ascending whatever the selection order. Row 7 lies beyond
// the list, and originalId 0 matches nothing.
TEST(ResultsRules, SelectCorrespondingDuplicates) {
    const MessageArray originals = {Record(10, "o1"), Record(20, "o2"), Record(30, "o3")};
    const MessageArray duplicates = {Record(11, "d", 1, "", 10), Record(31, "d", 1, "", 30), Record(21, "d", 1, "", 20),
                                     Record(12, "d", 1, "", 10), Record(32, "d", 1, "", 30), Record(99, "d", 1, "", 0)};
    struct Case {
        const char* name;
        std::vector<size_t> selected;
        std::vector<size_t> rows;
    };
    const Case cases[] = {
        {"two originals selected (Enter): exactly their duplicates, last one scrolled to", {0, 2}, {0, 1, 3, 4}},
        {"one original", {1}, {2}},
        {"selection order does not matter", {2, 0}, {0, 1, 3, 4}},
        {"nothing selected", {}, {}},
        {"a row beyond the list is ignored", {7}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CorrespondingDuplicateRows(originals, c.selected, duplicates), c.rows) << c.name;
}

// The first flag follows a selected original, the second, fourth and fifth a selected duplicate,
// the third a selected duplicate not yet wiped; a running scan clears all five, and a command runs
// only with no scan and at least one row.
TEST(ResultsRules, EnablingFollowsTheSelections) {
    struct Case {
        const char* name;
        size_t originals;
        size_t duplicates;
        size_t live;
        bool scan;
        STR_RESULTS_ENABLING expected;
    };
    const Case cases[] = {
        {"empty lists: everything off", 0, 0, 0, false, {false, false, false, false, false}},
        {"an original selected, Duplicates list empty: buttons off", 1, 0, 0, false, {true, false, false, false, false}},
        {"duplicates selected", 0, 2, 2, false, {false, true, true, true, true}},
        {"both", 3, 1, 1, false, {true, true, true, true, true}},
        {"scan running", 3, 1, 1, true, {false, false, false, false, false}},
        {"only wiped duplicates selected: Wipe off, Transfer and View on", 0, 2, 0, false, {false, true, false, true, true}},
        {"a wiped and a live duplicate: Wipe on", 0, 2, 1, false, {false, true, true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultsEnabling(c.originals, c.duplicates, c.live, c.scan), c.expected) << c.name;
    EXPECT_FALSE(ResultsCommandRuns(true, 4));
    EXPECT_FALSE(ResultsCommandRuns(false, 0));
    EXPECT_TRUE(ResultsCommandRuns(false, 1));
}

// Up to ten rows open at once; from eleven the user is asked, and the question begins with the
// count.
TEST(ResultsRules, ViewingManyMessagesAsksFirst) {
    struct Case { size_t rows; bool asks; };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{10, false}, Case{11, true}, Case{659, true}})
        EXPECT_EQ(ViewNeedsQuestion(c.rows), c.asks) << c.rows;
    EXPECT_EQ(ViewQuestionText(659).rfind("Open 659 message windows at once?\r\n", 0), 0u);
}

// Valid UTF-8 passes through, other bytes are read as Windows-1252 and written as UTF-8, and each
// NUL becomes the replacement character.
TEST(ResultsRules, ViewerTextKeepsUtf8ReadsOtherBytesAsWindows1252AndShowsNul) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Subject: caf\xC3\xA9\r\n", "Subject: caf\xC3\xA9\r\n"},
        {"Subject: caf\xE9 \x80\r\n", "Subject: caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
        {std::string("\xE9\0z", 3), "\xC3\xA9\xEF\xBF\xBDz"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ViewerText(c.bytes), c.text);
}

// First-start widths: the date whole, From/Subject/To shrink in proportion to fill the list
// exactly, never below the minimum.
TEST(ResultsRules, FittedColumnWidthsKeepTheDateWholeAndShareTheRest) {
    // These wanted widths sum to 1160. At 690, Account, Mailfolder and Date keep theirs, leaving
    // 270 shared 260:220:260. That rounds down to 94, 80 and 94, and the 2 left over go to From:
    // 96. At 400 nothing is left, so the three get the 60-pixel floor.
    const std::vector<int> wanted = {95, 90, 260, 220, 260, 235};
    struct Case {
        int listWidth;
        std::vector<int> expected;
    } cases[] = {
        {2000, {95, 90, 260, 220, 260, 235}},  // fits: the wanted widths, the last column stretches
        {1160, {95, 90, 260, 220, 260, 235}},  // exactly fits
        {690, {95, 90, 96, 80, 94, 235}},      // 270 shared 260:220:260, rounding left-over to From
        {400, {95, 90, 60, 60, 60, 235}},      // too narrow: minimums, the list scrolls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listWidth);
        const std::vector<int> widths = FittedColumnWidths(c.listWidth, wanted);
        EXPECT_EQ(widths, c.expected);
    }
    const std::vector<int> narrow = FittedColumnWidths(690, wanted);
    // The shared widths fill the list exactly.
    EXPECT_EQ(std::accumulate(narrow.begin(), narrow.end(), 0), 690);
    // Texts narrower than the minimum still get it; a wrong column count gets minimums.
    EXPECT_EQ(FittedColumnWidths(2000, {10, 10, 10, 10, 10, 10}), std::vector<int>(6, kFittedColumnMinimum));
    // A wanted list without six entries gives six minimums.
    EXPECT_EQ(FittedColumnWidths(2000, {100, 100}), std::vector<int>(6, kFittedColumnMinimum));
}
