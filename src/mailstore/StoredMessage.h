#pragma once
// What a stored message is. The one place that decides where a message of a mailfolder
// file starts and ends, which line is its status line and what its own message id is;
// the mailfolder reader, the summary checks, the scan's preparation, the wipe, the
// transfer and the command-line tools all ask here.
//
// - A message starts with a separator line (core IsSeparatorLine) that stands at the start
//   of the file or right after a line feed, and runs to the next such line or the end of
//   the file.
// - Its header block runs from there to its first empty line. The FIRST
//   "X-Mozilla-Status: " line of the header block is its status line, as Thunderbird reads
//   it: a POP3 download puts Thunderbird's own status line before any the server sent.
// - Its own message id is the value of the last "Message-Id: " line of the header block,
//   without leading "<" and trailing ">".
// - A record (from the mailfolder reader or from a summary row) is that message only when
//   a separator line starts at its offset and the message's own id is the record's id. A
//   summary id "md5:..." (Thunderbird's stand-in for a missing Message-ID) is no id.
// - Sizes in records are hints: reads are bounded by the file, never sized by them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "platform/FileIo.h"

// A header line longer than this is taken cut; the rest of it is only counted.
inline constexpr size_t kStoredHeaderLineLimit = size_t{1} << 20;

// What the header block of a stored message says about the message itself.
struct STR_HEADER_FACTS {
    int64_t statusOffset = 0;  // first status line, from the message's first byte; 0: none
    bool deleted = false;      // that line's value has Thunderbird's expunged flag
    std::string messageId;     // own message id (UTF-8); empty: none
};

// Takes one line of a header block (without its line end; lineOffset from the message's
// first byte) into facts. True when the line was a status or a Message-Id line.
bool TakeStoredHeaderLine(STR_HEADER_FACTS& facts, std::string_view text, int64_t lineOffset);

// True for the ids Thunderbird writes into a summary for a message without Message-ID.
bool IsSummaryOnlyId(std::string_view id);
// True when a record's message id names the stored message whose header says facts.
bool IdNamesStoredMessage(std::string_view recordId, const STR_HEADER_FACTS& facts);

// One stored message as found in its file.
struct STR_STORED_MESSAGE {
    int64_t offset = 0;
    int64_t size = -1;  // up to the next separator line or the end of the file; -1: not looked for
    STR_HEADER_FACTS header;
};

// Finds the stored message whose separator line starts at offset of the open file.
// sizeHint (any value) only sizes the first read, bounded by the file. With headerOnly the
// walk stops after the header block (size stays -1 unless the message ends inside it).
// bytes (when given) gets the message's bytes (with headerOnly: those read so far, at least
// the whole header block). False, with error (when given) saying why, when no separator line
// starts at offset or the file cannot be read.
bool LocateStoredMessage(CFile& file, int64_t offset, int64_t sizeHint, bool headerOnly, STR_STORED_MESSAGE& found,
                         std::string* bytes, std::string* error);

// True when a separator line starts at offset of the file.
bool SeparatorStartsAt(CFile& file, int64_t offset);
bool IsSeparatorAt(const std::string& mailfolderPath, int64_t offset);

// Sets message.size and message.statusOffset from the stored message at message.offset of
// the mailfolder file; false, with nothing changed, when there is none there.
bool LocateStoredMessage(const std::string& mailfolderPath, STR_MESSAGE& message, std::string* error);

// The bytes of the record's message for fingerprinting: the stored message at its offset
// must be the record's (separator line there, own id equal to the record's id). Its real
// extent, its status line and its own id replace size, statusOffset and messageId of the
// record; deleted tells whether its status marks it deleted. False, with the record
// unchanged, otherwise. The reading uses the room bytes already has.
bool ReadRecordedMessage(CFile& file, STR_MESSAGE& record, std::string& bytes, bool& deleted, std::string* error);

// Checks summary records [first, end) against the mailfolder file: each must point at a
// stored message (separator line at a line start) whose own id is the row's id, and no two
// may point at the same place. On success their statusOffset, deleted and messageId are
// those of the stored messages and true is returned; otherwise the records are not to be
// used (error says why) and the mailfolder file should be read instead.
bool ConfirmSummaryRecords(const std::string& mailfolderPath, MessageArray& records, size_t first, std::string* error);

