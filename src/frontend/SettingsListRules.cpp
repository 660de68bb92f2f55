/*
 * Implements the settings pages that edit lists: row selection and moves, the Headers and
 * Attachments name lists, the prioritized mailfolders and the Filters page. Each page loads a
 * working copy from the application object, and its controls edit only that copy. Apply then
 * writes the copy back to the application and saves the matching file or settings. Row selections
 * from list controls pass through CleanSelection, so out-of-range or repeated indexes are ignored.
 */
#include "frontend/SettingsListRules.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "compare/Filters.h"
#include "core/DateParse.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"

// ---- Row moves ----

std::vector<int> CleanSelection(int rowCount, std::vector<int> selected) {
    // Indexes outside 0..rowCount-1 are dropped first. For example, rowCount 3 and {2, -1, 0, 2,
    // 5} become {0, 2} after sorting and removing repeats.
    selected.erase(std::remove_if(selected.begin(), selected.end(), [rowCount](int r) { return r < 0 || r >= rowCount; }),
                   selected.end());
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

STR_ROW_BUTTONS RowButtonsEnabled(int rowCount, std::vector<int> selected) {
    const std::vector<int> rows = CleanSelection(rowCount, std::move(selected));
    STR_ROW_BUTTONS buttons;
    // An empty clean selection leaves all three buttons off.
    if (rows.empty()) return buttons;
    buttons.remove = true;
    // Up and down test only the outermost selected rows, matching MoveRowsUp and MoveRowsDown,
    // which refuse when the top or bottom row is in the selection.
    buttons.up = rows.front() > 0;
    buttons.down = rows.back() < rowCount - 1;
    return buttons;
}

// ---- Headers and Attachments ----

std::string CompareModeText(NameSelection mode) {
    switch (mode) {
        case NameSelection::None: return "None";
        case NameSelection::OnlyListed: return "Only these:";
        case NameSelection::AllExceptListed: return "All except these:";
        case NameSelection::All: return "All";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::string CNameListPage::Heading() const {
    return kind == NameListKind::Headers ? "Compare headers:" : "Compare attachments:";
}

std::string CNameListPage::ColumnTitle() const { return kind == NameListKind::Headers ? "Header Title" : "Full Name"; }

void CNameListPage::Load(const CTavixTApp& app) {
    if (kind == NameListKind::Headers) {
        mode = app.settings.compareHeaders;
        // The names are copied, so editing the page leaves the application's list untouched until
        // Apply.
        names = app.headerNames;
    } else {
        mode = app.settings.compareAttachments;
        names = app.attachmentNames;
    }
}

void CNameListPage::Reset() {
    if (kind == NameListKind::Headers) {
        mode = NameSelection::OnlyListed;
        names = DefaultHeaderNames();
    } else {
        // The attachment names are kept; only the mode changes.
        mode = NameSelection::All;
    }
}

bool CNameListPage::ListEnabled(NameSelection mode) {
    return mode == NameSelection::OnlyListed || mode == NameSelection::AllExceptListed;
}

bool CNameListPage::UpdateRemoveEnabled(int selectedCount) { return selectedCount == 1; }

int CNameListPage::Add(const std::string& text) {
    if (text.empty()) return -1;
    // Repeats are refused ignoring ASCII case, so "subject" is refused when "Subject" is listed.
    // -1 tells the caller nothing was added.
    for (const std::string& name : names)
        if (EqualsNoCase(name, text)) return -1;
    names.push_back(text);
    // The new entry is always last, so its row is the new size minus one.
    return static_cast<int>(names.size()) - 1;
}

bool CNameListPage::Update(int row, const std::string& text) {
    // There is no repeat test here, so an update can make two entries equal.
    if (text.empty() || row < 0 || row >= static_cast<int>(names.size())) return false;
    names[static_cast<size_t>(row)] = text;
    return true;
}

bool CNameListPage::Remove(int row) {
    if (row < 0 || row >= static_cast<int>(names.size())) return false;
    names.erase(names.begin() + row);
    return true;
}

bool CNameListPage::Apply(CTavixTApp& app, SettingsStore& store) const {
    if (kind == NameListKind::Headers) {
        // The mode and list reach the application before saving, so they stay changed even when
        // the save fails.
        app.settings.compareHeaders = mode;
        app.headerNames = names;
        return SaveHeadersSettings(app, store);
    }
    app.settings.compareAttachments = mode;
    app.attachmentNames = names;
    return SaveAttachmentsSettings(app, store);
}

// ---- Originals Detection Rules ----

void CPrioritizedPage::Load(const CTavixTApp& app) {
    entries.clear();
    for (const std::string& path : app.prioritizedMailfolders) {
        STR_MAILFOLDER node;
        // Paths that no longer name a node of the current tree, or that name a node of another
        // kind, are dropped. A later Apply then writes only the kept paths.
        if (app.FindMailfolderByPath(path, node) && node.kind == KIND_MAILFOLDER) entries.push_back(node);
    }
}

std::string CPrioritizedPage::RowText(const STR_MAILFOLDER& node) {
    // Without an account name only the mailfolder's name shows, with no empty parentheses.
    return node.accountName.empty() ? node.displayName : node.displayName + "  (" + node.accountName + ")";
}

bool CPrioritizedPage::Apply(CTavixTApp& app) const {
    app.prioritizedMailfolders.clear();
    // Only the paths are stored, and their order is the priority order.
    for (const STR_MAILFOLDER& node : entries) app.prioritizedMailfolders.push_back(node.path);
    return SavePrioritizedMailfolders(app);
}

// ---- Filters ----

const std::vector<std::string>& FilterCriterionTexts() {
    // FilterCellText indexes this list by the filter's Criteria number.
    static const std::vector<std::string> kTexts{"From", "Subject", "To", "CC", "BCC", "Date"};
    return kTexts;
}

std::vector<std::string> FilterOptionTexts(int criterion) {
    if (criterion == FILTER_DATE) return {"is", "is not", "is before", "is after"};
    // Criteria numbers from FILTER_FROM up to, but not including, FILTER_DATE are text criteria.
    // Any other number gives an empty list, which FilterCellText shows as an empty option.
    if (criterion >= FILTER_FROM && criterion < FILTER_DATE)
        return {"contains", "does not contain", "is", "is not", "starts with", "ends with"};
    return {};
}

bool FilterUsesDate(int criterion) { return criterion == FILTER_DATE; }

std::string FilterColumnTitle(int column) {
    static const char* const kTitles[] = {"criteria", "option", "value"};
    // A column outside 0..2 gets an empty title instead of reading past the table.
    if (column < 0 || column >= kFilterColumnCount) return {};
    return kTitles[column];
}

std::string FilterCellText(const STR_FILTER& filter, int column) {
    switch (column) {
        case 0: {
            const auto& texts = FilterCriterionTexts();
            // A Criteria outside the table shows as an empty cell.
            return filter.Criteria >= 0 && filter.Criteria < static_cast<int>(texts.size())
                       ? texts[static_cast<size_t>(filter.Criteria)]
                       : std::string();
        }
        case 1: {
            // The option is looked up in its own criterion's list, so option 2 reads "is before"
            // for a date but "is" for a text criterion.
            const std::vector<std::string> options = FilterOptionTexts(filter.Criteria);
            return filter.ConjunctionOption >= 0 && filter.ConjunctionOption < static_cast<int>(options.size())
                       ? options[static_cast<size_t>(filter.ConjunctionOption)]
                       : std::string();
        }
        case 2:
            if (filter.Criteria == FILTER_DATE) return filter.Date;
            // Only a MatchCase of exactly 1 adds the marker.
            return filter.MatchCase == 1 ? filter.TextField + " [A>a]" : filter.TextField;
        default: return {};
    }
}

std::string FilterDateText(int year, int month, int day) {
    char text[32];
    // Zero-padded ISO order; for example, 2026, 3, 7 gives 2026-03-07.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

bool ReadFilterFields(const STR_FILTER_FIELDS& fields, STR_FILTER& filter) {
    // The filter is built locally and copied out only on success, so refused fields leave the
    // caller's filter unchanged.
    STR_FILTER result;
    result.Criteria = fields.criterion;
    result.ConjunctionOption = fields.option;
    // Any matchCase other than 1 is stored as 0.
    result.MatchCase = fields.matchCase == 1 ? 1 : 0;
    // The result starts empty, so a date filter carries no text and a text filter carries no date.
    if (FilterUsesDate(fields.criterion)) {
        result.Date = FilterDateText(fields.year, fields.month, fields.day);
    } else {
        if (fields.text.empty()) return false;
        result.TextField = fields.text;
    }
    filter = result;
    return true;
}

void LoadFilterIntoFields(const STR_FILTER& filter, STR_FILTER_FIELDS& fields) {
    // matchCase is not set here, so the check box keeps its previous state.
    fields.criterion = filter.Criteria;
    fields.option = filter.ConjunctionOption;
    if (FilterUsesDate(filter.Criteria)) {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, hence the offsets. A date the reader
        // rejects leaves the picker fields as they were.
        if (ReadDateTime(filter.Date, tm, true)) {
            fields.year = tm.tm_year + 1900;
            fields.month = tm.tm_mon + 1;
            fields.day = tm.tm_mday;
        }
    } else {
        fields.text = filter.TextField;
    }
}

STR_MATCH_CONTROLS MatchControls(FilterMatch match) {
    STR_MATCH_CONTROLS controls;
    // Only Any and All count as filtering. Off, or any other value, turns the check box, "all" and
    // the radios off.
    controls.filtering = match == FilterMatch::Any || match == FilterMatch::All;
    controls.all = match == FilterMatch::All;
    controls.radiosEnabled = controls.filtering;
    return controls;
}

FilterMatch MatchFromControls(bool filtering, bool all) {
    // With filtering off, the "all" radio is ignored.
    if (!filtering) return FilterMatch::Off;
    return all ? FilterMatch::All : FilterMatch::Any;
}

void CFiltersPage::Load(const CTavixTApp& app) {
    filters = app.filters;
    match = app.settings.filterMatch;
}

STR_FILTER_BUTTONS CFiltersPage::ButtonsEnabled(int rowCount, const std::vector<int>& selected) {
    const STR_ROW_BUTTONS rows = RowButtonsEnabled(rowCount, selected);
    STR_FILTER_BUTTONS buttons;
    // Edit, Update and Remove need any selected row, which is the same test as Remove in
    // RowButtonsEnabled.
    buttons.edit = buttons.update = buttons.remove = rows.remove;
    buttons.up = rows.up;
    buttons.down = rows.down;
    return buttons;
}

STR_FILTER_EDIT CFiltersPage::Add(const STR_FILTER_FIELDS& fields) {
    STR_FILTER filter;
    // Invalid fields give the default result: Refused with row -1.
    if (!ReadFilterFields(fields, filter)) return {};
    // An equal filter already in the list is selected instead of adding a copy.
    if (const int equal = FindFilter(filters, filter); equal >= 0) return {FilterEdit::SelectedEqual, equal};
    filters.push_back(filter);
    return {FilterEdit::Added, static_cast<int>(filters.size()) - 1};
}

STR_FILTER_EDIT CFiltersPage::Update(const STR_FILTER_FIELDS& fields, const std::vector<int>& selected) {
    STR_FILTER filter;
    if (!ReadFilterFields(fields, filter)) return {};
    // The equality test comes before the selection check. Updating a filter so it equals another
    // one therefore selects that other filter, and both stay unchanged.
    if (const int equal = FindFilter(filters, filter); equal >= 0) return {FilterEdit::SelectedEqual, equal};
    const std::vector<int> rows = CleanSelection(static_cast<int>(filters.size()), selected);
    if (rows.empty()) return {};
    // With several rows selected, only the lowest one is replaced.
    filters[static_cast<size_t>(rows.front())] = filter;
    return {FilterEdit::Replaced, rows.front()};
}

bool CFiltersPage::Apply(CTavixTApp& app, SettingsStore& store) const {
    app.settings.filterMatch = match;
    // The working copies replace the application's values before saving, so they stay even when
    // SaveFiltersSettings fails.
    app.filters = filters;
    return SaveFiltersSettings(app, store);
}
