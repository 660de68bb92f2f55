#pragma once
// Rules of the two result lists (Originals and Duplicates), without any widget toolkit:
// columns and cell texts, the sort comparisons and the sort commands, Select Corresponding
// Duplicates, the enabling of the Results sub-menus and result buttons, and the text
// handed to the message viewer. The widgets of src/ui only bind these.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"
#include "frontend/CommandTable.h"

// Columns, identical in both lists; the column index is also the sort key.
enum ResultsColumn : int {
    RESULTS_COLUMN_ACCOUNT = 0,
    RESULTS_COLUMN_MAILFOLDER = 1,
    RESULTS_COLUMN_FROM = 2,
    RESULTS_COLUMN_SUBJECT = 3,
    RESULTS_COLUMN_TO = 4,
    RESULTS_COLUMN_DATE = 5,
};
constexpr int kResultsColumnCount = 6;

// Command numbers of the Results menu, the result buttons and the list keys (the main
// window's command table holds them; these names say what they mean to the lists).
enum ResultsCommand : int32_t {
    RESULTS_CMD_SELECT_CORRESPONDING = cmd::SelectCorrespondingDuplicates,
    RESULTS_CMD_VIEW_ORIGINALS = cmd::OriginalsView,
    RESULTS_CMD_WIPE = cmd::DuplicatesWipe,
    RESULTS_CMD_TRANSFER = cmd::DuplicatesTransfer,
    RESULTS_CMD_VIEW_DUPLICATES = cmd::DuplicatesView,
    RESULTS_CMD_SORT_ACCOUNT = cmd::SortAccount,
    RESULTS_CMD_SORT_MAILFOLDER = cmd::SortMailfolder,
    RESULTS_CMD_SORT_FROM = cmd::SortFrom,
    RESULTS_CMD_SORT_SUBJECT = cmd::SortSubject,
    RESULTS_CMD_SORT_TO = cmd::SortTo,
    RESULTS_CMD_SORT_DATE = cmd::SortDate,
    RESULTS_CMD_SORT_ASCENDING = cmd::SortAscending,
    RESULTS_CMD_SORT_DESCENDING = cmd::SortDescending,
};

// The sort commands in column order (Ctrl+1 ... Ctrl+6).
inline constexpr int32_t kSortKeyCommands[kResultsColumnCount] = {
    RESULTS_CMD_SORT_ACCOUNT, RESULTS_CMD_SORT_MAILFOLDER, RESULTS_CMD_SORT_FROM,
    RESULTS_CMD_SORT_SUBJECT, RESULTS_CMD_SORT_TO,         RESULTS_CMD_SORT_DATE};

// "Account", "Mailfolder", "From", "Subject", "To", "Date"; empty for another number.
std::string_view ResultsColumnName(int column);

// A cell shows at most this many characters (the list's cell buffer); longer texts are cut.
constexpr size_t kResultsCellTextLimit = 259;

// The record's field that a column shows (a view into the record, no copy).
std::string_view ResultsCellSource(const STR_MESSAGE& record, int column);
// The text of a cell: the field unfolded (UnfoldHeaderValue), cut to kResultsCellTextLimit
// characters (never inside a UTF-8 sequence), with line breaks and other control characters
// shown as spaces.
std::string ResultsCellText(const STR_MESSAGE& record, int column);

// Orders two texts ignoring the case of ASCII letters; other bytes compare as unsigned.
int CompareTextNoCase(std::string_view a, std::string_view b);
// The comparison of a sort key: text ignoring case for keys 0-4, `date` as an unsigned
// number for key 5 (so an empty Date header, 0xFFFFFFFF, comes last ascending).
// Negative, zero or positive.
int CompareResults(const STR_MESSAGE& a, const STR_MESSAGE& b, int key);

// Row i of the sorted array is row order[i] of the array as it was. Descending negates the
// comparison; equal records keep no particular order.
std::vector<size_t> SortPermutation(const MessageArray& records, int key, int order);
// Moves the records into the order SortPermutation gave (no record is copied).
void ApplyPermutation(MessageArray& records, const std::vector<size_t>& order);
// Sorts the array in place by a key (0-5) and an order (0 ascending, 1 descending).
void SortResults(MessageArray& records, int key, int order);

