/*
 * Static tables that front ends build their command panel, main menu, accelerators and icons from,
 * with lookups over them. The menu is a tree of STR_MENU_DEF nodes made by Item, Popup and
 * Separator. FindIn walks that tree depth first, so a popup can be found by name and a command
 * item by id. Each table is a function-local static built on the first call and returned by
 * reference, so its address stays valid for the rest of the run.
 */
#include "frontend/CommandTable.h"

#include <map>

namespace {
STR_MENU_DEF Item(const char* text, int command, const char* icon = nullptr, bool checkable = false) {
    (void)icon;
    // Builds a command entry; the text, the id and checkable are copied as given.
    STR_MENU_DEF d;
    d.kind = MENU_COMMAND;
    d.text = text;
    d.command = command;
    d.checkable = checkable;
    return d;
}
// The children are moved in, so a popup holds its own subtree; name is the key that FindMenuPopup
// searches by, separate from the displayed text.
STR_MENU_DEF Popup(const char* text, const char* name, std::vector<STR_MENU_DEF> children) {
    STR_MENU_DEF d;
    d.kind = MENU_POPUP;
    d.text = text;
    d.name = name;
    d.children = std::move(children);
    return d;
}
STR_MENU_DEF Separator() {
    STR_MENU_DEF d;
    d.kind = MENU_SEPARATOR;
    return d;
}

// Depth first: each entry is tested before its children, so the first match in menu order wins. An
// empty name never matches a popup and command 0 never matches an item, so one walk can search by
// either key alone.
const STR_MENU_DEF* FindIn(const std::vector<STR_MENU_DEF>& menu, const std::string& name, int command) {
    for (const auto& d : menu) {
        if (d.kind == MENU_POPUP && !name.empty() && d.name == name) return &d;
        if (d.kind == MENU_COMMAND && command != 0 && d.command == command) return &d;
        if (const STR_MENU_DEF* inner = FindIn(d.children, name, command)) return inner;
    }
    return nullptr;
}
}  // namespace

const std::vector<STR_COMMAND>& CommandPanelTable() {
    // Entries in panel order. The entry with id -1 and real 0 is the gap between the two method
    // buttons and the three action buttons, and the \r\n inside a label breaks it over lines.
    static const std::vector<STR_COMMAND> table = {
        {cmd::MethodStandard, "Standard\r\nComparison\r\nMethod",
         "Compare messages by full content [header(s), text part(s) and attachment(s)]", "method-standard", 1},
        {cmd::MethodLight, "Light\r\nComparison\r\nMethod", "Compare messages by unique message identifiers [message-ids]",
         "method-light", 1},
        {-1, "", "", "", 0},
        {cmd::ActionWipe, "Wipe", "Automatically delete permanently all duplicates", "wipe", 1},
        {cmd::ActionTransfer, "Transfer", "Automatically transfer all duplicates to another mailfolder", "transfer", 1},
        {cmd::ActionDisplay, "Display Results", "No automatic action", "display", 1},
    };
    return table;
}

std::vector<bool> CommandPanelGaps() {
    std::vector<bool> gaps;
    // One flag per panel entry, true where real is 0; with this table the result is false, false,
    // true, false, false, false.
    for (const auto& c : CommandPanelTable()) gaps.push_back(c.real == 0);
    return gaps;
}

