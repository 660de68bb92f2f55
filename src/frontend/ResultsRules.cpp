#include "frontend/ResultsRules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/Text.h"

std::string_view ResultsColumnName(int column) {
    static constexpr std::string_view names[kResultsColumnCount] = {"Account", "Mailfolder", "From",
                                                                    "Subject", "To",         "Date"};
    if (column < 0 || column >= kResultsColumnCount) return {};
    return names[column];
}

std::string_view ResultsCellSource(const STR_MESSAGE& record, int column) {
    switch (column) {
    case RESULTS_COLUMN_ACCOUNT: return record.mailfolder->accountName;
    case RESULTS_COLUMN_MAILFOLDER: return record.mailfolder->displayName;
    case RESULTS_COLUMN_FROM: return record.from;
    case RESULTS_COLUMN_SUBJECT: return record.subject;
    case RESULTS_COLUMN_TO: return record.to;
    case RESULTS_COLUMN_DATE: return record.dateText;
    default: return {};
    }
}

std::string ResultsCellText(const STR_MESSAGE& record, int column) {
    // A folded header shows as one line.
    const std::string unfolded = UnfoldHeaderValue(ResultsCellSource(record, column));
    const std::string_view source = unfolded;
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

namespace {

// A to Z folded onto a to z; every other byte stays itself.
struct CFoldTable {
    unsigned char fold[256];
    constexpr CFoldTable() : fold() {
        for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr CFoldTable kFold;

inline int CompareFoldedFrom(std::string_view a, std::string_view b, size_t from) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = from; i < n; ++i) {
        const unsigned char x = kFold.fold[static_cast<unsigned char>(a[i])];
        const unsigned char y = kFold.fold[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Eight folded bytes from `from` on, the first in the highest place, zeros after the end.
inline uint64_t FoldedWord(std::string_view text, size_t from) {
    uint64_t word = 0;
    for (size_t i = from; i < from + 8; ++i)
        word = (word << 8) | (i < text.size() ? kFold.fold[static_cast<unsigned char>(text[i])] : 0u);
    return word;
}

// What the sort compares for one row: the first sixteen folded bytes as two numbers (or the
// date), the length, and the text for the rare pairs that the numbers leave equal.
struct STR_SORT_KEY {
    uint64_t high = 0;
    uint64_t low = 0;
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t row = 0;
};

// Orders as CompareTextNoCase does. When both texts fit into the sixteen bytes and those
// are equal, the shorter comes first, which is also what the full comparison says.
inline int CompareSortKeys(const STR_SORT_KEY& a, const STR_SORT_KEY& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    if (a.length <= 16 && b.length <= 16) return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    return CompareFoldedFrom(std::string_view(a.text, a.length), std::string_view(b.text, b.length), 16);
}

}  // namespace

int CompareTextNoCase(std::string_view a, std::string_view b) { return CompareFoldedFrom(a, b, 0); }

int CompareResults(const STR_MESSAGE& a, const STR_MESSAGE& b, int key) {
    if (key == RESULTS_COLUMN_DATE) return a.date == b.date ? 0 : (a.date < b.date ? -1 : 1);
    return CompareTextNoCase(ResultsCellSource(a, key), ResultsCellSource(b, key));
}

std::vector<size_t> SortPermutation(const MessageArray& records, int key, int order) {
    // Sorting small keys and moving each record once afterwards is far cheaper than moving
    // whole records (eighteen strings each) around inside the sort.
    std::vector<STR_SORT_KEY> keys(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        STR_SORT_KEY& k = keys[i];
        k.row = static_cast<uint32_t>(i);
        if (key == RESULTS_COLUMN_DATE) {
            k.high = records[i].date;
            continue;
        }
        const std::string_view text = ResultsCellSource(records[i], key);
        k.high = FoldedWord(text, 0);
        k.low = FoldedWord(text, 8);
        k.text = text.data();
        k.length = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX));
    }
    if (order == 1)
        std::sort(keys.begin(), keys.end(), [](const STR_SORT_KEY& x, const STR_SORT_KEY& y) { return CompareSortKeys(x, y) > 0; });
    else
        std::sort(keys.begin(), keys.end(), [](const STR_SORT_KEY& x, const STR_SORT_KEY& y) { return CompareSortKeys(x, y) < 0; });
    std::vector<size_t> permutation(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) permutation[i] = keys[i].row;
    return permutation;
}

void ApplyPermutation(MessageArray& records, const std::vector<size_t>& order) {
    // In place, one cycle of the permutation after the other: each record is moved once
    // (plus one spare move per cycle), and no second array of records is ever allocated.
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        STR_MESSAGE spare = std::move(records[start]);
        size_t slot = start;
        while (order[slot] != start) {
            // The record after next is fetched while this one moves (the order jumps around).
            const size_t ahead = order[order[slot]];
            for (size_t line = 0; line < sizeof(STR_MESSAGE); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(&records[ahead]) + line);
            records[slot] = std::move(records[order[slot]]);
            placed[slot] = true;
            slot = order[slot];
        }
        records[slot] = std::move(spare);
        placed[slot] = true;
    }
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

STR_RESULTS_ENABLING ResultsEnabling(size_t selectedOriginals, size_t selectedDuplicates, size_t selectedLiveDuplicates,
                                     bool scanInProgress) {
    STR_RESULTS_ENABLING enabling;
    if (scanInProgress) return enabling;
    enabling.originalsMenu = selectedOriginals > 0;
    const bool duplicates = selectedDuplicates > 0;
    enabling.duplicatesMenu = duplicates;
    enabling.wipeButton = selectedLiveDuplicates > 0;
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

bool ViewNeedsQuestion(size_t rows) { return rows > kViewWithoutAsking; }

std::string ViewQuestionText(size_t rows) {
    return "Open " + std::to_string(rows) + " message windows at once?\r\n\r\nEach selected message opens a window of its own; "
           "up to " + std::to_string(kViewWithoutAsking) + " open without this question.";
}

std::vector<int> FittedColumnWidths(int listWidth, const std::vector<int>& wanted) {
    std::vector<int> widths(kResultsColumnCount, kFittedColumnMinimum);
    if (wanted.size() != static_cast<size_t>(kResultsColumnCount)) return widths;
    for (int column = 0; column < kResultsColumnCount; ++column)
        widths[column] = std::max(wanted[column], kFittedColumnMinimum);
    const int shared[] = {RESULTS_COLUMN_FROM, RESULTS_COLUMN_SUBJECT, RESULTS_COLUMN_TO};
    const int fixed = widths[RESULTS_COLUMN_ACCOUNT] + widths[RESULTS_COLUMN_MAILFOLDER] + widths[RESULTS_COLUMN_DATE];
    long long want = 0;
    for (int column : shared) want += widths[column];
    const long long left = static_cast<long long>(listWidth) - fixed;
    if (left >= want) return widths;  // everything fits; the last column takes the rest
    // Shared in proportion, rounding down; what rounding leaves over goes to From first.
    long long given = 0;
    for (int column : shared) {
        const long long share = left > 0 ? left * widths[column] / want : 0;
        widths[column] = static_cast<int>(std::max<long long>(share, kFittedColumnMinimum));
        given += widths[column];
    }
    if (given < left) widths[RESULTS_COLUMN_FROM] += static_cast<int>(left - given);
    return widths;
}
