#include "ui/FormMainSeams.h"

#include "core/AppSettings.h"
#include "frontend/CommandTable.h"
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

void RunUndoLastAction(FormMain& window) { NotAvailableYet(window, "Undo Last Action"); }

void RunUpdateCheck(FormMain& window) { NotAvailableYet(window, "Check for Updates"); }

void SendFeedback(FormMain& window, int command) {
    (void)command;
    NotAvailableYet(window, "Send Feedback");
}

void RunStartupCheck(FormMain& window) { (void)window; }
