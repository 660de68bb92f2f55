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
// or taken back by the next operation or scan that meets it (actions/TransferRecovery.h),
// so that the message is live exactly once.
#include <cstdint>
#include <string>

#include "actions/ActionOutcome.h"
#include "core/Records.h"
#include "platform/FileIo.h"

class CTavixTApp;
struct STR_UNDO_CONTEXT;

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

// The transfer's file part. Returns the offset of the copy's separator line in the
// destination, or -1 with the destination as it was. The copy is written to undo's record
// first (when given and it has a journal). On success the transfer journal stays, saying
// "copied": the caller wipes the source and then removes the journal.
int64_t AppendMessageCopy(const STR_MESSAGE& message, const std::string& destinationPath,
                          const STR_UNDO_CONTEXT* undo = nullptr, ActionOutcome* why = nullptr);

