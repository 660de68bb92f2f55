/*
 * Tests the message filters: judging one message against a text or date filter, combining several
 * filters under Off, Any or All matching, finding an equal filter in a list, and building the
 * description and status texts. The helpers at the top build STR_FILTER and STR_MESSAGE values
 * with only the fields a case needs. Each test runs a table of cases through the free functions.
 * Several tests end by checking the CTavixTApp overloads, which read app.filters and
 * app.settings.filterMatch, so those tests set both before calling.
 */
#include <gtest/gtest.h>

#include "compare/Filters.h"
#include "core/TavixTApp.h"

namespace {

// Builds a text filter. With matchCase 0, ASCII letters compare without regard to case; with 1
// they must match exactly, as the INVOICE and ABC cases below show.
STR_FILTER Text(int criteria, int option, const std::string& text, int matchCase = 0) {
    STR_FILTER f;
    f.Criteria = criteria;
    f.ConjunctionOption = option;
    f.MatchCase = matchCase;
    f.TextField = text;
    return f;
}

// Builds a date filter. The date may be in any form the evaluator parses, such as 2026-12-12 or 12
// Dec 2026, and TextField and MatchCase keep their defaults.
STR_FILTER DateFilter(int option, const std::string& date) {
    STR_FILTER f;
    f.Criteria = FILTER_DATE;
    f.ConjunctionOption = option;
    f.Date = date;
    return f;
}

// Builds a message with sender "y", no CC and a date on 12 Dec 2026, so cases that only vary the
// subject still have values for the other filters to read.
STR_MESSAGE Message(const std::string& subject, const std::string& from = "y", const std::string& cc = "",
                    const std::string& dateText = "Sat, 12 Dec 2026 23:59:00 +0100") {
    STR_MESSAGE m;
    m.subject = subject;
    m.from = from;
    m.cc = cc;
    m.dateText = dateText;
    return m;
}

TEST(Filters, TextOptions) {
    struct Case {
        STR_FILTER filter;
        std::string subject;
        FilterOutcome outcome;
    };
    // Each case judges one filter against one subject. Nothing differs from Miss: it means the
    // filter cannot judge at all. That happens for an empty field, an empty filter text, an option
    // or criterion outside the known values (6 and -1 here), or a CC the message does not have.
    const Case cases[] = {
        {Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice"), "Your INVOICE", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice", 1), "Your INVOICE", FilterOutcome::Miss},
        {Text(FILTER_SUBJECT, FILTER_NOT_CONTAINS, "x"), "abc", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_IS, "abc"), "ABC", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_IS, "abc", 1), "ABC", FilterOutcome::Miss},
        {Text(FILTER_SUBJECT, FILTER_IS_NOT, "abc"), "abd", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_STARTS_WITH, "Re:"), "re: hello", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_STARTS_WITH, "Re:"), "Re", FilterOutcome::Miss},
        {Text(FILTER_SUBJECT, FILTER_ENDS_WITH, "end"), "the END", FilterOutcome::Hit},
        {Text(FILTER_SUBJECT, FILTER_ENDS_WITH, "the end"), "end", FilterOutcome::Miss},
        // Only ASCII letters fold.
        {Text(FILTER_SUBJECT, FILTER_IS, "ärger"), "Ärger", FilterOutcome::Miss},
        {Text(FILTER_SUBJECT, FILTER_CONTAINS, "x"), "", FilterOutcome::Nothing},
        {Text(FILTER_SUBJECT, FILTER_CONTAINS, ""), "abc", FilterOutcome::Nothing},
        {Text(FILTER_SUBJECT, 6, "a"), "abc", FilterOutcome::Nothing},
        {Text(-1, FILTER_CONTAINS, "a"), "abc", FilterOutcome::Nothing},
        {Text(FILTER_CC, FILTER_IS, "z"), "abc", FilterOutcome::Nothing},  // no CC
    };
    // The streamed text names the filter and subject of any case that fails.
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateFilter(c.filter, Message(c.subject)), c.outcome) << c.filter.TextField << " / " << c.subject;
}

