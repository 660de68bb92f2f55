#pragma once
// Wipe and transfer: the only code that writes into users' mailfolders.
//
// A wipe rewrites the 22 bytes of a message's status line in place with
// "X-Mozilla-Status: 0009" (Thunderbird's expunged flag), after checking that the record
// still points at a separator line and at a status line inside that message's header.
// A transfer appends a copy of a message to another mailfolder and syncs it to disk; the
// caller wipes the source only after it returned true, and that wipe completes the transfer.
// Every wipe is written to the undo journal before it is made (actions/UndoJournal.h).
// Every failure leaves the files as they were; a transfer cut short by a crash is finished
// or taken back by the next operation or scan that meets it (see RecoverInterruptedTransfer),
// so that the message is live exactly once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "actions/ActionOutcome.h"
#include "core/Records.h"
#include "platform/FileIo.h"

class CTavixTApp;
struct STR_UNDO_CONTEXT;

inline constexpr std::string_view kStatusFieldName = "X-Mozilla-Status: ";
inline constexpr std::string_view kWipedStatusLine = "X-Mozilla-Status: 0009";

// The `size` bytes at `offset` of the record's mailfolder file. Empty when the file cannot
// be opened, another program holds an exclusive lock on it, or no stored message starts at
// `offset` (mailstore/StoredMessage.h). Fewer bytes when that message ends sooner: never a
// byte of the next one. NUL and 8-bit bytes are kept.
std::string ReadStoredMessage(const STR_MESSAGE& message);

// Marks the message deleted in its mailfolder file (22 bytes rewritten in place), removes
// the mailfolder's summary file and sets `deleted` on the record with the same id in
// app.messageTable. Anything but Done leaves the file unwritten: the record does not match
// the file, or the wipe cannot be written to the undo journal first (actions/UndoJournal.h).
// The wipe of a transfer's source completes that transfer. Callers go through the action
// pipeline (actions/ActionPipeline.h), which makes the checks that come before.
ActionOutcome WipeMessage(CTavixTApp& app, const STR_MESSAGE& message);

// Writes the wipes of these messages to the undo journal ahead, with one sync, as entries
// of the open undo record (none open: nothing is written). The wipes that follow then need
// no entry of their own when they find the file, the status line and its digits as
// recorded here; otherwise they write their own first. Saves a sync per message when a
// scan wipes many. False when nothing could be written.
bool RecordPlannedWipes(CTavixTApp& app, const MessageArray& messages);

// Appends the duplicate's bytes and "\r\n" to the destination mailfolder (created when
// missing) and syncs it to disk; then appends the copy's record to app.messageTable and
// adds 1 to the destination's messageCount in app.mailfolderTable. False, with the
// destination left at its former length, on any failure. The source is not touched here:
// the transfer's journal stays beside the destination, saying "copied", until WipeMessage
// wipes the source; should that never happen, the next recovery of the destination does it.
// A duplicate whose status line fails the wipe's check is not copied. Done, or why not.
ActionOutcome TransferMessage(CTavixTApp& app, const STR_MESSAGE& duplicate, const STR_MAILFOLDER& destination);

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

// A message's status line, for rewrites other than the plain wipe (finishing and undoing).
struct STR_STATUS_TARGET {
    std::string path;
    STR_FILE_IDENTITY identity;  // when valid, the file must still be this one
    int64_t offset = 0;
    int64_t size = 0;
    int64_t statusOffset = 0;
};
enum class StatusRewrite {
    Written,
    AlreadyThere,  // the line already reads the new digits; nothing written
    Mismatch,      // another file, or the line fails the wipe's check, or other digits
    Busy,          // another program holds a lock on the file
    Failed,        // a read, the check before the write, or the write failed
};
// Called under the lock right before the write, with the open file and the digits found;
// false stops the rewrite (Failed).
using StatusWriteCheck = std::function<bool(CFile& file, std::string_view digitsFound)>;
// Rewrites the four status digits at target under an exclusive lock, after the wipe's check
// (VerifyWipeTarget) in the same file. With expected given, only when the digits read
// expected now (ignoring case). Synced when sync.
StatusRewrite RewriteStatusDigits(const STR_STATUS_TARGET& target, std::string_view expected,
                                  std::string_view replacement, const StatusWriteCheck& beforeWrite, bool sync);
// The four status digits at target, after the same check. False when it fails.
bool ReadStatusDigits(const STR_STATUS_TARGET& target, std::string& digits);

// The transfer's file part. Returns the offset of the copy's separator line in the
// destination, or -1 with the destination as it was. The copy is written to undo's record
// first (when given and it has a journal). On success the transfer journal stays, saying
// "copied": the caller wipes the source and then removes the journal.
int64_t AppendMessageCopy(const STR_MESSAGE& message, const std::string& destinationPath,
                          const STR_UNDO_CONTEXT* undo = nullptr, ActionOutcome* why = nullptr);

// A transfer notes the destination's former length and its source in a small hidden file
// next to the destination until the source is wiped (Thunderbird ignores names that begin
// with ".").
std::string TransferJournalPath(const std::string& mailfolderPath);
// True when text is a complete transfer journal as that file holds it (for the fuzz target).
bool ParseTransferJournalText(std::string_view text);

enum RecoveryResult : int {
    kRecoveryFailed = -1,     // the journal could not be handled now; it stays for a later try
    kRecoveryNothing = 0,     // no interrupted transfer
    kRecoveryCutBack = 1,     // a partly written copy was removed
    kRecoveryKeptCopy = 2,    // the copy was complete and its source already wiped (or changed since); it stays
    kRecoveryDiscarded = 3,   // the journal no longer matched the file; the file was left alone
    kRecoveryFinished = 4,    // the copy was complete; its source is now wiped
};
// Finishes a transfer into this mailfolder that was interrupted (crash, power loss), so
// that the message stays live exactly once: a copy not yet marked complete is cut away
// (identified byte for byte by the journal and the source, whose status digits may have
// been wiped since); a complete one stays and its source is wiped, when the source is
// still the message copied (the wipe goes to the undo record of the copy). Every action
// does this for the mailfolders it touches; a scan does it for every mailfolder it reads.
int RecoverInterruptedTransfer(const std::string& mailfolderPath);
// The same, and the records of app.messageTable for messages it removed or wiped are
// marked deleted.
int RecoverInterruptedTransfer(CTavixTApp& app, const std::string& mailfolderPath);

// The start of every Mork summary file ("// <!-- <mdb:mork:z v="1.4"/> -->").
inline constexpr std::string_view kMorkFileStart = "// <!-- <mdb:mork";
// True when the file begins like a Mork text file.
bool IsMorkFile(const std::string& path);

// The one place that decides whether a summary file is removed. Called only for a
// mailfolder this program has just changed, so that Thunderbird rebuilds its summary.
// Removes node.summaryPath only when it is the mailfolder's own summary (the mailfolder's
// path followed by ".msf", another file than the mailfolder) and a Mork file: a file of
// another kind under that name is no summary Thunderbird would trust, and it stays.
// True when no Mork summary is left there.
bool RemoveSummaryFile(const STR_MAILFOLDER& node);
// True when RemoveSummaryFile would leave no Mork summary: there is none, or it could be
// removed now. Nothing is changed. reason (when given) says why not.
bool CanRemoveSummaryFile(const STR_MAILFOLDER& node, std::string* reason = nullptr);
// True when the mailfolder could be changed now and Thunderbird would then see the change:
// the mailfolder file can be opened for writing and is not locked by another program, and
// its summary can be removed. reason says why not.
bool CanChangeMailfolder(const STR_MAILFOLDER& node, std::string* reason = nullptr);
