/*
 * Thin entry points that the main window's commands call; each hands the window's app, settings
 * store and parts to the module that does the work. A single factory, kept in a function-local
 * static, decides how the results lists are built. Undoing the last action is the longest path. It
 * is refused during a scan or while Thunderbird runs. It then reads the undo journal, asks for
 * confirmation, undoes the record and empties the scan driver's lists, because they still show the
 * state before the undo.
 */
#include "ui/FormMainSeams.h"

#include <QTimer>

#include <algorithm>

#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "core/AppSettings.h"
#include "frontend/CommandTable.h"
#include "frontend/Startup.h"
#include "frontend/UndoText.h"
#include "thunderbird/ProcessControl.h"
#include "ui/AutostartCheck.h"
#include "ui/Feedback.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"
#include "ui/ResultsArea.h"
#include "ui/TavixTGui.h"
#include "ui/UpdateCheck.h"

// The static is created on the first call and lives until the program ends; assigning through the
// returned reference replaces the factory for every window built afterwards.
ResultsAreaFactory& ResultsFactory() {
    static ResultsAreaFactory factory = CreateResultsArea;
    return factory;
}

void OpenSettingsDialog(FormMain& window, int category) {
    // The window is captured by reference; RunSettingsDialog returns only after the dialog has
    // closed, so the callback never outlives the call.
    RunSettingsDialog(window.App(), window.Store(), category, &window,
                      [&window] { window.UpdateGraphicalIndicators(FormMain::kFiltersCategory); });
}

void RunUndoLastAction(FormMain& window) {
    CTavixTApp& app = window.App();
    // During a scan the command quietly does nothing.
    if (app.ScanInProgress) return;
    if (IsThunderbirdRunning(FormMain::ThunderbirdSelector())) {
        ShowInfoBox("Thunderbird is still closing down. Give it a few more seconds before proceeding.", {}, {}, &window);
        return;
    }
    const std::string journal = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    // A journal that cannot be read leaves id empty, so the search below finds nothing and the
    // user is told there is nothing to undo.
    const std::string id = ReadUndoRecords(journal, records) ? LastUndoableRecord(records) : std::string();
    const auto record = std::find_if(records.begin(), records.end(), [&](const STR_UNDO_RECORD& r) { return r.id == id; });
    if (id.empty() || record == records.end()) {
        ShowInfoBox("There is nothing to undo.", {}, {}, &window);
        return;
    }
    STR_INFO_REQUEST ask;
    ask.text = UndoQuestionText(*record);
    ask.caption = "Undo Last Action";
    ask.button1Text = "&Undo";
    ask.button2Text = "&Cancel";
    ask.twoButtons = true;
    // When ShowInfoBox returns false, the function ends here and nothing has been undone.
    if (!ShowInfoBox(ask, &window)) return;
    const STR_UNDO_OUTCOME outcome =
        UndoRecord(app, id, [] { return IsThunderbirdRunning(FormMain::ThunderbirdSelector()); });
    ForgetMailfoldersRead(app, outcome.changedMailfolders);
    // The lists showed the state before the undo.
    window.Driver().originals.clear();
    window.Driver().duplicates.clear();
    // Results() can be null, hence the test; Refresh reloads the lists from the arrays that were
    // just emptied.
    if (window.Results()) window.Results()->Refresh();
    window.RefreshStatusPanes(UndoStatusText(outcome));
    // When the outcome reports that no record was found, the user sees the same text as when the
    // journal was empty.
    ShowInfoBox(outcome.found ? UndoOutcomeText(outcome) : std::string("There is nothing to undo."), "Undo Last Action", {},
                &window);
}

void RunUpdateCheck(FormMain& window) { CheckForUpdates(&window); }

void SendFeedback(FormMain& window, int command) {
    STR_FEEDBACK_HOOKS hooks;
    hooks.stopThunderbirdGuard = [&window] { window.StopThunderbirdGuard(); };
    // After the menu command has returned, as any close request.
    hooks.closeMainWindow = [&window] { QTimer::singleShot(0, &window, &QWidget::close); };
    // Any command other than cmd::ReportBug is sent as an idea.
    SendFeedback(command == cmd::ReportBug ? FeedbackKind::BugReport : FeedbackKind::Idea, window.App(), window.Store(),
                 hooks);
}

void RunStartupCheck(FormMain& window) {
    RunStartupScheduleCheck(window.App(), StartupScheduleWinStart(WinStartOption(CommandLineOptions())),
                            [&window] { window.RunScan(); }, StartupScheduleClock());
}
