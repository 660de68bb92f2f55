/*
 * Checks the main window's geometry rules against literal rectangles. ComputeMainLayout places
 * every child and the command-panel buttons from a client rectangle, a tree width and a splitter
 * top. The splitter helpers move and clamp drags and derive the minimum height.
 * KeepOnVisibleScreen puts a restored window back on a known screen.
 */
#include <gtest/gtest.h>

#include "frontend/CommandTable.h"
#include "frontend/MainWindowLayout.h"

namespace {
// Pairs a child's index into the layout's child array with the rectangle it must get.
struct ChildCase {
    MainChild child;
    STR_RECT expected;
};

// Checks only the listed children; a mismatch names the child and prints the rectangle actually
// computed.
void ExpectLayout(const STR_MAIN_LAYOUT& layout, const std::vector<ChildCase>& cases, const char* label) {
    for (const auto& c : cases) {
        const STR_RECT& got = layout.child[c.child];
        EXPECT_EQ(got, c.expected) << label << ": " << MainChildName(c.child) << " is (" << got.left << "," << got.top << ","
                                   << got.right << "," << got.bottom << ")";
    }
}
}  // namespace

// Every child of the table at the smallest window and at a large one.
TEST(MainWindowLayout, ChildrenFollowTheTableAtTwoSizes) {
    // The 180 becomes the tree's right edge and the 130 the horizontal splitter's top; under the
    // content, which ends at 430, lie the scan and progress row (434 to 466) and a 30-high status
    // bar, and the log heading and pane take the same area as both lists.
    const auto small = ComputeMainLayout({0, 0, 800, 500}, 180, 130, CommandPanelGaps());
    ExpectLayout(small,
                 {{CHILD_STATUS_BAR, {0, 470, 800, 500}},          {CHILD_SCAN_BUTTON, {0, 434, 164, 466}},
                  {CHILD_PROGRESS_BAR, {168, 434, 800, 466}},      {CHILD_MENU_BUTTON, {0, 0, 50, 50}},
                  {CHILD_SERVER_BUTTON, {750, 0, 800, 50}},        {CHILD_TREE, {0, 54, 180, 430}},
                  {CHILD_VERTICAL_SPLITTER, {180, 54, 184, 430}},  {CHILD_HORIZONTAL_SPLITTER, {190, 130, 794, 134}},
                  {CHILD_ORIGINALS_HEADING, {190, 54, 794, 74}},   {CHILD_ORIGINALS_LIST, {190, 74, 794, 130}},
                  {CHILD_DUPLICATES_HEADING, {190, 134, 794, 154}}, {CHILD_WIPE_BUTTON, {196, 154, 292, 202}},
                  {CHILD_TRANSFER_BUTTON, {295, 154, 391, 202}},   {CHILD_VIEW_BUTTON, {692, 154, 788, 202}},
                  {CHILD_DUPLICATES_LIST, {190, 205, 794, 430}},   {CHILD_LOG_HEADING, {190, 54, 794, 74}},
                  {CHILD_LOG_PANE, {190, 74, 794, 430}}},
                 "800x500");
    // Only children that move or stretch are listed; the progress bar still starts at 168 while
    // its right edge follows the window.
    const auto large = ComputeMainLayout({0, 0, 1400, 900}, 300, 400, CommandPanelGaps());
    ExpectLayout(large,
                 {{CHILD_STATUS_BAR, {0, 870, 1400, 900}},         {CHILD_PROGRESS_BAR, {168, 834, 1400, 866}},
                  {CHILD_SERVER_BUTTON, {1350, 0, 1400, 50}},      {CHILD_TREE, {0, 54, 300, 830}},
                  {CHILD_HORIZONTAL_SPLITTER, {310, 400, 1394, 404}}, {CHILD_ORIGINALS_LIST, {310, 74, 1394, 400}},
                  {CHILD_VIEW_BUTTON, {1292, 424, 1388, 472}},     {CHILD_DUPLICATES_LIST, {310, 475, 1394, 830}},
                  {CHILD_LOG_PANE, {310, 74, 1394, 830}}},
                 "1400x900");
}

