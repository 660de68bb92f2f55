/*
 * Judges the user's filter list against a message and builds its descriptions. EvaluateFilter
 * rates one filter as Hit, Miss or Nothing: Date filters compare calendar days, and text filters
 * compare one header text by one of six operators. PassesFilters combines those outcomes under the
 * All or Any match mode, where Nothing counts for neither side. FiltersEqual and FindFilter spot
 * duplicate entries, while DescribeFilters and FilterStatusText build the scan-summary and
 * status-bar texts. The CTavixTApp overloads pass app.filters and app.settings.filterMatch on.
 */
#include "compare/Filters.h"

#include <ctime>
#include <tuple>

#include "core/DateParse.h"
#include "core/TavixTApp.h"
#include "core/Text.h"

namespace {

// The calendar day of a date text, any time of day dropped.
bool ReadDay(const std::string& text, std::tuple<int, int, int>& day) {
    std::tm tm{};
    if (!ReadDateTime(text, tm, false)) {
        // Date header texts carry a weekday and a zone that the reader may not take.
        const std::string cleaned = CleanDateText(text);
        // Clears what the failed first attempt may have left in tm.
        tm = std::tm{};
        if (cleaned.empty() || !ReadDateTime(cleaned, tm, false)) return false;
    }
    // Tuples compare field by field, so < means an earlier day: (124, 0, 31) < (124, 1, 1).
    day = {tm.tm_year, tm.tm_mon, tm.tm_mday};
    return true;
}

// Returns nullptr for Date and for unknown criteria, which EvaluateFilter turns into Nothing.
const CText* TextOf(const STR_MESSAGE& m, int32_t criteria) {
    switch (criteria) {
        case FILTER_FROM: return &m.from;
        case FILTER_SUBJECT: return &m.subject;
        case FILTER_TO: return &m.to;
        case FILTER_CC: return &m.cc;
        case FILTER_BCC: return &m.bcc;
        default: return nullptr;
    }
}

}  // namespace

FilterOutcome EvaluateFilter(const STR_FILTER& filter, const STR_MESSAGE& message) {
    auto outcome = [](bool hit) { return hit ? FilterOutcome::Hit : FilterOutcome::Miss; };
    if (filter.Criteria == FILTER_DATE) {
        // An option outside 0..3 gives Nothing before either date is parsed, so the switch's
        // default below can only be "after".
        if (filter.ConjunctionOption < 0 || filter.ConjunctionOption > 3) return FilterOutcome::Nothing;
        std::tuple<int, int, int> messageDay;
        std::tuple<int, int, int> filterDay;
        if (!ReadDay(message.dateText, messageDay) || !ReadDay(filter.Date, filterDay)) return FilterOutcome::Nothing;
        switch (filter.ConjunctionOption) {
            case FILTER_DATE_IS: return outcome(messageDay == filterDay);
            case FILTER_DATE_IS_NOT: return outcome(messageDay != filterDay);
            case FILTER_DATE_BEFORE: return outcome(messageDay < filterDay);
            default: return outcome(messageDay > filterDay);
        }
    }
    const CText* value = TextOf(message, filter.Criteria);
    // An empty header value or an empty filter text gives Nothing. A "does not contain" filter on
    // a missing CC therefore neither hits nor misses.
    if (!value || value->empty() || filter.TextField.empty()) return FilterOutcome::Nothing;
    std::string v = *value;
    std::string f = filter.TextField;
    // MatchCase 0 folds both sides with ToLowerAscii; any other value compares case-sensitively.
    if (filter.MatchCase == 0) {
        v = ToLowerAscii(v);
        f = ToLowerAscii(f);
    }
    switch (filter.ConjunctionOption) {
        case FILTER_CONTAINS: return outcome(v.find(f) != std::string::npos);
        case FILTER_NOT_CONTAINS: return outcome(v.find(f) == std::string::npos);
        case FILTER_IS: return outcome(v == f);
        case FILTER_IS_NOT: return outcome(v != f);
        // The size test keeps compare from reading past v. f is never empty here, because that
        // case already returned Nothing.
        case FILTER_STARTS_WITH: return outcome(v.size() >= f.size() && v.compare(0, f.size(), f) == 0);
        case FILTER_ENDS_WITH: return outcome(v.size() >= f.size() && v.compare(v.size() - f.size(), f.size(), f) == 0);
        default: return FilterOutcome::Nothing;
    }
}

