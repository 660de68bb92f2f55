#pragma once
// The Originals and Duplicates lists and every Results command, without the widgets around
// them: the main window places the two lists itself and routes its Results menus and result
// buttons here. The lists show the main window's `originals` and `duplicates` arrays in
// place; both arrays outlive this object.
// Every list command refuses while a scan runs.
#include <QObject>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/Records.h"
#include "frontend/ResultsRules.h"

class CTavixTApp;
class CResultsModel;
class CResultsView;
class CViewerLoader;
class QWidget;

class CResultsLists : public QObject {
    Q_OBJECT
public:
    // The two views are made as children of parent (Duplicates first, then Originals).
    CResultsLists(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent);
    ~CResultsLists() override;

    void LoadLayout(const CAppSettings& settings);
    void SaveLayout(CAppSettings& settings) const;
    // With no stored widths: once the lists first have their width, the columns are fitted to
    // it and to the fonts (FittedColumnWidths).
    void FitColumnsWhenShown();

    // The arrays were replaced (a scan): each list takes its array's size, sorted when resort is set.
    void RefreshOriginals(bool resort);
    void RefreshDuplicates(bool resort);

    // True for the command numbers of the Results menu, the result buttons and the sort
    // commands. ExecuteCommand carries them out except cmd::DuplicatesTransfer (the Transfer button, whose
    // menu belongs to the window) and returns false for any other number.
    static bool IsResultsCommand(int32_t command);
    bool ExecuteCommand(int32_t command);
    // Whether a Results command can run now (selection, scan) and which sort command is checked.
    bool CommandEnabled(int32_t command) const;
    bool CommandChecked(int32_t command) const;

    void SelectCorrespondingDuplicates();
    void ViewSelectedOriginals();
    void ViewSelectedDuplicates();
    void WipeSelectedDuplicates();
    void TransferSelectedDuplicates(const std::string& destinationPath);

    void SetViewer(const CViewerLoader* viewer, QWidget* owner);
    void SetThunderbirdCheck(std::function<bool()> check);
    // The one information box for a selection; default: ShowBatchReport.
    void SetReport(std::function<void(const std::string&)> report);

    STR_RESULTS_ENABLING Enabling() const;
    const STR_LIST_SORT& OriginalsSort() const { return originalsSort; }
    const STR_LIST_SORT& DuplicatesSort() const { return duplicatesSort; }
    CResultsView* OriginalsView() const { return originalsView; }
    CResultsView* DuplicatesView() const { return duplicatesView; }
    CResultsModel* OriginalsModel() const { return originalsModel; }
    CResultsModel* DuplicatesModel() const { return duplicatesModel; }

Q_SIGNALS:
    // A selection changed, or a scan started or ended: the enabling may have changed.
    void EnablingChanged();
    // Right click, Shift+F10 or the Menu key: open that list's Results sub-menu there.
    void ContextMenuRequested(bool inDuplicates, const QPoint& global);
    // Records of the Duplicates list were changed by a wipe or a transfer.
    void DuplicatesChanged();
    // A wipe or transfer of the selection ran (it was not refused): changed of selected rows
    // are now wiped (or transferred); destinationName names a transfer's destination.
    void ListActionDone(bool transfer, size_t changed, size_t selected, const std::string& destinationName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns(int listWidth);
    void Resort(bool originals, bool duplicates);
    void HeaderClicked(bool inDuplicates, int column);
    void ViewRows(const MessageArray& records, const std::vector<size_t>& rows);
    void ColumnResized(bool inDuplicates, int column, int width);
    void Report(const std::string& text);

    CTavixTApp& app;
    MessageArray& originals;
    MessageArray& duplicates;
    QWidget* parentWidget;
    STR_LIST_SORT originalsSort;
    STR_LIST_SORT duplicatesSort;
    const CViewerLoader* viewer = nullptr;
    QWidget* viewerOwner = nullptr;
    std::function<bool()> thunderbirdRunning;
    std::function<void(const std::string&)> report;
    bool mirroringWidths = false;
    bool fitColumnsPending = false;

    CResultsModel* originalsModel = nullptr;
    CResultsModel* duplicatesModel = nullptr;
    CResultsView* originalsView = nullptr;
    CResultsView* duplicatesView = nullptr;
};
