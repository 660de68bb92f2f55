#include "mailstore/StoredMessage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/MboxFormat.h"
#include "core/Text.h"
#include "platform/LockUsable.h"

namespace {

constexpr std::string_view kStatusPrefix = "X-Mozilla-Status: ";
constexpr std::string_view kMessageIdPrefix = "Message-Id: ";
constexpr std::string_view kSummaryOnlyIdPrefix = "md5:";
constexpr std::string_view kSeparatorNeedle = "\nFrom - ";
constexpr size_t kSeparatorProbe = 33;             // separator text and CR LF
// A size sizes the first read up to these: the mailfolder reader's own measure, and any
// other (a summary's, a caller's).
constexpr int64_t kMeasuredReadLimit = int64_t{1} << 20;
constexpr int64_t kHintReadLimit = 64 * 1024;
constexpr int64_t kSlack = 4096;                   // read past the hint: the next separator line, a summary's short size
constexpr int64_t kHeaderRead = 4096;                 // most header blocks, Received lines and all
constexpr int64_t kGrowth = 64 * 1024;
// A row check reads a message up to this size whole; past its size, the next separator line
// with both line ends and the separator line of the message itself.
constexpr int64_t kWholeRowRead = 16 * 1024;
constexpr int64_t kRowEndSlack = 2 * static_cast<int64_t>(kSeparatorProbe) + 4;

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The first line of view is a separator line. Only its first bytes are looked at; atEnd
// tells that the file ends where view ends.
bool FirstLineIsSeparator(std::string_view view, bool atEnd) {
    const std::string_view probe = view.substr(0, kSeparatorProbe);
    const size_t nl = probe.find('\n');
    if (nl != std::string_view::npos) return IsSeparatorLine(LineWithoutEnd(probe.substr(0, nl + 1)));
    // The last line of the file may lack its line end.
    return atEnd && view.size() <= kSeparatorProbe - 1 && IsSeparatorLine(LineWithoutEnd(view));
}

// The bytes of one message as far as they have been read, from its first byte on. The byte
// before the message (when there is one) is read along with the first bytes.
class CMessageWindow {
public:
    // buffer holds the bytes (its first used ones); a caller that checks many messages passes
    // the same one each time, and its bytes are only written over: making room by resizing
    // would clear it first, each time.
    CMessageWindow(CFile& file, int64_t offset, int64_t fileSize, std::string& buffer)
        : file(file), offset(offset), lead(offset > 0 ? 1 : 0), remaining(fileSize - offset), data(buffer) {}

