#pragma once
// The summary reader: turns the message rows of a Thunderbird summary file (".msf")
// into message records, and the checks that make such records safe to use.
//
// Summary records are hints. Thunderbird 153 keeps a message's position in the column
// "storeToken" (decimal) and a "size" that leaves out the separator line and the blank
// line that ends the message, and it writes no status-line position. So before a record
// is used, LocateStoredMessage takes the real extent and status line from the mailfolder
// file; a summary whose "folderSize" no longer matches its mailfolder is stale and the
// mailfolder file itself should be read.
#include <cstdint>
#include <istream>
#include <string>

#include "core/Records.h"
#include "core/TavixTApp.h"

class MorkTextParser;

// Reads node.summaryPath; appends one record per message row (row scope 0x80 of the
// message tables), in ascending row id. Returns the number appended, or -1 when the file
// cannot be read or parsed (nothing is appended then).
int ReadSummary(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out);

// The same over a store already parsed (fallback scope 0x80).
int CollectSummaryRecords(CTavixTApp& app, const MorkTextParser& parser, const STR_MAILFOLDER& node,
                          MessageArray& out);

// The "folderSize" of the summary's folder-information row; false when there is none.
bool SummaryFolderSize(const MorkTextParser& parser, uint64_t& folderSize);

// True when the summary cannot stand in for the mailfolder file: it cannot be read or
// parsed, has no "folderSize", or its "folderSize" differs from the mailfolder file's size
// (also when that file is missing).
bool IsSummaryStale(const std::string& summaryPath, const std::string& mailfolderPath);

enum class SummaryState { Fresh, Stale, Unreadable };

// ReadSummary with the freshness test made on the same parse. When the summary is stale
// or unreadable nothing is appended and -1 is returned; state tells which. The caller
// then reads the mailfolder file instead.
int ReadFreshSummary(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out, SummaryState* state);

// A separator line is a line of exactly 31 bytes (without its line end) that begins with
// "From - ", standing at the start of the file or right after a line feed.
// True when one stands at offset of the file.
bool IsSeparatorAt(const std::string& mailfolderPath, int64_t offset);

// Checks that a separator line stands at message.offset and finds the message's real
// extent, from there to the next separator line or the end of the file (as the mailfolder
// reader counts it), and the last "X-Mozilla-Status: " line of its header block. On
// success sets message.size and message.statusOffset (0 when the message has no status
// line) and returns true; otherwise changes nothing, returns false and, when error is
// given, says why. Reads forward from offset in blocks; works beyond 2 GiB.
bool LocateStoredMessage(const std::string& mailfolderPath, STR_MESSAGE& message, std::string* error);
// The same on a mailfolder file the caller holds open (binary) and whose size it knows.
bool LocateStoredMessage(std::istream& mailfolder, int64_t fileSize, STR_MESSAGE& message, std::string* error);
