/*
 * Checks the frontend's fixed command data: the command panel, the nested main menu, the
 * accelerators and the Settings popup. It also covers MenuSelectStatus, which picks the status
 * pane text while a menu item is highlighted, and the helpers that classify a command as a results
 * command, a generated command or a settings category. The menu is walked recursively to prove
 * that each command appears once and that each shortcut shown in a menu text matches its
 * accelerator.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "frontend/CommandTable.h"

TEST(CommandTable, CommandPanelInTableOrder) {
    const auto& panel = CommandPanelTable();
    ASSERT_EQ(panel.size(), 6u);
    // Entry -1 is a placeholder with real set to 0, and CommandPanelGaps marks that same third
    // position.
    const int commands[6] = {32799, 32800, -1, 32802, 32805, 32804};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(panel[i].command, commands[i]) << i;
    // A multi-line button caption breaks its lines with CRLF.
    EXPECT_EQ(panel[0].text, "Standard\r\nComparison\r\nMethod");
    EXPECT_EQ(panel[1].tooltip, "Compare messages by unique message identifiers [message-ids]");
    EXPECT_EQ(panel[2].real, 0);
    EXPECT_EQ(panel[4].tooltip, "Automatically transfer all duplicates to another mailfolder");
    EXPECT_EQ(panel[5].text, "Display Results");
    EXPECT_EQ(CommandPanelGaps(), (std::vector<bool>{false, false, true, false, false, false}));
}

// Help texts while a menu item is highlighted, the last status text for other commands,
// nothing for pop-ups and generated items or during a scan.
TEST(CommandTable, MenuHelpTextsAndTheStatusBuffer) {
    // changes says whether MenuSelectStatus wrote the pane. When it did not, the pane must still
    // read "unchanged".
    struct Case { int command; bool scan; bool changes; const char* text; };
    const Case cases[] = {
        {32772, false, true, "Display About-box. To close About-box press the 'Esc' key."},
        {32773, false, true, "Add new profile to collection."},
        {32779, false, true, "Show the Log Pane."},
        {32780, false, true, "Show the Results Pane."},
        {32822, false, true, "Send feedback with message template."},
        {32823, false, true, "Send feedback with message template."},
        {32824, false, true, "Display session information."},
        {32825, false, true, "End this session."},
        {32771, false, true, "8 mailfolders checked."},
        {32807, false, true, "8 mailfolders checked."},
        {10001, false, false, ""},
        {0, false, false, ""},
        {32772, true, false, ""},
    };
    for (const Case& c : cases) {
        std::string pane = "unchanged";
        // 32771 and 32807 have no help text of their own, so the pane gets the status buffer
        // passed in. Commands 10001 and 0, and any command while a scan runs, leave the pane alone
        // and return false.
        EXPECT_EQ(MenuSelectStatus(c.command, c.scan, "8 mailfolders checked.", pane), c.changes) << c.command;
        EXPECT_EQ(pane, c.changes ? c.text : "unchanged") << c.command;
    }
}

TEST(CommandTable, MenuHoldsEveryCommandOnceWithItsAccelerator) {
    std::set<int> seen;
    // The walk goes through std::function so the lambda can call itself on each item's children.
    // Only command items go into the set, and a failed insert means a duplicate.
    std::function<void(const std::vector<STR_MENU_DEF>&)> walk = [&](const std::vector<STR_MENU_DEF>& menu) {
        for (const auto& d : menu) {
            if (d.kind == MENU_COMMAND) {
                EXPECT_TRUE(seen.insert(d.command).second) << "twice: " << d.command;
            }
            walk(d.children);
        }
    };
    walk(MainMenuTable());
    // Every command listed here must appear somewhere in the menu tree.
    for (int command : {32824, 32825, 32773, 32832, 32779, 32780, 32799, 32800, 32802, 32804, 32771, 32807, 32789, 32793,
                        32791, 32792, 32835, 32845, 32841, 32837, 32843, 32847, 32848, 32849, 32795, 32812, 32820, 32857,
                        32796, 32817, 32808, 32785, 32775, 32784, 32823, 32822, 32772, 32810, 32811, 32813, cmd::UndoLastAction})
        EXPECT_TRUE(seen.count(command)) << "missing: " << command;
    // The shortcut shown in a menu text is the accelerator of that command.
    for (const auto& acc : AcceleratorTable()) {
        // These three accelerators are skipped because they are not compared against any menu item
        // text.
        if (acc.command == cmd::MainMenuButton || acc.command == cmd::CheckAll || acc.command == cmd::ClearAll) continue;
        const STR_MENU_DEF* item = FindMenuDefinition(acc.command);
        ASSERT_NE(item, nullptr) << acc.command;
        // The text after the tab must equal the accelerator keys. With no tab, find gives npos and
        // npos + 1 wraps to 0, so the whole text is compared.
        EXPECT_EQ(item->text.substr(item->text.find('\t') + 1), acc.keys) << acc.command;
    }
    EXPECT_EQ(AcceleratorTable().size(), 15u);
    // Popups are found by a dotted path of popup names, here "action" and then "transferTo".
    ASSERT_NE(FindMenuPopup("action.transferTo"), nullptr);
    EXPECT_EQ(FindMenuPopup("action.transferTo")->text, "&Transfer to");
    EXPECT_EQ(MainMenuPopupNames(), (std::vector<std::string>{"profile", "view", "action", "results", "settings", "help"}));
}

TEST(CommandTable, SettingsCommandsOpenTheirCategory) {
    struct Case { int command, category; };
    // 32771 is not a settings command and gives -1. The list has no category 5.
    for (const Case c : {Case{32795, 0}, Case{32812, 1}, Case{32820, 2}, Case{32857, 3}, Case{32796, 4}, Case{32817, 6},
                         Case{32771, -1}})
        EXPECT_EQ(SettingsCategoryOf(c.command), c.category) << c.command;
    // The position in the Settings menu is the category (a separator stands before "Category...").
    const STR_MENU_DEF* settings = FindMenuPopup("settings");
    ASSERT_NE(settings, nullptr);
    // Separators are skipped but still take up a position. That is how 32817 can map to 6 while
    // 32796 maps to 4.
    for (size_t i = 0; i < settings->children.size(); ++i)
        if (settings->children[i].kind == MENU_COMMAND) {
            EXPECT_EQ(SettingsCategoryOf(settings->children[i].command), static_cast<int>(i));
        }
    EXPECT_TRUE(IsResultsCommand(32835));
    EXPECT_TRUE(IsResultsCommand(32789));
    EXPECT_FALSE(IsResultsCommand(32771));
    // Generated commands include both 10000 and 20000 but not 20001, so 20000 is the inclusive
    // upper end.
    EXPECT_TRUE(IsGeneratedCommand(10000));
    EXPECT_TRUE(IsGeneratedCommand(20000));
    EXPECT_FALSE(IsGeneratedCommand(20001));
}
