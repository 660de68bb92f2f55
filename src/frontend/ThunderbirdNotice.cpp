/*
 * Fills the notice shown before a running Thunderbird is closed: the product name is the caption
 * and opens the main text, the extra text explains the session and how to turn extra warnings off,
 * and the button reads Proceed.
 */
#include "frontend/ThunderbirdNotice.h"

STR_THUNDERBIRD_NOTICE ThunderbirdNotice(const std::string& productName) {
    STR_THUNDERBIRD_NOTICE n;
    n.caption = productName;
    n.text = productName + " will now close running instance of Thunderbird.\r\n"
                           "If you are in the middle of something save your work, then hit 'Proceed'.";
    n.extraText =
        "Thunderbird can not be used while current session is active. When you end the session Thunderbird will be "
        "re-started automatically.\r\n\r\n"
        "To turn off extra warnings, click 'Settings/Misc' from the main menu, and uncheck related box.";
    n.button1 = "&Proceed";
    return n;
}
