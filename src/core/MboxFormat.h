#pragma once
// The shapes of the two lines that Thunderbird's mbox store is built on. They are pure
// text predicates; where a stored message starts and ends is decided in mailstore.
#include <string_view>

// A separator line: exactly 31 characters without its line end, "From - " and a
// 24-character asctime date. `line` is the line without its line end. Such a line
// separates messages only where a line starts (mailstore/StoredMessage.h).
bool IsSeparatorLine(std::string_view line);

// Thunderbird's expunged flag: the status value, read as hexadecimal, has bit 0x0008.
// `value` is the text after "X-Mozilla-Status: "; anything that is not four
// hexadecimal digits is not deleted.
bool StatusMeansDeleted(std::string_view value);
