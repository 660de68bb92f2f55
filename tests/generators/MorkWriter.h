#pragma once
// Writes summary files (".msf", Mork text) the way Thunderbird 153 writes them, for the demo
// profile, tests and benchmark stores: a dictionary of column names, a value dictionary,
// the message table with one row per message (storeToken, size, message-id, subject,
// sender, recipients, date, flags), thread tables with their "N:m" meta rows, and the
// folder-information row whose "folderSize" makes the summary fresh for its mailfolder.
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct SummaryRow {
    uint32_t key = 0;         // row id (Thunderbird's message key), from 1
    int64_t storeToken = 0;   // byte offset of the message's separator line
    int64_t size = 0;         // bytes after the separator line, without the final blank line
    uint32_t date = 0;        // Unix seconds
    uint32_t flags = 0;
    std::string messageId;    // without angle brackets
    std::string subject;
    std::string sender;
    std::string recipients;
    std::string ccList;
};

struct MorkWriterOptions {
    bool threadTables = true;    // a thread table and meta row per message, as Thunderbird keeps them
    bool appendGroup = false;    // append a transaction group that updates every row afterwards
    bool withMsgOffset = false;  // also write the older "msgOffset" column (hexadecimal)
    // Rows as Thunderbird 153 fills them for a POP3 download: some twenty cells (references,
    // priority, character set, line count, thread parent, sender name, account, gloda id),
    // and thread rows with their newest date.
    bool realShape = false;
    uint32_t uidValidity = 0;    // not 0: an IMAP folder's summary, with this "UIDValidity" (row keys are UIDs)
};

// One row per message of an mbox that is not marked deleted (status bit 0x0008), with keys
// from 1, as Thunderbird indexes a mailfolder.
std::vector<SummaryRow> IndexMailfolderBytes(const std::string& mbox);

// The summary file's text.
std::string RenderSummary(const std::vector<SummaryRow>& rows, uint64_t folderSize,
                          const MorkWriterOptions& options = {});

// Writes summaryPath (default: mailfolderPath + ".msf") for the mailfolder file as it is
// now, so that it reads as fresh. False when a file cannot be read or written.
bool WriteSummaryForMailfolder(const std::string& mailfolderPath, const std::string& summaryPath = "",
                               const MorkWriterOptions& options = {});

// Unix seconds of an RFC 5322 date ("Sat, 12 Dec 2026 10:00:00 +0100"); 0 when unreadable.
uint32_t UnixTimeOfDate(const std::string& text);

}  // namespace gen
