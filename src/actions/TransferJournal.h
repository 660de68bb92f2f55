#pragma once
// The transfer journal: the small hidden file a transfer keeps next to its destination
// (Thunderbird ignores names that begin with ".") from before it appends until the source is
// wiped, and the checksum of the bytes a transfer appends as the journal keeps it.
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/UndoJournal.h"
#include "platform/FileIo.h"

// Noted beside the destination before a transfer appends: enough to cut a partial copy away,
// and, once the copy is complete and synced ("copied"), to finish the transfer by wiping its
// source. The source is wiped only in the "copied" state, and the journal is removed only
// after that wipe, so after any interruption exactly one of the two stays live.
struct STR_TRANSFER_JOURNAL {
    int64_t formerLength = 0;
    int64_t finalLength = 0;
    STR_FILE_IDENTITY destination;
    uint32_t crc = 0;  // of everything appended: line end, message, "\r\n"
    int64_t lineEndLength = 0;
    std::string sourcePath;
    STR_FILE_IDENTITY source;
    int64_t sourceOffset = 0;
    int64_t sourceSize = 0;
    int64_t sourceStatusOffset = 0;
    std::string sourceDigits;  // the source's status digits when it was copied
    STR_UNDO_CONTEXT undo;     // where the wipe of the source is recorded
    bool copied = false;
};


// The journal of transfers into this mailfolder.
std::string TransferJournalPath(const std::string& mailfolderPath);
std::string FormatTransferJournal(const STR_TRANSFER_JOURNAL& j);
// False for anything but a complete journal: a torn one was being written when the process
// ended, which was before the append began. After "end" comes nothing, or the "copied" line
// (a torn "copied" line was never synced, so the source was not wiped).
bool ParseTransferJournal(std::string_view text, STR_TRANSFER_JOURNAL& j);
// True when text is a complete transfer journal as that file holds it (for the fuzz target).
bool ParseTransferJournalText(std::string_view text);
bool ReadTransferJournal(const std::string& path, STR_TRANSFER_JOURNAL& j);
// The new name reaches the disk before the append can: a power loss must never leave a
// partial copy without its journal.
bool WriteTransferJournal(const std::string& path, const STR_TRANSFER_JOURNAL& j);
// The copy is complete and on the disk: from now on the source's wipe is due.
bool MarkTransferJournalCopied(const std::string& path);

// What a transfer appends after the destination's last byte: the line end that byte still
// needs, the message, and "\r\n".
std::string LineEndFor(char lastByte);
std::string LineEndOfLength(int64_t length);
uint32_t Crc(uint32_t crc, std::string_view bytes);
// The journal's crc of an append.
uint32_t AppendedCrc(std::string_view lineEnd, std::string_view message);
// The CRC of the file's bytes [from, to); ok is false when they cannot be read.
uint32_t FileCrc(CFile& file, int64_t from, int64_t to, bool& ok);
