/*
 * Tests turning a message date into a signed count of whole minutes since 1 Jan 1998 01:01:01
 * local time. CleanDateText strips the weekday and zone, ReadDateTime reads the remaining forms
 * into a std::tm, and ParseMessageDate combines them under the local zone rules. ZoneGuard
 * switches TZ for the length of a test. The last test checks ParseMessageDate against the C
 * library's mktime in several zones, over decades and around each 2026 offset change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "core/DateParse.h"

namespace {
// Sets TZ for one test and restores it afterwards.
class ZoneGuard {
public:
    // tzset makes the C library read the new TZ. previous holds the old value so the destructor
    // can restore it, or unset TZ if there was none. Guards nest, and their destructors run in
    // reverse, each restoring the zone before it.
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (hadOld) setenv("TZ", previous.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld = false;
    std::string previous;
};
}  // namespace

TEST(DateParse, CleanDateTextExamples) {
    // The weekday, a numeric or named zone after the seconds, and surrounding spaces are dropped.
    // Without seconds, the zone stays. A hyphenated date keeps only the day "12".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Sat, 12 Dec 2026 00:03:55 +0100 (CET)", "12 Dec 2026 00:03:55"},
        {"Mon, 6 Jan 2025 08:15:00 -0500", "6 Jan 2025 08:15:00"},
        {"Tue, 4 Mar 2025 17:40:21 GMT", "4 Mar 2025 17:40:21"},
        {"12 Dec 2026 00:03 +0100", "12 Dec 2026 00:03 +0100"},
        {"Thu, 1 Jan 2015 10:00:00 UTC", "1 Jan 2015 10:00:00"},
        {"Sat, 12-Dec-2026 10:00:00 GMT", "12"},
        {"  Sat, 12 Dec 2026 00:03:55   ", "12 Dec 2026 00:03:55"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanDateText(c.in), c.out) << c.in;
    // FindZoneText returns the first numeric offset or zone name, or "+0000" when there is none,
    // and ends an offset at a following "<".
    EXPECT_EQ(FindZoneText("12 Dec 2026 00:03:55 +0100 (CET)"), "+0100");
    EXPECT_EQ(FindZoneText("no zone here"), "+0000");
    EXPECT_EQ(FindZoneText("1 Jan 2015 10:00:00 UTC"), "UTC");
    EXPECT_EQ(FindZoneText("x -0800<y"), "-0800");
}

TEST(DateParse, ReadDateTimeForms) {
    // Months come back zero-based (Dec is 11) and years as years since 1900. dateOnly accepts a
    // bare date but rejects a time. ISO, dotted day-first and slashed month-first forms are read,
    // PM adds 12 hours, the two-digit year 26 means 2026, and a zone after the minutes is
    // tolerated. Impossible days, hour 25, unknown month names and trailing words fail.
    const struct {
        const char* text;
        bool dateOnly;
        bool ok;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"12 Dec 2026 00:03:55", false, true, 2026, 11, 12, 0, 3, 55},
        {"6 Jan 2025 08:15", false, true, 2025, 0, 6, 8, 15, 0},
        {"2026-12-12", false, true, 2026, 11, 12, 0, 0, 0},
        {"2026-12-12", true, true, 2026, 11, 12, 0, 0, 0},
        {"2026-12-12T10:20:30", false, true, 2026, 11, 12, 10, 20, 30},
        {"12.12.2026", true, true, 2026, 11, 12, 0, 0, 0},
        {"12/31/2026", true, true, 2026, 11, 31, 0, 0, 0},
        {"Dec 12 2026 1:05 PM", false, true, 2026, 11, 12, 13, 5, 0},
        {"Sat 12 Dec 2026 10:00:00", false, true, 2026, 11, 12, 10, 0, 0},
        {"12 Dec 26", false, true, 2026, 11, 12, 0, 0, 0},
        {"12 Dec 2026 00:03 +0100", false, true, 2026, 11, 12, 0, 3, 0},
        {"12 Dec 2026 10:00", true, false, 0, 0, 0, 0, 0, 0},
        {"31 Feb 2026", false, false, 0, 0, 0, 0, 0, 0},
        {"29 Feb 2024", false, true, 2024, 1, 29, 0, 0, 0},
        {"12 Foo 2026", false, false, 0, 0, 0, 0, 0, 0},
        {"12", false, false, 0, 0, 0, 0, 0, 0},
        {"", false, false, 0, 0, 0, 0, 0, 0},
        {"12 Dec 2026 25:00", false, false, 0, 0, 0, 0, 0, 0},
        {"12 Dec 2026 10:00 trailing", false, false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::tm tm{};
        ASSERT_EQ(ReadDateTime(c.text, tm, c.dateOnly), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(tm.tm_year + 1900, c.year);
        EXPECT_EQ(tm.tm_mon, c.month);
        EXPECT_EQ(tm.tm_mday, c.day);
        EXPECT_EQ(tm.tm_hour, c.hour);
        EXPECT_EQ(tm.tm_min, c.minute);
        EXPECT_EQ(tm.tm_sec, c.second);
    }
}

TEST(DateParse, MinutesSinceTheBaseMomentInLocalTime) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney"}) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        EXPECT_EQ(ParseMessageDate(""), -1);
        // Empty text gives -1, which as an unsigned 32-bit value has all bits set.
        EXPECT_EQ(static_cast<uint32_t>(ParseMessageDate("")), 0xFFFFFFFFu);
        // Seconds are dropped: 58 seconds after the base is still minute 0, 60 seconds before it
        // is -1, and an hour after it is 60.
        EXPECT_EQ(ParseMessageDate("1 Jan 1998 01:01:59"), 0);
        EXPECT_EQ(ParseMessageDate("1 Jan 1998 01:00:01"), -1);
        EXPECT_EQ(ParseMessageDate("1 Jan 1998 02:01:01"), 60);
        // The zone is removed, not applied.
        EXPECT_EQ(ParseMessageDate("Sat, 12 Dec 2026 10:00:00 +0100"), ParseMessageDate("Sat, 12 Dec 2026 10:00:00 -0800"));
        EXPECT_EQ(ParseMessageDate("Thu, 1 Jan 2015 10:00:00 UTC"), ParseMessageDate("1 Jan 2015 10:00:00"));
        // Before 1980: 1980-01-01 00:00:00, a negative count.
        const int32_t early = ParseMessageDate("Wed, 1 Jan 1975 10:00:00 +0000");
        EXPECT_EQ(early, ParseMessageDate("1 Jan 1980 00:00:00"));
        EXPECT_LT(early, 0);
    }
}

TEST(DateParse, DaylightSavingFollowsTheLocalRules) {
    ZoneGuard guard("Europe/Berlin");
    // 1998-07-01 01:01:01 local is summer time: 181 days later, one wall-clock hour shorter.
    EXPECT_EQ(ParseMessageDate("1 Jul 1998 01:01:01"), 181 * 24 * 60 - 60);
    ZoneGuard utc("UTC");
    EXPECT_EQ(ParseMessageDate("1 Jul 1998 01:01:01"), 181 * 24 * 60);
}

TEST(DateParse, UnreadableTextMeansNow) {
    ZoneGuard guard("UTC");
    const int32_t now = ParseMessageDate("Sat, 12-Dec-2026 10:00:00 GMT");  // cleaned to "12"
    // Unreadable text falls back to the current time, computed here from a fixed second count; the
    // two-minute tolerance covers the clock moving on between the two readings.
    const int32_t expected = static_cast<int32_t>((std::time(nullptr) - 883616461) / 60);
    EXPECT_NEAR(now, expected, 2);
}

namespace {
// ParseMessageDate as the C library's mktime reckons it, for a wall-clock time that exists
// once; false for a time missing or there twice (mktime's answer then depends on its past).
bool MinutesByMktime(const std::tm& wall, int32_t& minutes) {
    // base is 1 Jan 1998 01:01:01 local, with tm_mon and the other fields zero from
    // value-initialization and tm_isdst -1 so that mktime decides.
    std::tm base{};
    base.tm_year = 98;
    base.tm_mday = 1;
    base.tm_hour = 1;
    base.tm_min = 1;
    base.tm_sec = 1;
    base.tm_isdst = -1;
    int found = 0;
    std::time_t at = 0;
    // The wall time is tried as standard time and as daylight time. A try counts when localtime
    // maps the result back to the same fields, and a second hit counts only if it is a different
    // instant. In a spring gap neither try round-trips and in an autumn overlap both do, so only
    // found == 1 gives an answer.
    for (int isdst : {0, 1}) {
        std::tm probe = wall;
        probe.tm_isdst = isdst;
        const std::time_t t = mktime(&probe);
        std::tm back{};
        localtime_r(&t, &back);
        if (back.tm_year == wall.tm_year && back.tm_mon == wall.tm_mon && back.tm_mday == wall.tm_mday &&
            back.tm_hour == wall.tm_hour && back.tm_min == wall.tm_min && back.tm_sec == wall.tm_sec &&
            (found == 0 || t != at)) {
            ++found;
            at = t;
        }
    }
    if (found != 1) return false;
    minutes = static_cast<int32_t>((at - mktime(&base)) / 60);
    return true;
}
}  // namespace

TEST(DateParse, AgreesWithTheLocalZoneRulesOverTheYearsAndAroundEveryChange) {
    static const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        // Every 73 h 17 min from 1980 to 2045, and every 10 minutes through the days around
        // each change of the zone's offset in 2026.
        std::vector<int64_t> walls;
        // Each w is a count of seconds broken down with gmtime_r only to get wall-clock fields.
        // The 73 h 17 min step gives 7,776 points from 1980 up to 2045, with hours and minutes
        // that keep shifting.
        for (int64_t w = DaysFromCivil(1980, 1, 1) * 86400; w < DaysFromCivil(2045, 1, 1) * 86400; w += 73 * 3600 + 17 * 60)
            walls.push_back(w);
        auto offsetAt = [](int64_t t) {
            const std::time_t at = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&at, &local);
            return local.tm_gmtoff;
        };
        // A day is a change day when the offset at its midnight, taken as an instant, differs from
        // the offset a day later. For each change day, every 10 minutes over the five days around
        // it is added; a zone without changes adds none.
        for (int64_t day = DaysFromCivil(2026, 1, 1) * 86400; day < DaysFromCivil(2027, 1, 1) * 86400; day += 86400)
            if (offsetAt(day) != offsetAt(day + 86400))
                for (int64_t w = day - 2 * 86400; w < day + 3 * 86400; w += 600) walls.push_back(w);
        int compared = 0;
        for (const int64_t w : walls) {
            const std::time_t t = static_cast<std::time_t>(w);
            std::tm wall{};
            gmtime_r(&t, &wall);
            int32_t expected = 0;
            // Wall times missing or doubled in this zone are skipped, since mktime gives no single
            // answer for them.
            if (!MinutesByMktime(wall, expected)) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%d %s %d %02d:%02d:%02d", wall.tm_mday, kMonthNames[wall.tm_mon],
                          wall.tm_year + 1900, wall.tm_hour, wall.tm_min, wall.tm_sec);
            ASSERT_EQ(ParseMessageDate(text), expected) << text;
            ++compared;
        }
        // Most of the 7,776 sampled points must have been compared, so skips cannot hide a
        // failure.
        EXPECT_GT(compared, 7000);
    }
}
