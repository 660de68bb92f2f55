#pragma once
// One filter criterion; field names are the attribute names of a "filter" element in Filters.xml.
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t FILTER_FROM = 0;
constexpr int32_t FILTER_SUBJECT = 1;
constexpr int32_t FILTER_TO = 2;
constexpr int32_t FILTER_CC = 3;
constexpr int32_t FILTER_BCC = 4;
constexpr int32_t FILTER_DATE = 5;

// Options of the text criteria.
constexpr int32_t FILTER_CONTAINS = 0;
constexpr int32_t FILTER_NOT_CONTAINS = 1;
constexpr int32_t FILTER_IS = 2;
constexpr int32_t FILTER_IS_NOT = 3;
constexpr int32_t FILTER_STARTS_WITH = 4;
constexpr int32_t FILTER_ENDS_WITH = 5;

// Options of the Date criterion.
constexpr int32_t FILTER_DATE_IS = 0;
constexpr int32_t FILTER_DATE_IS_NOT = 1;
constexpr int32_t FILTER_DATE_BEFORE = 2;
constexpr int32_t FILTER_DATE_AFTER = 3;

struct STR_FILTER {
    int32_t Criteria = 0;           // 0 From, 1 Subject, 2 To, 3 CC, 4 BCC, 5 Date
    int32_t ConjunctionOption = 0;  // see the criterion's option table
    int32_t MatchCase = 0;
    std::string TextField;
    std::string Date;

    bool operator==(const STR_FILTER&) const = default;
};

using FilterArray = std::vector<STR_FILTER>;
