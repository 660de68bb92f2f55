#include "ui/FormMainSeams.h"

#include "core/AppSettings.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "frontend/CommandTable.h"
#include "frontend/UndoText.h"
#include "thunderbird/ProcessControl.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/ResultsArea.h"

namespace {
void NotAvailableYet(FormMain& window, const char* what) {
    ShowInfoBox(std::string(what) + " is not available yet.", {}, {}, &window);
}
}  // namespace

ResultsAreaFactory& ResultsFactory() {
    static ResultsAreaFactory factory = CreateResultsArea;
    return factory;
}

void OpenSettingsDialog(FormMain& window, int category) {
    (void)category;
    NotAvailableYet(window, "The settings dialog");
}

void RunUndoLastAction(FormMain& window) {
    CTavixTApp& app = window.App();
    if (app.ScanInProgress) return;
    if (IsThunderbirdRunning(FormMain::ThunderbirdSelector())) {
        ShowInfoBox("Thunderbird is still closing down. Give it a few more seconds before proceeding.", {}, {}, &window);
        return;
    }
    const std::string journal = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    const std::string id = ReadUndoRecords(journal, records) ? LastUndoableRecord(records) : std::string();
    if (id.empty()) {
        ShowInfoBox("There is nothing to undo.", {}, {}, &window);
        return;
    }
    STR_INFO_REQUEST ask;
    ask.text = "Undo the wipes and transfers of the last scan that changed mail files?";
    ask.caption = "Undo Last Action";
    ask.button1Text = "&Undo";
    ask.button2Text = "&Cancel";
    ask.twoButtons = true;
    if (!ShowInfoBox(ask, &window)) return;
    const STR_UNDO_OUTCOME outcome = UndoRecord(journal, id);
    ForgetMailfoldersRead(app, outcome.changedMailfolders);
    // The lists showed the state before the undo.
    window.Driver().originals.clear();
    window.Driver().duplicates.clear();
    if (window.Results()) window.Results()->Refresh();
    ShowInfoBox(outcome.found ? UndoOutcomeText(outcome) : std::string("There is nothing to undo."), "Undo Last Action", {},
                &window);
}

void RunUpdateCheck(FormMain& window) { NotAvailableYet(window, "Check for Updates"); }

void SendFeedback(FormMain& window, int command) {
    (void)command;
    NotAvailableYet(window, "Send Feedback");
}

void RunStartupCheck(FormMain& window) { (void)window; }