    // Reads up to n more bytes of the message (fewer at the end of the file).
    bool More(int64_t n) {
        n = std::min(n, remaining - Size());
        if (n <= 0) return true;
        const size_t old = used;
        const int64_t from = offset - lead + static_cast<int64_t>(old);
        const int64_t ask = n + (old == 0 ? lead : 0);
        if (data.size() < old + static_cast<size_t>(ask)) data.resize(old + static_cast<size_t>(ask));
        const int64_t got = file.ReadAt(from, data.data() + old, ask);
        if (got < 0) return false;
        used = old + static_cast<size_t>(got);
        if (got < ask) remaining = Size();  // the file became shorter
        return true;
    }
    bool Grow() { return More(std::max<int64_t>(growth, Size())); }
    // Header-only walks grow in small steps: header blocks are short.
    void GrowInSteps(int64_t step) { growth = step; }
    bool AtEnd() const { return Size() >= remaining; }
    int64_t Size() const { return std::max<int64_t>(0, static_cast<int64_t>(used) - lead); }
    std::string_view View() const {
        return used <= static_cast<size_t>(lead) ? std::string_view() : std::string_view(data.data(), used).substr(lead);
    }
    bool LeadIsLineEnd() const { return lead == 0 || (used > 0 && data[0] == '\n'); }
    // End (after its line feed, or the end of the file) of the line that starts at pos.
    bool LineEnd(size_t pos, size_t& end) {
        size_t searched = pos;
        for (;;) {
            const std::string_view v = View();
            const void* nl = std::memchr(v.data() + searched, '\n', v.size() - searched);
            if (nl) {
                end = static_cast<size_t>(static_cast<const char*>(nl) - v.data()) + 1;
                return true;
            }
            searched = v.size();
            if (AtEnd()) {
                end = v.size();
                return true;
            }
            if (!Grow()) return false;
        }
    }
    std::string Take(int64_t size) {
        data.resize(used);
        if (lead) data.erase(0, 1);
        lead = 0;
        if (size >= 0 && static_cast<int64_t>(data.size()) > size) data.resize(static_cast<size_t>(size));
        return std::move(data);
    }

private:
    CFile& file;
    int64_t offset;
    int64_t lead;
    int64_t remaining;
    std::string& data;
    size_t used = 0;  // the bytes of data read for this message
    int64_t growth = kGrowth;
};

std::string ReadError(int64_t offset) { return "the mailfolder file cannot be read at offset " + std::to_string(offset); }

// An id as a summary keeps it: without surrounding white space and angle brackets (the line
// rule keeps, for instance, a trailing space of the header line).
std::string_view BareId(std::string_view id) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (;;) {
        const size_t before = id.size();
        while (!id.empty() && white(id.front())) id.remove_prefix(1);
        while (!id.empty() && white(id.back())) id.remove_suffix(1);
        while (!id.empty() && id.front() == '<') id.remove_prefix(1);
        while (!id.empty() && id.back() == '>') id.remove_suffix(1);
        if (id.size() == before) return id;
    }
}

bool SameId(std::string_view a, std::string_view b) { return EqualsNoCase(BareId(a), BareId(b)); }

}  // namespace

// Is the record the stored message whose header says facts?
static bool RecordNamesStoredMessage(const STR_MESSAGE& record, const STR_HEADER_FACTS& facts) {
    // Without a Message-Id line, a record prepared before may carry the id its parse found
    // (a folded or unusual Message-ID field that the line rule does not take).
    return IdNamesStoredMessage(record.messageId, facts) || (facts.messageId.empty() && record.headersReady == 1);
}

namespace {

void AdoptOwnId(STR_MESSAGE& record, const STR_HEADER_FACTS& facts) {
    if (!facts.messageId.empty())
        record.messageId = facts.messageId;
    else if (IsSummaryOnlyId(record.messageId))
        record.messageId.clear();
}

}  // namespace

bool TakeStoredHeaderLine(STR_HEADER_FACTS& facts, std::string_view text, int64_t lineOffset) {
    if (StartsWithNoCase(text, kStatusPrefix)) {
        // The first status line counts: Thunderbird reads and compacts by it.
        if (facts.statusOffset == 0 && lineOffset > 0) {
            facts.statusOffset = lineOffset;
            facts.deleted = StatusMeansDeleted(text.substr(kStatusPrefix.size()));
        }
        return true;
    }
    if (StartsWithNoCase(text, kMessageIdPrefix)) {
        std::string_view id = text.substr(kMessageIdPrefix.size());
        while (!id.empty() && id.front() == '<') id.remove_prefix(1);
        while (!id.empty() && id.back() == '>') id.remove_suffix(1);
        facts.messageId = AnsiToUtf8(id);
        return true;
    }
    return false;
}

bool IsSummaryOnlyId(std::string_view id) { return StartsWithNoCase(id, kSummaryOnlyIdPrefix); }

bool IdNamesStoredMessage(std::string_view recordId, const STR_HEADER_FACTS& facts) {
    if (!facts.messageId.empty()) return SameId(recordId, facts.messageId);
    return recordId.empty() || IsSummaryOnlyId(recordId);
}

