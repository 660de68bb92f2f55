/*
 * Computes pixel rectangles for the main window's children from the client rectangle and two
 * splitter positions, lays the command panel's buttons and gaps side by side, clamps splitter
 * positions and moves a restored window back onto a screen. ComputeMainLayout takes the splitter
 * positions exactly as given; clamping is done separately by ClampSplitterLeft and
 * ClampSplitterTop. MainChildName reads a name table that must follow the MainChild order.
 */
#include "frontend/MainWindowLayout.h"

#include <algorithm>

const char* MainChildName(MainChild child) {
    // Entries follow MainChild order; adding a child to the enum without adding its name here
    // shifts every later name.
    static const char* const names[CHILD_COUNT] = {
        "statusBar",       "scanButton",        "progressBar",       "menuButton",        "serverButton",
        "tree",            "verticalSplitter",  "horizontalSplitter", "originalsHeading", "originalsList",
        "duplicatesHeading", "wipeButton",      "transferButton",    "viewButton",        "duplicatesList",
        "logHeading",      "logPane"};
    // An out-of-range value gives an empty name rather than reading past the table.
    return child >= 0 && child < CHILD_COUNT ? names[child] : "";
}

STR_MAIN_LAYOUT ComputeMainLayout(const STR_RECT& c, int sl, int st, const std::vector<bool>& gaps) {
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    STR_MAIN_LAYOUT out;
    auto& w = out.child;
    // Bottom band: the status bar is 30 high at the very bottom, and the scan button and progress
    // bar are 32 high just above it, with a 4-pixel gap.
    w[CHILD_STATUS_BAR] = {L, B - 30, R, B};
    w[CHILD_SCAN_BUTTON] = {L, B - 66, L + 164, B - 34};
    w[CHILD_PROGRESS_BAR] = {L + 168, B - 66, R, B - 34};
    // The circular menu and server buttons are 50 by 50 in the top corners; everything below them
    // starts at T + 54.
    w[CHILD_MENU_BUTTON] = {L, T, L + 50, T + 50};
    w[CHILD_SERVER_BUTTON] = {R - 50, T, R, T + 50};
    // The tree runs from the left edge to the vertical splitter at sl, which is 4 wide; the
    // right-hand pane starts 10 after sl and stops 6 short of R.
    w[CHILD_TREE] = {L, T + 54, sl, B - 70};
    w[CHILD_VERTICAL_SPLITTER] = {sl, T + 54, sl + 4, B - 70};
    // The horizontal splitter at st divides Originals above from Duplicates below; both lists end
    // at B - 70, above the scan row.
    w[CHILD_HORIZONTAL_SPLITTER] = {sl + 10, st, R - 6, st + 4};
    w[CHILD_ORIGINALS_HEADING] = {sl + 10, T + 54, R - 6, T + 74};
    w[CHILD_ORIGINALS_LIST] = {sl + 10, T + 74, R - 6, st};
    w[CHILD_DUPLICATES_HEADING] = {sl + 10, st + 4, R - 6, st + 24};
    // Wipe and Transfer sit at the left under the duplicates heading and View at the right edge,
    // each 96 wide and 48 high.
    w[CHILD_WIPE_BUTTON] = {sl + 16, st + 24, sl + 112, st + 72};
    w[CHILD_TRANSFER_BUTTON] = {sl + 115, st + 24, sl + 211, st + 72};
    w[CHILD_VIEW_BUTTON] = {R - 108, st + 24, R - 12, st + 72};
    w[CHILD_DUPLICATES_LIST] = {sl + 10, st + 75, R - 6, B - 70};
    // The log heading and pane take the same rectangles as the Originals heading and the whole
    // right-hand pane, so they overlap the lists.
    w[CHILD_LOG_HEADING] = {sl + 10, T + 54, R - 6, T + 74};
    w[CHILD_LOG_PANE] = {sl + 10, T + 74, R - 6, B - 70};
    // The command panel is centred between the circular buttons.
    int x = L + 50 + (c.Width() - 758) / 2;
    // The panel is centred against a width of 758: for a client 1000 wide at L = 0, x starts at 50
    // + 121 = 171; entries follow each other with no spacing.
    for (bool gap : gaps) {
        const int width = gap ? 8 : 130;
        out.commandButtons.push_back({x, T, x + width, T + 50});
        x += width;
    }
    return out;
}

int ClampSplitterLeft(int splitterLeft, int clientWidth) {
    // Keeps at least 40 for the tree and 320 to the right; for a client 800 wide a splitter at 600
    // becomes 480. Below a width of 360 the lower bound 40 wins.
    return std::max(40, std::min(splitterLeft, clientWidth - 320));
}

int ClampSplitterTop(int splitterTop, int clientHeight) {
    // The lower bound 124 is 74 plus 50 list pixels, counted as if T were 0; the upper bound
    // leaves 250 below. With height 600, a splitter at 500 becomes 350.
    return std::max(74 + 50, std::min(splitterTop, clientHeight - 250));
}

// Nothing is clamped here; the result can be out of range until it goes through the clamp
// functions.
int SplitterAfterDrag(int position, int distance) { return position + distance; }

STR_RECT KeepOnVisibleScreen(const STR_RECT& window, const std::vector<STR_RECT>& screens) {
    // With no screen known, the window stays exactly where it was stored.
    if (screens.empty()) return window;
    // A point of the title bar that the user can grab: a little right of the left edge.
    const int x = window.left + std::min(100, std::max(0, window.Width() / 2));
    const int y = window.top;
    auto inside = [](const STR_RECT& r, int px, int py) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; };
    STR_RECT placed = window;
    for (const STR_RECT& screen : screens) {
        // A title bar above a screen's top is pulled onto it when the window is otherwise over that screen.
        const int py = std::max(y, screen.top);
        if (inside(screen, x, py) && y < screen.bottom) {
            placed.top = py;
            placed.bottom = py + window.Height();
            return placed;
        }
    }
    // The first screen is taken as the primary; the window keeps its size there, even when it is
    // larger than that screen.
    const STR_RECT& primary = screens.front();
    placed.left = primary.left + 10;
    placed.top = primary.top + 10;
    placed.right = placed.left + window.Width();
    placed.bottom = placed.top + window.Height();
    return placed;
}
