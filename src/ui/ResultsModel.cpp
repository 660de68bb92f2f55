/*
 * Serves the records of a MessageArray held by reference as a flat table, one row per array
 * element, with cell texts and column names taken from ResultsCellText and ResultsColumnName. Rows
 * of deleted records are drawn struck through. The array is changed from outside, so callers must
 * follow with Reload, Sort or RowsChanged for the view to catch up.
 */
#include "ui/ResultsModel.h"

#include <algorithm>

CResultsModel::CResultsModel(MessageArray& records, QObject* parent) : QAbstractTableModel(parent), records(records) {
    SetFonts(QFont());
}

int CResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records.size());
}

int CResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kResultsColumnCount; }

QVariant CResultsModel::data(const QModelIndex& index, int role) const {
    // The array can shrink before Reload is called; rows past its end yield an empty value instead
    // of reading out of range.
    if (!index.isValid() || index.row() >= static_cast<int>(records.size())) return {};
    const STR_MESSAGE& record = records[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(ResultsCellText(record, index.column()));
    case Qt::FontRole: return record.deleted ? struckFont : font;
    default: return {};
    }
}

QVariant CResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const std::string_view name = ResultsColumnName(section);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void CResultsModel::SetFonts(const QFont& listFont) {
    font = listFont;
    struckFont = listFont;
    struckFont.setStrikeOut(true);
}

// The reset brackets nothing because the array was already refilled; the reset alone makes the
// views ask rowCount again and drop their old rows.
void CResultsModel::Reload() {
    beginResetModel();
    endResetModel();
}

void CResultsModel::Sort(const STR_LIST_SORT& sort) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order[row] is the old row of the record that ends up at row; newRowOf below is its inverse,
    // e.g. order {2,0,1} gives newRowOf {1,2,0}, so old row 0 moves to row 1.
    const std::vector<size_t> order = SortPermutation(records, sort.key, sort.order);
    ApplyPermutation(records, order);
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        std::vector<int> newRowOf(order.size());
        for (size_t row = 0; row < order.size(); ++row) newRowOf[order[row]] = static_cast<int>(row);
        QModelIndexList after;
        after.reserve(before.size());
        // A persistent index past the permutation's size is cleared rather than mapped, so the
        // selection and the current row never point outside the array.
        for (const QModelIndex& index : before)
            after.append(index.row() < static_cast<int>(newRowOf.size())
                             ? createIndex(newRowOf[static_cast<size_t>(index.row())], index.column())
                             : QModelIndex());
        changePersistentIndexList(before, after);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CResultsModel::RowsChanged(const std::vector<size_t>& rows) {
    if (rows.empty()) return;
    // One signal covers the whole span, rows in between included: rows {7,2,5} repaint rows 2 to
    // 7.
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    Q_EMIT dataChanged(index(static_cast<int>(*low), 0), index(static_cast<int>(*high), kResultsColumnCount - 1),
                       {Qt::DisplayRole, Qt::FontRole});
}
