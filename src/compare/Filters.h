#pragma once
// Evaluation and descriptions of the user's filter list.
#include <string>

#include "core/Filter.h"
#include "core/Records.h"
#include "core/SettingCodes.h"

class CTavixTApp;

enum class FilterOutcome { Nothing, Hit, Miss };

// One filter against one message: a hit, a miss, or nothing (empty value, unreadable
// date, unknown criterion or option).
FilterOutcome EvaluateFilter(const STR_FILTER& filter, const STR_MESSAGE& message);

// True when filters take part in a scan: some are set and the match mode is not "none".
bool FiltersApply(const FilterArray& filters, FilterMatch match);
bool FiltersApply(const CTavixTApp& app);
bool PassesFilters(const STR_MESSAGE& message, const FilterArray& filters, FilterMatch match);
bool PassesFilters(const CTavixTApp& app, const STR_MESSAGE& message);

// Equal entries of the list: same criterion and option, and for text criteria the same
// text (exact case) and MatchCase, for Date the same date text ignoring ASCII case.
bool FiltersEqual(const STR_FILTER& a, const STR_FILTER& b);
// Index of the first entry equal to filter, or -1.
int FindFilter(const FilterArray& filters, const STR_FILTER& filter);
int FindFilter(const CTavixTApp& app, const STR_FILTER& filter);

// The filter description of the scan summary.
std::string DescribeFilters(const FilterArray& filters, FilterMatch match);
std::string DescribeFilters(const CTavixTApp& app);
// The text of the status-bar pane "Filters Info".
std::string FilterStatusText(const FilterArray& filters, FilterMatch match);
std::string FilterStatusText(const CTavixTApp& app);