// The command panel is centred between the circular buttons; a gap is 8 pixels wide.
TEST(MainWindowLayout, CommandPanelIsCentredWithItsGap) {
    struct Case { int width; int firstX; };
    // The 658-wide panel sits between two 50-pixel buttons: at 1401 that leaves 1301 - 658 = 643
    // spare, half of it rounds down to 321, so the panel starts at 50 + 321 = 371.
    for (const Case c : {Case{800, 71}, Case{1000, 171}, Case{1401, 371}}) {
        const auto layout = ComputeMainLayout({0, 0, c.width, 600}, 180, 130, CommandPanelGaps());
        ASSERT_EQ(layout.commandButtons.size(), 6u);
        const auto& b = layout.commandButtons;
        EXPECT_EQ(b[0], (STR_RECT{c.firstX, 0, c.firstX + 130, 50})) << c.width;
        EXPECT_EQ(b[1].left, c.firstX + 130);
        EXPECT_EQ(b[2].Width(), 8);  // the gap
        EXPECT_EQ(b[3].left, c.firstX + 268);
        EXPECT_EQ(b[5].right, c.firstX + 658);
        // 658 wide in all, centred in the 700 between the two 50-pixel circular buttons at 800.
    }
}

TEST(MainWindowLayout, SplitterDragsAreLimitedAndRaiseTheMinimumHeight) {
    // SplitterAfterDrag adds the drag distance: 180 + 45 = 225 and 180 - 60 = 120.
    EXPECT_EQ(SplitterAfterDrag(180, 45), 225);
    EXPECT_EQ(SplitterAfterDrag(180, -60), 120);
    struct LeftCase { int position, width, expected; };
    // The tree is at least 40 wide; at 800 the most is 480, while 900 passes at 1400, so the upper
    // limit grows with the width.
    for (const LeftCase c : {LeftCase{225, 800, 225}, LeftCase{10, 800, 40}, LeftCase{700, 800, 480}, LeftCase{900, 1400, 900}})
        EXPECT_EQ(ClampSplitterLeft(c.position, c.width), c.expected) << c.position << " in " << c.width;
    struct TopCase { int position, height, expected; };
    // At a height of 600 the splitter top stays between 124 and 350.
    for (const TopCase c : {TopCase{200, 600, 200}, TopCase{90, 600, 124}, TopCase{500, 600, 350}})
        EXPECT_EQ(ClampSplitterTop(c.position, c.height), c.expected) << c.position << " in " << c.height;
    // The minimum height follows the splitter top one for one, 250 above it in both cases.
    EXPECT_EQ(MinTrackHeight(130), 380);
    EXPECT_EQ(MinTrackHeight(300), 550);
}

// The second screen starts lower, at 100. A window whose top lies above its screen moves down by
// the difference with its size kept. One whose left part lies on no screen goes to 10,10 on the
// first screen with its size kept. With no screens known the rectangle comes back unchanged.
TEST(MainWindowLayout, RestoredWindowStaysOnAVisibleScreen) {
    const std::vector<STR_RECT> screens = {{0, 0, 1280, 900}, {1280, 100, 2560, 1124}};
    struct Case { const char* name; STR_RECT stored; STR_RECT placed; };
    const Case cases[] = {
        {"on the primary screen: as stored", {10, 10, 900, 600}, {10, 10, 900, 600}},
        {"title bar above the top: pulled down", {10, -40, 900, 550}, {10, 0, 900, 590}},
        {"on the second screen", {1400, 300, 2200, 900}, {1400, 300, 2200, 900}},
        {"above the second screen's top", {1400, 20, 2200, 620}, {1400, 100, 2200, 700}},
        {"left of every screen: onto the primary", {-3000, 10, -2100, 600}, {10, 10, 910, 600}},
        {"below every screen: onto the primary", {10, 5000, 900, 5590}, {10, 10, 900, 600}},
        {"only its right part on a screen: the title bar's grip is not", {-850, 10, 40, 600}, {10, 10, 900, 600}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepOnVisibleScreen(c.stored, screens), c.placed) << c.name;
    EXPECT_EQ(KeepOnVisibleScreen({-3000, 10, -2100, 600}, {}), (STR_RECT{-3000, 10, -2100, 600})) << "no screen known";
}