// The same check for one record, on the open mailfolder file. With seen, the record also
// gets its real extent as size (from the row's size where a separator line, or the end of
// the file, stands where that size ends; else by walking the message) and is handed to
// seen with its header block, separator line first: the one read of the check serves what
// a caller takes from the header, and no body is read for it.
using SummaryRowSeen = std::function<void(STR_MESSAGE& record, std::string_view headerBlock)>;
bool ConfirmSummaryRecord(CFile& file, STR_MESSAGE& record, std::string* error, const SummaryRowSeen* seen = nullptr);

// One open mailfolder file whose records are checked one after another: its size is taken
// once, as ConfirmSummaryRecords takes it for a whole summary, and one buffer serves every
// read. The file stays the caller's.
class CRecordChecker {
public:
    explicit CRecordChecker(CFile& file) : file(file), fileSize(file.Size()) {}

private:
    friend bool ConfirmSummaryRecord(CRecordChecker&, STR_MESSAGE&, std::string*, const SummaryRowSeen*);
    CFile& file;
    int64_t fileSize;
    std::string scratch;
};
bool ConfirmSummaryRecord(CRecordChecker& checker, STR_MESSAGE& record, std::string* error,
                          const SummaryRowSeen* seen = nullptr);

// The check made before a wipe writes: a separator line at offset, and at offset +
// statusOffset the message's status line (its first in the header block) of the form
// "X-Mozilla-Status: " and four hexadecimal digits and a line end, inside size. digits (when
// given) gets the four digits the line holds.
bool IsWipeTarget(CFile& file, int64_t offset, int64_t size, int64_t statusOffset, std::string* digits = nullptr);
// The same check on the mailfolder file at path, opened for reading.
bool IsWipeTarget(const std::string& mailfolderPath, int64_t offset, int64_t size, int64_t statusOffset);
// The same check, saying what failed.
enum class WipeTargetState {
    Ok,
    NoMessage,        // no separator line at offset (or the record lies beyond the file)
    NoStatusLine,     // the message there has no status line
    StatusLineMoved,  // it has one, but not at statusOffset (or not inside size)
};
WipeTargetState CheckWipeTarget(CFile& file, int64_t offset, int64_t size, int64_t statusOffset,
                                std::string* digits = nullptr);

// What tells one stored message from any other that may later stand at its offset: its
// extent, its status line, a checksum of its header block with the four status digits
// left out (they are what a wipe and its undo change), and a hash of its own message id.
struct STR_STORED_IDENTITY {
    int64_t size = -1;
    int64_t statusOffset = 0;
    uint32_t headerCrc = 0;
    uint64_t idHash = 0;  // 0: no message id
    bool deleted = false;  // its status marks it deleted
    bool operator==(const STR_STORED_IDENTITY& o) const {
        return size == o.size && statusOffset == o.statusOffset && headerCrc == o.headerCrc && idHash == o.idHash;
    }
};
// Takes the identity of the stored message at offset; false when none starts there.
bool IdentifyStoredMessage(CFile& file, int64_t offset, STR_STORED_IDENTITY& identity);
// The hash of a message id as identities keep it (ASCII letters folded; 0 for none).
uint64_t MessageIdHash(std::string_view messageId);

// The bytes of the stored message at offset when it is exactly size bytes long (to the next
// separator line or the end of the file); false otherwise.
bool ReadExactStoredMessage(CFile& file, int64_t offset, int64_t size, std::string& bytes);

// Up to size bytes of the stored message at offset, never past its end; false when no
// stored message starts there.
bool ReadStoredMessagePrefix(CFile& file, int64_t offset, int64_t size, std::string& bytes);

// The `size` bytes at `offset` of the record's mailfolder file. Empty when the file cannot
// be opened, another program holds an exclusive lock on it, or no stored message starts at
// `offset`. Fewer bytes when that message ends sooner: never a byte of the next one. NUL and
// 8-bit bytes are kept.
std::string ReadStoredMessage(const STR_MESSAGE& message);
