#pragma once
// The Results view as one widget: the Originals and Duplicates lists with their headings,
// the Wipe, Transfer and View result buttons, and the Results sub-menus (Originals,
// Duplicates, Sort by).
#include <QWidget>

#include <functional>
#include <string>

#include "core/AppSettings.h"
#include "core/Records.h"
#include "frontend/ResultsRules.h"
#include "thunderbird/MenuModel.h"

class CTavixTApp;
class CResultsLists;
class CResultsModel;
class CResultsView;
class CViewerLoader;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

// A stand-alone Results view: CResultsLists with the headings, the result buttons, a
// splitter between the lists and its own Results sub-menus (the tests and the screenshot
// tool use it; the main window places the lists of a CResultsLists itself).
class CResultsPane : public QWidget {
    Q_OBJECT
public:
    CResultsPane(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent = nullptr);
    ~CResultsPane() override;

    CResultsLists* Lists() const { return lists; }
    void LoadLayout(const CAppSettings& settings);
    void SaveLayout(CAppSettings& settings) const;
    void RefreshOriginals(bool resort);
    void RefreshDuplicates(bool resort);
    // Results commands; 32809 (the Transfer button) opens the transfer-to menu at the button.
    bool ExecuteCommand(int32_t command);
    void SelectCorrespondingDuplicates();
    void TransferSelectedDuplicates(const std::string& destinationPath);
    // The transfer-to menu (one pop-up per account and sub-folder directory, one item per mailfolder).
    void SetTransferToMenu(const STR_MENU_ENTRY& menu);
    void SetViewer(const CViewerLoader* viewer, QWidget* owner);
    void SetThunderbirdCheck(std::function<bool()> check);
    // Sub-menus and result buttons follow the selections (everything off while a scan runs).
    void UpdateEnabling();
    STR_RESULTS_ENABLING Enabling() const;

    const STR_LIST_SORT& OriginalsSort() const;
    const STR_LIST_SORT& DuplicatesSort() const;
    CResultsView* OriginalsView() const;
    CResultsView* DuplicatesView() const;
    CResultsModel* OriginalsModel() const;
    CResultsModel* DuplicatesModel() const;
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
    QAction* ActionFor(int32_t command) const;

Q_SIGNALS:
    void DuplicatesChanged();

private:
    void BuildMenus();
    void AddTransferItems(QMenu* menu, const STR_MENU_ENTRY& entry);
    void OpenTransferButtonMenu();

    CTavixTApp& app;
    CResultsLists* lists = nullptr;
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
