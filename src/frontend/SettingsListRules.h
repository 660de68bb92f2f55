#pragma once
// Rules of the settings pages that edit lists: the Headers and Attachments pages (a mode
// and a working list of names), the Originals Detection Rules page (prioritized
// mailfolders) and the Filters page. Each page edits a working copy; applying it hands
// the copy to the application object and writes its file.
#include <string>
#include <utility>
#include <vector>

#include "core/Filter.h"
#include "core/Records.h"
#include "core/SettingCodes.h"

class CTavixTApp;
class SettingsStore;

// ---- Row moves shared by the Originals Detection Rules and Filters pages ----------------

struct STR_ROW_BUTTONS {
    bool up = false;      // a row is selected and the first selected row is not the top row
    bool down = false;    // a row is selected and the last selected row is not the bottom row
    bool remove = false;  // any row is selected
};
// selected: row indexes in any order (duplicates and rows outside the list are ignored).
STR_ROW_BUTTONS RowButtonsEnabled(int rowCount, std::vector<int> selected);
// Sorted, unique, inside 0..rowCount-1.
std::vector<int> CleanSelection(int rowCount, std::vector<int> selected);

struct STR_ROW_MOVE {
    bool moved = false;
    std::vector<int> selection;  // the rows selected after the move
    int scrollTo = -1;           // a row to bring into view; -1 none
};

// Moves every selected row one place up (each changes places with the entry above); refused
// when nothing is selected or the top row is selected.
template <class T>
STR_ROW_MOVE MoveRowsUp(std::vector<T>& rows, const std::vector<int>& selected) {
    STR_ROW_MOVE result;
    const std::vector<int> rowsToMove = CleanSelection(static_cast<int>(rows.size()), selected);
    if (rowsToMove.empty() || rowsToMove.front() == 0) {
        result.selection = rowsToMove;
        return result;
    }
    for (int row : rowsToMove) {
        std::swap(rows[static_cast<size_t>(row) - 1], rows[static_cast<size_t>(row)]);
        result.selection.push_back(row - 1);
    }
    result.moved = true;
    result.scrollTo = result.selection.front() > 0 ? result.selection.front() - 1 : 0;
    return result;
}

// Moves every selected row one place down; refused when nothing is selected or the bottom
// row is selected.
template <class T>
STR_ROW_MOVE MoveRowsDown(std::vector<T>& rows, const std::vector<int>& selected) {
    STR_ROW_MOVE result;
    const int count = static_cast<int>(rows.size());
    const std::vector<int> rowsToMove = CleanSelection(count, selected);
    if (rowsToMove.empty() || rowsToMove.back() == count - 1) {
        result.selection = rowsToMove;
        return result;
    }
    for (auto it = rowsToMove.rbegin(); it != rowsToMove.rend(); ++it)
        std::swap(rows[static_cast<size_t>(*it)], rows[static_cast<size_t>(*it) + 1]);
    for (int row : rowsToMove) result.selection.push_back(row + 1);
    result.moved = true;
    const int below = result.selection.back() + 1;
    result.scrollTo = below < count ? below : result.selection.back();
    return result;
}

// Removes every selected row (from the bottom up). True when anything was removed.
template <class T>
bool RemoveRows(std::vector<T>& rows, const std::vector<int>& selected) {
    const std::vector<int> rowsToRemove = CleanSelection(static_cast<int>(rows.size()), selected);
    for (auto it = rowsToRemove.rbegin(); it != rowsToRemove.rend(); ++it)
        rows.erase(rows.begin() + *it);
    return !rowsToRemove.empty();
}

// ---- Headers and Attachments pages -----------------------------------------------------

enum class NameListKind { Headers, Attachments };

// The mode radio buttons from top to bottom: "None", "Only these:", "All except these:", "All".
inline constexpr NameSelection kCompareModes[] = {NameSelection::None, NameSelection::OnlyListed,
                                                  NameSelection::AllExceptListed, NameSelection::All};
std::string CompareModeText(NameSelection mode);

class CNameListPage {
public:
    explicit CNameListPage(NameListKind kind) : kind(kind) {}

    NameListKind Kind() const { return kind; }
    // "Compare headers:" / "Compare attachments:".
    std::string Heading() const;
    // "Header Title" / "Full Name".
    std::string ColumnTitle() const;

    NameSelection mode = NameSelection::OnlyListed;
    std::vector<std::string> names;  // the working list

