#pragma once
// The main window's layout table: where every child window goes for a client rectangle and
// the two splitter positions, the splitters' limits and the window's tracking sizes.
#include <string>
#include <vector>

struct STR_RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const STR_RECT&) const = default;
};

// Children placed by the layout, in the order of the table.
enum MainChild : int {
    CHILD_STATUS_BAR = 0,
    CHILD_SCAN_BUTTON,
    CHILD_PROGRESS_BAR,
    CHILD_MENU_BUTTON,    // circular button 1047
    CHILD_SERVER_BUTTON,  // circular button 1046
    CHILD_TREE,
    CHILD_VERTICAL_SPLITTER,
    CHILD_HORIZONTAL_SPLITTER,
    CHILD_ORIGINALS_HEADING,
    CHILD_ORIGINALS_LIST,
    CHILD_DUPLICATES_HEADING,
    CHILD_WIPE_BUTTON,
    CHILD_TRANSFER_BUTTON,
    CHILD_VIEW_BUTTON,
    CHILD_DUPLICATES_LIST,
    CHILD_LOG_HEADING,
    CHILD_LOG_PANE,
    CHILD_COUNT
};

// Name of a child as the tests and the widgets' object names use it.
const char* MainChildName(MainChild child);

struct STR_MAIN_LAYOUT {
    STR_RECT child[CHILD_COUNT];
    std::vector<STR_RECT> commandButtons;  // one per command-panel entry, gaps included
};

// gaps: for each command-panel entry, whether it is a gap (8 wide) or a button (130 wide).
STR_MAIN_LAYOUT ComputeMainLayout(const STR_RECT& client, int splitterLeft, int splitterTop, const std::vector<bool>& gaps);

// Minimum tracking size 800 x (ST + 250); maximum 4000 x 2000.
constexpr int kMinTrackWidth = 800;
constexpr int kMaxTrackWidth = 4000;
constexpr int kMaxTrackHeight = 2000;
inline int MinTrackHeight(int splitterTop) { return splitterTop + 250; }

// Splitter limits: the vertical one keeps 40 pixels left and 320 right of it; the horizontal
// one 50 pixels of Originals list above it (the list starts at T + 74) and 250 below.
int ClampSplitterLeft(int splitterLeft, int clientWidth);
int ClampSplitterTop(int splitterTop, int clientHeight);
// A splitter drag that ended moves the position by the signed distance; the result is what
// GUI/SplitterLeft or GUI/SplitterTop stores.
int SplitterAfterDrag(int position, int distance);

// Where a restored window goes (the stored rectangle: its frame's top-left and its size) on
// the screens (available areas, the primary first): kept where it was when the point of its
// title bar near its top-left corner lies on a screen (moved down when its top is above that
// screen's top); otherwise onto the primary screen, 10 pixels in from its top-left. The size
// stays.
STR_RECT KeepOnVisibleScreen(const STR_RECT& window, const std::vector<STR_RECT>& screens);
