#include "ui/ResultsArea.h"

#include <QMenu>
#include <algorithm>

#include "frontend/CommandTable.h"
#include "frontend/ExplanationText.h"
#include "frontend/StatusPaneTexts.h"
#include "storage/SettingsStore.h"

#include "thunderbird/ProcessControl.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsView.h"
#include "ui/ViewerLoader.h"

namespace {

class CResultsArea : public IResultsArea {
public:
    CResultsArea(FormMain& window, QWidget* parent)
        : window(window), lists(new CResultsLists(window.App(), window.Driver().originals, window.Driver().duplicates, parent)) {
        // Loaded while the window opens; without the library there is no viewing and no message.
        viewer.Load();
        lists->SetViewer(&viewer, &window);
        // The same test of a running Thunderbird as the scan's.
        lists->SetThunderbirdCheck([] { return IsThunderbirdRunning(FormMain::ThunderbirdSelector()); });
        lists->SetReport([&window](const std::string& text) { ShowInfoBox(text, {}, {}, &window); });
        QObject::connect(lists, &CResultsLists::EnablingChanged, &window, [&window] { window.UpdateResultsEnabling(); });
        // The status panes tell what the list action did and the counts as they are now.
        QObject::connect(lists, &CResultsLists::ListActionDone, &window,
                         [&window](bool transfer, size_t changed, size_t selected, const std::string& destination) {
                             window.RefreshStatusPanes(ListActionStatusText(transfer, changed, selected, destination));
                         });
        QObject::connect(lists, &CResultsLists::ContextMenuRequested, &window, [&window](bool inDuplicates, const QPoint& at) {
            window.UpdateResultsEnabling();
            window.Popup(inDuplicates ? "results.duplicates" : "results.originals")->popup(at);
        });
    }

    QWidget* OriginalsList() override { return lists->OriginalsView(); }
    QWidget* DuplicatesList() override { return lists->DuplicatesView(); }
    void Refresh() override {
        lists->RefreshOriginals(true);
        lists->RefreshDuplicates(true);
    }
    void RunCommand(int command) override {
        if (command == cmd::DuplicatesWhy) ExplainSelectedDuplicate();
        else lists->ExecuteCommand(command);
    }
    void TransferTo(const std::string& mailfolderPath) override { lists->TransferSelectedDuplicates(mailfolderPath); }
    bool CommandEnabled(int command) const override {
        if (command == cmd::DuplicatesWhy)
            return !window.App().ScanInProgress && lists->DuplicatesView()->SelectedRows().size() == 1;
        return lists->CommandEnabled(command);
    }
    bool CommandChecked(int command) const override { return lists->CommandChecked(command); }
    void LoadSettings(const CAppSettings& settings) override {
        lists->LoadLayout(settings);
        // Stored widths win; a first start fits the columns to the list and the fonts.
        if (window.Store().ReadInt("ColumnWidths", "Date", -1) < 0) lists->FitColumnsWhenShown();
    }
    void SaveSettings(CAppSettings& settings) const override { lists->SaveLayout(settings); }
    void Finish() override { viewer.Finish(); }

private:
    // The one selected duplicate against its original, read and compared as the last scan did.
    void ExplainSelectedDuplicate() {
        if (window.App().ScanInProgress) return;
        const std::vector<size_t> rows = lists->DuplicatesView()->SelectedRows();
        const MessageArray& duplicates = window.Driver().duplicates;
        if (rows.size() != 1 || rows[0] >= duplicates.size()) return;
        const STR_MESSAGE& duplicate = duplicates[rows[0]];
        const MessageArray& originals = window.Driver().originals;
        const auto original = std::find_if(originals.begin(), originals.end(),
                                           [&](const STR_MESSAGE& o) { return o.id == duplicate.originalId; });
        if (original == originals.end()) return;
        const STR_EXPLANATION e = ExplainPair(window.App(), {original->mailfolder->path, original->offset},
                                              {duplicate.mailfolder->path, duplicate.offset}, window.Driver().comparisonMethod);
        STR_INFO_REQUEST box;
        box.caption = "Why?";
        box.text = "Verdict: " + std::string(ExplainVerdictText(e.verdict)) + "\r\n" + e.reason +
                   "\r\n\r\nA is the original, B the selected duplicate.";
        box.extraText = ExplanationText(e);
        ShowInfoBox(box, &window);
    }

    FormMain& window;
    CResultsLists* lists;  // a child of the window's client area
    CViewerLoader viewer;
};

}  // namespace

std::unique_ptr<IResultsArea> CreateResultsArea(FormMain& window, QWidget* parent) {
    return std::make_unique<CResultsArea>(window, parent);
}
