#pragma once
// Commands of the main window as data: their numbers (the identity of every menu item and
// button), the command panel, the main menu with its texts and accelerators, and the menu
// help texts of the first status pane. The widgets build themselves from these tables.
#include <string>
#include <vector>

namespace cmd {
constexpr int ScanForDuplicates = 32771;
constexpr int About = 32772;
constexpr int ProfileAdd = 32773;
constexpr int CheckForUpdates = 32775;
constexpr int ViewLog = 32779;
constexpr int ViewResults = 32780;
constexpr int VisitHomePage = 32784;
constexpr int HelpTopics = 32785;
constexpr int SelectCorrespondingDuplicates = 32789;
constexpr int DuplicatesWipe = 32791;
constexpr int DuplicatesView = 32792;
constexpr int OriginalsView = 32793;
constexpr int SettingsComparison = 32795;
constexpr int SettingsMisc = 32796;
constexpr int MethodStandard = 32799;
constexpr int MethodLight = 32800;
constexpr int ActionWipe = 32802;
constexpr int ActionDisplay = 32804;
constexpr int ActionTransfer = 32805;
constexpr int ClearLog = 32807;
constexpr int DeleteOnServer = 32808;
constexpr int DuplicatesTransfer = 32809;
constexpr int CheckAll = 32810;
constexpr int ClearAll = 32811;
constexpr int SettingsOriginals = 32812;
constexpr int PrioritizeChecked = 32813;
constexpr int SettingsCategory = 32817;
constexpr int SettingsFilters = 32820;
constexpr int ReportBug = 32822;
constexpr int SuggestFeature = 32823;
constexpr int SessionInformation = 32824;
constexpr int SessionEnd = 32825;
constexpr int ShowMainMenu = 32832;
constexpr int SortAccount = 32835;
constexpr int SortSubject = 32837;
constexpr int SortFrom = 32841;
constexpr int SortTo = 32843;
constexpr int SortMailfolder = 32845;
constexpr int SortDate = 32847;
constexpr int SortAscending = 32848;
constexpr int SortDescending = 32849;
constexpr int SettingsSchedule = 32857;
// Undo of the last wipe or transfer (its journal lives below the front ends).
constexpr int UndoLastAction = 32860;
// Results/Duplicates/Why?: the selected duplicate explained against its original.
constexpr int DuplicatesWhy = 32861;
// The two circular buttons.
constexpr int MainMenuButton = 1047;
constexpr int ServerButton = 1046;
// Generated items (profiles, destinations) take numbers from this range.
constexpr int FirstGenerated = 10000;
constexpr int LastGenerated = 20000;
}  // namespace cmd

// One entry of the command panel; command -1 is a gap.
struct STR_COMMAND {
    int command = -1;
    std::string text;     // may hold "\r\n"
    std::string tooltip;
    std::string icon;     // icon name (resources/icons/<icon>.svg)
    int real = 0;         // 1 for a command, 0 for a gap
};
const std::vector<STR_COMMAND>& CommandPanelTable();
// For the layout: which entries are gaps.
std::vector<bool> CommandPanelGaps();

// The main menu (bar and the "Mailfolders" context menu) as a tree.
enum MenuItemKind : int { MENU_COMMAND = 0, MENU_POPUP, MENU_SEPARATOR };
struct STR_MENU_DEF {
    MenuItemKind kind = MENU_COMMAND;
    std::string text;   // "&Add...", "End\tCtrl+W": the part after the tab is the shortcut shown
    int command = 0;    // 0 for pop-ups and separators
    bool checkable = false;
    std::string name;   // pop-ups: the name other code finds them by ("profile.remove", ...)
    std::vector<STR_MENU_DEF> children;
};
// Session, Profile, View, Action, Results, Settings, Tools, Help, then Mailfolders (the tree's
// context menu, not part of the bar).
const std::vector<STR_MENU_DEF>& MainMenuTable();
// The pop-up of the main menu by its name; nullptr when none.
const STR_MENU_DEF* FindMenuPopup(const std::string& name);
// The item of a command in the main menu; nullptr when none.
const STR_MENU_DEF* FindMenuDefinition(int command);
// Names of the pop-ups the main-menu pop-up (Alt+M) holds, in order (then "E&xit\tCtrl+W").
const std::vector<std::string>& MainMenuPopupNames();

// Accelerators: command and key text ("Ctrl+W", "Ctrl+Num++" for the keypad plus).
struct STR_ACCELERATOR {
    int command;
    std::string keys;
};
const std::vector<STR_ACCELERATOR>& AcceleratorTable();

// Icon of a command in menus and on buttons; empty when it has none of its own.
std::string CommandIcon(int command);

// The first status pane while a menu item is highlighted: the help text of the command,
// the last status text for other commands of 32768 or more, nothing (false) for lower
// numbers or while a scan runs.
bool MenuSelectStatus(int command, bool scanInProgress, const std::string& lastStatus, std::string& paneText);
// The help text of a command; empty when it has none.
std::string MenuHelpText(int command);

// Settings commands open the settings dialog at this category (6: the last one used);
// -1 for other commands.
int SettingsCategoryOf(int command);
// Results commands (sort keys and orders, list commands) go to the results lists.
bool IsResultsCommand(int command);
bool IsGeneratedCommand(int command);
