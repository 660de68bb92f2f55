/*
 * Tests for the settings dialog's list pages: enabling of the row buttons and block moves of
 * selected rows, name lists that refuse duplicates ignoring case, the prioritized mailfolders
 * page, and the filters page with its cell texts, equal-entry rule and match controls. Free
 * functions work on plain vectors and index lists. The page objects take a working copy from a
 * CTavixTApp through Load, and their edits change only that copy.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "frontend/SettingsListRules.h"
#include "storage/SettingsStore.h"

TEST(SettingsListRules, RowButtonsAndMoves) {
    // rows is the list length, selected holds the selected row indexes, and up, down and remove
    // are the expected enabled states of the three buttons.
    struct Case { int rows; std::vector<int> selected; bool up, down, remove; };
    // With 4 rows, {0} cannot go up and {3} cannot go down. {1, 3} cannot go down because its last
    // row is already at the bottom. A lone row can only be removed, and an out-of-range selection
    // {7} enables nothing.
    for (const Case& c : {Case{4, {}, false, false, false}, Case{4, {0}, false, true, true},
                          Case{4, {3}, true, false, true}, Case{4, {1, 2}, true, true, true},
                          Case{4, {1, 3}, true, false, true},  // last selected row at the bottom
                          Case{1, {0}, false, false, true}, Case{4, {7}, false, false, false}}) {
        const STR_ROW_BUTTONS b = RowButtonsEnabled(c.rows, c.selected);
        EXPECT_EQ(b.up, c.up) << c.rows;
        EXPECT_EQ(b.down, c.down) << c.rows;
        EXPECT_EQ(b.remove, c.remove) << c.rows;
    }

    std::vector<std::string> rows{"a", "b", "c", "d", "e"};
    // Rows c and d (indexes 3 and 2, given out of order) rise together to give a c d b e. The new
    // selection is {1, 2}, and scrollTo is 0, the row just above the block.
    STR_ROW_MOVE move = MoveRowsUp(rows, {3, 2});  // a block keeps its order
    EXPECT_TRUE(move.moved);
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(move.selection, (std::vector<int>{1, 2}));
    EXPECT_EQ(move.scrollTo, 0);
    // Moving c and d back down restores a b c d e, with selection {2, 3} and scrollTo 4, the row
    // just below the block.
    move = MoveRowsDown(rows, {1, 2});
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(move.selection, (std::vector<int>{2, 3}));
    EXPECT_EQ(move.scrollTo, 4);
    // Because row 0 cannot rise, nothing moves, not even row 2.
    move = MoveRowsUp(rows, {0, 2});  // the top row cannot rise
    EXPECT_FALSE(move.moved);
    // The same all-or-nothing rule applies at the bottom: row 4 cannot sink, so row 1 stays too,
    // as the unchanged list shows.
    move = MoveRowsDown(rows, {1, 4});  // nor the bottom row sink (the block would be torn)
    EXPECT_FALSE(move.moved);
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Indexes may come in any order: removing 4, 0 and 2 drops e, a and c. An empty index list
    // removes nothing and returns false.
    EXPECT_TRUE(RemoveRows(rows, {4, 0, 2}));
    EXPECT_EQ(rows, (std::vector<std::string>{"b", "d"}));
    EXPECT_FALSE(RemoveRows(rows, {}));
}

TEST(SettingsListRules, NameListsRefuseDuplicatesIgnoringCase) {
    CTavixTApp app;
    app.headerNames = {"From", "Subject"};
    app.settings.compareHeaders = NameSelection::AllExceptListed;
    CNameListPage page(NameListKind::Headers);
    page.Load(app);
    EXPECT_EQ(page.mode, NameSelection::AllExceptListed);
    struct Case { const char* text; int row; };
    // Add returns the new row or -1. "subject" and "FROM" match existing names ignoring case, and
    // "" is empty, so all three get -1. "X-Mailer" lands at row 2, after which "x-mailer" is a
    // duplicate. "Subjects" is a different name and lands at row 3.
    for (const Case& c : {Case{"subject", -1}, Case{"FROM", -1}, Case{"", -1}, Case{"X-Mailer", 2},
                          Case{"x-mailer", -1}, Case{"Subjects", 3}})
        EXPECT_EQ(page.Add(c.text), c.row) << c.text;
    // Row 0 may take a new spelling of its own name, but empty text and a row past the end (9) are
    // refused.
    EXPECT_TRUE(page.Update(0, "from"));  // a respelling is allowed
    EXPECT_FALSE(page.Update(0, ""));
    EXPECT_FALSE(page.Update(9, "To"));
    // Removing row 1 drops "Subject", so "Subjects" moves up behind "X-Mailer".
    EXPECT_TRUE(page.Remove(1));
    EXPECT_EQ(page.names, (std::vector<std::string>{"from", "X-Mailer", "Subjects"}));
    EXPECT_EQ(app.headerNames, (std::vector<std::string>{"From", "Subject"}));  // working copy only

    struct Mode { int mode; bool list; };
    // The list is enabled only for modes 1 and 2, not for 0 or 3.
    for (const Mode& m : {Mode{0, false}, Mode{1, true}, Mode{2, true}, Mode{3, false}})
        EXPECT_EQ(CNameListPage::ListEnabled(static_cast<NameSelection>(m.mode)), m.list) << m.mode;
    // Update and Remove are enabled for an argument of 1 only, not for 0 or 2.
    EXPECT_FALSE(CNameListPage::UpdateRemoveEnabled(0));
    EXPECT_TRUE(CNameListPage::UpdateRemoveEnabled(1));
    EXPECT_FALSE(CNameListPage::UpdateRemoveEnabled(2));

    // For headers, Reset restores OnlyListed and the five default names. For attachments, it sets
    // mode All and leaves the names as they were.
    page.Reset();
    EXPECT_EQ(page.mode, NameSelection::OnlyListed);
    EXPECT_EQ(page.names, (std::vector<std::string>{"From", "Subject", "To", "CC", "Date"}));
    CNameListPage attachments(NameListKind::Attachments);
    attachments.mode = NameSelection::OnlyListed;
    attachments.names = {"a.pdf"};
    attachments.Reset();
    EXPECT_EQ(attachments.mode, NameSelection::All);
    EXPECT_EQ(attachments.names, std::vector<std::string>{"a.pdf"});
}

TEST(SettingsListRules, PrioritizedPageKeepsOnlyMailfoldersOfTheTree) {
    CTavixTApp app;
    app.mailfolderTable.push_back(app.MakeMailfolderNode("/p/Mail/Local Folders/", 0, "Local Folders"));
    app.mailfolderTable.push_back(app.MakeMailfolderNode("/p/Mail/Local Folders/Inbox.msf", 0, "Local Folders"));
    app.prioritizedMailfolders = {"/p/Mail/Gone", "/p/Mail/Local Folders/", "/p/Mail/Local Folders/Inbox"};
    CPrioritizedPage page;
    // Load keeps only prioritized paths found in the tree. "/p/Mail/Gone" has no node and the
    // account root is not kept. The Inbox entry survives without its .msf suffix, although its
    // node was made from the .msf path.
    page.Load(app);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].path, "/p/Mail/Local Folders/Inbox");
}

TEST(SettingsListRules, FilterTextsAndCells) {
    // The date criterion offers four options and FILTER_BCC offers six. An unknown criterion (9)
    // offers none.
    EXPECT_EQ(FilterOptionTexts(FILTER_DATE), (std::vector<std::string>{"is", "is not", "is before", "is after"}));
    EXPECT_EQ(FilterOptionTexts(FILTER_BCC).size(), 6u);
    EXPECT_EQ(FilterOptionTexts(FILTER_BCC)[1], "does not contain");
    EXPECT_TRUE(FilterOptionTexts(9).empty());
    // The third field set to 1 is the match-case flag that shows as " [A>a]" in the text cell.
    STR_FILTER text{FILTER_SUBJECT, FILTER_ENDS_WITH, 1, "Offer", ""};
    STR_FILTER date{FILTER_DATE, FILTER_DATE_BEFORE, 0, "", "2026-03-01"};
    struct Case { STR_FILTER filter; int column; const char* cell; };
    // Column 0 holds the criterion name and column 1 the option text. Column 2 holds the text, or
    // the date for a date filter. An unknown criterion (7) or option (9) gives an empty cell.
    for (const Case& c : {Case{text, 0, "Subject"}, Case{text, 1, "ends with"}, Case{text, 2, "Offer [A>a]"},
                          Case{date, 0, "Date"}, Case{date, 1, "is before"}, Case{date, 2, "2026-03-01"},
                          Case{STR_FILTER{7, 9, 0, "x", ""}, 0, ""}, Case{STR_FILTER{0, 9, 0, "x", ""}, 1, ""}})
        EXPECT_EQ(FilterCellText(c.filter, c.column), c.cell) << c.column;
}

TEST(SettingsListRules, FilterFieldsAndTheEqualEntryRule) {
    CFiltersPage page;
    STR_FILTER_FIELDS fields;
    fields.criterion = FILTER_FROM;
    fields.text = "";
    EXPECT_EQ(page.Add(fields).outcome, FilterEdit::Refused);  // empty text cancels
    fields.text = "news@example.org";
    EXPECT_EQ(page.Add(fields).outcome, FilterEdit::Added);
    // Adding the same fields again adds nothing and selects the equal entry at row 0.
    STR_FILTER_EDIT edit = page.Add(fields);
    EXPECT_EQ(edit.outcome, FilterEdit::SelectedEqual);
    EXPECT_EQ(edit.row, 0);
    fields.matchCase = 1;  // MatchCase makes a different entry
    EXPECT_EQ(page.Add(fields).outcome, FilterEdit::Added);

    STR_FILTER_FIELDS day;
    day.criterion = FILTER_DATE;
    day.option = FILTER_DATE_AFTER;
    day.year = 2026, day.month = 2, day.day = 3;
    day.text = "ignored";
    // Rows 0 and 1 exist, so the date filter lands at row 2. Its text is dropped and year 2026,
    // month 2, day 3 is stored zero-padded as "2026-02-03".
    EXPECT_EQ(page.Add(day).row, 2);
    EXPECT_EQ(page.filters[2].Date, "2026-02-03");
    EXPECT_EQ(page.filters[2].TextField, "");
    page.filters.push_back({FILTER_DATE, FILTER_DATE_IS, 0, "", "2026-05-06"});

    // Update: an equal entry anywhere is selected; otherwise the first selected row changes.
    EXPECT_EQ(page.Update(day, {3}).outcome, FilterEdit::SelectedEqual);
    // The fields still hold 2026-02-03, which equals row 2, so the selected row 3 keeps its own
    // date.
    EXPECT_EQ(page.filters[3].Date, "2026-05-06");
    day.day = 4;
    EXPECT_EQ(page.Update(day, {}).outcome, FilterEdit::Refused);
    // With selection {3, 1}, row 1 is replaced rather than row 3, so "first" here means the lowest
    // index, not the first one listed.
    edit = page.Update(day, {3, 1});
    EXPECT_EQ(edit.outcome, FilterEdit::Replaced);
    EXPECT_EQ(edit.row, 1);
    EXPECT_EQ(page.filters[1].Date, "2026-02-04");

    // Edit reads the stored date back into the picker; A>a keeps its state.
    STR_FILTER_FIELDS loaded;
    loaded.matchCase = 1;
    // The date splits into the picker fields, and the date filter's own flag of 0 does not
    // overwrite matchCase.
    LoadFilterIntoFields(STR_FILTER{FILTER_DATE, FILTER_DATE_IS, 0, "", "2025-12-24"}, loaded);
    EXPECT_EQ(loaded.criterion, FILTER_DATE);
    EXPECT_EQ(loaded.year * 10000 + loaded.month * 100 + loaded.day, 20251224);
    EXPECT_EQ(loaded.matchCase, 1);
    // An unreadable date leaves the picker at the previous 2025-12-24.
    LoadFilterIntoFields(STR_FILTER{FILTER_DATE, FILTER_DATE_IS, 0, "", "not a date"}, loaded);
    EXPECT_EQ(loaded.year * 10000 + loaded.month * 100 + loaded.day, 20251224);

    struct Match { int match; bool filtering, all, radios; };
    // Values 0, 1 and 2 mean Off, Any and All. The out-of-range 7 behaves like Off, with every
    // control off.
    for (const Match& m : {Match{0, false, false, false}, Match{1, true, false, true}, Match{2, true, true, true},
                           Match{7, false, false, false}}) {
        const STR_MATCH_CONTROLS c = MatchControls(static_cast<FilterMatch>(m.match));
        EXPECT_EQ(c.filtering, m.filtering) << m.match;
        EXPECT_EQ(c.all, m.all) << m.match;
        EXPECT_EQ(c.radiosEnabled, m.radios) << m.match;
    }
    // When filtering is off, the All flag is ignored.
    EXPECT_EQ(MatchFromControls(false, true), FilterMatch::Off);
    EXPECT_EQ(MatchFromControls(true, false), FilterMatch::Any);
    EXPECT_EQ(MatchFromControls(true, true), FilterMatch::All);

    // The first argument is the row count. With no selection every button is off. With the top row
    // selected, every button except Up is on.
    const STR_FILTER_BUTTONS none = CFiltersPage::ButtonsEnabled(3, {});
    EXPECT_FALSE(none.edit || none.update || none.remove || none.up || none.down);
    const STR_FILTER_BUTTONS top = CFiltersPage::ButtonsEnabled(3, {0});
    EXPECT_TRUE(top.edit && top.update && top.remove && top.down);
    EXPECT_FALSE(top.up);
}

TEST(PrioritizedPage, RowsNameTheAccountBesideTheMailfolder) {
    STR_MAILFOLDER node;
    node.displayName = "Inbox";
    node.accountName = "Local Folders (work.default)";
    // The account name follows the display name in parentheses after two spaces, and it is left
    // out when empty.
    EXPECT_EQ(CPrioritizedPage::RowText(node), "Inbox  (Local Folders (work.default))");
    node.accountName.clear();
    EXPECT_EQ(CPrioritizedPage::RowText(node), "Inbox");
}
