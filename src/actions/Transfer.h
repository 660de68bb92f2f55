#pragma once
// The transfer: appends a copy of a message to another mailfolder and syncs it to disk; the
// caller wipes the source (actions/Wipe.h) only after it returned Done, and that wipe
// completes the transfer. Every failure leaves the files as they were; a transfer cut short
// by a crash is finished or taken back by the next operation or scan that meets it
// (actions/TransferRecovery.h), so that the message is live exactly once.
#include <cstdint>
#include <string>

#include "actions/ActionOutcome.h"
#include "core/Records.h"

class CTavixTApp;
struct STR_PENDING_TRANSFER;
struct STR_UNDO_CONTEXT;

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

// Takes back a transfer whose source could not be wiped, so that the message stays live
// once: the copy is cut away while it is still the destination's tail as written. Otherwise
// (the destination is locked now) the journal stays, and the next recovery of the
// destination finishes the transfer instead.
void RollBackTransfer(CTavixTApp& app, const STR_PENDING_TRANSFER& pending);