namespace {

struct STR_LOCATE_PLAN {
    int64_t firstRead = kHeaderRead;  // bytes of the first read (bounded by the file)
    bool headerOnly = false;
    int64_t headerUntil = -1;  // with headerOnly: stop after the header line that starts here
    int64_t fileSize = -1;     // when the caller knows it
    std::string* scratch = nullptr;  // a buffer to reuse
    // Without bytes: gets the header block as read (a view into scratch), separator line first.
    std::string_view* headerBlock = nullptr;
    // Without bytes: gets all that was read (a view into scratch), from the message's first byte.
    std::string_view* readBytes = nullptr;
    // Gets the length of the separator line's line end (1 or 2).
    int* separatorLineEnd = nullptr;
};

// The first read for a size hint: the message, the next separator line after it, and slack
// (a summary's size leaves out the separator line, the final blank line and quoting).
int64_t FirstReadFor(int64_t sizeHint, int64_t slack, int64_t limit = kHintReadLimit) {
    return std::clamp<int64_t>(sizeHint, 0, limit) + slack;
}

bool Locate(CFile& file, int64_t offset, const STR_LOCATE_PLAN& plan, STR_STORED_MESSAGE& found, std::string* bytes,
            std::string* error) {
    const bool headerOnly = plan.headerOnly;
    const int64_t fileSize = plan.fileSize >= 0 ? plan.fileSize : file.Size();
    if (fileSize < 0) return Fail(error, "the mailfolder file cannot be read");
    if (offset < 0 || offset >= fileSize)
        return Fail(error, "offset " + std::to_string(offset) + " lies outside the mailfolder file (" +
                               std::to_string(fileSize) + " bytes)");
    std::string own;
    CMessageWindow window(file, offset, fileSize, plan.scratch ? *plan.scratch : own);
    if (headerOnly) window.GrowInSteps(kHeaderRead);
    if (!window.More(std::max<int64_t>(plan.firstRead, kSeparatorProbe))) return Fail(error, ReadError(offset));
    if (!window.LeadIsLineEnd()) return Fail(error, "offset " + std::to_string(offset) + " is not at the start of a line");
    if (!FirstLineIsSeparator(window.View(), window.AtEnd()))
        return Fail(error, "no separator line at offset " + std::to_string(offset));

    STR_HEADER_FACTS header;
    int64_t size = -1;
    size_t pos = 0;
    if (!window.LineEnd(0, pos)) return Fail(error, ReadError(offset));
    if (plan.separatorLineEnd) *plan.separatorLineEnd = pos >= 2 && window.View()[pos - 2] == '\r' ? 2 : 1;
    // The header block: its lines up to the first empty one.
    bool inHeader = true;
    while (inHeader) {
        if (pos >= window.View().size()) {
            if (window.AtEnd()) break;
            if (!window.Grow()) return Fail(error, ReadError(offset));
            continue;
        }
        size_t end = 0;
        if (!window.LineEnd(pos, end)) return Fail(error, ReadError(offset));
        const std::string_view text = LineWithoutEnd(window.View().substr(pos, end - pos));
        if (IsSeparatorLine(text)) {
            size = static_cast<int64_t>(pos);
            break;
        }
        if (text.empty())
            inHeader = false;
        else
            TakeStoredHeaderLine(header, text.substr(0, kStoredHeaderLineLimit), static_cast<int64_t>(pos));
        if (headerOnly && plan.headerUntil >= 0 && static_cast<int64_t>(pos) >= plan.headerUntil) {
            pos = end;
            break;
        }
        pos = end;
    }

    // The body: the next separator line that starts a line ends the message. pos is at a
    // line start, so the line feed before it opens the search.
    if (!headerOnly && size < 0) {
        size_t from = pos - 1;
        for (;;) {
            const std::string_view v = window.View();
            const void* hit = from < v.size() ? memmem(v.data() + from, v.size() - from, kSeparatorNeedle.data(),
                                                       kSeparatorNeedle.size())
                                              : nullptr;
            if (!hit) {
                if (window.AtEnd()) {
                    size = static_cast<int64_t>(v.size());
                    break;
                }
                // The needle may straddle the end of what has been read.
                from = std::max(from, v.size() >= kSeparatorNeedle.size() ? v.size() - kSeparatorNeedle.size() + 1 : 0);
                if (!window.Grow()) return Fail(error, ReadError(offset));
                continue;
            }
            const size_t line = static_cast<size_t>(static_cast<const char*>(hit) - v.data()) + 1;
            if (v.size() - line < kSeparatorProbe && !window.AtEnd()) {
                if (!window.Grow()) return Fail(error, ReadError(offset));
                continue;  // the same place is found again with its whole line
            }
            if (FirstLineIsSeparator(v.substr(line), window.AtEnd())) {
                size = static_cast<int64_t>(line);
                break;
            }
            from = line;
        }
    }

    found.offset = offset;
    found.size = size;
    found.header = std::move(header);
    if (bytes)
        *bytes = window.Take(size);
    else if (plan.headerBlock)
        *plan.headerBlock = window.View().substr(0, std::min(pos, window.View().size()));
    if (!bytes && plan.readBytes) *plan.readBytes = window.View();
    return true;
}

// Where the stored message at offset ends, told without reading its body: where the row's
// size says (Thunderbird's size leaves out the separator line and the blank line that ends
// the message; other writers count the whole message) when a separator line starts there
// at a line start, or the file ends there. -1 when neither place holds.
// read: the bytes already read from the message's first byte on; a place they cover with a
// whole separator probe is looked at there.
int64_t ExtentFromRowSize(CFile& file, int64_t fileSize, const STR_MESSAGE& record, int64_t headerEnd,
                          int separatorLineEnd, std::string_view read) {
    if (record.size <= 0 || record.size > fileSize) return -1;
    const int64_t separatorLine = static_cast<int64_t>(kSeparatorProbe) - 2 + separatorLineEnd;
    for (const int64_t extent : {separatorLine + record.size + separatorLineEnd, record.size}) {
        // The header block lies inside the message.
        if (extent < headerEnd || extent <= 0 || extent > fileSize - record.offset) continue;
        const int64_t end = record.offset + extent;
        if (end == fileSize) return extent;
        const auto at = static_cast<size_t>(extent);
        if (at + kSeparatorProbe <= read.size()) {
            if (read[at - 1] == '\n' && FirstLineIsSeparator(read.substr(at), false)) return extent;
            continue;
        }
        if (SeparatorStartsAt(file, end)) return extent;
    }
    return -1;
}

bool ConfirmRow(CFile& file, int64_t fileSize, std::string& scratch, STR_MESSAGE& record, std::string* error,
                const SummaryRowSeen* seen = nullptr) {
    STR_LOCATE_PLAN plan;
    plan.headerOnly = true;
    plan.fileSize = fileSize;
    plan.scratch = &scratch;
    std::string_view headerBlock;
    std::string_view readBytes;
    int separatorLineEnd = 2;
    if (seen) {
        plan.headerBlock = &headerBlock;
        plan.readBytes = &readBytes;
        plan.separatorLineEnd = &separatorLineEnd;
        // A short message is read whole with the next separator line in the same read: its
        // extent is then told without a second one.
        if (record.size > 0 && record.size <= kWholeRowRead) plan.firstRead = FirstReadFor(record.size, kRowEndSlack);
    }
    STR_STORED_MESSAGE found;
    std::string why;
    if (!Locate(file, record.offset, plan, found, nullptr, &why)) return Fail(error, "row " + record.messageKey + ": " + why);
    if (!RecordNamesStoredMessage(record, found.header))
        return Fail(error, "row " + record.messageKey + " names <" + record.messageId + ">, but the message at offset " +
                               std::to_string(record.offset) + " is <" + found.header.messageId + ">");
    record.statusOffset = found.header.statusOffset;
    record.deleted = found.header.deleted ? 1 : 0;
    AdoptOwnId(record, found.header);
    if (!seen) return true;
    // The real extent, as the mailfolder reader counts it: from the row's size where the
    // bytes confirm it, else by walking the message (its body is read only then).
    int64_t extent = found.size;
    if (extent < 0)
        extent = ExtentFromRowSize(file, fileSize, record, static_cast<int64_t>(headerBlock.size()), separatorLineEnd,
                                   readBytes);
    if (extent < 0) {
        STR_LOCATE_PLAN whole;
        whole.fileSize = fileSize;
        whole.firstRead = FirstReadFor(record.size, kSlack);
        std::string body;
        whole.scratch = &body;
        STR_STORED_MESSAGE walked;
        if (!Locate(file, record.offset, whole, walked, nullptr, &why)) return Fail(error, "row " + record.messageKey + ": " + why);
        extent = walked.size;  // headerBlock still views scratch, which this walk did not use
    }
    record.size = extent;
    (*seen)(record, headerBlock);
    return true;
}

}  // namespace

