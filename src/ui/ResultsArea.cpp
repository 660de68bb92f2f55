/*
 * Wraps CResultsLists for the main window. It builds the lists over the scan driver's originals
 * and duplicates, loads the viewer library and forwards the lists' signals to the window through
 * the hooks. The only command it handles itself is DuplicatesWhy, which compares the one selected
 * duplicate with its original and shows why they matched. Every other command, the enabling, the
 * check marks and the layout are passed straight to the lists.
 */
#include "ui/ResultsArea.h"

#include <algorithm>

#include "frontend/CommandTable.h"
#include "frontend/ExplanationText.h"
#include "core/TavixTApp.h"
#include "frontend/StatusPaneTexts.h"
#include "scan/Explain.h"
#include "scan/ScanDriver.h"
#include "ui/FormInfo.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsView.h"

// The lists are given parent as their Qt parent, so they are deleted with that widget.
CResultsArea::CResultsArea(CTavixTApp& app, CScanDriver& driver, QWidget* window, QWidget* parent,
                           STR_RESULTS_AREA_HOOKS hooks)
    : app(app), driver(driver), window(window), lists(new CResultsLists(app, driver.originals, driver.duplicates, parent)) {
    // Loaded while the window opens; without the library there is no viewing and no message.
    viewer.Load();
    // The viewer is loaded before the lists receive a pointer to it.
    lists->SetViewer(&viewer, window);
    lists->SetThunderbirdCheck(hooks.thunderbirdRunning);
    lists->SetReport([window](const std::string& text) { ShowInfoBox(text, {}, {}, window); });
    // The window is the context of every connection, so the handlers stop when the window is
    // destroyed.
    QObject::connect(lists, &CResultsLists::EnablingChanged, window, hooks.enablingChanged);
    // The status panes tell what the list action did and the counts as they are now.
    QObject::connect(lists, &CResultsLists::ListActionDone, window,
                     [done = hooks.actionDone](bool transfer, size_t changed, size_t selected, const std::string& destination) {
                         done(ListActionStatusText(transfer, changed, selected, destination));
                     });
    QObject::connect(lists, &CResultsLists::ContextMenuRequested, window, hooks.contextMenu);
}

QWidget* CResultsArea::OriginalsList() { return lists->OriginalsView(); }
QWidget* CResultsArea::DuplicatesList() { return lists->DuplicatesView(); }

void CResultsArea::Refresh() {
    lists->RefreshOriginals(true);
    lists->RefreshDuplicates(true);
}

void CResultsArea::RunCommand(int command) {
    if (command == cmd::DuplicatesWhy) ExplainSelectedDuplicate();
    else lists->ExecuteCommand(command);
}

void CResultsArea::TransferTo(const std::string& mailfolderPath) { lists->TransferSelectedDuplicates(mailfolderPath); }

bool CResultsArea::CommandEnabled(int command) const {
    // Why is enabled only with no scan running and exactly one selected duplicate.
    if (command == cmd::DuplicatesWhy) return !app.ScanInProgress && lists->DuplicatesView()->SelectedRows().size() == 1;
    return lists->CommandEnabled(command);
}

bool CResultsArea::CommandChecked(int command) const { return lists->CommandChecked(command); }
void CResultsArea::LoadSettings(const CAppSettings& settings, bool widthsStored) {
    lists->LoadLayout(settings);
    // Without stored widths, fitting waits until the lists have a real width.
    if (!widthsStored) lists->FitColumnsWhenShown();
}
void CResultsArea::SaveSettings(CAppSettings& settings) const { lists->SaveLayout(settings); }
void CResultsArea::Finish() { viewer.Finish(); }

void CResultsArea::ExplainSelectedDuplicate() {
    if (app.ScanInProgress) return;
    const std::vector<size_t> rows = lists->DuplicatesView()->SelectedRows();
    const MessageArray& duplicates = driver.duplicates;
    // A selected row beyond the array ends the command silently.
    if (rows.size() != 1 || rows[0] >= duplicates.size()) return;
    const STR_MESSAGE& duplicate = duplicates[rows[0]];
    const MessageArray& originals = driver.originals;
    // The original is the one whose id equals the duplicate's originalId; when none is found,
    // nothing is shown.
    const auto original = std::find_if(originals.begin(), originals.end(),
                                       [&](const STR_MESSAGE& o) { return o.id == duplicate.originalId; });
    if (original == originals.end()) return;
    // Uses the driver's comparisonMethod, so the pair is judged as the last scan judged it.
    const STR_EXPLANATION e = ExplainPair(app, {original->mailfolder->path, original->offset},
                                          {duplicate.mailfolder->path, duplicate.offset}, driver.comparisonMethod);
    STR_INFO_REQUEST box;
    box.caption = "Why?";
    box.text = "Verdict: " + std::string(ExplainVerdictText(e.verdict)) + "\r\n" + e.reason +
               "\r\n\r\nA is the original, B the selected duplicate.";
    box.extraText = ExplanationText(e);
    ShowInfoBox(box, window);
}