TEST(Filters, DateOptionsCompareDaysOnly) {
    struct Case {
        int option;
        std::string filterDate;
        std::string messageDate;
        FilterOutcome outcome;
    };
    // Only the day counts, and the message's day is taken as written, before its zone offset.
    // 23:59:59 -0800 on 11 Dec is still before 12 Dec, and 23:59 +0100 on 12 Dec is on that day,
    // not after it. An unparsable or empty date on either side, or option 4, gives Nothing.
    const Case cases[] = {
        {FILTER_DATE_IS, "2026-12-12", "Sat, 12 Dec 2026 23:59:00 +0100", FilterOutcome::Hit},
        {FILTER_DATE_IS, "12 Dec 2026", "12 Dec 2026 00:00:01", FilterOutcome::Hit},
        {FILTER_DATE_IS_NOT, "2026-12-12", "Sun, 13 Dec 2026 00:00:00 +0100", FilterOutcome::Hit},
        {FILTER_DATE_BEFORE, "2026-12-12", "Fri, 11 Dec 2026 23:59:59 -0800", FilterOutcome::Hit},
        {FILTER_DATE_BEFORE, "2026-12-12", "Sat, 12 Dec 2026 00:00:00 +0000", FilterOutcome::Miss},
        {FILTER_DATE_AFTER, "2026-12-12", "Sun, 13 Dec 2026 00:00:00 +0100", FilterOutcome::Hit},
        {FILTER_DATE_AFTER, "2026-12-12", "Sat, 12 Dec 2026 23:59:00 +0100", FilterOutcome::Miss},
        {FILTER_DATE_IS, "not a date", "Sat, 12 Dec 2026 23:59:00 +0100", FilterOutcome::Nothing},
        {FILTER_DATE_IS, "2026-12-12", "", FilterOutcome::Nothing},
        {FILTER_DATE_IS, "2026-12-12", "garbage", FilterOutcome::Nothing},
        {4, "2026-12-12", "Sat, 12 Dec 2026 10:00:00 +0100", FilterOutcome::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateFilter(DateFilter(c.option, c.filterDate), Message("s", "y", "", c.messageDate)), c.outcome)
            << c.option << " " << c.filterDate << " / " << c.messageDate;
}

TEST(Filters, AnyAndAll) {
    const FilterArray subjectThenFrom = {Text(FILTER_SUBJECT, FILTER_CONTAINS, "x"), Text(FILTER_FROM, FILTER_IS, "y")};
    const FilterArray ccOnly = {Text(FILTER_CC, FILTER_IS, "z")};
    struct Case {
        const char* what;
        FilterArray filters;
        int match;
        STR_MESSAGE message;
        bool passes;
    };
    // The match value is cast from int: 0 is Off, 1 Any, 2 All. Off and an empty list both pass
    // every message. Under All, a filter that gives Nothing is skipped, so a list whose only
    // filter gives Nothing passes. Under Any, Nothing is not a hit, so the same list fails. The
    // FROM filter "y" hits "Y" because text compares without case.
    const Case cases[] = {
        {"off", subjectThenFrom, 0, Message("nothing", "nobody"), true},
        {"empty list", {}, 2, Message("nothing"), true},
        {"any: first hit is enough", subjectThenFrom, 1, Message("has x", "nobody"), true},
        {"any: no hit", subjectThenFrom, 1, Message("none", "nobody"), false},
        {"all: one miss fails", subjectThenFrom, 2, Message("none", "y"), false},
        {"all: every filter hits", subjectThenFrom, 2, Message("x", "Y"), true},
        {"all: a filter that gives nothing is ignored", ccOnly, 2, Message("s", "y", ""), true},
        {"any: a filter that gives nothing is no hit", ccOnly, 1, Message("s", "y", ""), false},
        {"all: cc matches", ccOnly, 2, Message("s", "y", "z"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(PassesFilters(c.message, c.filters, static_cast<FilterMatch>(c.match)), c.passes) << c.what;

    // The app overload must follow settings.filterMatch: the same message fails under All and
    // passes once matching is Off.
    CTavixTApp app;
    app.filters = subjectThenFrom;
    app.settings.filterMatch = FilterMatch::All;
    EXPECT_FALSE(PassesFilters(app, Message("none", "y")));
    app.settings.filterMatch = FilterMatch::Off;
    EXPECT_TRUE(PassesFilters(app, Message("none", "y")));
}

TEST(Filters, FindFilterEquality) {
    // The first and last entries differ only in MatchCase. Finding index 2 for the MatchCase 1
    // filter therefore shows that MatchCase takes part in equality for text filters.
    const FilterArray list = {Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice", 0), DateFilter(FILTER_DATE_IS, "12/31/2026"),
                              Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice", 1)};
    // TextField and MatchCase are set on a date filter to show that date filters leave both out of
    // the comparison.
    STR_FILTER dateWithText = DateFilter(FILTER_DATE_IS, "12/31/2026");
    dateWithText.TextField = "ignored";
    dateWithText.MatchCase = 1;
    struct Case {
        const char* what;
        STR_FILTER filter;
        int index;
    };
    // FindFilter returns the index of the equal filter, or -1. Text filters must agree on
    // criterion, option, MatchCase and the exact text, so "invoice" does not find "Invoice". Date
    // filters compare their date without regard to ASCII case, as the 12 Dec and 12 DEC pair below
    // also shows.
    const Case cases[] = {
        {"same text filter", Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice", 0), 0},
        {"differs only in MatchCase", Text(FILTER_SUBJECT, FILTER_CONTAINS, "Invoice", 1), 2},
        {"text compared exactly", Text(FILTER_SUBJECT, FILTER_CONTAINS, "invoice", 0), -1},
        {"other option", Text(FILTER_SUBJECT, FILTER_IS, "Invoice", 0), -1},
        {"other criterion", Text(FILTER_FROM, FILTER_CONTAINS, "Invoice", 0), -1},
        {"date ignoring text and MatchCase", dateWithText, 1},
        {"date ignoring ASCII case", DateFilter(FILTER_DATE_IS, "12/31/2026"), 1},
        {"other date", DateFilter(FILTER_DATE_IS, "12/30/2026"), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FindFilter(list, c.filter), c.index) << c.what;
    EXPECT_TRUE(FiltersEqual(DateFilter(0, "12 Dec 2026"), DateFilter(0, "12 DEC 2026")));
    CTavixTApp app;
    app.filters = list;
    // The app overload searches app.filters.
    EXPECT_EQ(FindFilter(app, list[2]), 2);
}

TEST(Filters, Descriptions) {
    const FilterArray list = {Text(FILTER_FROM, FILTER_CONTAINS, "ann"), Text(FILTER_SUBJECT, FILTER_ENDS_WITH, "Report", 1),
                              DateFilter(FILTER_DATE_BEFORE, "2026-12-12")};
    // Each filter becomes a line that starts with CR LF and a space, followed by the criterion,
    // the option and the text. "(Case Sensitive)" is added when MatchCase is set. A last line
    // names the match mode: "Any filter" or "All filters".
    EXPECT_EQ(DescribeFilters(list, FilterMatch::Any),
              "\r\n From contains: ann\r\n Subject ends with: Report (Case Sensitive)\r\n Date is before: 2026-12-12"
              "\r\nMatch: Any filter");
    EXPECT_EQ(DescribeFilters({Text(FILTER_BCC, FILTER_IS_NOT, "b")}, FilterMatch::All), "\r\n BCC is not: b\r\nMatch: All filters");
    // Off or an empty list both describe as None. The status text differs: an empty list under All
    // still reports On with 0 active, and only Off reports Off.
    EXPECT_EQ(DescribeFilters(list, FilterMatch::Off), "None");
    EXPECT_EQ(DescribeFilters({}, FilterMatch::All), "None");
    EXPECT_EQ(FilterStatusText(list, FilterMatch::Any), "Filters - On [3 active]");
    EXPECT_EQ(FilterStatusText({}, FilterMatch::All), "Filters - On [0 active]");
    EXPECT_EQ(FilterStatusText(list, FilterMatch::Off), "Filters - Off");
    CTavixTApp app;
    app.filters = list;
    app.settings.filterMatch = FilterMatch::All;
    EXPECT_EQ(FilterStatusText(app), "Filters - On [3 active]");
    EXPECT_NE(DescribeFilters(app).find("All filters"), std::string::npos);
}

}  // namespace