bool LocateStoredMessage(CFile& file, int64_t offset, int64_t sizeHint, bool headerOnly, STR_STORED_MESSAGE& found,
                         std::string* bytes, std::string* error) {
    STR_LOCATE_PLAN plan;
    plan.headerOnly = headerOnly;
    plan.firstRead = headerOnly ? kHeaderRead : FirstReadFor(sizeHint, kSlack);
    return Locate(file, offset, plan, found, bytes, error);
}

bool SeparatorStartsAt(CFile& file, int64_t offset) {
    if (offset < 0) return false;
    const int64_t lead = offset > 0 ? 1 : 0;
    char buffer[kSeparatorProbe + 1] = {};
    const int64_t asked = static_cast<int64_t>(kSeparatorProbe) + lead;
    const int64_t got = file.ReadAt(offset - lead, buffer, asked);
    if (got <= lead) return false;
    if (lead == 1 && buffer[0] != '\n') return false;
    return FirstLineIsSeparator(std::string_view(buffer + lead, static_cast<size_t>(got - lead)), got < asked);
}

bool IsSeparatorAt(const std::string& mailfolderPath, int64_t offset) {
    CFile file;
    return file.Open(mailfolderPath, CFile::Mode::Read) && SeparatorStartsAt(file, offset);
}