const std::vector<STR_MENU_DEF>& MainMenuTable() {
    // Popups carry a stable name for lookup. The text after a tab shows the shortcut, which is
    // bound separately in AcceleratorTable, and & marks the access key. Popups such as
    // profile.remove and the two transfer menus are defined here with no children.
    static const std::vector<STR_MENU_DEF> menu = {
        Popup("Sessio&n", "session",
              {Item("&Information", cmd::SessionInformation), Item("&Undo Last Action", cmd::UndoLastAction), Separator(),
               Item("End\tCtrl+W", cmd::SessionEnd)}),
        Popup("&Profile", "profile", {Item("&Add...", cmd::ProfileAdd), Popup("&Remove", "profile.remove", {})}),
        Popup("&View", "view",
              {Item("Main Menu", cmd::ShowMainMenu, nullptr, true), Separator(),
               Item("&Log\tCtrl+L", cmd::ViewLog, nullptr, true), Item("&Results\tCtrl+R", cmd::ViewResults, nullptr, true)}),
        Popup("&Action", "action",
              {Popup("Set Comparison Method", "action.method",
                     {Item("&Standard", cmd::MethodStandard, nullptr, true), Item("&Light", cmd::MethodLight, nullptr, true)}),
               Popup("On Duplicates", "action.onDuplicates",
                     {Item("Wipe", cmd::ActionWipe, nullptr, true), Popup("&Transfer to", "action.transferTo", {}),
                      Item("Display Results", cmd::ActionDisplay, nullptr, true)}),
               Separator(), Item("&Scan for Duplicates", cmd::ScanForDuplicates), Separator(),
               Popup("Maintenance", "action.maintenance", {Item("Clear Log", cmd::ClearLog)})}),
        Popup("&Results", "results",
              {Popup("Originals", "results.originals",
                     {Item("&Select Corresponding Duplicates\tEnter", cmd::SelectCorrespondingDuplicates),
                      Item("&View", cmd::OriginalsView)}),
               Popup("Duplicates", "results.duplicates",
                     {Item("&Wipe", cmd::DuplicatesWipe), Popup("&Transfer to", "results.transferTo", {}),
                      Item("&View", cmd::DuplicatesView), Item("W&hy?", cmd::DuplicatesWhy)}),
               Popup("Sort by", "results.sortBy",
                     {Item("Account\tCtrl+1", cmd::SortAccount, nullptr, true),
                      Item("Mailfolder\tCtrl+2", cmd::SortMailfolder, nullptr, true),
                      Item("From\tCtrl+3", cmd::SortFrom, nullptr, true), Item("Subject\tCtrl+4", cmd::SortSubject, nullptr, true),
                      Item("To\tCtrl+5", cmd::SortTo, nullptr, true), Item("Date\tCtrl+6", cmd::SortDate, nullptr, true),
                      Separator(), Item("Ascending", cmd::SortAscending, nullptr, true),
                      Item("Descending", cmd::SortDescending, nullptr, true)})}),
        Popup("S&ettings", "settings",
              {Item("Comparison Criteria", cmd::SettingsComparison), Item("Originals Detection Rules", cmd::SettingsOriginals),
               Item("Filters", cmd::SettingsFilters), Item("Scan on Schedule", cmd::SettingsSchedule),
               Item("Misc", cmd::SettingsMisc), Separator(), Item("Category...\tCtrl+S", cmd::SettingsCategory)}),
        Popup("&Tools", "tools", {Item("Delete Duplicates on Server", cmd::DeleteOnServer)}),
        Popup("&Help", "help",
              {Item("&Topics\tF1", cmd::HelpTopics), Item("Check for &Updates...", cmd::CheckForUpdates),
               Item("&Visit Home Page", cmd::VisitHomePage),
               Popup("Send Feedback", "help.feedback",
                     {Item("Suggest New &Feature", cmd::SuggestFeature), Item("Report a &Bug", cmd::ReportBug)}),
               Separator(), Item("&About\tShift+F1", cmd::About)}),
        Popup("Mailfolders", "mailfolders",
              {Item("C&heck All\tCtrl+[Num +]", cmd::CheckAll), Item("C&lear All\tCtrl+[Num -]", cmd::ClearAll),
               Separator(), Item("Prioritize Checked", cmd::PrioritizeChecked)}),
    };
    return menu;
}

// The first searches by name only and the second by command only; both return null when nothing
// matches, and the pointers point into the static menu.
const STR_MENU_DEF* FindMenuPopup(const std::string& name) { return FindIn(MainMenuTable(), name, 0); }
const STR_MENU_DEF* FindMenuDefinition(int command) { return FindIn(MainMenuTable(), "", command); }

const std::vector<std::string>& MainMenuPopupNames() {
    // A subset of the top-level popup names in menu order: session, tools and mailfolders are not
    // included.
    static const std::vector<std::string> names = {"profile", "view", "action", "results", "settings", "help"};
    return names;
}

const std::vector<STR_ACCELERATOR>& AcceleratorTable() {
    // Key strings per command. MainMenuButton (Alt+M) has no menu item, and the Num + and Num - of
    // the menu texts are written here as Ctrl+Num++ and Ctrl+Num+-.
    static const std::vector<STR_ACCELERATOR> table = {
        {cmd::About, "Shift+F1"},         {cmd::HelpTopics, "F1"},     {cmd::CheckAll, "Ctrl+Num++"},
        {cmd::ClearAll, "Ctrl+Num+-"},    {cmd::SessionEnd, "Ctrl+W"}, {cmd::SettingsCategory, "Ctrl+S"},
        {cmd::ViewResults, "Ctrl+R"},     {cmd::ViewLog, "Ctrl+L"},    {cmd::MainMenuButton, "Alt+M"},
        {cmd::SortAccount, "Ctrl+1"},     {cmd::SortMailfolder, "Ctrl+2"}, {cmd::SortFrom, "Ctrl+3"},
        {cmd::SortSubject, "Ctrl+4"},     {cmd::SortTo, "Ctrl+5"},     {cmd::SortDate, "Ctrl+6"},
    };
    return table;
}

