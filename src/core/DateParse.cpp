#include "core/DateParse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Text.h"

namespace {

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kMonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};
const char* const kWeekdays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const char* const kWeekdayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

int MonthFromName(std::string_view word) {
    const std::string w = ToLowerAscii(word);
    for (int i = 0; i < 12; ++i)
        if (w == kMonths[i] || w == kMonthNames[i] || (w == "sept" && i == 8)) return i;
    return -1;
}

bool IsWeekday(std::string_view word) {
    const std::string w = ToLowerAscii(word);
    for (int i = 0; i < 7; ++i)
        if (w == kWeekdays[i] || w == kWeekdayNames[i]) return true;
    return false;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int ToInt(std::string_view s) {
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > 100000) return 100000;
    }
    return v;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && IsLeap(year) ? 29 : days[month];
}

int ExpandYear(std::string_view digits) {
    const int y = ToInt(digits);
    if (digits.size() <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

// Splits a date of three numeric fields joined by sep.
bool SplitNumeric(std::string_view token, char sep, std::string_view parts[3]) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? token.find(sep, start) : token.size();
        if (end == std::string_view::npos) return false;
        parts[i] = token.substr(start, end - start);
        if (!AllDigits(parts[i])) return false;
        start = end + 1;
    }
    return true;
}

// "hh:mm" or "hh:mm:ss".
bool ReadTime(std::string_view token, int& h, int& m, int& s) {
    const size_t c1 = token.find(':');
    if (c1 == std::string_view::npos) return false;
    const size_t c2 = token.find(':', c1 + 1);
    const std::string_view hh = token.substr(0, c1);
    const std::string_view mm = token.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
    const std::string_view ss = c2 == std::string_view::npos ? std::string_view("0") : token.substr(c2 + 1);
    if (!AllDigits(hh) || !AllDigits(mm) || !AllDigits(ss) || hh.size() > 2 || mm.size() != 2 || ss.size() > 2)
        return false;
    h = ToInt(hh);
    m = ToInt(mm);
    s = ToInt(ss);
    return h < 24 && m < 60 && s < 60;
}

}  // namespace