bool LocateStoredMessage(const std::string& mailfolderPath, STR_MESSAGE& message, std::string* error) {
    CFile file;
    if (!file.Open(mailfolderPath, CFile::Mode::Read)) return Fail(error, "cannot open " + mailfolderPath);
    STR_STORED_MESSAGE found;
    if (!LocateStoredMessage(file, message.offset, message.size, false, found, nullptr, error)) return false;
    message.size = found.size;
    message.statusOffset = found.header.statusOffset;
    return true;
}

bool ReadRecordedMessage(CFile& file, STR_MESSAGE& record, std::string& bytes, bool& deleted, std::string* error) {
    STR_STORED_MESSAGE found;
    STR_LOCATE_PLAN plan;
    // A summary's size is a hint in other units; the mailfolder reader's is the extent it
    // measured, so its first read ends right after the next separator line.
    const bool measured = record.messageKey.empty();
    plan.firstRead = measured ? FirstReadFor(record.size, kSeparatorProbe, kMeasuredReadLimit)
                              : FirstReadFor(record.size, kSlack);
    // The bytes are read into the caller's string, so that its room serves again.
    plan.scratch = &bytes;
    std::string data;
    if (!Locate(file, record.offset, plan, found, &data, error)) return false;
    if (!RecordNamesStoredMessage(record, found.header))
        return Fail(error, "the message at offset " + std::to_string(record.offset) + " is <" + found.header.messageId +
                               ">, not the recorded <" + record.messageId + ">");
    record.size = found.size;
    record.statusOffset = found.header.statusOffset;
    AdoptOwnId(record, found.header);
    deleted = found.header.deleted;
    bytes = std::move(data);
    return true;
}