// Sort key and order of one list (persisted as <List>/SortKey and <List>/SortOrder).
struct STR_LIST_SORT {
    int key = 0;    // 0-5
    int order = 0;  // 0 ascending, 1 descending
    bool operator==(const STR_LIST_SORT&) const = default;
};
// A stored key or order outside its range falls back to 0.
STR_LIST_SORT ValidListSort(int key, int order);

// The picture a column header shows: plain, or the sort column's ascending or descending mark.
enum HeaderMark : int { HEADER_PLAIN = 0, HEADER_ASCENDING = 1, HEADER_DESCENDING = 2 };
HeaderMark HeaderMarkOf(const STR_LIST_SORT& sort, int column);

// Which lists a sort command or a header click re-sorts.
struct STR_RESORT {
    bool originals = false;
    bool duplicates = false;
    bool operator==(const STR_RESORT&) const = default;
};

// Results/Sort by: a column command gives both lists that key and the Duplicates list the
// Originals list's order; Ascending/Descending set both orders. Another number changes
// nothing and re-sorts nothing.
STR_RESORT ApplySortCommand(int32_t command, STR_LIST_SORT& originals, STR_LIST_SORT& duplicates);
// A click on a column header of one list: the sort column flips its order, another column
// becomes the sort column keeping the order. With Shift the other list takes the same key
// and order and is re-sorted too.
STR_RESORT ApplyHeaderClick(bool inDuplicatesList, int column, bool shift, STR_LIST_SORT& originals,
                            STR_LIST_SORT& duplicates);

// Select Corresponding Duplicates: the rows of the Duplicates list whose originalId is the
// id of one of the selected originals, in list order (the last one is scrolled into view).
std::vector<size_t> CorrespondingDuplicateRows(const MessageArray& originals, const std::vector<size_t>& selectedOriginals,
                                               const MessageArray& duplicates);

// Enabling of the Results sub-menus and the result buttons from the two selections.
struct STR_RESULTS_ENABLING {
    bool originalsMenu = false;   // Results/Originals: Select Corresponding Duplicates, View
    bool duplicatesMenu = false;  // Results/Duplicates: Wipe, Transfer to, View
    bool wipeButton = false;
    bool transferButton = false;
    bool viewButton = false;
    bool operator==(const STR_RESULTS_ENABLING&) const = default;
};
// While a scan runs everything is off (the scan disables the result buttons and the menus).
// Wipe needs a selected duplicate that is not wiped yet (selectedLiveDuplicates); Transfer
// and View any selected duplicate.
STR_RESULTS_ENABLING ResultsEnabling(size_t selectedOriginals, size_t selectedDuplicates, size_t selectedLiveDuplicates,
                                     bool scanInProgress);

// Every list command refuses while a scan runs or when nothing is selected in its list.
bool ResultsCommandRuns(bool scanInProgress, size_t selectedRows);

// The message's bytes as text for the viewer (UTF-8): kept when they are valid UTF-8, else
// read as Windows-1252; the text is not cut at a NUL byte, which shows as U+FFFD.
std::string ViewerText(std::string_view bytes);

// View opens one window per selected row: more than kViewWithoutAsking at once open only
// after the user agreed to ViewQuestionText (caption kViewQuestionCaption).
constexpr size_t kViewWithoutAsking = 10;
inline constexpr const char* kViewQuestionCaption = "View Messages?";
bool ViewNeedsQuestion(size_t rows);
std::string ViewQuestionText(size_t rows);

// Column widths for a list that has no stored widths yet (the first start): the date gets
// the whole width of a full date, Account and Mailfolder what their usual texts need, and
// From, Subject and To share what is left of the list's width in proportion to what their
// usual texts need, none below kFittedColumnMinimum (the list scrolls then). `wanted` is
// each column's usual text width in pixels, in the list's own font, padding included.
constexpr int kFittedColumnMinimum = 60;
std::vector<int> FittedColumnWidths(int listWidth, const std::vector<int>& wanted);
