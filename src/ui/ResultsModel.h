#pragma once
// The model of one result list: a view onto the main window's `originals` or `duplicates`
// array. It holds no texts; each cell is formatted when the view asks for it. Row i is
// element i of the array, so sorting sorts the array itself.
#include <QAbstractTableModel>
#include <QFont>

#include <vector>

#include "core/Records.h"
#include "frontend/ResultsRules.h"

class CResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CResultsModel(MessageArray& records, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    MessageArray& Records() { return records; }
    const MessageArray& Records() const { return records; }
    // The list font and its struck-through copy (rows of deleted messages).
    void SetFonts(const QFont& font);

    // The array was filled or emptied from outside: the list takes its new size.
    void Reload();
    // Sorts the array by the list's key and order; the selection and the current row
    // stay on the same records.
    void Sort(const STR_LIST_SORT& sort);
    // Records of these rows changed (wiped): one repaint over the range they span.
    void RowsChanged(const std::vector<size_t>& rows);

private:
    MessageArray& records;
    QFont font;
    QFont struckFont;
};
