#pragma once
// The result lists as the main window embeds them: the lists of CResultsLists placed by the
// window's layout, the window's Results menus as their context menus, the viewer library
// loaded from the executable's folder, and the information box for list reports. The window
// routes every Results command here and asks which commands are enabled.
#include <QPoint>

#include <functional>
#include <string>

#include "ui/ViewerLoader.h"

struct CAppSettings;
class CResultsLists;
class CScanDriver;
class CTavixTApp;
class QWidget;

// What the lists tell the window that holds them.
struct STR_RESULTS_AREA_HOOKS {
    // The selections changed: the window's Results commands follow.
    std::function<void()> enablingChanged;
    // A list action ended; the text says what it did (the status bar shows it).
    std::function<void(const std::string&)> actionDone;
    // A list asks for its context menu at this place.
    std::function<void(bool inDuplicates, const QPoint& at)> contextMenu;
    // The same test of a running Thunderbird as the scan's.
    std::function<bool()> thunderbirdRunning;
};

class CResultsArea {
public:
    // The lists show driver's originals and duplicates; window owns the boxes and viewers.
    CResultsArea(CTavixTApp& app, CScanDriver& driver, QWidget* window, QWidget* parent, STR_RESULTS_AREA_HOOKS hooks);

    QWidget* OriginalsList();
    QWidget* DuplicatesList();
    // The lists themselves (their models, sort state and signals), for what drives them directly.
    CResultsLists* Lists() const { return lists; }
    // The scan driver's originals and duplicates changed (a scan started or ended, an undo).
    void Refresh();
    // Results menu commands, the result buttons and the sort commands.
    void RunCommand(int command);
    // A mailfolder chosen in the "&Transfer to" menu of the Results menu.
    void TransferTo(const std::string& mailfolderPath);
    bool CommandEnabled(int command) const;
    // Which sort command is checked (key and order), for the menu's check marks.
    bool CommandChecked(int command) const;
    // Column widths and sort settings, read at opening and written at closing. Without stored
    // widths (widthsStored false: the first start) the columns are fitted to the lists.
    void LoadSettings(const CAppSettings& settings, bool widthsStored);
    void SaveSettings(CAppSettings& settings) const;
    // The viewer library's finish entry point, called while the window closes.
    void Finish();

private:
    // The one selected duplicate against its original, read and compared as the last scan did.
    void ExplainSelectedDuplicate();

    CTavixTApp& app;
    CScanDriver& driver;
    QWidget* window;
    CResultsLists* lists;  // a child of the window's client area
    CViewerLoader viewer;
};
