#include "frontend/ResultsRules.h"

#include <algorithm>
#include <numeric>

#include "core/Text.h"

std::string_view ResultsColumnName(int column) {
    static constexpr std::string_view names[kResultsColumnCount] = {"Account", "Mailfolder", "From",
                                                                    "Subject", "To",         "Date"};
    if (column < 0 || column >= kResultsColumnCount) return {};
    return names[column];
}

std::string_view ResultsCellSource(const STR_MESSAGE& record, int column) {
    switch (column) {
    case RESULTS_COLUMN_ACCOUNT: return record.mailfolder.accountName;
    case RESULTS_COLUMN_MAILFOLDER: return record.mailfolder.displayName;
    case RESULTS_COLUMN_FROM: return record.from;
    case RESULTS_COLUMN_SUBJECT: return record.subject;
    case RESULTS_COLUMN_TO: return record.to;
    case RESULTS_COLUMN_DATE: return record.dateText;
    default: return {};
    }
}

std::string ResultsCellText(const STR_MESSAGE& record, int column) {
    const std::string_view source = ResultsCellSource(record, column);
    // Count characters as UTF-8 lead bytes; a continuation byte never starts a character, so
    // the cut falls between two characters.
    size_t characters = 0;
    size_t end = 0;
    for (; end < source.size(); ++end) {
        const auto c = static_cast<unsigned char>(source[end]);
        if ((c & 0xC0) != 0x80) {
            if (characters == kResultsCellTextLimit) break;
            ++characters;
        }
    }
    std::string text(source.substr(0, end));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareResults(const STR_MESSAGE& a, const STR_MESSAGE& b, int key) {
    if (key == RESULTS_COLUMN_DATE) return a.date == b.date ? 0 : (a.date < b.date ? -1 : 1);
    return CompareTextNoCase(ResultsCellSource(a, key), ResultsCellSource(b, key));
}

std::vector<size_t> SortPermutation(const MessageArray& records, int key, int order) {
    std::vector<size_t> permutation(records.size());
    std::iota(permutation.begin(), permutation.end(), size_t{0});
    // Sorting positions and moving each record once afterwards is far cheaper than moving
    // whole records (fourteen strings each) around inside the sort.
    if (key == RESULTS_COLUMN_DATE) {
        if (order == 1)
            std::sort(permutation.begin(), permutation.end(),
                      [&](size_t x, size_t y) { return records[x].date > records[y].date; });
        else
            std::sort(permutation.begin(), permutation.end(),
                      [&](size_t x, size_t y) { return records[x].date < records[y].date; });
        return permutation;
    }
    std::vector<std::string_view> keys(records.size());
    for (size_t i = 0; i < records.size(); ++i) keys[i] = ResultsCellSource(records[i], key);
    if (order == 1)
        std::sort(permutation.begin(), permutation.end(),
                  [&](size_t x, size_t y) { return CompareTextNoCase(keys[x], keys[y]) > 0; });
    else
        std::sort(permutation.begin(), permutation.end(),
                  [&](size_t x, size_t y) { return CompareTextNoCase(keys[x], keys[y]) < 0; });
    return permutation;
}

void ApplyPermutation(MessageArray& records, const std::vector<size_t>& order) {
    MessageArray sorted;
    sorted.reserve(records.size());
    for (size_t from : order) sorted.push_back(std::move(records[from]));
    records.swap(sorted);
}

void SortResults(MessageArray& records, int key, int order) { ApplyPermutation(records, SortPermutation(records, key, order)); }

STR_LIST_SORT ValidListSort(int key, int order) {
    STR_LIST_SORT sort;
    sort.key = key >= 0 && key < kResultsColumnCount ? key : 0;
    sort.order = order == 1 ? 1 : 0;
    return sort;
}

HeaderMark HeaderMarkOf(const STR_LIST_SORT& sort, int column) {
    if (column != sort.key) return HEADER_PLAIN;
    return sort.order == 1 ? HEADER_DESCENDING : HEADER_ASCENDING;
}

STR_RESORT ApplySortCommand(int32_t command, STR_LIST_SORT& originals, STR_LIST_SORT& duplicates) {
    for (int key = 0; key < kResultsColumnCount; ++key)
        if (command == kSortKeyCommands[key]) {
            originals.key = key;
            duplicates.key = key;
            duplicates.order = originals.order;
            return {true, true};
        }
    if (command == RESULTS_CMD_SORT_ASCENDING || command == RESULTS_CMD_SORT_DESCENDING) {
        const int order = command == RESULTS_CMD_SORT_DESCENDING ? 1 : 0;
        originals.order = order;
        duplicates.order = order;
        return {true, true};
    }
    return {};
}

STR_RESORT ApplyHeaderClick(bool inDuplicatesList, int column, bool shift, STR_LIST_SORT& originals,
                            STR_LIST_SORT& duplicates) {
    if (column < 0 || column >= kResultsColumnCount) return {};
    STR_LIST_SORT& clicked = inDuplicatesList ? duplicates : originals;
    STR_LIST_SORT& other = inDuplicatesList ? originals : duplicates;
    if (clicked.key == column) clicked.order = clicked.order == 1 ? 0 : 1;
    else clicked.key = column;
    STR_RESORT resort;
    (inDuplicatesList ? resort.duplicates : resort.originals) = true;
    if (shift) {
        other = clicked;
        (inDuplicatesList ? resort.originals : resort.duplicates) = true;
    }
    return resort;
}

std::vector<size_t> CorrespondingDuplicateRows(const MessageArray& originals, const std::vector<size_t>& selectedOriginals,
                                               const MessageArray& duplicates) {
    std::vector<int32_t> ids;
    for (size_t row : selectedOriginals)
        if (row < originals.size()) ids.push_back(originals[row].id);
    std::sort(ids.begin(), ids.end());
    std::vector<size_t> rows;
    for (size_t row = 0; row < duplicates.size(); ++row)
        if (std::binary_search(ids.begin(), ids.end(), duplicates[row].originalId)) rows.push_back(row);
    return rows;
}

STR_RESULTS_ENABLING ResultsEnabling(size_t selectedOriginals, size_t selectedDuplicates, bool scanInProgress) {
    STR_RESULTS_ENABLING enabling;
    if (scanInProgress) return enabling;
    enabling.originalsMenu = selectedOriginals > 0;
    const bool duplicates = selectedDuplicates > 0;
    enabling.duplicatesMenu = duplicates;
    enabling.wipeButton = duplicates;
    enabling.transferButton = duplicates;
    enabling.viewButton = duplicates;
    return enabling;
}

bool ResultsCommandRuns(bool scanInProgress, size_t selectedRows) { return !scanInProgress && selectedRows > 0; }

std::string ViewerText(std::string_view bytes) {
    const std::string text = Utf8FromBytes(bytes);
    if (text.find('\0') == std::string::npos) return text;
    std::string shown;
    shown.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0') shown += "\xEF\xBF\xBD";  // U+FFFD
        else shown += c;
    }
    return shown;
}
