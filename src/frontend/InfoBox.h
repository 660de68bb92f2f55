#pragma once
// The information box's rules: defaults of caption and buttons, wrapping of the main text,
// the move of long texts into the extra text, the icon chosen by the caption and the places
// of the box's controls.
#include <string>

#include "frontend/MainWindowLayout.h"

enum InfoIcon : int { INFO_ICON_GIVEN = 0, INFO_ICON_APPLICATION, INFO_ICON_WARNING, INFO_ICON_QUESTION };

struct STR_INFO_REQUEST {
    std::string text;
    std::string caption;
    std::string extraText;
    std::string button1Text;
    std::string button2Text;
    std::string button1Link;
    std::string button2Link;
    bool iconGiven = false;
    bool twoButtons = false;
};

struct STR_INFO_BOX {
    std::string caption;
    std::string button1;
    std::string button2;     // empty in one-button mode
    std::string mainText;    // wrapped, lines joined with "\r\n"
    std::string extraText;
    int lines = 0;           // lines of the main text area
    InfoIcon icon = INFO_ICON_APPLICATION;
};

constexpr int kInfoBoxWidth = 480;
constexpr int kInfoBoxHeight = 300;
constexpr int kInfoWrapColumn = 74;
constexpr int kInfoMaxLines = 12;
// Lines of the extra text the box opens tall enough to show; a longer extra text scrolls.
constexpr int kInfoExtraLinesShown = 24;

// Splits at every line end ("\r\n", "\n" or "\r"; empty lines stay), breaks a line longer than width after the last
// space among its first width characters (the space stays on the first piece) or after
// exactly width characters, joins with "\r\n" and removes trailing white space. Characters
// are counted as code points of the UTF-8 text. lineCount gets the number of lines.
std::string WrapInfoText(const std::string& text, int width, int& lineCount);
// Without a given icon: warning when the caption holds "!", question when it holds "?",
// else the application icon.
InfoIcon ChooseInfoIcon(const std::string& caption, bool iconGiven);
STR_INFO_BOX PrepareInfoBox(const STR_INFO_REQUEST& request, const std::string& productName);

struct STR_INFO_PLACES {
    STR_RECT button1, button2, text, extra, icon;
};
STR_INFO_PLACES InfoBoxPlaces(int clientWidth, int clientHeight, int lines, bool twoButtons);

// What the box measures of its texts in its font, and the room of the screen it opens on.
struct STR_INFO_MEASURES {
    int mainWidest = 0;   // pixels of the main text's widest line
    int mainLines = 0;
    int extraWidest = 0;  // pixels of the extra text's widest line
    int extraLines = 0;   // 0: no extra text
    int lineHeight = 17;
    int screenWidth = 0;  // 0: no limit
    int screenHeight = 0;
};
struct STR_INFO_SIZE {
    int width = 0, height = 0;
    bool operator==(const STR_INFO_SIZE&) const = default;
};
// The box's opening size: at least 480 x 300; wide enough for the widest line of either
// text and tall enough for the main text and up to kInfoExtraLinesShown lines of the extra
// text, within nine tenths of the screen. Nothing is cut: what does not fit scrolls inside
// the extra box, and the box can be made larger.
STR_INFO_SIZE InfoBoxSize(const STR_INFO_MEASURES& measures);
