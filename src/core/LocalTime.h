#pragma once
// The local time: the moment now, and a moment as text in a strftime format (%x and %X
// follow the user's locale).
#include <ctime>
#include <string>

std::tm LocalTimeNow();
std::tm LocalTimeOf(std::time_t moment);
std::string LocalTimeText(const std::tm& localTime, const char* format);
