#pragma once
// The wipe: marks a message deleted in its mailfolder file by rewriting the 22 bytes of its
// status line in place with "X-Mozilla-Status: 0009" (Thunderbird's expunged flag), after
// checking that the record still points at a separator line and at a status line inside
// that message's header. With the transfer (actions/Transfer.h) the only code that writes
// into users' mailfolders.
// Every wipe is written to the undo journal before it is made (actions/UndoJournal.h), and
// every failure leaves the file as it was.
#include "actions/ActionOutcome.h"
#include "core/Records.h"

class CTavixTApp;

// Marks the message deleted in its mailfolder file (22 bytes rewritten in place), removes
// the mailfolder's summary file and sets `deleted` on the record with the same id in
// app.messageTable. Anything but Done leaves the file unwritten: the record does not match
// the file, or the wipe cannot be written to the undo journal first (actions/UndoJournal.h).
// The wipe of a transfer's source completes that transfer; a source that cannot be wiped
// has its transfer taken back. Callers go through the action pipeline
// (actions/ActionPipeline.h), which makes the checks that come before.
ActionOutcome WipeMessage(CTavixTApp& app, const STR_MESSAGE& message);

// Writes the wipes of these messages to the undo journal ahead, with one sync, as entries
// of the open undo record (none open: nothing is written). The wipes that follow then need
// no entry of their own when they find the file, the status line and its digits as
// recorded here; otherwise they write their own first. Saves a sync per message when a
// scan wipes many. False when nothing could be written.
bool RecordPlannedWipes(CTavixTApp& app, const MessageArray& messages);
