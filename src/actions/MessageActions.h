#pragma once
// Wipe and transfer: the only code that writes into users' mailfolders.
//
// A wipe rewrites the 22 bytes of a message's status line in place with
// "X-Mozilla-Status: 0009" (Thunderbird's expunged flag), after checking that the record
// still points at a separator line and at a status line inside that message's header.
// A transfer appends a copy of a message to another mailfolder and syncs it to disk; the
// caller wipes the source only after it returned true. Every failure leaves the files as
// they were; an append cut short by a crash is undone by the next operation on that
// destination (see RecoverInterruptedTransfer).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Records.h"

class CTavixTApp;

inline constexpr std::string_view kStatusFieldName = "X-Mozilla-Status: ";
inline constexpr std::string_view kWipedStatusLine = "X-Mozilla-Status: 0009";

// The `size` bytes at `offset` of the record's mailfolder file. Empty when the file cannot
// be opened, another program holds an exclusive lock on it, or no stored message starts at
// `offset` (mailstore/StoredMessage.h). Fewer bytes when that message ends sooner: never a
// byte of the next one. NUL and 8-bit bytes are kept.
std::string ReadStoredMessage(const STR_MESSAGE& message);

// Marks the message deleted in its mailfolder file (22 bytes rewritten in place), removes
// the mailfolder's summary file and sets `deleted` on the record with the same id in
// app.messageTable. False, with nothing written, when the record does not match the file.
bool WipeMessage(CTavixTApp& app, const STR_MESSAGE& message);

// Appends the duplicate's bytes and "\r\n" to the destination mailfolder (created when
// missing) and syncs it to disk; then appends the copy's record to app.messageTable and
// adds 1 to the destination's messageCount in app.mailfolderTable. False, with the
// destination left at its former length, on any failure. The source is not touched.
bool TransferMessage(CTavixTApp& app, const STR_MESSAGE& duplicate, const STR_MAILFOLDER& destination);

// --- The file operations underneath, without the tables ---

// True when bytes begin with a separator line: "From - " and a 24-character asctime date
// (31 characters), then LF or CR LF.
bool BeginsWithSeparatorLine(std::string_view bytes);
// True when a separator line starts at offset, at the start of a line of the file.
bool VerifySeparatorAt(const std::string& path, int64_t offset);
// The check made before a wipe writes (mailstore/StoredMessage.h IsWipeTarget): a separator
// line at offset (at a line start), and at offset + statusOffset the message's first
// "X-Mozilla-Status: " line, with four hexadecimal digits and its line end, inside that
// message's header block and inside its size. A statusOffset of 0 (no status line) fails.
bool VerifyWipeTarget(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset);
// The wipe's file part: verifies under an exclusive lock, then writes the 22 bytes.
bool WipeStatusLine(const std::string& path, int64_t offset, int64_t size, int64_t statusOffset);
// The transfer's file part. Returns the offset of the copy's separator line in the
// destination, or -1 with the destination as it was.
int64_t AppendMessageCopy(const STR_MESSAGE& message, const std::string& destinationPath);

// A transfer notes the destination's former length in a small hidden file next to it
// while it appends (Thunderbird ignores names that begin with ".").
std::string TransferJournalPath(const std::string& mailfolderPath);

enum RecoveryResult : int {
    kRecoveryFailed = -1,     // the journal could not be handled now; it stays for a later try
    kRecoveryNothing = 0,     // no interrupted transfer
    kRecoveryCutBack = 1,     // a partly written copy was removed
    kRecoveryKeptCopy = 2,    // the copy was complete; it stays
    kRecoveryDiscarded = 3,   // the journal no longer matched the file; the file was left alone
};
// Finishes a transfer into this mailfolder that was interrupted (crash, power loss): cuts
// away a partly written copy, which the journal and the still untouched source message
// identify byte for byte. TransferMessage does this itself; a scan should call it before
// reading a mailfolder that may have been a destination.
int RecoverInterruptedTransfer(const std::string& mailfolderPath);

// Removes the node's summary file so that Thunderbird rebuilds it; true when none is left.
// Only a file whose name ends in ".msf" and that is not the mailfolder file itself is removed.
bool RemoveSummaryFile(const STR_MAILFOLDER& node);
