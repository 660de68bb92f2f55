#pragma once
// The Results view of the main window: the Originals and Duplicates lists with their
// headings, the Wipe, Transfer and View result buttons, and the Results sub-menus
// (Originals, Duplicates, Sort by). The lists show the main window's `originals` and
// `duplicates` arrays in place. Every list command refuses while a scan runs.
//
// The main window embeds the pane, puts OriginalsMenu(), DuplicatesMenu() and SortMenu()
// into its Results menu, and hands every Results command number to ExecuteCommand and
// every choice of the transfer-to menu to TransferSelectedDuplicates.
#include <QWidget>

#include <functional>
#include <string>

#include "core/AppSettings.h"
#include "core/Records.h"
#include "frontend/ResultsRules.h"
#include "thunderbird/MenuModel.h"

class CTavixTApp;
class CResultsModel;
class CResultsView;
class CViewerLoader;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

class CResultsPane : public QWidget {
    Q_OBJECT
public:
    CResultsPane(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent = nullptr);
    ~CResultsPane() override;

    // Column widths (shared by both lists) and each list's sort key and order.
    void LoadLayout(const CAppSettings& settings);
    // Writes the widths of the Duplicates list's columns and both sort settings.
    void SaveLayout(CAppSettings& settings) const;

    // The arrays were replaced (after a scan): each list takes its array's size, sorted by
    // its key and order when resort is set, and the enabling follows.
    void RefreshOriginals(bool resort);
    void RefreshDuplicates(bool resort);

    // True for the command numbers of the Results menu and the result buttons; those are
    // carried out here (or refused while a scan runs or nothing is selected).
    static bool IsResultsCommand(int32_t command);
    bool ExecuteCommand(int32_t command);

    void SelectCorrespondingDuplicates();
    void ViewSelectedOriginals();
    void ViewSelectedDuplicates();
    void WipeSelectedDuplicates();
    void TransferSelectedDuplicates(const std::string& destinationPath);

    // The transfer-to menu (one pop-up per account and sub-folder directory, one item per
    // mailfolder), rebuilt whenever the tree is built.
    void SetTransferToMenu(const STR_MENU_ENTRY& menu);
    // The viewer library and the window that owns the viewer windows.
    void SetViewer(const CViewerLoader* viewer, QWidget* owner);
    // Nothing is written while this returns true (a running Thunderbird).
    void SetThunderbirdCheck(std::function<bool()> check);

    // Enabling of the sub-menus and result buttons from the selections (everything off while
    // a scan runs); the main window calls it when a scan starts and ends.
    void UpdateEnabling();
    STR_RESULTS_ENABLING Enabling() const { return enabling; }

    const STR_LIST_SORT& OriginalsSort() const { return originalsSort; }
    const STR_LIST_SORT& DuplicatesSort() const { return duplicatesSort; }

    CResultsView* OriginalsView() const { return originalsView; }
    CResultsView* DuplicatesView() const { return duplicatesView; }
    CResultsModel* OriginalsModel() const { return originalsModel; }
    CResultsModel* DuplicatesModel() const { return duplicatesModel; }
    QLabel* OriginalsHeading() const { return originalsHeading; }
    QLabel* DuplicatesHeading() const { return duplicatesHeading; }
    QToolButton* WipeButton() const { return wipeButton; }
    QToolButton* TransferButton() const { return transferButton; }
    QToolButton* ViewButton() const { return viewButton; }
    QSplitter* Splitter() const { return splitter; }
    QMenu* OriginalsMenu() const { return originalsMenu; }
    QMenu* DuplicatesMenu() const { return duplicatesMenu; }
    QMenu* TransferToMenu() const { return transferToMenu; }
    QMenu* SortMenu() const { return sortMenu; }
    // The action of a Results command number (menus, shortcuts); nullptr for another number.
    QAction* ActionFor(int32_t command) const;

Q_SIGNALS:
    void EnablingChanged();
    // Records of the Duplicates list were changed by a wipe or a transfer.
    void DuplicatesChanged();

private:
    void BuildMenus();
    void AddTransferItems(QMenu* menu, const STR_MENU_ENTRY& entry);
    void Resort(bool originals, bool duplicates);
    void HeaderClicked(bool inDuplicates, int column);
    void ContextMenu(bool inDuplicates, const QPoint& global);
    void OpenTransferButtonMenu();
    void ViewRows(const MessageArray& records, const std::vector<size_t>& rows);
    void ColumnResized(bool inDuplicates, int column, int width);
    void ReportBatch(const std::string& text);

    CTavixTApp& app;
    MessageArray& originals;
    MessageArray& duplicates;
    STR_LIST_SORT originalsSort;
    STR_LIST_SORT duplicatesSort;
    STR_RESULTS_ENABLING enabling;
    const CViewerLoader* viewer = nullptr;
    QWidget* viewerOwner = nullptr;
    std::function<bool()> thunderbirdRunning;
    bool mirroringWidths = false;

    CResultsModel* originalsModel = nullptr;
    CResultsModel* duplicatesModel = nullptr;
    CResultsView* originalsView = nullptr;
    CResultsView* duplicatesView = nullptr;
    QLabel* originalsHeading = nullptr;
    QLabel* duplicatesHeading = nullptr;
    QToolButton* wipeButton = nullptr;
    QToolButton* transferButton = nullptr;
    QToolButton* viewButton = nullptr;
    QSplitter* splitter = nullptr;
    QMenu* originalsMenu = nullptr;
    QMenu* duplicatesMenu = nullptr;
    QMenu* transferToMenu = nullptr;
    QMenu* sortMenu = nullptr;
};
