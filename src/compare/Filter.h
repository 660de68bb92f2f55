#pragma once
// One filter criterion; field names are the attribute names of a "filter" element in Filters.xml.
#include <cstdint>
#include <string>
#include <vector>

struct STR_FILTER {
    int32_t Criteria = 0;           // 0 From, 1 Subject, 2 To, 3 CC, 4 BCC, 5 Date
    int32_t ConjunctionOption = 0;  // see the criterion's option table
    int32_t MatchCase = 0;
    std::string TextField;
    std::string Date;

    bool operator==(const STR_FILTER&) const = default;
};

using FilterArray = std::vector<STR_FILTER>;
