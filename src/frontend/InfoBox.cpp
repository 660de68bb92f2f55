/*
 * Pure rules for the information box, with no drawing: wrapping by UTF-8 code points, defaults
 * taken from the request, moving an overlong main text into the extra text, the icon chosen from
 * the caption, the controls' rectangles, and the opening size. PrepareInfoBox wraps the text and
 * decides where it goes. InfoBoxPlaces takes the resulting line count, and InfoBoxSize takes pixel
 * measures of the texts and the screen size.
 */
#include "frontend/InfoBox.h"

#include <algorithm>
#include <vector>

namespace {
// Byte length of the UTF-8 sequence that starts with c (1 for stray bytes).
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

std::vector<size_t> CharacterStarts(const std::string& line) {
    std::vector<size_t> starts;
    // Only lead bytes decide the step, so a sequence cut off at the end of the line still counts
    // as one character.
    for (size_t i = 0; i < line.size(); i += SequenceLength(static_cast<unsigned char>(line[i]))) starts.push_back(i);
    return starts;
}

void WrapLine(std::string line, size_t width, std::vector<std::string>& out) {
    for (;;) {
        const std::vector<size_t> starts = CharacterStarts(line);
        // An empty line has no starts and is kept as an empty piece, so blank lines survive.
        if (starts.size() <= width) {
            out.push_back(line);
            return;
        }
        // rfind from cut - 1 looks only inside the first width characters. For example, "aaa bbb"
        // at width 5 finds the space at 3 and yields "aaa " and "bbb"; with no space, the cut
        // falls hard after width characters.
        size_t cut = starts[width];  // byte position after width characters
        const size_t space = line.rfind(' ', cut - 1);
        if (space != std::string::npos) cut = space + 1;
        out.push_back(line.substr(0, cut));
        line.erase(0, cut);
    }
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string WrapInfoText(const std::string& text, int width, int& lineCount) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        // Every line end counts: CR LF, a bare LF and a bare CR.
        const size_t end = text.find_first_of("\r\n", from);
        WrapLine(text.substr(from, end == std::string::npos ? std::string::npos : end - from),
                 static_cast<size_t>(width), lines);
        if (end == std::string::npos) break;
        // CR LF is consumed as one line end, so it never yields an extra empty line.
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += "\r\n";
        joined += lines[i];
    }
    while (!joined.empty() && IsWhite(joined.back())) joined.pop_back();
    // Lines of what is shown: the trailing ones removed with the white space do not count.
    lineCount = joined.empty() ? 0 : 1;
    // Counts separators after trimming, so "a\r\nb\r\n" counts 2 lines.
    for (size_t p = joined.find("\r\n"); p != std::string::npos; p = joined.find("\r\n", p + 2)) ++lineCount;
    return joined;
}

InfoIcon ChooseInfoIcon(const std::string& caption, bool iconGiven) {
    if (iconGiven) return INFO_ICON_GIVEN;
    // '!' is tested first, so a caption such as "Really?!" gets the warning icon.
    if (caption.find('!') != std::string::npos) return INFO_ICON_WARNING;
    if (caption.find('?') != std::string::npos) return INFO_ICON_QUESTION;
    return INFO_ICON_APPLICATION;
}

STR_INFO_BOX PrepareInfoBox(const STR_INFO_REQUEST& r, const std::string& productName) {
    STR_INFO_BOX box;
    // The caption is settled before the icon is chosen, so the icon choice looks at the product
    // name when no caption is given.
    box.caption = r.caption.empty() ? productName : r.caption;
    if (r.twoButtons) {
        box.button1 = r.button1Text.empty() ? "&Yes" : r.button1Text;
        box.button2 = r.button2Text.empty() ? "&No" : r.button2Text;
    } else {
        box.button1 = r.button1Text.empty() ? "&OK" : r.button1Text;
    }
    box.mainText = WrapInfoText(r.text, kInfoWrapColumn, box.lines);
    box.extraText = r.extraText;
    // Past 12 wrapped lines, the whole wrapped main text moves in front of the extra text with a
    // blank line between. The main area keeps a line count of 1 although its text is empty.
    if (box.lines > kInfoMaxLines) {
        box.extraText = box.mainText + "\r\n\r\n" + r.extraText;
        box.mainText.clear();
        box.lines = 1;
    }
    box.icon = ChooseInfoIcon(box.caption, r.iconGiven);
    return box;
}

STR_INFO_PLACES InfoBoxPlaces(int W, int H, int lines, bool twoButtons) {
    STR_INFO_PLACES p;
    if (twoButtons) {
        // Buttons are 30 pixels tall and end 5 pixels above the bottom. Two buttons are 90 wide,
        // each 110 from its side; a single button spans between 185-pixel margins, so it is 110
        // wide when W is 480.
        p.button1 = {110, H - 35, 200, H - 5};
        p.button2 = {W - 200, H - 35, W - 110, H - 5};
    } else {
        p.button1 = {185, H - 35, W - 185, H - 5};
    }
    // Each main line takes 17 pixels. The extra area starts 5 below the text and stops 50 above
    // the bottom, above the buttons and the 32-pixel icon.
    p.text = {5, 5, W - 5, 5 + 17 * lines};
    p.extra = {50, p.text.bottom + 5, W - 5, H - 50};
    p.icon = {5, H - 37, 37, H - 5};
    return p;
}

STR_INFO_SIZE InfoBoxSize(const STR_INFO_MEASURES& m) {
    const int lineHeight = std::max(17, m.lineHeight);
    // The extra box: a frame, its document margins and a scroll bar around the text.
    const int extraChrome = 2 * 4 + 2 * 2 + 20;
    // Width is the largest of 480; the main text with a 5-pixel margin on each side plus 4; and,
    // when there is extra text, its left offset of 50, its widest line, 32 pixels of chrome and 5
    // on the right.
    int width = std::max({kInfoBoxWidth, m.mainWidest + 2 * 5 + 4,
                          m.extraLines > 0 ? 50 + m.extraWidest + extraChrome + 5 : 0});
    const int mainHeight = 5 + lineHeight * m.mainLines;
    // Taller fonts grow the base height by the extra pixels per main line: at lineHeight 20 with
    // 10 lines, 300 + 30 = 330, which beats 5 + 200 + 55 = 260.
    int height = std::max(kInfoBoxHeight + std::max(0, (lineHeight - 17) * m.mainLines), mainHeight + 5 + 50);
    if (m.extraLines > 0) {
        const int shown = std::min(m.extraLines, kInfoExtraLinesShown);
        // The box's frame and document margins, and half a line of room.
        height = std::max(height, mainHeight + 5 + shown * lineHeight + 20 + 50);
    }
    // The screen caps never go below 480 x 300, so on a small screen the box can exceed nine
    // tenths of it.
    if (m.screenWidth > 0) width = std::min(width, std::max(kInfoBoxWidth, m.screenWidth * 9 / 10));
    if (m.screenHeight > 0) height = std::min(height, std::max(kInfoBoxHeight, m.screenHeight * 9 / 10));
    return {width, height};
}
