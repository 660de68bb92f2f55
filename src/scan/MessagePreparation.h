#pragma once
// A record made ready for comparison from its open mailfolder file, as a scan does it: the
// full preparation of a message, and the check of a record that holds a summary row's values.
#include <cstdint>
#include <string>

#include "core/Records.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"

struct STR_SIGNATURE_OPTIONS;
class IScanObserver;

// Prepares a record as a scan does, from its open mailfolder file: reads the stored message
// the record names (mailstore/StoredMessage.h: a separator line at its offset, its own id
// the record's; its real extent, status line and own id replace the record's), refuses a
// message whose stored status marks it deleted, parses it, takes its header values and,
// unless headersOnly, computes its signature. On failure the record is unchanged and error
// (when given) says why. bytesRead adds the bytes read.
enum class PrepareFailure {
    None,
    NoSeparator,            // no separator line stands at the record's offset
    NotTheRecordedMessage,  // one does, but the message there is not the record's (another id)
    Deleted,                // its stored status marks it deleted
    Unreadable,             // it could not be read or parsed
};
bool PrepareStoredMessage(CFile& file, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message, IScanObserver* observer,
                          bool headersOnly, std::string* error, int64_t* bytesRead = nullptr,
                          PrepareFailure* failure = nullptr);

// What the check of a record that holds a summary row's values found.
enum class SummaryRecordCheck {
    Confirmed,  // the row's message is there; the record now holds its header values
    Deleted,    // it is there, and its stored status marks it deleted (the record says so now)
    Mismatch,   // the row does not name the message at its place: read the mailfolder file instead
};
// Checks such a record against its open mailfolder file (mailstore ConfirmSummaryRecord) and
// takes its real extent, status line and header values from the message, as the Light
// preparation takes them; no body is read. On Mismatch the record is unchanged.
SummaryRecordCheck CheckSummaryRecord(CFile& file, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& record, std::string* why);
// The same, for one record after another of one open file.
SummaryRecordCheck CheckSummaryRecord(CRecordChecker& checker, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& record,
                                      std::string* why);
// The same, leaving record alone: what the check makes of it goes into checked (valid unless
// the result is Mismatch). For a check that runs while others still read the record.
SummaryRecordCheck CheckSummaryRecord(CRecordChecker& checker, const STR_SIGNATURE_OPTIONS& options,
                                      const STR_MESSAGE& record, STR_MESSAGE& checked, std::string* why);