bool FiltersApply(const FilterArray& filters, FilterMatch match) { return match != FilterMatch::Off && !filters.empty(); }

bool FiltersApply(const CTavixTApp& app) { return FiltersApply(app.filters, app.settings.filterMatch); }

// With filters not applying, every message passes. Under All, one Miss fails the message and
// all-Nothing passes it. Under Any, a Hit is required, so all-Nothing fails. The loop stops at the
// first outcome that decides the result.
bool PassesFilters(const STR_MESSAGE& message, const FilterArray& filters, FilterMatch match) {
    if (!FiltersApply(filters, match)) return true;
    bool anyHit = false;
    bool allOk = true;
    for (const auto& filter : filters) {
        const FilterOutcome result = EvaluateFilter(filter, message);
        if (result == FilterOutcome::Hit) {
            anyHit = true;
            if (match == FilterMatch::Any) break;
        } else if (result == FilterOutcome::Miss) {
            allOk = false;
            if (match == FilterMatch::All) break;
        }
    }
    return match == FilterMatch::All ? allOk : anyHit;
}

bool PassesFilters(const CTavixTApp& app, const STR_MESSAGE& message) {
    return PassesFilters(message, app.filters, app.settings.filterMatch);
}

// For Date, TextField and MatchCase are ignored. For text criteria, Date is ignored.
bool FiltersEqual(const STR_FILTER& a, const STR_FILTER& b) {
    if (a.Criteria != b.Criteria || a.ConjunctionOption != b.ConjunctionOption) return false;
    if (a.Criteria == FILTER_DATE) return EqualsNoCase(a.Date, b.Date);
    return a.TextField == b.TextField && a.MatchCase == b.MatchCase;
}

// A linear search that returns the first equal entry.
int FindFilter(const FilterArray& filters, const STR_FILTER& filter) {
    for (size_t i = 0; i < filters.size(); ++i)
        if (FiltersEqual(filters[i], filter)) return static_cast<int>(i);
    return -1;
}

int FindFilter(const CTavixTApp& app, const STR_FILTER& filter) { return FindFilter(app.filters, filter); }

// Each entry starts with "\r\n". One From "contains" filter for bob under All gives "\r\n From
// contains: bob\r\nMatch: All filters". An out-of-range criterion or option adds no label, but its
// text is still appended.
std::string DescribeFilters(const FilterArray& filters, FilterMatch match) {
    if (match == FilterMatch::Off || filters.empty()) return "None";
    static const char* const kCriteria[] = {"\r\n From ", "\r\n Subject ", "\r\n To ",
                                            "\r\n CC ",   "\r\n BCC ",     "\r\n Date "};
    static const char* const kDateOptions[] = {"is: ", "is not: ", "is before: ", "is after: "};
    static const char* const kTextOptions[] = {"contains: ",         "does not contain: ", "is: ",
                                               "is not: ",           "starts with: ",      "ends with: "};
    std::string out;
    for (const auto& filter : filters) {
        if (filter.Criteria >= 0 && filter.Criteria <= 5) out += kCriteria[filter.Criteria];
        const int option = filter.ConjunctionOption;
        if (filter.Criteria == FILTER_DATE) {
            if (option >= 0 && option <= 3) out += kDateOptions[option];
            out += filter.Date;
        } else {
            if (option >= 0 && option <= 5) out += kTextOptions[option];
            out += filter.TextField;
            if (filter.MatchCase == 1) out += " (Case Sensitive)";
        }
    }
    out += "\r\nMatch: ";
    // Every mode other than All reaches here as Any, because Off returned earlier.
    out += match == FilterMatch::All ? "All filters" : "Any filter";
    return out;
}

std::string DescribeFilters(const CTavixTApp& app) { return DescribeFilters(app.filters, app.settings.filterMatch); }

std::string FilterStatusText(const FilterArray& filters, FilterMatch match) {
    // The count is the list's size even when it is empty: "Filters - On [0 active]".
    if (match == FilterMatch::Off) return "Filters - Off";
    return "Filters - On [" + std::to_string(filters.size()) + " active]";
}

std::string FilterStatusText(const CTavixTApp& app) { return FilterStatusText(app.filters, app.settings.filterMatch); }
