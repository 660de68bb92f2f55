#pragma once
// The numeric value of Date header texts: minutes from 1998-01-01 01:01:01 local time to
// the header's wall-clock time (its zone is removed, not applied).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The Date header text to minutes; -1 (0xFFFFFFFF) for an empty text; the current time
// for a text that cannot be read; years before 1980 count as 1980-01-01 00:00:00.
int32_t ParseMessageDate(std::string_view text);
std::string CleanDateText(std::string_view text);
std::string FindZoneText(std::string_view text);

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (month 1-12).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// Our date reader. Reads "12 Dec 2026 00:03:55", "6 Jan 2025 08:15", "Dec 12 2026",
// ISO "2026-12-12" (optionally with "T10:00[:00]" or " 10:00[:00]"), "12.12.2026",
// "12/31/2026" (month first) and "2026/12/31"; an optional leading weekday, a time with
// or without seconds and an AM/PM marker. Two-digit years are 1930-2029. With dateOnly a
// time is refused. Fills tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec (tm_isdst -1).
bool ReadDateTime(std::string_view text, std::tm& out, bool dateOnly = false);