bool ReadDateTime(std::string_view text, std::tm& out, bool dateOnly) {
    // Tokens: words separated by white space and commas.
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',') ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    if (!tokens.empty() && IsWeekday(tokens.front())) tokens.erase(tokens.begin());
    if (tokens.empty()) return false;

    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    size_t next = 0;
    std::string_view parts[3];
    std::string_view first = tokens[0];
    std::string_view isoTime;
    const size_t t = first.find('T');
    if (t != std::string_view::npos && t == 10) {  // 2026-12-12T10:00:00
        isoTime = first.substr(11);
        first = first.substr(0, 10);
    }
    if (SplitNumeric(first, '-', parts) && parts[0].size() == 4) {
        year = ToInt(parts[0]);
        month = ToInt(parts[1]) - 1;
        day = ToInt(parts[2]);
        next = 1;
    } else if (SplitNumeric(first, '.', parts)) {
        day = ToInt(parts[0]);
        month = ToInt(parts[1]) - 1;
        year = ExpandYear(parts[2]);
        next = 1;
    } else if (SplitNumeric(first, '/', parts)) {
        if (parts[0].size() == 4) {
            year = ToInt(parts[0]);
            month = ToInt(parts[1]) - 1;
            day = ToInt(parts[2]);
        } else {
            month = ToInt(parts[0]) - 1;
            day = ToInt(parts[1]);
            year = ExpandYear(parts[2]);
        }
        next = 1;
    } else if (tokens.size() >= 3 && AllDigits(tokens[0]) && MonthFromName(tokens[1]) >= 0 && AllDigits(tokens[2])) {
        day = ToInt(tokens[0]);
        month = MonthFromName(tokens[1]);
        year = ExpandYear(tokens[2]);
        next = 3;
    } else if (tokens.size() >= 3 && MonthFromName(tokens[0]) >= 0 && AllDigits(tokens[1]) && AllDigits(tokens[2])) {
        month = MonthFromName(tokens[0]);
        day = ToInt(tokens[1]);
        year = ExpandYear(tokens[2]);
        next = 3;
    } else {
        return false;
    }
    if (month < 0 || month > 11 || year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;

    bool haveTime = false;
    if (!isoTime.empty()) {
        if (!ReadTime(isoTime, hour, minute, second)) return false;
        haveTime = true;
    }
    if (next < tokens.size() && !haveTime) {
        if (!ReadTime(tokens[next], hour, minute, second)) return false;
        haveTime = true;
        ++next;
    }
    if (haveTime && next < tokens.size()) {
        const std::string marker = ToLowerAscii(tokens[next]);
        if (marker == "am" || marker == "pm") {
            if (hour < 1 || hour > 12) return false;
            if (marker == "am" && hour == 12) hour = 0;
            if (marker == "pm" && hour != 12) hour += 12;
            ++next;
        }
    }
    // A zone that stayed in a short text is ignored, never applied.
    if (haveTime && next + 1 == tokens.size()) {
        const std::string_view zone = tokens[next];
        const bool numeric = zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && AllDigits(zone.substr(1));
        static const char* const names[] = {"UT", "UTC", "GMT", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT", "Z"};
        bool named = false;
        for (const char* n : names) named = named || zone == n;
        if (numeric || named) ++next;
    }
    if (next != tokens.size()) return false;
    if (dateOnly && haveTime) return false;

    out = std::tm{};
    out.tm_year = year - 1900;
    out.tm_mon = month;
    out.tm_mday = day;
    out.tm_hour = hour;
    out.tm_min = minute;
    out.tm_sec = second;
    out.tm_isdst = -1;
    return true;
}

std::string FindZoneText(std::string_view text) {
    size_t start = text.find('+');
    if (start == std::string_view::npos) start = text.find('-');
    if (start == std::string_view::npos) {
        static const char* const names[] = {"UT", "GMT", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};
        for (const char* name : names) {
            start = text.find(name);
            if (start != std::string_view::npos) break;
        }
    }
    if (start == std::string_view::npos) return "+0000";
    std::string_view zone = text.substr(start);
    const size_t cut = zone.find_first_of(" <([");
    if (cut != std::string_view::npos) zone = zone.substr(0, cut);
    return TrimWhite(zone);
}

std::string CleanDateText(std::string_view text) {
    std::string t(text);
    if (t.size() > 24) {
        const std::string zone = FindZoneText(t);
        if (!zone.empty()) {
            const size_t at = t.find(zone);
            if (at != std::string::npos) t.resize(at);
        }
    }
    t = TrimRight(t);
    const size_t comma = t.find(',');
    if (comma != std::string::npos) t = t.substr(comma + 1);
    return TrimLeft(t);
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

namespace {

// The local zone's offsets from UTC over the years mail is dated in. mktime looks at the zone
// file on every call (a stat of /etc/localtime per message of a large mailfolder); localtime_r
// reads the zone once, so the offsets are taken from it, once per process and zone.
class CZoneOffsets {
public:
    explicit CZoneOffsets(std::string zone) : zone(std::move(zone)) {
        tzset();  // localtime_r reads the zone again only after this
        constexpr int64_t kDay = 86400;
        offsets.emplace_back(kFrom, OffsetAt(kFrom));
        // Days apart: every change of offset that lasts at least a day is found, then pinned
        // to its second.
        for (int64_t t = kFrom + kDay; t <= kTo; t += kDay) {
            if (OffsetAt(t) == offsets.back().second) continue;
            int64_t low = t - kDay, high = t;  // the offset changes in (low, high]
            while (high - low > 1) {
                const int64_t mid = low + (high - low) / 2;
                (OffsetAt(mid) == offsets.back().second ? low : high) = mid;
            }
            offsets.emplace_back(high, OffsetAt(high));
        }
    }

    // Seconds since the epoch of a local wall-clock time (seconds counted from 1970-01-01
    // 00:00:00 as if it were UTC) when only one moment has that wall-clock time and no change
    // of offset lies within days of it; false otherwise (the caller asks mktime).
    bool ToEpoch(int64_t wall, int64_t& epoch) const {
        constexpr int64_t kMargin = 3 * 86400;  // more than any offset from UTC
        if (wall < kFrom + kMargin || wall > kTo - kMargin) return false;
        auto next = std::upper_bound(offsets.begin(), offsets.end(), wall,
                                     [](int64_t w, const std::pair<int64_t, int64_t>& o) { return w < o.first; });
        if (next != offsets.end() && next->first - wall < kMargin) return false;
        const auto in = std::prev(next);
        if (in != offsets.begin() && wall - in->first < kMargin) return false;
        epoch = wall - in->second;
        return true;
    }

    const std::string zone;

private:
    static constexpr int64_t kFrom = 315532800 - 30 * 86400;  // before 1980-01-01, the earliest date
    static constexpr int64_t kTo = 2524608000;                // 2050-01-01
    static int64_t OffsetAt(int64_t t) {
        const std::time_t at = static_cast<std::time_t>(t);
        std::tm local{};
        return localtime_r(&at, &local) ? static_cast<int64_t>(local.tm_gmtoff) : 0;
    }
    std::vector<std::pair<int64_t, int64_t>> offsets;  // (first second, offset), ascending
};

// The offsets of the zone in force now (TZ, or the system's zone): made once per zone and
// shared by every thread.
std::shared_ptr<const CZoneOffsets> ZoneOffsets(const std::string& zone) {
    static std::mutex mutex;
    static std::shared_ptr<const CZoneOffsets> shared;
    std::lock_guard lock(mutex);
    if (!shared || shared->zone != zone) shared = std::make_shared<const CZoneOffsets>(zone);
    return shared;
}

// Local wall-clock time to seconds since the epoch by the local zone rules. Near a change of
// offset mktime decides (a wall-clock time may be missing or there twice); its answer is
// remembered per quarter hour of wall-clock time (per thread, and anew whenever TZ changes).
int64_t LocalToEpoch(const std::tm& wall) {
    const int64_t w = DaysFromCivil(wall.tm_year + 1900, static_cast<unsigned>(wall.tm_mon + 1),
                                    static_cast<unsigned>(wall.tm_mday)) * 86400 +
                      wall.tm_hour * 3600 + wall.tm_min * 60 + wall.tm_sec;
    thread_local std::string cachedZone = "-";  // never a zone: the first call looks
    thread_local std::shared_ptr<const CZoneOffsets> zoneOffsets;
    thread_local std::unordered_map<int64_t, int64_t> offsets;
    const char* tz = std::getenv("TZ");
    if (tz ? (cachedZone.empty() || cachedZone[0] != '=' || cachedZone.compare(1, std::string::npos, tz) != 0)
           : !cachedZone.empty()) {
        cachedZone = tz ? std::string("=") + tz : std::string();
        offsets.clear();
        zoneOffsets = ZoneOffsets(cachedZone);
    }
    int64_t epoch = 0;
    if (zoneOffsets->ToEpoch(w, epoch)) return epoch;
    const int64_t key = (w >= 0 ? w : w - 899) / 900;
    const auto it = offsets.find(key);
    if (it != offsets.end()) return w - it->second;
    std::tm copy = wall;
    copy.tm_isdst = -1;
    const int64_t t = static_cast<int64_t>(mktime(&copy));
    if (offsets.size() > 100000) offsets.clear();
    offsets.emplace(key, w - t);
    return t;
}

}  // namespace

int32_t ParseMessageDate(std::string_view text) {
    if (text.empty()) return -1;
    const std::string cleaned = CleanDateText(text);
    std::tm when{};
    if (!ReadDateTime(cleaned, when, false)) {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &when);
        when.tm_isdst = -1;
    }
    if (when.tm_year + 1900 < 1980) {
        when = std::tm{};
        when.tm_year = 80;
        when.tm_mday = 1;
        when.tm_isdst = -1;
    }
    std::tm base{};
    base.tm_year = 98;
    base.tm_mday = 1;
    base.tm_hour = 1;
    base.tm_min = 1;
    base.tm_sec = 1;
    base.tm_isdst = -1;
    const long long seconds = LocalToEpoch(when) - LocalToEpoch(base);
    return static_cast<int32_t>(seconds / 60);
}
