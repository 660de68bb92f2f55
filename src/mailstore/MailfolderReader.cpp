#include "mailstore/MailfolderReader.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/DateParse.h"
#include "core/RecordIds.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"

namespace {

// The buffer through which the file is read; lines are never limited by it.
constexpr size_t kBufferSize = 128 * 1024;
// A header value longer than this is kept cut; the rest of the line is skipped.
constexpr size_t kMaxHeaderLine = kStoredHeaderLineLimit;
// A header block handed to the caller is held whole; one larger than this is not handed over.
constexpr size_t kMaxHeaderBlock = 256 * 1024;
// A mailfolder of at least twice this is read in parts, on as many processors (unless told).
constexpr int64_t kPartBytes = int64_t{32} << 20;

enum class Field { None, From, Subject, To, Cc, Bcc, Date };

struct Prefix {
    const char* text;
    size_t length;
    Field field;
};
// Tried in this order; the first that matches decides. Each includes the space after the colon.
// The status line and the message id are what make a stored message what it is: they are
// taken by the rule of mailstore/StoredMessage.h (TakeStoredHeaderLine).
constexpr Prefix kPrefixes[] = {
    {"From: ", 6, Field::From}, {"Subject: ", 9, Field::Subject}, {"To: ", 4, Field::To},
    {"CC: ", 4, Field::Cc},     {"BCC: ", 5, Field::Bcc},         {"Date: ", 6, Field::Date},
};

class Reader {
public:
    Reader(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out, const HeaderBlockSeen* seen)
        : ids(ids), node(node), out(out), seen(seen) {}

    // Reads the file from `from` (0, or the start of a separator line) up to `to` (or its
    // end); reached tells whether all of it was there to read.
    int Run(CFile& file, int64_t from = 0, int64_t to = INT64_MAX, bool* reached = nullptr) {
        StartRecord();
        std::string buffer(kBufferSize, '\0');
        int64_t at = from;
        fileOffset = from;
        while (at < to) {
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer.size()), to - at);
            const int64_t got = file.ReadAt(at, buffer.data(), want);
            if (got <= 0) break;  // a read error ends the file here; what was read so far stands
            at += got;
            Consume(std::string_view(buffer.data(), static_cast<size_t>(got)));
            if (got < want) break;  // the end of the file
        }
        if (reached) *reached = at >= to;
        if (lineLength > 0) EndLine();
        if (counter >= 0) {
            ++counter;
            Complete(fileOffset, messageBytes);
        }
        return counter < 0 ? 0 : counter;
    }