bool ConfirmSummaryRecord(CFile& file, STR_MESSAGE& record, std::string* error, const SummaryRowSeen* seen) {
    CRecordChecker checker(file);
    return ConfirmSummaryRecord(checker, record, error, seen);
}

bool ConfirmSummaryRecord(CRecordChecker& checker, STR_MESSAGE& record, std::string* error, const SummaryRowSeen* seen) {
    if (checker.fileSize < 0) return Fail(error, "the mailfolder file cannot be read");
    return ConfirmRow(checker.file, checker.fileSize, checker.scratch, record, error, seen);
}

bool ConfirmSummaryRecords(const std::string& mailfolderPath, MessageArray& records, size_t first, std::string* error) {
    if (first >= records.size()) return true;
    CFile file;
    if (!file.Open(mailfolderPath, CFile::Mode::Read)) return Fail(error, "cannot open " + mailfolderPath);
    std::vector<int64_t> offsets;
    offsets.reserve(records.size() - first);
    for (size_t i = first; i < records.size(); ++i) offsets.push_back(records[i].offset);
    std::sort(offsets.begin(), offsets.end());
    const auto twice = std::adjacent_find(offsets.begin(), offsets.end());
    if (twice != offsets.end()) return Fail(error, "two rows point at offset " + std::to_string(*twice));
    const int64_t fileSize = file.Size();
    if (fileSize < 0) return Fail(error, "cannot read " + mailfolderPath);
    std::string scratch;
    for (size_t i = first; i < records.size(); ++i) {
        if (!ConfirmRow(file, fileSize, scratch, records[i], error)) return false;
    }
    return true;
}

WipeTargetState CheckWipeTarget(CFile& file, int64_t offset, int64_t size, int64_t statusOffset, std::string* digits) {
    if (IsWipeTarget(file, offset, size, statusOffset, digits)) return WipeTargetState::Ok;
    // Only a refusal is looked at again, to say why.
    if (!SeparatorStartsAt(file, offset)) return WipeTargetState::NoMessage;
    STR_STORED_MESSAGE found;
    if (!LocateStoredMessage(file, offset, size, true, found, nullptr, nullptr)) return WipeTargetState::NoMessage;
    if (statusOffset == 0 || found.header.statusOffset == 0) return WipeTargetState::NoStatusLine;
    return WipeTargetState::StatusLineMoved;
}

uint64_t MessageIdHash(std::string_view messageId) {
    // The id with or without its angle brackets is one id.
    if (!messageId.empty() && messageId.front() == '<') messageId.remove_prefix(1);
    if (!messageId.empty() && messageId.back() == '>') messageId.remove_suffix(1);
    if (messageId.empty()) return 0;
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : messageId) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h ^ c) * 0x100000001b3ULL;
    }
    return h == 0 ? 1 : h;
}

bool IdentifyStoredMessage(CFile& file, int64_t offset, STR_STORED_IDENTITY& identity) {
    std::string scratch;
    std::string_view headerBlock;
    STR_LOCATE_PLAN plan;
    plan.scratch = &scratch;
    plan.headerBlock = &headerBlock;
    STR_STORED_MESSAGE found;
    if (!Locate(file, offset, plan, found, nullptr, nullptr) || found.size < 0) return false;
    std::string header(headerBlock);
    const size_t digitsAt = static_cast<size_t>(found.header.statusOffset) + kStatusPrefix.size();
    if (found.header.statusOffset > 0 && digitsAt + 4 <= header.size()) header.replace(digitsAt, 4, "0000");
    identity.size = found.size;
    identity.statusOffset = found.header.statusOffset;
    identity.headerCrc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())));
    identity.idHash = MessageIdHash(found.header.messageId);
    identity.deleted = found.header.deleted;
    return true;
}

