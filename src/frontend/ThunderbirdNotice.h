#pragma once
// The notice shown before a running Thunderbird is closed at start-up.
#include <string>

struct STR_THUNDERBIRD_NOTICE {
    std::string caption, text, extraText, button1;
};
STR_THUNDERBIRD_NOTICE ThunderbirdNotice(const std::string& productName);