private:
    void StartRecord() {
        StartMessageRecord(ids, current);
        current.mailfolder = node;
        facts = STR_HEADER_FACTS{};
    }

    void Complete(int64_t endOffset, int64_t bytes) {
        current.offset = endOffset - bytes;
        current.size = bytes;
        current.statusOffset = facts.statusOffset;
        current.deleted = facts.deleted ? 1 : 0;
        current.messageId = std::move(facts.messageId);
        current.date = static_cast<uint32_t>(ParseMessageDate(current.dateText));
        // The block must begin where the record does, with its separator line.
        if (seen && blockOffset == current.offset && !blockTooLong) (*seen)(current, block);
        out.push_back(std::move(current));
        current = STR_MESSAGE{};
    }

    // Feeds bytes; a line is handled once its line feed (or the end of the file) is seen.
    // Only the first bytes of a line are kept: enough to recognise a separator or a header.
    void Consume(std::string_view data) {
        while (!data.empty()) {
            if (lineLength == 0 && !headerCapture) data = SkipBodyLines(data);
            if (data.empty()) break;
            const void* nl = std::memchr(data.data(), '\n', data.size());
            const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data.data()) + 1 : data.size();
            const std::string_view piece = data.substr(0, take);
            if (lineLength == 0) {
                keepWhole = headerCapture;
                head.clear();
                lineStartInBlock = block.size();
            }
            if (seen && keepWhole && !blockTooLong) {
                if (block.size() + piece.size() > kMaxHeaderBlock)
                    blockTooLong = true;
                else
                    block.append(piece);
            }
            const size_t room = (keepWhole ? kMaxHeaderLine : 40) - std::min(head.size(), keepWhole ? kMaxHeaderLine : 40);
            head.append(piece.substr(0, std::min(room, piece.size())));
            lineLength += static_cast<int64_t>(piece.size());
            data.remove_prefix(take);
            if (nl) EndLine();
        }
    }

    // Body lines that lie whole in the buffer and cannot be separators only count bytes;
    // this is where nearly all of a mailfolder goes. Stops at a separator candidate or at
    // a line that the buffer cuts, which the line-by-line path then handles.
    std::string_view SkipBodyLines(std::string_view data) {
        const char* base = data.data();
        const size_t n = data.size();
        size_t j = 0;
        for (;;) {
            const void* nl = std::memchr(base + j, '\n', n - j);
            if (!nl) break;
            const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(nl) - base) + 1;
            const size_t len = lineEnd - j;
            if ((len == 32 || (len == 33 && base[j + 31] == '\r')) && std::memcmp(base + j, "From - ", 7) == 0) break;
            j = lineEnd;
        }
        fileOffset += static_cast<int64_t>(j);
        messageBytes += static_cast<int64_t>(j);
        return data.substr(j);
    }

    void EndLine() {
        const int64_t length = lineLength;
        lineLength = 0;
        const std::string_view text = LineWithoutEnd(head);
        const bool lineTooLongForHead = static_cast<int64_t>(head.size()) < length;
        fileOffset += length;
        messageBytes += length;

        if (headerCapture && length > 0 && text.empty() && !lineTooLongForHead) headerCapture = false;
        if (headerCapture) CaptureHeader(text, length);

        if (!lineTooLongForHead || length <= 33) {
            if (text.size() == 31 && IsSeparatorLine(text)) {
                ++counter;
                // This line is the next message's, not part of the block before it.
                if (seen && !blockTooLong && keepWhole) block.resize(lineStartInBlock);
                if (counter > 0) {
                    Complete(fileOffset - length, messageBytes - length);
                    StartRecord();
                    messageBytes = length;
                }
                headerCapture = true;
                if (seen) {
                    block.assign(head);  // the whole separator line, its line end too
                    blockOffset = fileOffset - length;
                    blockTooLong = false;
                }
            }
        }
    }

    void CaptureHeader(std::string_view text, int64_t length) {
        if (text.empty()) return;
        if (TakeStoredHeaderLine(facts, text, messageBytes - length)) return;
        for (const auto& p : kPrefixes) {
            if (text.size() < p.length || !StartsWithNoCase(text, std::string_view(p.text, p.length))) continue;
            const std::string_view value = text.substr(p.length);
            switch (p.field) {
                case Field::From: current.from = Utf8FromBytes(value); break;
                case Field::Subject: current.subject = Utf8FromBytes(value); break;
                case Field::To: current.to = Utf8FromBytes(value); break;
                case Field::Cc: current.cc = Utf8FromBytes(value); break;
                case Field::Bcc: current.bcc = Utf8FromBytes(value); break;
                case Field::Date: current.dateText = AnsiToUtf8(value); break;
                case Field::None: break;
            }
            return;
        }
    }

    CRecordIds& ids;
    const CMailfolderRef node;  // one node shared by every record of the file
    MessageArray& out;
    const HeaderBlockSeen* seen;
    // The header block of the message being read (only when seen is given): its bytes from
    // its separator line, which starts at blockOffset of the file (-1: none yet).
    std::string block;
    int64_t blockOffset = -1;
    bool blockTooLong = false;
    size_t lineStartInBlock = 0;
    STR_MESSAGE current;
    STR_HEADER_FACTS facts;  // of the record being built
    int counter = -1;
    int64_t fileOffset = 0;
    int64_t messageBytes = 0;
    bool headerCapture = true;
    // The line being read: its length so far and its first bytes.
    int64_t lineLength = 0;
    std::string head;
    bool keepWhole = false;
};

