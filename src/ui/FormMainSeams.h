#pragma once
// The places where other windows plug into the main window: the results lists (built by
// a factory, so that tests can put others in their place), the settings dialog, the undo of
// the last action, the update check and the feedback commands.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

struct CAppSettings;
class FormMain;

// The Originals and Duplicates lists as the main window sees them. The window places the two
// list widgets, routes every Results command here and asks which commands are enabled.
class IResultsArea {
public:
    virtual ~IResultsArea() = default;
    virtual QWidget* OriginalsList() = 0;
    virtual QWidget* DuplicatesList() = 0;
    // The scan driver's originals and duplicates changed (a scan started or ended).
    virtual void Refresh() = 0;
    // Results menu commands, the result buttons and the sort commands.
    virtual void RunCommand(int command) = 0;
    // A mailfolder chosen in the "&Transfer to" menu of the Results menu.
    virtual void TransferTo(const std::string& mailfolderPath) = 0;
    virtual bool CommandEnabled(int command) const = 0;
    // Which sort command is checked (key and order), for the menu's check marks.
    virtual bool CommandChecked(int command) const = 0;
    // Column widths and sort settings, read at opening and written at closing.
    virtual void LoadSettings(const CAppSettings& settings) = 0;
    virtual void SaveSettings(CAppSettings& settings) const = 0;
    // The viewer library's finish entry point, called while the window closes.
    virtual void Finish() {}
};

using ResultsAreaFactory = std::function<std::unique_ptr<IResultsArea>(FormMain& window, QWidget* parent)>;
// The factory the main window uses; the default makes the real lists (CreateResultsArea).
ResultsAreaFactory& ResultsFactory();

// Settings/<category>: opens the settings dialog at that category (6: the last one used).
void OpenSettingsDialog(FormMain& window, int category);
// Session/Undo Last Action.
void RunUndoLastAction(FormMain& window);
// Help/Check for Updates and the two Send Feedback commands.
void RunUpdateCheck(FormMain& window);
void SendFeedback(FormMain& window, int command);
// The start-with-the-system check that timer 0 runs once after the window opened.
void RunStartupCheck(FormMain& window);