bool IsWipeTarget(CFile& file, int64_t offset, int64_t size, int64_t statusOffset, std::string* digits) {
    constexpr int64_t kStatusLine = 22;  // "X-Mozilla-Status: " and four digits
    // A message without a status line has statusOffset 0: writing there would overwrite its
    // separator line. The status line always follows the separator line.
    if (offset < 0 || statusOffset < static_cast<int64_t>(kSeparatorProbe) - 1) return false;
    if (size < statusOffset + kStatusLine + 1) return false;
    const int64_t fileSize = file.Size();
    if (fileSize < 0 || offset > fileSize - size) return false;
    // Only the header up to the status line is read.
    STR_LOCATE_PLAN plan;
    plan.headerOnly = true;
    plan.headerUntil = statusOffset;
    plan.firstRead = FirstReadFor(statusOffset, kStatusLine + 2, kMeasuredReadLimit);
    STR_STORED_MESSAGE found;
    std::string head;
    if (!Locate(file, offset, plan, found, &head, nullptr)) return false;
    if (found.header.statusOffset != statusOffset) return false;  // not its (first) status line
    if (found.size >= 0 && found.size < statusOffset + kStatusLine + 1) return false;
    const std::string_view line = std::string_view(head).substr(static_cast<size_t>(statusOffset));
    if (line.size() < static_cast<size_t>(kStatusLine) + 1 || line.substr(0, kStatusPrefix.size()) != kStatusPrefix)
        return false;
    for (size_t i = kStatusPrefix.size(); i < static_cast<size_t>(kStatusLine); ++i)
        if (!IsHexDigit(line[i])) return false;
    const char end = line[static_cast<size_t>(kStatusLine)];
    const bool lineEnds = end == '\n' || (end == '\r' && line.size() > static_cast<size_t>(kStatusLine) + 1 &&
                                          line[static_cast<size_t>(kStatusLine) + 1] == '\n');
    if (lineEnds && digits) *digits = std::string(line.substr(kStatusPrefix.size(), 4));
    return lineEnds;
}

bool IsWipeTarget(const std::string& mailfolderPath, int64_t offset, int64_t size, int64_t statusOffset) {
    CFile file;
    return file.Open(mailfolderPath, CFile::Mode::Read) && IsWipeTarget(file, offset, size, statusOffset);
}

bool ReadExactStoredMessage(CFile& file, int64_t offset, int64_t size, std::string& bytes) {
    if (offset < 0 || size < static_cast<int64_t>(kSeparatorProbe) - 1) return false;
    const int64_t fileSize = file.Size();
    if (fileSize < 0 || offset > fileSize - size) return false;
    STR_LOCATE_PLAN plan;
    plan.firstRead = FirstReadFor(size, kSeparatorProbe, kMeasuredReadLimit);
    STR_STORED_MESSAGE found;
    std::string data;
    if (!Locate(file, offset, plan, found, &data, nullptr) || found.size != size) return false;
    bytes = std::move(data);
    return true;
}

bool ReadStoredMessagePrefix(CFile& file, int64_t offset, int64_t size, std::string& bytes) {
    STR_LOCATE_PLAN plan;
    plan.firstRead = FirstReadFor(size, kSeparatorProbe);
    STR_STORED_MESSAGE found;
    std::string data;
    if (!Locate(file, offset, plan, found, &data, nullptr)) return false;
    if (static_cast<int64_t>(data.size()) > std::max<int64_t>(size, 0)) data.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    bytes = std::move(data);
    return true;
}

std::string ReadStoredMessage(const STR_MESSAGE& message) {
    CFile file;
    if (!file.Open(message.mailfolder->path, CFile::Mode::Read)) return {};
    if (!LockUsable(file.TryLock(false))) return {};
    // Never more than the stored message at offset, whatever the record's size says.
    std::string bytes;
    if (!ReadStoredMessagePrefix(file, message.offset, message.size, bytes)) return {};
    return bytes;
}
