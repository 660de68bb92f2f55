#pragma once
// Generated menus as plain data: the GUI mirrors them into QMenus, using the command
// number as the identity of each QAction.
#include <cstdint>
#include <string>
#include <vector>


constexpr int32_t MENU_ITEM_POPUP = 0;
constexpr int32_t MENU_ITEM_PROFILE_FOLDER = 1;
constexpr int32_t MENU_ITEM_MAILFOLDER = 2;

struct STR_MENU_ENTRY {
    std::string text;
    int32_t commandNumber = 0;        // 0 for a pop-up
    int32_t kind = MENU_ITEM_POPUP;   // what the item stands for
    std::string path;                 // profile folder or mailfolder path
    bool checkMark = false;
    bool enabled = true;              // false: a mailfolder that is never written (not a destination)
    std::vector<STR_MENU_ENTRY> children;  // a pop-up's entries, in order

    bool operator==(const STR_MENU_ENTRY&) const = default;
};

// Command numbers of generated menu items (profile folders, transfer destinations): only
// ever counted up, so a number is never reused while the counter lives (the first is 10001).
class CMenuCommands {
public:
    int32_t Next() { return ++last; }

private:
    int32_t last = 10000;
};

// Depth-first search for the item with that command number; nullptr when none.
const STR_MENU_ENTRY* FindMenuCommand(const std::vector<STR_MENU_ENTRY>& menu, int32_t commandNumber);