std::string CommandIcon(int command) {
    // Several commands share an icon name: all six sort fields map to sort, and both wipe commands
    // to wipe.
    static const std::map<int, std::string> icons = {
        {cmd::ScanForDuplicates, "scan"},   {cmd::About, "about"},
        {cmd::ProfileAdd, "profile-add"},   {cmd::ViewLog, "log"},
        {cmd::ViewResults, "display"},      {cmd::ActionDisplay, "display"},
        {cmd::SelectCorrespondingDuplicates, "select"}, {cmd::DuplicatesWipe, "wipe"},
        {cmd::ActionWipe, "wipe"},          {cmd::DuplicatesView, "view"},
        {cmd::OriginalsView, "view"},       {cmd::SettingsComparison, "settings"},
        {cmd::SettingsMisc, "settings-misc"}, {cmd::MethodStandard, "method-standard"},
        {cmd::MethodLight, "method-light"}, {cmd::DeleteOnServer, "server"},
        {cmd::SettingsOriginals, "originals"}, {cmd::SettingsFilters, "filter"},
        {cmd::SettingsSchedule, "schedule"}, {cmd::SessionEnd, "exit"},
        {cmd::ShowMainMenu, "menu"},        {cmd::ReportBug, "bug"},
        {cmd::SuggestFeature, "feature"},   {cmd::SortAccount, "sort"},
        {cmd::SortMailfolder, "sort"},      {cmd::SortFrom, "sort"},
        {cmd::SortSubject, "sort"},         {cmd::SortTo, "sort"},
        {cmd::SortDate, "sort"},            {cmd::ActionTransfer, "transfer"},
        {cmd::DuplicatesTransfer, "transfer"}, {cmd::UndoLastAction, "undo"},
    };
    const auto found = icons.find(command);
    // A command without an icon gets an empty name.
    return found == icons.end() ? std::string() : found->second;
}

std::string MenuHelpText(int command) {
    // A command without help text yields an empty string, which MenuSelectStatus replaces with the
    // last status.
    switch (command) {
        case cmd::About: return "Display About-box. To close About-box press the 'Esc' key.";
        case cmd::ProfileAdd: return "Add new profile to collection.";
        case cmd::ViewLog: return "Show the Log Pane.";
        case cmd::ViewResults: return "Show the Results Pane.";
        case cmd::ReportBug:
        case cmd::SuggestFeature: return "Send feedback with message template.";
        case cmd::SessionInformation: return "Display session information.";
        case cmd::SessionEnd: return "End this session.";
        case cmd::DuplicatesWhy: return "Explain why the selected duplicate matches its original.";
        default: return {};
    }
}

bool MenuSelectStatus(int command, bool scanInProgress, const std::string& lastStatus, std::string& paneText) {
    // While a scan runs the status pane is left alone, and ids below 32768 are ignored; when the
    // result is false, paneText is not touched.
    if (scanInProgress || command < 32768) return false;
    paneText = MenuHelpText(command);
    // For SessionEnd the pane shows "End this session."; for ScanForDuplicates, which has no help
    // text, it shows lastStatus again.
    if (paneText.empty()) paneText = lastStatus;
    return true;
}

int SettingsCategoryOf(int command) {
    // The category number of each settings command, counted from 0 in menu order; SettingsCategory
    // gives 6, so 5 is never returned here, and any other command gives -1.
    switch (command) {
        case cmd::SettingsComparison: return 0;
        case cmd::SettingsOriginals: return 1;
        case cmd::SettingsFilters: return 2;
        case cmd::SettingsSchedule: return 3;
        case cmd::SettingsMisc: return 4;
        case cmd::SettingsCategory: return 6;
        default: return -1;
    }
}

bool IsResultsCommand(int command) {
    // True for the commands that act on the result lists: the originals and duplicates commands,
    // the six sort fields and the two sort directions.
    switch (command) {
        case cmd::SelectCorrespondingDuplicates:
        case cmd::OriginalsView:
        case cmd::DuplicatesWipe:
        case cmd::DuplicatesTransfer:
        case cmd::DuplicatesView:
        case cmd::DuplicatesWhy:
        case cmd::SortAccount:
        case cmd::SortMailfolder:
        case cmd::SortFrom:
        case cmd::SortSubject:
        case cmd::SortTo:
        case cmd::SortDate:
        case cmd::SortAscending:
        case cmd::SortDescending: return true;
        default: return false;
    }
}

// Both bounds are inclusive.
bool IsGeneratedCommand(int command) { return command >= cmd::FirstGenerated && command <= cmd::LastGenerated; }
