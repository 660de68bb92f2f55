#pragma once
// Crash recovery of transfers: a transfer cut short (crash, power loss) is finished or taken
// back by the next operation or scan that meets its journal (actions/TransferJournal.h), so
// that the message is live exactly once.
#include <cstdint>
#include <string>

#include "platform/FileIo.h"

class CTavixTApp;

enum class RecoveryResult {
    Failed,     // the journal could not be handled now; it stays for a later try
    Nothing,    // no interrupted transfer
    CutBack,    // a partly written copy was removed
    KeptCopy,   // the copy was complete and its source already wiped (or changed since); it stays
    Discarded,  // the journal no longer matched the file; the file was left alone
    Finished,   // the copy was complete; its source is now wiped
};
// Finishes a transfer into this mailfolder that was interrupted (crash, power loss), so
// that the message stays live exactly once: a copy not yet marked complete is cut away
// (identified byte for byte by the journal and the source, whose status digits may have
// been wiped since); a complete one stays and its source is wiped, when the source is
// still the message copied (the wipe goes to the undo record of the copy). Every action
// does this for the mailfolders it touches; a scan does it for every mailfolder it reads.
RecoveryResult RecoverInterruptedTransfer(const std::string& mailfolderPath);
// The same, and the records of app.messageTable for messages it removed or wiped are
// marked deleted.
RecoveryResult RecoverInterruptedTransfer(CTavixTApp& app, const std::string& mailfolderPath);

// The same for a destination the caller holds open and exclusively locked.
RecoveryResult RecoverOpenDestination(CFile& destination, const std::string& journalPath);

// Records of app.messageTable in the mailfolder at path are marked deleted: those from
// fromOffset on, or (onlyOffset >= 0) the one at onlyOffset.
void MarkRecordsDeleted(CTavixTApp& app, const std::string& path, int64_t fromOffset, int64_t onlyOffset);
// True when the journal belongs to a transfer of this run whose source is still to be wiped
// (it was not interrupted).
bool IsPendingTransfer(CTavixTApp& app, const std::string& journalPath);
