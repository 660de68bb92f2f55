/*
 * Checks the info-box helpers as plain functions against exact values. WrapInfoText breaks text
 * into CR LF lines at a character width and counts them. PrepareInfoBox turns a request into
 * caption, buttons and main and extra texts. ChooseInfoIcon picks an icon from the caption.
 * InfoBoxPlaces and InfoBoxSize give control rectangles and the opening size.
 */
#include <gtest/gtest.h>

#include "frontend/InfoBox.h"

// In these cases output lines end in CR LF whatever line end the input used, and blanks and empty
// lines at the end are dropped: "trailing" with spaces and two line ends comes back as one line
// with no line end, and the empty text counts zero lines.
TEST(InfoBox, WrapsAt74Characters) {
    struct Case { std::string text; std::string wrapped; int lines; };
    const std::string a80(80, 'a');
    // Seventy letters, a space, then words: adding "tail" would make 75 characters, so the break
    // falls after the space, which stays at the end of the first line.
    const std::string words = std::string(70, 'w') + " tail and more";
    const Case cases[] = {
        {a80, std::string(74, 'a') + "\r\n" + std::string(6, 'a'), 2},
        {words, std::string(70, 'w') + " \r\ntail and more", 2},
        {"one\r\n\r\nthree", "one\r\n\r\nthree", 3},
        {"trailing   \r\n\r\n", "trailing", 1},
        {"", "", 0},
        // Every line end counts: bare LF and bare CR as much as CR LF.
        {"was not wiped: \"Hello\" from\nalice@example.org\n\nreason", "was not wiped: \"Hello\" from\r\nalice@example.org\r\n\r\nreason", 4},
        {"Transferred: 1\nChanged:\r\n  a\rb", "Transferred: 1\r\nChanged:\r\n  a\r\nb", 4},
        {"mixed\n" + a80, "mixed\r\n" + std::string(74, 'a') + "\r\n" + std::string(6, 'a'), 3},
        // Characters, not bytes: 74 e-acute letters stay on one line.
        {std::string(74 * 2, '\0').replace(0, 148, [] { std::string s; for (int i = 0; i < 74; ++i) s += "\xC3\xA9"; return s; }()),
         [] { std::string s; for (int i = 0; i < 74; ++i) s += "\xC3\xA9"; return s; }(), 1},
    };
    for (const Case& c : cases) {
        int lines = -1;
        EXPECT_EQ(WrapInfoText(c.text, 74, lines), c.wrapped) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// Thirteen lines pass the twelve-line limit: the whole main text moves to the front of the extra
// text, joined to the request's own extra text by an empty line, and the main text is left empty
// yet counted as one line.
TEST(InfoBox, MoreThanTwelveLinesGoIntoTheExtraText) {
    STR_INFO_REQUEST r;
    for (int i = 1; i <= 13; ++i) r.text += "line " + std::to_string(i) + (i < 13 ? "\r\n" : "");
    r.extraText = "details";
    const STR_INFO_BOX box = PrepareInfoBox(r, "Tavix");
    EXPECT_EQ(box.mainText, "");
    EXPECT_EQ(box.lines, 1);
    EXPECT_EQ(box.extraText, r.text + "\r\n\r\ndetails");

    r.text = r.text.substr(0, r.text.rfind("\r\n"));  // twelve lines stay
    const STR_INFO_BOX twelve = PrepareInfoBox(r, "Tavix");
    EXPECT_EQ(twelve.lines, 12);
    EXPECT_EQ(twelve.extraText, "details");
}

TEST(InfoBox, DefaultsAndIconByCaption) {
    STR_INFO_REQUEST one;
    one.text = "x";
    STR_INFO_BOX box = PrepareInfoBox(one, "Tavix");
    EXPECT_EQ(box.caption, "Tavix");
    EXPECT_EQ(box.button1, "&OK");
    EXPECT_EQ(box.button2, "");
    STR_INFO_REQUEST question = one;
    question.twoButtons = true;
    box = PrepareInfoBox(question, "Tavix");
    EXPECT_EQ(box.button1, "&Yes");
    EXPECT_EQ(box.button2, "&No");
    // From these cases: a caption holding '!' gets the warning icon even beside '?', one with only
    // '?' the question icon, a plain one the application icon, and given set to true wins over the
    // caption.
    struct Case { const char* caption; bool given; InfoIcon icon; };
    for (const Case c : {Case{"Careful!", false, INFO_ICON_WARNING}, Case{"Proceed?", false, INFO_ICON_QUESTION},
                         Case{"Sure?!", false, INFO_ICON_WARNING}, Case{"Tavix", false, INFO_ICON_APPLICATION},
                         Case{"Careful!", true, INFO_ICON_GIVEN}})
        EXPECT_EQ(ChooseInfoIcon(c.caption, c.given), c.icon) << c.caption;
}

// Rectangles read left, top, right, bottom: the single button is 110 wide and centred (185 + 295 =
// 480), the icon is 32 square at the lower left, and two buttons are 90 wide, each 130 from the
// centre at 240.
TEST(InfoBox, PlacesOfTheControls) {
    const STR_INFO_PLACES one = InfoBoxPlaces(480, 300, 3, false);
    EXPECT_EQ(one.button1, (STR_RECT{185, 265, 295, 295}));
    EXPECT_EQ(one.text, (STR_RECT{5, 5, 475, 56}));
    EXPECT_EQ(one.extra, (STR_RECT{50, 61, 475, 250}));
    EXPECT_EQ(one.icon, (STR_RECT{5, 263, 37, 295}));
    const STR_INFO_PLACES two = InfoBoxPlaces(480, 300, 1, true);
    EXPECT_EQ(two.button1, (STR_RECT{110, 265, 200, 295}));
    EXPECT_EQ(two.button2, (STR_RECT{280, 265, 370, 295}));
}

TEST(InfoBox, OpensLargeEnoughForItsTexts) {
    struct Case { STR_INFO_MEASURES m; STR_INFO_SIZE size; };
    auto measures = [](int mainWidest, int mainLines, int extraWidest, int extraLines, int lineHeight, int sw, int sh) {
        STR_INFO_MEASURES m;
        m.mainWidest = mainWidest;
        m.mainLines = mainLines;
        m.extraWidest = extraWidest;
        m.extraLines = extraLines;
        m.lineHeight = lineHeight;
        m.screenWidth = sw;
        m.screenHeight = sh;
        return m;
    };
    // In the third case the width is 50 + 520 + 32 + 5 = 607 and the height 458; a screen of 0 by
    // 0 puts no cap on the result, and 1000 by 400 caps it at 900 by 360.
    const Case cases[] = {
        // A short notice keeps the box's own size.
        {measures(100, 1, 0, 0, 17, 0, 0), {480, 300}},
        // Twelve lines of a taller font: the box grows by what the lines grow.
        {measures(600, 12, 0, 0, 18, 0, 0), {614, 312}},
        // A summary of 20 lines of up to 520 pixels: every line shown without scrolling.
        {measures(100, 1, 520, 20, 18, 0, 0), {50 + 520 + 32 + 5, 5 + 18 + 5 + 20 * 18 + 20 + 50}},
        // A very long extra text opens with 24 lines shown and scrolls.
        {measures(100, 1, 300, 500, 18, 0, 0), {480, 5 + 18 + 5 + 24 * 18 + 20 + 50}},
        // Never beyond nine tenths of the screen, never below the box's own size.
        {measures(100, 1, 3000, 500, 18, 1000, 400), {900, 360}},
        {measures(100, 1, 3000, 500, 18, 300, 200), {480, 300}},
    };
    for (const Case& c : cases) {
        const STR_INFO_SIZE size = InfoBoxSize(c.m);
        EXPECT_EQ(size.width, c.size.width) << c.m.extraLines << " " << c.m.extraWidest;
        EXPECT_EQ(size.height, c.size.height) << c.m.extraLines << " " << c.m.extraWidest;
    }
}