    // The application's mode and list.
    void Load(const CTavixTApp& app);
    // Headers: "Only these:" and From, Subject, To, CC, Date; Attachments: "All", list kept.
    void Reset();
    // The list control is enabled for "Only these:" and "All except these:".
    static bool ListEnabled(NameSelection mode);
    // "Update" and "Remove" need exactly one selected entry.
    static bool UpdateRemoveEnabled(int selectedCount);
    // Appends the text unless it is empty or already listed (ignoring ASCII case). Returns
    // the row of the new entry, or -1.
    int Add(const std::string& text);
    // Replaces the entry with a non-empty text (no duplicate test, as the entry's own
    // spelling may be what is being corrected). False when nothing changed.
    bool Update(int row, const std::string& text);
    bool Remove(int row);
    // The mode becomes the setting and the working list the application's list; the list
    // file is written at once. False when the store or the file refused.
    bool Apply(CTavixTApp& app, SettingsStore& store) const;

private:
    NameListKind kind;
};

// ---- Originals Detection Rules page ----------------------------------------------------

class CPrioritizedPage {
public:
    std::vector<STR_MAILFOLDER> entries;  // the working list, highest priority first

    // The prioritized paths that name a mailfolder of the current tree, in order.
    void Load(const CTavixTApp& app);
    // prioritizedMailfolders becomes the entries' paths, and the list file is written now,
    // so that a run that ends abnormally still keeps the priorities that decide which copy
    // of a message stays.
    bool Apply(CTavixTApp& app) const;
    // A row: the mailfolder's name and, beside it, its account ("Inbox  (Local Folders)"),
    // so that mailfolders of the same name in several accounts or profiles are told apart.
    static std::string RowText(const STR_MAILFOLDER& node);
};

// ---- Filters page ----------------------------------------------------------------------

// "From", "Subject", "To", "CC", "BCC", "Date".
const std::vector<std::string>& FilterCriterionTexts();
// Date: "is", "is not", "is before", "is after"; the others: "contains", "does not contain",
// "is", "is not", "starts with", "ends with". Empty for an unknown criterion.
std::vector<std::string> FilterOptionTexts(int criterion);
bool FilterUsesDate(int criterion);
// List columns "criteria", "option", "value".
inline constexpr int kFilterColumnCount = 3;
std::string FilterColumnTitle(int column);
// Cell text: the criterion, the option, and the value (the date, or the text followed by
// " [A>a]" when MatchCase is 1).
std::string FilterCellText(const STR_FILTER& filter, int column);

// The "New Filter" fields.
struct STR_FILTER_FIELDS {
    int criterion = FILTER_FROM;
    int option = 0;
    std::string text;
    int year = 2026, month = 1, day = 1;  // the date picker
    int matchCase = 0;
};
// The date the page writes into a filter: ISO "YYYY-MM-DD", which the date reader takes in
// every locale.
std::string FilterDateText(int year, int month, int day);
// A filter from the fields; false for a text criterion with an empty text.
bool ReadFilterFields(const STR_FILTER_FIELDS& fields, STR_FILTER& filter);
// "Edit": the filter's criterion, option and value into the fields ("A>a" keeps its
// state; a date text the reader cannot read leaves the picker as it was).
void LoadFilterIntoFields(const STR_FILTER& filter, STR_FILTER_FIELDS& fields);

enum class FilterEdit { Added, Replaced, SelectedEqual, Refused };
struct STR_FILTER_EDIT {
    FilterEdit outcome = FilterEdit::Refused;
    int row = -1;  // the row to select and bring into view
};

// Filters/Match and the check box with its two radio buttons.
struct STR_MATCH_CONTROLS {
    bool filtering = false;  // "Compare only messages that match"
    bool all = false;        // "all" checked (else "any")
    bool radiosEnabled = false;
};
STR_MATCH_CONTROLS MatchControls(FilterMatch match);
FilterMatch MatchFromControls(bool filtering, bool all);

struct STR_FILTER_BUTTONS {
    bool edit = false, update = false, remove = false, up = false, down = false;
};

class CFiltersPage {
public:
    FilterArray filters;  // the working list
    FilterMatch match = FilterMatch::Off;

    void Load(const CTavixTApp& app);
    static STR_FILTER_BUTTONS ButtonsEnabled(int rowCount, const std::vector<int>& selected);
    // "Add": an equal filter (FindFilter) is selected instead of adding a second one.
    STR_FILTER_EDIT Add(const STR_FILTER_FIELDS& fields);
    // "Update": an equal filter is selected; otherwise the first selected filter is replaced.
    STR_FILTER_EDIT Update(const STR_FILTER_FIELDS& fields, const std::vector<int>& selected);
    // Filters/Match and "Filters.xml"; the application's list becomes the working list.
    bool Apply(CTavixTApp& app, SettingsStore& store) const;
};