// The start of a separator line in [from, to) that every reading of the file takes as one,
// whatever came before it: the separator's 31 characters and a line end (LF or CR LF), after
// an empty line (which ends any header block, so none is open there). -1 when there is none.
int64_t FindPartStart(CFile& file, int64_t from, int64_t to) {
    constexpr int64_t kLead = 3;    // the empty line and the line end before it
    constexpr int64_t kLine = 33;   // a separator line with CR LF
    constexpr int64_t kWindow = 256 * 1024;
    std::string window;
    for (int64_t at = std::max(from, kLead); at < to; at += kWindow) {
        const int64_t begin = at - kLead;
        const int64_t want = std::min(kWindow, to - at) + kLead + kLine;
        window.resize(static_cast<size_t>(want));
        const int64_t got = file.ReadAt(begin, window.data(), want);
        if (got <= 0) return -1;
        const std::string_view v(window.data(), static_cast<size_t>(got));
        for (size_t search = static_cast<size_t>(kLead) - 1;;) {
            const void* nl = std::memchr(v.data() + search, '\n', v.size() - search);
            if (!nl) break;
            const size_t s = static_cast<size_t>(static_cast<const char*>(nl) - v.data()) + 1;  // a line starts here
            if (s + kLine > v.size() || begin + static_cast<int64_t>(s) >= to) break;
            const bool afterEmptyLine = v[s - 2] == '\n' || (v[s - 2] == '\r' && v[s - 3] == '\n');
            const bool lineEnd = v[s + 31] == '\n' || (v[s + 31] == '\r' && v[s + 32] == '\n');
            if (afterEmptyLine && lineEnd && IsSeparatorLine(v.substr(s, 31))) return begin + static_cast<int64_t>(s);
            search = s;
        }
    }
    return -1;
}

}  // namespace

int ReadMailfolder(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out, const HeaderBlockSeen* seen,
                   size_t parts) {
    CFile file;
    if (!file.Open(node.path, CFile::Mode::Read)) return -1;  // also anything but a regular file
    posix_fadvise(static_cast<int>(file.Handle()), 0, 0, POSIX_FADV_SEQUENTIAL);
    // A large mailfolder is read in parts, one per processor, each from a separator line on;
    // the records come out as one reading of the whole file gives them.
    const int64_t size = file.Size();
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted =
        parts != 0 ? parts : static_cast<size_t>(std::clamp<int64_t>(size / kPartBytes, 1, processors));
    std::vector<int64_t> starts{0};
    for (size_t k = 1; k < wanted; ++k) {
        const int64_t start =
            FindPartStart(file, std::max(size / static_cast<int64_t>(wanted) * static_cast<int64_t>(k), starts.back() + 1), size);
        if (start < 0) break;
        starts.push_back(start);
    }
    if (starts.size() == 1) {
        Reader reader(ids, node, out, seen);
        return reader.Run(file);
    }
    parts = starts.size();
    std::vector<MessageArray> records(parts);
    std::vector<int> counts(parts, 0);
    std::vector<uint8_t> reached(parts, 0);
    auto readPart = [&](size_t k) {
        CFile own;
        if (!own.Open(node.path, CFile::Mode::Read)) return;
        Reader reader(ids, node, records[k], seen);
        bool all = false;
        counts[k] = reader.Run(own, starts[k], k + 1 < parts ? starts[k + 1] : INT64_MAX, &all);
        reached[k] = all ? 1 : 0;
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < parts; ++k) threads.emplace_back(readPart, k);
    readPart(0);
    for (auto& t : threads) t.join();
    // A part that could not be read to its end ends the file there, as it would for one reading.
    size_t kept = 0;
    int count = 0;
    size_t total = 0;
    while (kept < parts) {
        count += counts[kept];
        total += records[kept].size();
        if (!reached[kept++]) break;
    }
    // Record ids follow the file order, as one reading gives them.
    std::vector<int32_t> order;
    order.reserve(total);
    for (size_t k = 0; k < kept; ++k)
        for (const auto& m : records[k]) order.push_back(m.id);
    std::sort(order.begin(), order.end());
    out.reserve(out.size() + total);
    size_t next = 0;
    for (size_t k = 0; k < kept; ++k) {
        for (auto& m : records[k]) {
            m.id = order[next++];
            out.push_back(std::move(m));
        }
        MessageArray().swap(records[k]);
    }
    return count;
}
