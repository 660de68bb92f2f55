/*
 * Sets up a table view for whole-row extended selection with fixed-height rows and a clickable
 * sort header. It converts between the selection model's ranges and sorted row numbers. Mouse and
 * keyboard requests for a context menu all end in the one ContextMenuAt signal with a global
 * position. The keyboard path, from keyPressEvent or a keyboard-reason contextMenuEvent, goes
 * through KeyboardContextMenu to FirstSelectedRowCorner.
 */
#include "ui/ResultsView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>

#include <algorithm>

namespace {
constexpr int kRowHeight = 22;
}

CResultsView::CResultsView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Tab moves focus out of the list instead of stepping through cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // With Fixed sections, neither the user nor the contents can change a row away from
    // kRowHeight.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setHighlightSections(false);
    // The last column (Date) takes the extra width of a wider window; never less than its width.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Ranges may overlap or come in any order, so rows are sorted and made unique; ranges 5–6 and 2–3
// give {2,3,5,6}. The result is empty without a selection model.
std::vector<size_t> CResultsView::SelectedRows() const {
    std::vector<size_t> rows;
    if (!selectionModel()) return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(static_cast<size_t>(row));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Expects ascending rows; each run of consecutive rows becomes one range over all columns, so
// {2,3,4,7} gives ranges 2–4 and 7–7. ClearAndSelect replaces the old selection, so an empty
// vector clears it.
void CResultsView::SelectRows(const std::vector<size_t>& rows) {
    if (!model() || !selectionModel()) return;
    QItemSelection selection;
    const int lastColumn = model()->columnCount() - 1;
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;  // one range per run of rows
        selection.select(model()->index(static_cast<int>(rows[i]), 0), model()->index(static_cast<int>(rows[j]), lastColumn));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) {
        const QModelIndex last = model()->index(static_cast<int>(rows.back()), 0);
        // NoUpdate moves the current index without changing the selection just built.
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        scrollTo(last);
    }
}

void CResultsView::ShowSort(const STR_LIST_SORT& sort) {
    // An order of 1 means descending and any other value ascending; key is the column index.
    horizontalHeader()->setSortIndicator(sort.key, sort.order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool CResultsView::FirstSelectedRowCorner(QPoint& global) const {
    const std::vector<size_t> rows = SelectedRows();
    if (rows.empty() || !model()) return false;
    const QModelIndex first = model()->index(static_cast<int>(rows.front()), 0);
    const QRect cell = visualRect(first);
    // The top goes negative when the row is scrolled above the viewport, so it is clamped to the
    // viewport's top edge. Returns false and leaves global unchanged when nothing is selected.
    global = viewport()->mapToGlobal(QPoint(0, std::max(0, cell.top())));
    return true;
}

void CResultsView::KeyboardContextMenu() {
    QPoint global;
    if (FirstSelectedRowCorner(global)) Q_EMIT ContextMenuAt(global);
}

void CResultsView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 needs exactly Shift; the Menu key opens the menu with any modifiers.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || event->key() == Qt::Key_Menu) {
        KeyboardContextMenu();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Q_EMIT EnterPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CResultsView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted in both cases so a parent shows no menu of its own.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) KeyboardContextMenu();
    else Q_EMIT ContextMenuAt(event->globalPos());
}
