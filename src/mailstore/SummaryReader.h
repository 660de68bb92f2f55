#pragma once
// The summary reader: turns the message rows of a Thunderbird summary file (".msf")
// into message records, and the checks that make such records safe to use.
//
// Summary records are hints. Thunderbird 153 keeps a message's position in the column
// "storeToken" (decimal) and a "size" that leaves out the separator line and the blank
// line that ends the message, and it writes no status-line position. So before anything
// relies on a record, the stored message it points at is found in the mailfolder file and
// checked (mailstore/StoredMessage.h); a summary whose "folderSize" no longer matches its
// mailfolder, or whose rows do not name the messages they point at, is not used and the
// mailfolder file itself should be read.
#include <cstdint>
#include <istream>
#include <string>

#include "core/Records.h"
#include "core/RecordIds.h"
#include "mailstore/StoredMessage.h"

class MorkTextParser;

// Reads node.summaryPath; appends one record per message row (row scope 0x80 of the
// message tables), in ascending row id. Returns the number appended, or -1 when the file
// cannot be read or parsed (nothing is appended then).
int ReadSummary(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out);

// The same over a store already parsed (fallback scope 0x80). Without headerTexts, From,
// Subject, To, CC and BCC are left empty (a caller that takes them from the messages).
int CollectSummaryRecords(CRecordIds& ids, const MorkTextParser& parser, const STR_MAILFOLDER& node,
                          MessageArray& out, bool headerTexts = true);

// The "folderSize" of the summary's folder-information row; false when there is none.
bool SummaryFolderSize(const MorkTextParser& parser, uint64_t& folderSize);

// True when the summary cannot stand in for the mailfolder file: it cannot be read or
// parsed, has no "folderSize", or its "folderSize" differs from the mailfolder file's size
// (also when that file is missing).
bool IsSummaryStale(const std::string& summaryPath, const std::string& mailfolderPath);

// Fresh: usable. Stale: its "folderSize" differs from the mailfolder's size. Mismatch: a row
// does not point at the message it names (ConfirmSummaryRecords). Unreadable: cannot be
// read or parsed.
enum class SummaryState { Fresh, Stale, Mismatch, Unreadable };

// How ReadFreshSummary checks the rows against the mailfolder file.
enum class RowCheck {
    // Every row now: the stored message at its offset must be the one it names
    // (ConfirmSummaryRecords); a row that is not makes the whole summary unusable.
    Now,
    // Only what the summary itself shows (offsets inside the file, no two rows at one
    // place); the records are marked fromSummary, their stand-in ids ("md5:...") cleared,
    // and each is to be checked (ConfirmSummaryRecord) before anything relies on it.
    Later,
};

// ReadSummary with the freshness test made on the same parse and the rows checked as check
// says. The records come in file order (ascending offset), as the mailfolder reader gives
// them. Unless the summary is fresh nothing is appended and -1 is returned; state tells
// why. The caller then reads the mailfolder file instead.
int ReadFreshSummary(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out, SummaryState* state,
                     std::string* why = nullptr, RowCheck check = RowCheck::Now);

// The summary of an IMAP folder's offline store (ImapMail/<host>/...): its folder-information
// row's "UIDValidity" (hexadecimal) and one record per message row, messageKey the row id
// (the IMAP UID), messageId, size (the server's RFC822.SIZE), sender, subject, recipients and
// date as the row says. Rows without a body in the offline store count too. -1 when the file
// cannot be read or parsed or has no UIDValidity.
int ReadImapSummary(CRecordIds& ids, const STR_MAILFOLDER& node, uint32_t& uidValidity, MessageArray& out);
