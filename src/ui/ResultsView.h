#pragma once
// One result list: a table view with fixed 22-pixel rows, full-row extended selection,
// the header's sort marks, and the keys the lists answer (Enter, Shift+F10, the Menu key).
#include <QTableView>

#include <vector>

#include "frontend/ResultsRules.h"

class CResultsView : public QTableView {
    Q_OBJECT
public:
    explicit CResultsView(QWidget* parent = nullptr);

    // Selected rows in list order.
    std::vector<size_t> SelectedRows() const;
    // Selects exactly these rows (in list order), makes the last one current and scrolls it into view.
    void SelectRows(const std::vector<size_t>& rows);
    // The header shows the sort column's ascending or descending mark.
    void ShowSort(const STR_LIST_SORT& sort);
    // Where the keyboard opens the context menu: the top-left corner of the first selected row.
    bool FirstSelectedRowCorner(QPoint& global) const;

Q_SIGNALS:
    // Right click (at the cursor) or Shift+F10 / the Menu key (at the first selected row).
    void ContextMenuAt(const QPoint& global);
    void EnterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void KeyboardContextMenu();
};
