#include "mailstore/MorkParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/FileIo.h"

namespace {

// A summary has a message row for every 300 to 600 bytes (thread rows, when kept, as many
// again): the row index starts with room for that many and grows beyond.
constexpr size_t kBytesPerRow = 512;

// Per byte: its hexadecimal digit (or -1), and whether it is white space.
struct STR_BYTE_CLASSES {
    std::array<int8_t, 256> hex{};
    std::array<bool, 256> white{};
    constexpr STR_BYTE_CLASSES() {
        for (int c = 0; c < 256; ++c) {
            hex[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1);
            white[c] = c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 127;
        }
    }
};
constexpr STR_BYTE_CLASSES kBytes;

bool IsWhite(unsigned char c) { return kBytes.white[c]; }

int HexDigit(unsigned char c) { return kBytes.hex[c]; }

// The first place in [from, limit) holding ")", "\\", a NUL byte, or (when dollar is set)
// "$"; limit when there is none. Cells are read this way, sixteen bytes at a step where the
// processor can.
size_t FindCellStop(const char* d, size_t from, size_t limit, bool dollar) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8(')');
    const __m128i escape = _mm_set1_epi8('\\');
    const __m128i nul = _mm_setzero_si128();
    const __m128i hexEscape = _mm_set1_epi8(dollar ? '$' : ')');
    for (; i + 16 <= limit; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, escape)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, hexEscape)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < limit; ++i) {
        const char c = d[i];
        if (c == ')' || c == '\\' || c == 0 || (dollar && c == '$')) return i;
    }
    return limit;
}

// The hexadecimal digits that open d[at, end), at most eight: how many, and their value.
size_t LeadingHexDigits(const char* d, size_t at, size_t end, uint32_t& value) {
    uint32_t v = 0;
    size_t i = at;
    for (const size_t most = std::min(end, at + 8); i < most; ++i) {
        const int digit = HexDigit(static_cast<unsigned char>(d[i]));
        if (digit < 0) break;
        v = v << 4 | static_cast<uint32_t>(digit);
    }
    value = v;
    return i - at;
}

bool AllHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (HexDigit(static_cast<unsigned char>(c)) < 0) return false;
    return true;
}

std::string_view TrimWhiteView(std::string_view s) {
    while (!s.empty() && IsWhite(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsWhite(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// ParseMorkHex for the id of a cell, with the usual few digits read straight.
bool ParseCellId(std::string_view text, uint64_t& value) {
    uint32_t v = 0;
    if (text.empty() || text.size() > 8 || LeadingHexDigits(text.data(), 0, text.size(), v) != text.size())
        return ParseMorkHex(text, value);
    value = v;
    return true;
}

// Texts of ids end at these bytes (besides white space).
bool EndsIdText(unsigned char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; }

}  // namespace

bool ParseMorkHex(std::string_view text, uint64_t& value) {
    size_t i = 0;
    while (i < text.size() && IsWhite(static_cast<unsigned char>(text[i]))) ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(static_cast<unsigned char>(text[i]));
        if (d < 0) break;
        if (v >> 60) return false;  // would not fit into 64 bits
        v = (v << 4) | static_cast<uint64_t>(d);
        ++digits;
    }
    if (digits == 0) return false;
    value = v;
    return true;
}

namespace {

// The memory of a stream's window stays with the thread for the next file it reads: pages
// written before cost nothing more, and most summaries are read on a scan's worker threads,
// which end with the scan.
struct STR_WINDOW_MEMORY {
    platform::CSparseBuffer buffer;
    size_t prepared = 0;  // the buffer's bytes before have memory
    bool taken = false;   // a stream of this thread reads into it now
};
thread_local STR_WINDOW_MEMORY windowMemory;

// Streamed parses running now, their helpers included: a helper starts only while a
// processor is free for it.
std::atomic<unsigned> parsesRunning{0};

unsigned Processors() {
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

// Counts one more parse; false (nothing counted) when every processor has one already,
// unless always.
bool TakeProcessor(bool always) {
    unsigned running = parsesRunning.load(std::memory_order_relaxed);
    do {
        if (!always && running >= Processors()) return false;
    } while (!parsesRunning.compare_exchange_weak(running, running + 1, std::memory_order_relaxed));
    return true;
}

void GiveProcessor() { parsesRunning.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace

// The file read a piece at a time (CR LF pairs read as LF, as Parse does) into one window of
// memory that serves again and again: the text a little behind the parse and a piece ahead
// of it. A place in the text keeps its number; the window's first byte is the text's byte
// windowStart. Memory written once costs nothing more to write again, while fresh pages
// (or a file's pages mapped) cost a fault each, which on a virtual machine costs more than
// copying the page.
class MorkTextParser::CStream {
public:
    // Pieces of this size are read; the parse has at least this much read ahead of it.
    static constexpr size_t kPiece = 256 * 1024;
    // Bytes read at a time: few enough that they are still in the processor's cache when
    // they are looked at.
    static constexpr size_t kRead = 64 * 1024;

    bool Open(const std::string& path) {
        // A second stream on the same thread would write into the first one's text: it
        // fails, and its file is read whole instead.
        if (memory.taken) return false;
        if (!file.Open(path, CFile::Mode::Read)) return false;
        const int64_t length = file.Size();
        if (length < 0) return false;
        fileSize = static_cast<uint64_t>(length);
        // Addresses for the whole text (one byte more for the line end Parse puts after a last
        // line without one) and the guard after it; only the window's first pages get memory,
        // unless a group or the line ends after a text with CR bytes reach further.
        textSize = static_cast<size_t>(fileSize) + 1;
        if (memory.buffer.Size() < textSize + kGuard) {
            memory.prepared = 0;
            if (!memory.buffer.Reserve(std::max(textSize + kGuard, kAddresses))) return false;
        }
        memory.taken = owner = true;
        return true;
    }
    ~CStream() {
        if (!owner) return;
        memory.taken = false;
        // A window that grew far (a large group read ahead whole) is not kept.
        if (memory.prepared > kKept) {
            memory.buffer.Release();
            memory.prepared = 0;
        }
    }
    // The text as far as its places go. It moves whenever the window moves on (LoadTo with
    // a keepFrom, SkipTo, Rewind): the parse takes it anew after each of them.
    std::string_view Text() const {
        // The window's bytes, numbered by their places in the text.
        const auto base =
            reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(memory.buffer.Data()) - windowStart);
        return std::string_view(base, TextSize());
    }
    size_t Loaded() const { return loaded; }
    bool Ended() const { return ended; }
    // Whether a CR byte was met: places in the text are then no longer places in the file.
    bool SawCr() const { return sawCr || carryCr; }
    // Which file is read, and how long it was when opened.
    STR_FILE_IDENTITY Identity() { return file.Identity(); }
    uint64_t FileSize() const { return fileSize; }

    // Reads until upTo bytes of text are there (or the file ends). The bytes before keepFrom
    // may go: the window may move on to keepFrom first (and then the text moves); 0 keeps
    // every byte. False when the file cannot be read or grew since it was opened.
    bool LoadTo(size_t upTo, size_t keepFrom) {
        // Never more bytes moved than lie before them: after a long read ahead (a large
        // group), moving at every step would copy that group again and again.
        if (keepFrom >= windowStart + std::max(kMoveAfter, loaded - std::min(keepFrom, loaded)))
            MoveWindowTo(keepFrom);
        while (loaded < upTo && !ended)
            if (!ReadPiece()) return false;
        return true;
    }
    // Without CR bytes before it, a place in the text is the same place in the file: the
    // bytes up to it need not be read (nothing before it is looked at any more).
    void SkipTo(size_t place) {
        if (sawCr || carryCr || ended || place <= loaded || place >= TextSize() - 1) return;
        windowStart = place;
        loaded = place;
        fileOffset = place;
        Guard();
    }
    // From the start again, with nothing read (what was read shows whether CR bytes occur).
    void Rewind() {
        windowStart = 0;
        loaded = 0;
        fileOffset = 0;
        carryCr = false;
        ended = false;
        Guard();
    }

private:
    static constexpr size_t kGuard = 64;
    // The window moves on once at least this much lies before the bytes still needed: the
    // bytes after them (as a rule a piece and a little more) are moved to its start.
    static constexpr size_t kMoveAfter = 512 * 1024;
    static constexpr size_t kPrepareStep = 1024 * 1024;
    // Addresses reserved at the least (they cost no memory), so that one reservation serves
    // files of different sizes; and the memory a thread keeps for the next file at the most.
    static constexpr size_t kAddresses = 64 * 1024 * 1024;
    static constexpr size_t kKept = 2 * 1024 * 1024;

    size_t TextSize() const { return textSize; }
    char* At(size_t place) const { return memory.buffer.Data() + (place - windowStart); }

    void MoveWindowTo(size_t place) {
        place = std::min(place, loaded);
        std::memmove(memory.buffer.Data(), At(place), loaded - place);
        windowStart = place;
        Guard();
    }

    // The window's pages up to end get memory before they are written, a megabyte (or the
    // rest of the text) at once: a page fault costs more than the page (PrepareForWriting).
    // Once the window moves on, its pages serve again and nothing more is needed.
    void MakeRoom(size_t end) {
        size_t& prepared = memory.prepared;
        if (end <= prepared) return;
        // Never beyond what this text can take (a small file's window is the file).
        const size_t most = std::min(memory.buffer.Size(), TextSize() - windowStart + kGuard);
        const size_t to = std::min(most, std::max(end, prepared + kPrepareStep));
        platform::PrepareForWriting(memory.buffer.Data() + prepared, to - prepared);
        prepared = to;
    }

    // Every scan of the parse stops at a NUL byte (and has a piece read ahead of it): NUL
    // bytes right after the text read keep bytes left there from earlier reads from ever
    // being taken for text.
    void Guard() {
        std::memset(At(loaded), 0, std::min(kGuard, memory.buffer.Size() - (loaded - windowStart)));
    }

    bool ReadPiece() {
        const size_t room = TextSize() - 1;  // the last byte is for the final line end
        // The file's bytes are read straight to where the text goes on (after the slot of a
        // CR held back): the text never runs ahead of the file, as CR LF pairs only shrink it.
        const size_t at = loaded + (carryCr ? 1 : 0);
        if (at > room) return false;
        const size_t want = std::min(kRead, room - at);
        MakeRoom(at - windowStart + want);
        char probe = 0;
        const int64_t n = file.ReadAt(static_cast<int64_t>(fileOffset), want > 0 ? At(at) : &probe,
                                      static_cast<int64_t>(want > 0 ? want : 1));
        if (n < 0 || (want == 0 && n > 0)) return false;  // unreadable, or the file grew
        if (n == 0 && fileOffset < fileSize) return false;  // the file got shorter: Load reads it as it is now
        if (n == 0) {
            if (carryCr) *At(loaded++) = '\r';
            carryCr = false;
            // The rest reads as line ends: white space, as after the end of the text.
            MakeRoom(TextSize() - windowStart);
            std::memset(At(loaded), '\n', TextSize() - loaded);
            loaded = TextSize();
            ended = true;
            return true;
        }
        fileOffset += static_cast<uint64_t>(n);
        if (fileOffset > fileSize) return false;  // the file grew
        const size_t end = at + static_cast<size_t>(n);
        size_t r = at, w = loaded;
        if (carryCr) {  // a CR that ended the last piece: dropped before an LF
            carryCr = false;
            if (*At(r) != '\n') *At(w++) = '\r';
        }
        while (r < end) {
            const void* cr = std::memchr(At(r), '\r', end - r);
            const size_t run = (cr ? static_cast<size_t>(static_cast<const char*>(cr) - At(r)) : end - r);
            if (w != r) std::memmove(At(w), At(r), run);
            w += run;
            r += run;
            if (r == end) break;
            sawCr = true;
            if (r + 1 == end) {  // whether an LF follows, the next piece tells
                carryCr = true;
                break;
            }
            ++r;
            if (*At(r) != '\n') *At(w++) = '\r';
        }
        // Bytes moved down leave copies behind: beyond the text nothing but zeros, which no
        // parse takes for text.
        if (w < end) std::memset(At(w), 0, end - w);
        loaded = w;
        Guard();
        return true;
    }

    CFile file;
    uint64_t fileSize = 0;
    uint64_t fileOffset = 0;
    STR_WINDOW_MEMORY& memory = windowMemory;
    bool owner = false;  // this stream took the thread's window memory
    size_t textSize = 0;
    size_t windowStart = 0;  // the place of the window's first byte in the text
    size_t loaded = 0;
    bool carryCr = false;
    bool sawCr = false;
    bool ended = false;
};

MorkTextParser::MorkTextParser(MorkScope fallback) : fallbackScope(fallback) {}

MorkTextParser::~MorkTextParser() = default;

bool MorkTextParser::RefillNow() {
    if (!stream) {
        refillFrom = static_cast<size_t>(-1);
        return true;
    }
    constexpr size_t kBehind = 64 * 1024;
    // Only here may the window move on: no caller of Refill holds a view into the text.
    const bool ok = stream->LoadTo(position + CStream::kPiece, position > kBehind ? position - kBehind : 0);
    text = stream->Text();
    // Until position is a piece short of what is read, nothing more is needed.
    refillFrom = !ok                ? 0
                 : stream->Ended() ? static_cast<size_t>(-1)
                                   : stream->Loaded() - CStream::kPiece + 1;
    return ok;
}

bool MorkTextParser::ReadAheadTo(std::string_view needle, size_t from) {
    if (!stream) return true;
    size_t searched = from;
    for (;;) {
        const size_t loaded = stream->Loaded();
        if (searched < loaded && text.substr(0, loaded).find(needle, searched) != std::string_view::npos) return true;
        if (stream->Ended()) return true;
        searched = loaded >= needle.size() ? std::max(from, loaded - needle.size() + 1) : from;
        // Callers hold views into the text: the window only grows here.
        if (!stream->LoadTo(loaded + CStream::kPiece, 0)) return false;
    }
}

void MorkTextParser::Reset() {
    errorCode = 0;
    nextLiteralId = 0x7FFFFFFF;
    position = 0;
    scratch.clear();
    arena.clear();
    columnNames.clear();
    lowValues.clear();
    literalValues.clear();
    otherValues.clear();
    store = std::make_unique<STR_ROW_STORE>();
    if (sink) sink->Restart();
    sinkTakes.clear();
    refillFrom = 0;
    columnRenames = 0;
    stream.reset();
    deferValues = false;
    valuesAgain = false;
    neededValues = {};
    scopeNames.clear();
    skippedDicts.clear();
    skippedCells.clear();
    sharedRows = 0;
    sharedValues = 0;
    resumeAt = static_cast<size_t>(-1);
    skipKind = 0;
    skipKindLookedUpAt = static_cast<size_t>(-1);
    alsoKeptScope = 0;
    alsoKeptScopeLookedUpAt = static_cast<size_t>(-1);
    dictionariesRead = false;
    skipDictionaries = false;
}

bool MorkTextParser::Load(const std::string& path) {
    try {
        Reset();
        text = {};
        wholeText.clear();
        // Only a regular file: a FIFO or a device would never end.
        CFile in;
        if (!in.Open(path, CFile::Mode::Read)) {
            errorCode = 1;
            return false;
        }
        const int64_t length = in.Size();
        if (length < 0) {
            errorCode = 1;
            return false;
        }
        wholeText.resize(static_cast<size_t>(length));
        if (length > 0 && in.ReadAt(0, wholeText.data(), length) != length) {
            errorCode = 1;
            wholeText.clear();
            return false;
        }
        in.Close();
        return Parse();
    } catch (const std::exception&) {  // out of memory for a huge file
        text = {};
        std::string().swap(wholeText);
        return false;
    }
}

bool MorkTextParser::LoadStreamed(const std::string& path) {
    if (!keepScopeName.empty()) return Load(path);  // the quick pass reads dictionaries its own way
    TakeProcessor(true);
    struct SGiveBack {
        ~SGiveBack() { GiveProcessor(); }
    } giveBack;
    try {
        Reset();
        streamedPath = path;
        text = {};
        std::string().swap(wholeText);
        stream = std::make_unique<CStream>();
        if (!stream->Open(path)) {
            stream.reset();
            errorCode = 1;
            return false;
        }
        text = stream->Text();
        position = 0;
        store->rowIndex.Reserve(fallbackScope, text.size() / kBytesPerRow);
        lowValues.reserve(text.size() / 16);
        // A place for every value cell (Thunderbird's take 40 bytes and more): addresses only,
        // backed as they are written.
        skippedCells.reserve(text.size() / 16);
        deferValues = true;
        bool ok = ParseContent(text.size(), true);
        deferValues = false;
        if (ok) ok = ReadNeededValues();
        // Every value kept lies in the arena: the text goes.
        stream.reset();
        text = {};
        scratch.clear();
        scratch.shrink_to_fit();
        return ok;
    } catch (const std::exception&) {
        stream.reset();
        text = {};
        return false;
    }
}

bool MorkTextParser::ReadNeededValues() {
    if (skippedCells.empty()) return true;
    std::vector<uint32_t> needed;
    for (const MorkRow& row : store->rows)
        for (const auto& [column, value] : row.cells) needed.push_back(value);
    if (sink) sink->NeededValues(needed);
    const std::vector<uint32_t> cells = std::move(skippedCells);
    skippedCells = {};
    if (needed.empty()) return true;
    // Room for the values kept (ids and names, most of them shorter than 64 bytes): addresses
    // only, which get memory a step at a time as the values come (StoreValue).
    arena.reserve(arena.size() + needed.size() * 64);
    neededValues.Take(needed);
    stream->Rewind();
    text = stream->Text();
    refillFrom = 0;
    // The cells in file order, so that a later definition wins as before: a helper's later
    // half joins after this thread's first one.
    const size_t half = StartValueShare(cells);
    // Whichever way this ends, the helper has ended before the cells go.
    struct SStopShare {
        MorkTextParser& parser;
        ~SStopShare() { parser.StopShare(); }
    } stopShare{*this};
    bool ok = ReadListedValues(cells.data(), cells.data() + half);
    if (half < cells.size() && !JoinValueShare(ok) && ok)
        ok = ReadListedValues(cells.data() + half, cells.data() + cells.size());
    neededValues = {};
    return ok;
}

bool MorkTextParser::ReadListedValues(const uint32_t* cell, const uint32_t* end) {
    CellText cellText;
    for (; cell != end; ++cell) {
        if (helperStop && helperStop->load(std::memory_order_relaxed)) return false;
        // The bytes up to a cell need not be read (unless CR bytes moved places).
        if (*cell > stream->Loaded()) {
            stream->SkipTo(*cell);
            text = stream->Text();
            refillFrom = 0;
        }
        position = *cell;
        if (!Refill() || !TakeNeededValue(text.size(), cellText)) return false;
    }
    return true;
}

bool MorkTextParser::LoadText(std::string bytes) {
    try {
        Reset();
        wholeText = std::move(bytes);
        return Parse();
    } catch (const std::exception&) {
        return false;
    }
}

bool MorkTextParser::ParseAllRows() {
    try {
        keepScopeName.clear();
        if (dictionariesRead) {
            // The quick pass read every dictionary already: only rows and tables start anew,
            // and the dictionaries are stepped over.
            store = std::make_unique<STR_ROW_STORE>();
            if (sink) sink->Restart();
            scopeNames.clear();
            nextLiteralId = 0x7FFFFFFF;
            errorCode = 0;
            skipDictionaries = true;
        } else {
            std::string bytes = std::move(wholeText);
            Reset();
            wholeText = std::move(bytes);  // already read as lines
            text = wholeText;
        }
        position = 0;
        store->rowIndex.Reserve(fallbackScope, text.size() / kBytesPerRow);
        const bool ok = ParseContent(text.size(), true);
        skipDictionaries = false;
        scratch.clear();
        scratch.shrink_to_fit();
        return ok;
    } catch (const std::exception&) {
        skipDictionaries = false;
        return false;
    }
}

void MorkTextParser::LookUpColumn(const std::string& name, uint64_t& id, size_t& lookedUpAt) const {
    // Once found, an id stays; until then, only new column names can bring it.
    if (id != 0 || lookedUpAt == columnNames.size()) return;
    lookedUpAt = columnNames.size();
    for (const auto& [columnId, columnName] : columnNames)
        if (columnName == name) {
            id = columnId;
            return;
        }
}

bool MorkTextParser::SkipsKind(uint32_t kind) {
    if (skipKindName.empty() || kind == 0) return false;
    LookUpColumn(skipKindName, skipKind, skipKindLookedUpAt);
    return kind == skipKind;
}

bool MorkTextParser::SkipsScope(MorkScope scope) {
    if (!keepScopeName.empty()) {
        LookUpColumn(keepScopeName, keepScope, keepScopeLookedUpAt);
        return scope != keepScope;
    }
    if (alsoKeptScopeName.empty() || scope == fallbackScope) return false;
    LookUpColumn(alsoKeptScopeName, alsoKeptScope, alsoKeptScopeLookedUpAt);
    return scope != alsoKeptScope;
}

bool MorkTextParser::SkipCell(size_t limit) {
    // At "(": a cell ends at the first ")" that no backslash escapes.
    for (++position;; ++position) {
        position = FindCellStop(text.data(), position, limit, false);
        if (position >= limit || text[position] == 0) return false;
        if (text[position] == '\\') {
            ++position;
            continue;
        }
        break;  // ")"
    }
    ++position;
    return true;
}

bool MorkTextParser::AtRunCell(size_t end) {
    while (position < end && IsWhite(static_cast<unsigned char>(text[position]))) ++position;
    return position < end && text[position] == '(';
}

void MorkTextParser::SkipCellRun(size_t limit, std::vector<uint32_t>* listed) {
    for (const size_t end = std::min(limit, refillFrom); AtRunCell(end);) {
        const size_t start = position;
        if (listed && start > UINT32_MAX) return;
        if (!SkipCell(limit)) {
            position = start;  // the item loop meets it and fails on it
            return;
        }
        if (listed) {
            platform::PrepareGrowth(*listed, listed->size() + 1);
            platform::RoomForOneMore(*listed);
            listed->push_back(static_cast<uint32_t>(start));
        }
    }
}

void MorkTextParser::STR_NEEDED_VALUES::Take(std::vector<uint32_t>& ids) {
    bits.clear();
    others.clear();
    uint32_t highest = 0;
    for (const uint32_t id : ids)
        if (id < kDenseIds) highest = std::max(highest, id);
    bits.assign(highest / 64 + 1, 0);
    for (const uint32_t id : ids) {
        if (id < kDenseIds)
            bits[id / 64] |= uint64_t{1} << (id % 64);
        else
            others.push_back(id);
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    std::vector<uint32_t>().swap(ids);
}

bool MorkTextParser::TakeNeededValue(size_t limit, CellText& cell) {
    if (TakePlainValue(limit)) return true;
    ++position;
    if (!ReadCell(limit, cell)) return false;
    const std::string_view value = CellValue(cell);
    uint64_t id = 0;
    if (value.empty() || !ParseCellId(cell.column, id) || id > 0xFFFFFFFFULL || !neededSet->Has(static_cast<uint32_t>(id)))
        return true;
    // A streamed text goes piece by piece: its values are copied.
    return StoreValue(static_cast<uint32_t>(id), value, true);
}

bool MorkTextParser::TakePlainValue(size_t limit) {
    // The id as ParseDict reads it when nothing but hexadecimal digits, with white space
    // before or after them (Thunderbird breaks lines there), stand before "=".
    const char* d = text.data();
    size_t p = position + 1;
    while (p < limit && IsWhite(static_cast<unsigned char>(d[p]))) ++p;
    uint32_t id = 0;
    const size_t digits = LeadingHexDigits(d, p, limit, id);
    if (digits == 0) return false;
    p += digits;
    while (p < limit && IsWhite(static_cast<unsigned char>(d[p]))) ++p;
    if (p >= limit || d[p] != '=') return false;
    if (neededSet->Has(id)) {
        // Taken as ReadCell reads it when no escape stands in the value.
        const size_t end = FindCellStop(d, p + 1, limit, true);
        if (end >= limit || d[end] != ')') return false;
        if (end > p + 1 && !StoreValue(id, std::string_view(d + p + 1, end - p - 1), true))
            return false;
        position = end + 1;
    }
    return true;
}

bool MorkTextParser::SkipRowBody(size_t limit) {
    for (;;) {
        if (!Refill()) return false;
        SkipCellRun(limit, nullptr);
        if (!SkipWhite(limit)) return false;
        if (position >= limit) return false;
        const char c = text[position];
        if (c == ']') {
            ++position;
            return true;
        }
        if (c == '(') {
            if (!SkipCell(limit)) return false;
            continue;
        }
        if (c == '[') {
            if (!ReadAheadTo("]", position + 1)) return false;
            const size_t end = text.find(']', position + 1);
            if (end == std::string::npos || end >= limit) return false;
            position = end + 1;
            continue;
        }
        // Anything else is looked at only when the row is parsed.
        ++position;
    }
}

bool MorkTextParser::Parse() {
    // Lines as read: a CR LF pair reads as LF, and every line ends with one LF.
    std::string& bytes = wholeText;
    const size_t n = bytes.size();
    const void* firstCr = std::memchr(bytes.data(), '\r', n);
    size_t w = firstCr ? static_cast<size_t>(static_cast<const char*>(firstCr) - bytes.data()) : n;
    for (size_t r = w; r < n; ++r) {
        if (bytes[r] == '\r' && r + 1 < n && bytes[r + 1] == '\n') continue;
        bytes[w++] = bytes[r];
    }
    bytes.resize(w);
    if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
    text = bytes;
    position = 0;
    store->rowIndex.Reserve(fallbackScope, text.size() / kBytesPerRow);
    // Room for as many values as the file could define, which the system backs only as far as
    // they are used: the values never move while they grow.
    lowValues.reserve(text.size() / 16);
    bool ok = ParseContent(text.size(), true);
    if (ok && !keepScopeName.empty()) ok = ReadSkippedValuesOfKeptRows();
    scratch.clear();
    scratch.shrink_to_fit();
    return ok;
}

bool MorkTextParser::ReadSkippedValuesOfKeptRows() {
    bool missing = false;
    for (const MorkRow& row : store->rows)
        for (const auto& [column, value] : row.cells)
            if (!FindValue(value)) missing = true;
    if (skippedDicts.empty()) dictionariesRead = true;
    if (!missing || skippedDicts.empty()) return true;
    // Dictionaries again in file order, so that a later definition wins as before.
    const std::string name = std::move(keepScopeName);
    keepScopeName.clear();
    valuesAgain = true;
    bool ok = true;
    for (const size_t start : skippedDicts) {
        position = start;
        if (!ParseDict(text.size())) {
            ok = false;
            break;
        }
    }
    valuesAgain = false;
    keepScopeName = name;
    skippedDicts.clear();
    dictionariesRead = ok;
    return ok;
}

bool MorkTextParser::SkipWhiteOn(size_t limit) {
    while (position < limit) {
        const auto c = static_cast<unsigned char>(text[position]);
        if (IsWhite(c)) {
            ++position;
        } else if (c == '/') {
            if (!ParseComment(limit)) return false;
        } else {
            break;
        }
    }
    return true;
}

bool MorkTextParser::ParseComment(size_t limit) {
    // At "/": only "//" comments exist; they run to the end of the line.
    if (position + 1 >= limit || text[position + 1] != '/') return false;
    // A comment runs over any byte: its whole line is read first.
    if (!ReadAheadTo("\n", position)) return false;
    position += 2;
    while (position < limit && text[position] != '\n' && text[position] != '\r') ++position;
    return true;
}

bool MorkTextParser::ParseContent(size_t limit, bool topLevel) {
    for (;;) {
        if (!Refill()) return false;
        if (!SkipWhite(limit)) return false;
        if (position >= limit) return true;
        const char c = text[position];
        switch (c) {
            case '<':
                ++position;
                if (!ParseDict(limit)) return false;
                break;
            case '{':
                ++position;
                if (!ParseTable(limit)) return false;
                if (stream && position == resumeAt) {  // the tables after it were read by a helper
                    position = resumeTo;
                    stream->SkipTo(position);
                    text = stream->Text();
                    refillFrom = 0;
                }
                resumeAt = static_cast<size_t>(-1);
                break;
            case '[':
                ++position;
                if (!ParseRow(limit, nullptr, fallbackScope, false)) return false;
                break;
            case '@':
                if (!topLevel) return false;  // groups do not nest
                if (!ParseGroup(limit)) return false;
                break;
            default:
                // Includes a NUL byte: such a file was cut or damaged, and reading on (or
                // stopping as if it had ended) would give an incomplete store.
                errorCode = 3;
                return false;
        }
    }
}

bool MorkTextParser::ReadPlainCell(size_t limit, CellText& cell) {
    // Almost every cell of a summary: "^col=value)", "^col^id)" or "col=value)", with no
    // escape and no white space in the column. Anything else is left to the full reading.
    const char* d = text.data();
    const size_t end = FindCellStop(d, position, limit, true);
    if (end >= limit || d[end] != ')') return false;
    size_t q = position;
    const bool columnIsId = q < end && d[q] == '^';
    if (columnIsId) ++q;
    const size_t columnStart = q;
    while (q < end && d[q] != '=' && d[q] != '^' && !IsWhite(static_cast<unsigned char>(d[q]))) ++q;
    if (q == end || q == columnStart || IsWhite(static_cast<unsigned char>(d[q]))) return false;
    cell.column = std::string_view(text).substr(columnStart, q - columnStart);
    cell.columnIsId = columnIsId;
    cell.valueIsId = d[q] == '^';
    cell.hasSeparator = true;
    cell.valueInScratch = false;
    cell.valueStart = q + 1;
    cell.valueEnd = end;
    position = end + 1;
    return true;
}

bool MorkTextParser::ReadCell(size_t limit, CellText& cell) {
    if (ReadPlainCell(limit, cell)) return true;
    cell.column = {};
    cell.columnIsId = false;
    // The column's bytes are a view into text unless white space stands between them.
    size_t columnStart = 0, columnEnd = 0;
    bool columnCopied = false;
    cell.valueIsId = false;
    cell.hasSeparator = false;
    cell.valueInScratch = false;
    cell.valueStart = cell.valueEnd = 0;
    bool inValue = false;
    auto toScratch = [&] {
        if (cell.valueInScratch) return;
        if (inValue)
            scratch.assign(text, cell.valueStart, position - cell.valueStart);
        else
            scratch.clear();
        cell.valueInScratch = true;
    };
    for (;;) {
        if (position >= limit) return false;
        const auto c = static_cast<unsigned char>(text[position]);
        if (c == 0) return false;
        if (c == ')') {
            cell.valueEnd = position;
            ++position;
            cell.column = columnCopied ? std::string_view(cell.columnBytes)
                                       : std::string_view(text).substr(columnStart, columnEnd - columnStart);
            return true;
        }
        if (c == '\\') {
            if (position + 1 >= limit) return false;
            const char next = text[position + 1];
            if (next == '\n') {  // line continuation: the line break is dropped
                if (inValue && !cell.valueInScratch) toScratch();
                position += 2;
                continue;
            }
            if (next == '\r') {
                if (inValue && !cell.valueInScratch) toScratch();
                position += 2;
                if (position < limit && text[position] == '\n') ++position;
                continue;
            }
            if (next == 0) return false;
            toScratch();
            scratch.push_back(next);
            position += 2;
            continue;
        }
        if (c == '$' && position + 2 < limit) {
            const int hi = HexDigit(static_cast<unsigned char>(text[position + 1]));
            const int lo = HexDigit(static_cast<unsigned char>(text[position + 2]));
            if (hi >= 0 && lo >= 0) {
                toScratch();
                scratch.push_back(static_cast<char>(hi * 16 + lo));
                position += 3;
                continue;
            }
        }
        if (!inValue) {
            if (c == '=') {
                inValue = true;
                cell.hasSeparator = true;
                cell.valueStart = position + 1;
            } else if (c == '^') {
                if (columnEnd == columnStart && !cell.columnIsId) {
                    cell.columnIsId = true;
                } else {
                    inValue = true;
                    cell.valueIsId = true;
                    cell.hasSeparator = true;
                    cell.valueStart = position + 1;
                }
            } else if (!IsWhite(c)) {
                // White space between the column and "=" (Thunderbird breaks lines there) is no part of it.
                if (columnEnd == columnStart) {
                    columnStart = position;
                } else if (columnCopied) {
                    cell.columnBytes.push_back(static_cast<char>(c));
                } else if (position != columnEnd) {
                    cell.columnBytes.assign(text, columnStart, columnEnd - columnStart);
                    cell.columnBytes.push_back(static_cast<char>(c));
                    columnCopied = true;
                }
                columnEnd = position + 1;
            }
            ++position;
            continue;
        }
        // The plain bytes of the value up to the next one that needs a look.
        const size_t stop = std::max(position + 1, FindCellStop(text.data(), position + 1, limit, true));
        if (cell.valueInScratch) scratch.append(text, position, stop - position);
        position = stop;
    }
}

std::string_view MorkTextParser::CellValue(const CellText& cell) const {
    if (cell.valueInScratch) return scratch;
    if (!cell.hasSeparator || cell.valueEnd < cell.valueStart) return {};
    return std::string_view(text).substr(cell.valueStart, cell.valueEnd - cell.valueStart);
}

bool MorkTextParser::ParseDict(size_t limit) {
    const size_t dictStart = position;
    bool columnMode = false;
    CellText cell;
    for (;;) {
        if (!Refill()) return false;
        if (!SkipWhite(limit)) return false;
        if (position >= limit) return false;
        const char c = text[position];
        if (c == 0) return false;
        if (c == '>') {
            ++position;
            return true;
        }
        if (c == '<') {
            // Dictionary meta: "<(a=c)>" makes this a dictionary of column names.
            ++position;
            for (;;) {
                if (!SkipWhite(limit)) return false;
                if (position >= limit || text[position] == 0) return false;
                if (text[position] == '>') {
                    ++position;
                    break;
                }
                if (text[position] == '(') {
                    ++position;
                    if (!ReadCell(limit, cell)) return false;
                    if (cell.column == "a" && CellValue(cell) == "c") columnMode = true;
                } else {
                    ++position;
                }
            }
            continue;
        }
        if (c == '(') {
            if (skipDictionaries) {
                if (!SkipCell(limit)) return false;
                continue;
            }
            // The quick pass needs column names only; values only when a kept row refers to
            // one (ReadSkippedValuesOfKeptRows). So does a streamed parse, which notes where
            // each value cell starts (ReadNeededValues).
            if (!columnMode && deferValues) {
                const size_t before = position;
                SkipCellRun(limit, &skippedCells);
                if (position != before) continue;
                if (position > UINT32_MAX) return false;
                platform::PrepareGrowth(skippedCells, skippedCells.size() + 1);
                platform::RoomForOneMore(skippedCells);
                skippedCells.push_back(static_cast<uint32_t>(position));
                if (!SkipCell(limit)) return false;
                continue;
            }
            if (!columnMode && !keepScopeName.empty()) {
                if (skippedDicts.empty() || skippedDicts.back() != dictStart) skippedDicts.push_back(dictStart);
                if (!SkipCell(limit)) return false;
                continue;
            }
            // A dictionary read again for its values: its column names were taken the first
            // time, and taking them again would undo later renames.
            if (valuesAgain && columnMode) {
                if (!SkipCell(limit)) return false;
                continue;
            }
            ++position;
            if (!ReadCell(limit, cell)) return false;
            const std::string_view value = CellValue(cell);
            if (value.empty()) continue;
            uint64_t id = 0;
            if (!ParseCellId(cell.column, id) || id > 0xFFFFFFFFULL) continue;
            if (columnMode) {
                std::string& name = columnNames[static_cast<uint32_t>(id)];
                if (!name.empty() && name != value) ++columnRenames;
                name = value;
            } else {
                // A streamed text goes piece by piece: its values are copied.
                if (!StoreValue(static_cast<uint32_t>(id), value, cell.valueInScratch || stream)) return false;
            }
            continue;
        }
        ++position;  // anything else inside a dictionary is ignored
    }
}

MorkScope MorkTextParser::ScopeOfName(std::string_view name) {
    for (size_t i = 0; i < scopeNames.size(); ++i)
        if (scopeNames[i] == name) return kMorkNamedScopeBase + i;
    scopeNames.emplace_back(name);
    return kMorkNamedScopeBase + scopeNames.size() - 1;
}

MorkScope MorkTextParser::NamedScope(std::string_view name) const {
    for (size_t i = 0; i < scopeNames.size(); ++i)
        if (scopeNames[i] == name) return kMorkNamedScopeBase + i;
    return 0;
}

bool MorkTextParser::ParseMid(std::string_view idText, Mid& mid) {
    // The usual id: a few hexadecimal digits alone.
    if (!idText.empty() && idText.size() <= 8) {
        uint32_t v = 0;
        if (LeadingHexDigits(idText.data(), 0, idText.size(), v) == idText.size()) {
            mid.id = v;
            mid.scope = 0;
            return true;
        }
    }
    // "id:scope" as Thunderbird writes it ("1:m", "1:^80"): a few digits, a colon and a
    // scope, with no white space and no cut mark.
    if (const size_t colon = idText.find(':'); colon != std::string_view::npos && colon > 0 && colon <= 8) {
        uint32_t v = 0;
        const bool idIsHex = LeadingHexDigits(idText.data(), 0, colon, v) == colon;
        std::string_view scope = idText.substr(colon + 1);
        if (scope.size() > 1 && scope.front() == '^') scope.remove_prefix(1);
        if (idIsHex && !scope.empty() && scope.size() <= 8 &&
            std::none_of(scope.begin(), scope.end(), [](char c) { return IsWhite(static_cast<unsigned char>(c)); })) {
            uint32_t hexScope = 0;
            const bool allHex = LeadingHexDigits(scope.data(), 0, scope.size(), hexScope) == scope.size();
            mid.id = v;
            mid.scope = allHex ? hexScope : ScopeOfName(scope);
            return true;
        }
    }
    std::string_view s = TrimWhiteView(idText);
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);  // a cut mark: same id
    const size_t colon = s.find(':');
    const std::string_view idPart = TrimWhiteView(s.substr(0, colon));
    if (!AllHex(idPart)) return false;
    uint64_t id = 0;
    if (!ParseMorkHex(idPart, id) || id > 0xFFFFFFFFULL) return false;
    mid.id = static_cast<uint32_t>(id);
    mid.scope = 0;
    if (colon == std::string_view::npos) return true;
    std::string_view scope = TrimWhiteView(s.substr(colon + 1));
    if (scope.size() > 1 && scope.front() == '^') scope.remove_prefix(1);
    if (scope.empty()) return true;
    if (AllHex(scope)) {
        uint64_t v = 0;
        if (!ParseMorkHex(scope, v) || v > 0xFFFFFFFFULL) return false;
        mid.scope = v;
        return true;
    }
    // A scope written as a name, as Thunderbird does for its thread meta rows ("1:m").
    mid.scope = ScopeOfName(scope);
    return true;
}

namespace {

// The first entry of a list of (id, ...) pairs sorted by id whose id is not below id.
template <typename List>
auto FirstNotBelow(List& list, uint32_t id) {
    return std::lower_bound(list.begin(), list.end(), id, [](const auto& e, uint32_t key) { return e.first < key; });
}

}  // namespace

MorkRowMap::const_iterator MorkRowMap::find(uint32_t id) const {
    const auto it = FirstNotBelow(entries, id);
    return it != entries.end() && it->first == id ? it : entries.end();
}

void MorkRowMap::Put(uint32_t id, const MorkRow* row) {
    platform::RoomForOneMore(entries);
    if (entries.empty() || entries.back().first < id) {
        entries.emplace_back(id, row);
        return;
    }
    const auto it = FirstNotBelow(entries, id);
    if (it != entries.end() && it->first == id)
        it->second = row;
    else
        entries.insert(it, {id, row});
}

void MorkRowMap::Drop(uint32_t id) {
    const auto it = find(id);
    if (it != entries.end()) entries.erase(it);
}

MorkTextParser::CRowIndex::STR_SCOPE_ROWS& MorkTextParser::CRowIndex::RowsOf(MorkScope scope) {
    if (last && last->scope == scope) return *last;
    for (STR_SCOPE_ROWS& rows : scopes)
        if (rows.scope == scope) return *(last = &rows);
    last = &scopes.emplace_back();
    last->scope = scope;
    // The main scope's list takes its room at once (the system backs only what is written);
    // another scope's list grows as it needs.
    if (scope == mainScope) last->ascending.reserve(expectedRows);
    return *last;
}

MorkRow*& MorkTextParser::CRowIndex::Emplace(MorkScope scope, uint32_t id, bool& fresh) {
    STR_SCOPE_ROWS& rows = RowsOf(scope);
    auto& list = rows.ascending;
    if (list.empty() || list.back().first < id) {
        fresh = true;
        return list.emplace_back(id, nullptr).second;
    }
    const auto it = FirstNotBelow(list, id);
    if (it->first == id) {
        fresh = false;
        return it->second;
    }
    return rows.others.Emplace(id, nullptr, fresh);
}

const MorkTextParser::CRowIndex::STR_SCOPE_ROWS* MorkTextParser::CRowIndex::Rows(MorkScope scope) const {
    for (const STR_SCOPE_ROWS& rows : scopes)
        if (rows.scope == scope) return &rows;
    return nullptr;
}

MorkRow* MorkTextParser::CRowIndex::Find(MorkScope scope, uint32_t id) const {
    const STR_SCOPE_ROWS* rows = Rows(scope);
    if (!rows) return nullptr;
    const auto it = FirstNotBelow(rows->ascending, id);
    if (it != rows->ascending.end() && it->first == id) return it->second;
    MorkRow* const* other = rows->others.Find(id);
    return other ? *other : nullptr;
}

bool MorkTextParser::CRowIndex::AllBelow(MorkScope scope, uint32_t id) const {
    // Rows out of order all lie below the last of the sorted list.
    const STR_SCOPE_ROWS* rows = Rows(scope);
    return !rows || rows->ascending.empty() || rows->ascending.back().first < id;
}

MorkRow* MorkTextParser::RowFor(MorkScope scope, uint32_t id) {
    bool fresh = false;
    MorkRow*& row = store->rowIndex.Emplace(scope, id, fresh);
    if (fresh) {
        row = &store->rows.emplace_back(&store->memory);
        if (SinksScope(scope)) row->sinkRow = sink->NewRow(id);
    }
    return row;
}

bool MorkTextParser::AskSinkTakes(uint32_t column) {
    if (column >= 4096) return sink->TakesColumn(column);
    if (column >= sinkTakes.size()) sinkTakes.resize(column + 1, -1);
    if (sinkTakes[column] < 0) sinkTakes[column] = sink->TakesColumn(column) ? 1 : 0;
    return sinkTakes[column] == 1;
}

bool MorkTextParser::SinkCell(MorkRow& row, uint32_t column, const CellText& cell, bool cut) {
    // The same cells fail the parse as with the row store, taken or not.
    if (cut) {
        if (SinkTakes(column)) sink->CutCell(row.sinkRow, column);
        return true;
    }
    const std::string_view value = CellValue(cell);
    if (value.empty()) return true;  // an empty literal sets nothing, as in the row store
    if (!cell.valueIsId) {
        if (SinkTakes(column)) sink->SetCell(row.sinkRow, column, value);
        return true;
    }
    Mid valueMid;
    if (!ParseMid(value, valueMid)) return false;
    if (SinkTakes(column)) sink->SetCellToValue(row.sinkRow, column, valueMid.id);
    return true;
}

bool MorkTextParser::SinkPlainCell(size_t limit, MorkRow& row) {
    // At "(": almost every cell of a message row is "^col^id)" or "^col=literal)" with a
    // column and an id of at most eight hexadecimal digits. Such a cell reads here as
    // ReadCell and SinkCell read it; any other is left to them (nothing is read then).
    const char* d = text.data();
    size_t q = position + 1;
    if (q >= limit || d[q] != '^') return false;
    ++q;
    const auto hex = [&](size_t& at, uint32_t& value) {
        const size_t digits = LeadingHexDigits(d, at, limit, value);
        at += digits;
        return digits > 0 && at < limit;
    };
    uint32_t column = 0;
    if (!hex(q, column)) return false;
    if (d[q] == '^') {
        ++q;
        uint32_t id = 0;
        if (!hex(q, id) || d[q] != ')') return false;
        if (SinkTakes(column)) sink->SetCellToValue(row.sinkRow, column, id);
        position = q + 1;
        return true;
    }
    if (d[q] != '=') return false;
    const size_t end = FindCellStop(d, q + 1, limit, true);
    if (end >= limit || d[end] != ')') return false;
    // An empty literal sets nothing.
    if (end > q + 1 && SinkTakes(column)) sink->SetCell(row.sinkRow, column, std::string_view(d + q + 1, end - q - 1));
    position = end + 1;
    return true;
}

void MorkTextParser::SinkPlainCells(size_t limit, MorkRow& row) {
    for (const size_t end = std::min(limit, refillFrom); AtRunCell(end) && SinkPlainCell(limit, row);) {
    }
}

MorkRowMap& MorkTextParser::RowsIn(MorkTable& table, MorkScope rowScope) { return table.rowScopes[rowScope]; }

void MorkTextParser::SetCell(MorkRow& row, uint32_t column, uint32_t value) {
    auto& cells = row.cells;
    if (cells.empty() || cells.back().first < column) {
        // Thunderbird's message rows hold some 12 to 20 cells (a POP3 download's about 19):
        // one allocation that holds them all. The pool never takes a block back, so a row
        // that outgrew its first block would keep both.
        if (cells.capacity() == 0) cells.reserve(24);
        cells.emplace_back(column, value);
        return;
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const std::pair<uint32_t, uint32_t>& c, uint32_t col) { return c.first < col; });
    if (it != cells.end() && it->first == column)
        it->second = value;
    else
        cells.insert(it, {column, value});
}

void MorkTextParser::CutCell(MorkRow& row, uint32_t column) {
    auto& cells = row.cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const std::pair<uint32_t, uint32_t>& c, uint32_t col) { return c.first < col; });
    if (it != cells.end() && it->first == column) cells.erase(it);
}

bool MorkTextParser::ParseRow(size_t limit, MorkTable* table, MorkScope tableScope, bool cutFromTable, bool member) {
    // At the byte after "[".
    if (!SkipWhite(limit)) return false;
    bool cutAllCells = false;
    if (position < limit && text[position] == '-') {
        cutAllCells = true;
        ++position;
    }
    const size_t idStart = position;
    while (position < limit) {
        const char c = text[position];
        if (c == '(' || c == ']' || c == '[' || c == 0) break;
        ++position;
    }
    if (position >= limit || text[position] == 0) return false;
    Mid mid;
    if (!ParseMid(std::string_view(text).substr(idStart, position - idStart), mid)) return false;
    const MorkScope rowScope = mid.scope ? mid.scope : (table ? tableScope : fallbackScope);
    if (helperStop && rowScope != tableScope) return false;  // a helper reads its table's rows only
    if (SkipsScope(rowScope)) return SkipRowBody(limit);
    MorkRow* row = RowFor(rowScope, mid.id);
    const bool toSink = SinksScope(rowScope);
    if (cutAllCells) {
        row->cells.clear();
        if (toSink) sink->ClearRow(row->sinkRow);
    }
    if (member) {
        MorkTable& holder = table ? *table : store->tables[fallbackScope][0];
        if (cutFromTable) {
            auto scopeIt = holder.rowScopes.find(rowScope);
            if (scopeIt != holder.rowScopes.end()) scopeIt->second.Drop(mid.id);
        } else {
            RowsIn(holder, rowScope).Put(mid.id, row);
        }
    }

    CellText cell;
    bool cutNextCell = false;
    for (;;) {
        if (!Refill()) return false;
        if (toSink && !cutNextCell) SinkPlainCells(limit, *row);
        if (!SkipWhite(limit)) return false;
        if (position >= limit) return false;
        const char c = text[position];
        if (c == ']') {
            ++position;
            return true;
        }
        if (c == '(') {
            if (toSink && !cutNextCell && SinkPlainCell(limit, *row)) continue;
            ++position;
            if (!ReadCell(limit, cell)) return false;
            const bool cut = cutNextCell;
            cutNextCell = false;
            uint64_t column = 0;
            if (!ParseCellId(cell.column, column) || column > 0xFFFFFFFFULL) continue;
            if (toSink) {
                if (!SinkCell(*row, static_cast<uint32_t>(column), cell, cut)) return false;
                continue;
            }
            if (cut) {
                CutCell(*row, static_cast<uint32_t>(column));
                continue;
            }
            const std::string_view value = CellValue(cell);
            if (value.empty()) continue;
            if (cell.valueIsId) {
                Mid valueMid;
                if (!ParseMid(value, valueMid)) return false;
                SetCell(*row, static_cast<uint32_t>(column), valueMid.id);
            } else {
                if (nextLiteralId <= 1) return false;
                --nextLiteralId;
                const auto id = static_cast<uint32_t>(nextLiteralId);
                if (!StoreValue(id, value, cell.valueInScratch || stream)) return false;
                SetCell(*row, static_cast<uint32_t>(column), id);
            }
            continue;
        }
        if (c == '[') {  // row meta: not needed here
            if (!ReadAheadTo("]", position + 1)) return false;
            const size_t end = text.find(']', position + 1);
            if (end == std::string::npos || end >= limit) return false;
            position = end + 1;
            continue;
        }
        if (c == '-') {  // the next cell is cut from the row
            cutNextCell = true;
            ++position;
            continue;
        }
        return false;
    }
}

struct MorkTextParser::STR_SHARE {
    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    static constexpr size_t kNone = static_cast<size_t>(-2);
    virtual ~STR_SHARE() = default;
    STR_FILE_IDENTITY identity;
    uint64_t fileSize = 0;
    // Rows: the helper looks for where its share starts from here.
    size_t guess = 0;
    std::atomic<size_t> start{kUnknown};  // where it starts (kNone: nowhere)
    std::atomic<bool> stop{false};
    bool ok = false;  // the helper read its whole share: to the end of its table, or every cell given
    size_t end = 0;   // rows: where the table ends, its "}"
    std::unique_ptr<MorkTextParser> parser;
    std::thread thread;
};

struct MorkTextParser::STR_VALUE_SHARE : STR_SHARE {
    const uint32_t* first = nullptr;  // the listed cells the helper reads: [first, last)
    const uint32_t* last = nullptr;
};

struct MorkTextParser::STR_ROW_SHARE : STR_SHARE {
    MorkScope scope = 0;
    uint32_t tableId = 0;
    uint64_t skipKind = 0;  // the column id of the skipped kind of tables (0: none known)
    // The helper then read on to tailEnd: the tables of the skipped kind with these ids, which
    // hold nothing (tailEnd is end + 1 when there are none).
    size_t tailEnd = 0;
    std::vector<uint32_t> tailTables;
    std::vector<std::string> scopeNames;  // the scope names the helper met, in their order
    std::unique_ptr<IMorkRowSink> sink;
    MorkTable table;  // the helper's rows as the table lists them
};

void MorkTextParser::LaunchShare(std::unique_ptr<STR_SHARE> s, bool rows) {
    s->identity = stream->Identity();
    s->fileSize = stream->FileSize();
    STR_SHARE* helper = s.get();
    s->thread = std::thread([helper, rows, path = streamedPath] {
        try {
            helper->ok = rows ? helper->parser->ReadShare(path, static_cast<STR_ROW_SHARE&>(*helper))
                              : helper->parser->ReadValueShare(path, static_cast<STR_VALUE_SHARE&>(*helper));
        } catch (const std::exception&) {
            helper->ok = false;
        }
        // The stream's memory is this thread's: it goes before the thread ends.
        helper->parser->stream.reset();
        helper->parser->text = {};
        if (helper->start.load(std::memory_order_relaxed) == STR_SHARE::kUnknown) {
            helper->start.store(STR_SHARE::kNone, std::memory_order_release);
            helper->start.notify_all();
        }
        GiveProcessor();
    });
    if (rows) shareFrom = s->guess;  // a value share is only waited for
    share = std::move(s);
}

bool MorkTextParser::OpenSameFile(const std::string& path, STR_SHARE& s) {
    helperStop = &s.stop;
    stream = std::make_unique<CStream>();
    if (!stream->Open(path)) return false;
    const STR_FILE_IDENTITY identity = stream->Identity();
    return identity.valid && identity == s.identity && stream->FileSize() == s.fileSize;
}

bool MorkTextParser::OpenShare(const std::string& path, STR_SHARE& s, char opener) {
    if (!OpenSameFile(path, s)) return false;
    stream->SkipTo(s.guess);
    text = stream->Text();
    position = s.guess;
    refillFrom = 0;
    if (!Refill()) return false;
    // Thunderbird begins its rows and dictionary cells on lines of their own: whether the
    // opener there really begins one, the parse that reaches it tells.
    const size_t searchEnd = std::min(stream->Loaded(), s.guess + CStream::kPiece);
    size_t p = s.guess;
    for (;;) {
        const void* lineEnd = p < searchEnd ? std::memchr(text.data() + p, '\n', searchEnd - p) : nullptr;
        if (!lineEnd) return false;
        p = static_cast<size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
        while (p < searchEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p < searchEnd && text[p] == opener) break;
    }
    position = p;
    s.start.store(p, std::memory_order_release);
    s.start.notify_all();
    return true;
}

void MorkTextParser::StartShare(size_t limit, MorkScope scope, uint32_t tableId) {
    // Only the first pass of a streamed parse without CR bytes so far (places in the text are
    // places in the file), at the top level, for a table of the sink's scope.
    if (!stream || !deferValues || helperStop || !sink || scope != sinkScope || SkipsScope(scope)) return;
    if (limit - position < shareMinimum || stream->SawCr()) return;
    std::unique_ptr<IMorkRowSink> helperSink = sink->NewHelperSink();
    if (!helperSink || !TakeProcessor(shareAlways)) return;
    try {
        auto s = std::make_unique<STR_ROW_SHARE>();
        s->scope = scope;
        s->tableId = tableId;
        if (!skipKindName.empty()) LookUpColumn(skipKindName, skipKind, skipKindLookedUpAt);
        s->skipKind = skipKind;
        // This thread reads on to the share's start; the helper reads from there to the end of
        // the table and the empty thread tables after it, and it has a thread and its memory to
        // start first: it takes a little less than half of what is left.
        s->guess = position + (limit - position) * 11 / 20;
        s->sink = std::move(helperSink);
        s->parser = std::make_unique<MorkTextParser>(fallbackScope);
        s->parser->SendRowsOfScopeTo(sinkScope, s->sink.get());
        // The kind of tables skipped as this parse knows it: the helper has no column names.
        s->parser->skipKindName = skipKindName;
        s->parser->skipKind = skipKind;
        LaunchShare(std::move(s), true);
    } catch (const std::exception&) {  // no thread: the parse goes on alone
        GiveProcessor();
    }
}

bool MorkTextParser::ReadShare(const std::string& path, STR_ROW_SHARE& s) {
    if (!OpenShare(path, s, '[')) return false;
    store->rowIndex.Reserve(fallbackScope, (text.size() - s.guess) / kBytesPerRow);
    if (!ParseTableItems(text.size(), s.table, s.scope, s.tableId) || stream->SawCr()) return false;
    s.end = position;
    s.tailEnd = position + 1;
    if (s.skipKind != 0) ReadShareTail(s);
    s.scopeNames = scopeNames;
    return !stream->SawCr();
}

size_t MorkTextParser::StartValueShare(const std::vector<uint32_t>& cells) {
    // Places in the text must be places in the file for the helper to find its cells.
    const size_t half = cells.size() / 2;
    if (share || half == 0 || cells.back() - cells.front() < shareMinimum || stream->SawCr() ||
        !TakeProcessor(shareAlways))
        return cells.size();
    try {
        auto s = std::make_unique<STR_VALUE_SHARE>();
        s->first = cells.data() + half;
        s->last = cells.data() + cells.size();
        s->parser = std::make_unique<MorkTextParser>(fallbackScope);
        MorkTextParser& helper = *s->parser;
        helper.neededSet = neededSet;  // read only, by both, until the helper is done
        helper.logValues = true;
        helper.arena.reserve((cells.back() - cells[half]) / 2);
        LaunchShare(std::move(s), false);
        return half;
    } catch (const std::exception&) {
        GiveProcessor();
        return cells.size();
    }
}

bool MorkTextParser::JoinValueShare(bool take) {
    share->thread.join();
    const bool taken = take && share->ok && AdoptValues(*share->parser);
    StopShare();
    return taken;
}

bool MorkTextParser::ReadValueShare(const std::string& path, STR_VALUE_SHARE& s) {
    if (!OpenSameFile(path, s)) return false;
    text = stream->Text();
    refillFrom = 0;
    return ReadListedValues(s.first, s.last) && !stream->SawCr();
}

bool MorkTextParser::ReadShareTail(STR_ROW_SHARE& s) {
    tailTables = &s.tailTables;
    position = s.tailEnd;
    const size_t limit = text.size();
    for (;;) {
        if (!Refill() || !SkipWhite(limit) || position >= limit || text[position] != '{') break;
        if (helperStop->load(std::memory_order_relaxed)) break;
        ++position;
        if (!ParseTable(limit)) break;
        s.tailEnd = position;
    }
    tailTables = nullptr;
    return true;
}

void MorkTextParser::MeetShare(MorkTable& table, MorkScope scope, bool cutNext) {
    auto& s = static_cast<STR_ROW_SHARE&>(*share);
    s.start.wait(STR_SHARE::kUnknown, std::memory_order_acquire);
    const size_t start = s.start.load(std::memory_order_acquire);
    if (start != STR_SHARE::kNone && position < start) {
        shareFrom = start;
        return;
    }
    // The helper's rows are what this parse would read from here only when its share starts
    // at this very item, in the same state: a row of the table that is no cut and not of a
    // skipped kind, with places in the text still places in the file.
    if (start == STR_SHARE::kNone || position != start || cutNext || SkipsKind(table.kind) || stream->SawCr()) {
        StopShare();
        return;
    }
    s.thread.join();
    if (s.ok) AdoptShare(table, scope);  // where it cannot, this parse reads the rows itself
    StopShare();
}

bool MorkTextParser::AdoptShare(MorkTable& table, MorkScope scope) {
    auto& s = static_cast<STR_ROW_SHARE&>(*share);
    MorkTextParser& helper = *s.parser;
    const size_t count = helper.RowCount();
    if (s.table.rowScopes.size() > 1) return false;
    // The helper's rows by the numbers its sink gave them, that is in the order they came. A
    // row this parse has already met is one the helper took for new: its share is dropped.
    std::vector<uint32_t> ids(count);
    uint32_t lowest = UINT32_MAX;
    size_t seen = 0;
    bool bad = false;
    helper.store->rowIndex.ForEach(scope, [&](uint32_t id, const MorkRow* row) {
        if (row->sinkRow >= count) {
            bad = true;
            return;
        }
        ids[row->sinkRow] = id;
        lowest = std::min(lowest, id);
        ++seen;
    });
    if (bad || seen != count) return false;
    // As a rule every id of the share lies above those met so far.
    if (count > 0 && !store->rowIndex.AllBelow(scope, lowest))
        for (const uint32_t id : ids)
            if (store->rowIndex.Find(scope, id)) return false;
    const uint32_t first = sink->Adopt(*s.sink);
    std::vector<MorkRow*> rows(count);
    for (size_t i = 0; i < count; ++i) {
        bool fresh = false;
        MorkRow*& row = store->rowIndex.Emplace(scope, ids[i], fresh);
        row = &store->rows.emplace_back(&store->memory);
        row->sinkRow = first + static_cast<uint32_t>(i);
        rows[i] = row;
    }
    if (!s.table.rowScopes.empty()) {
        const auto& [rowScope, listed] = *s.table.rowScopes.begin();
        MorkRowMap& into = RowsIn(table, rowScope);
        for (const auto& [id, helperRow] : listed) into.Put(id, rows[helperRow->sinkRow]);
    }
    // Scope names the helper met first are this parse's next ones, in the same order.
    for (const std::string& name : s.scopeNames) ScopeOfName(name);
    sharedRows += count;
    // The tables after this one that the helper read change nothing here unless one of them
    // has the id of a table this parse holds (this one included): the parse then reads them.
    if (s.tailEnd > s.end + 1) {
        const MorkTableMap& tablesOfScope = store->tables[scope];
        const bool clash = std::any_of(s.tailTables.begin(), s.tailTables.end(), [&](uint32_t id) {
            return id == s.tableId || tablesOfScope.count(id) != 0;
        });
        if (!clash) {
            resumeAt = s.end + 1;
            resumeTo = s.tailEnd;
        }
    }
    // On after the helper's share, at the table's "}".
    position = s.end;
    stream->SkipTo(position);
    text = stream->Text();
    refillFrom = 0;
    return true;
}

void MorkTextParser::StopShare() {
    if (!share) return;
    share->stop.store(true, std::memory_order_relaxed);
    if (share->thread.joinable()) share->thread.join();
    share.reset();
    shareFrom = static_cast<size_t>(-1);
}

bool MorkTextParser::ParseTableMeta(size_t limit, MorkTable& table) {
    // At the byte after the "{" of a table's meta part; reads its kind.
    CellText cell;
    for (;;) {
        if (!SkipWhite(limit)) return false;
        if (position >= limit || text[position] == 0) return false;
        const char c = text[position];
        if (c == '}') {
            ++position;
            return true;
        }
        if (c == '(') {
            ++position;
            if (!ReadCell(limit, cell)) return false;
            if (cell.column == "k" && cell.valueIsId) {
                Mid kind;
                if (ParseMid(CellValue(cell), kind)) table.kind = kind.id;
            }
            continue;
        }
        if (c == '[') {
            if (!ReadAheadTo("]", position + 1)) return false;
            const size_t end = text.find(']', position + 1);
            if (end == std::string::npos || end >= limit) return false;
            position = end + 1;
            continue;
        }
        ++position;  // the meta row's id ("1:m") and anything else
    }
}

bool MorkTextParser::ParseTable(size_t limit) {
    // At the byte after "{".
    if (!SkipWhite(limit)) return false;
    bool cutAllRows = false;
    if (position < limit && text[position] == '-') {
        cutAllRows = true;
        ++position;
    }
    const size_t idStart = position;
    while (position < limit) {
        const auto c = static_cast<unsigned char>(text[position]);
        if (c == 0 || IsWhite(c) || EndsIdText(c)) break;
        ++position;
    }
    if (position >= limit || text[position] == 0) return false;
    Mid mid;
    if (!ParseMid(std::string_view(text).substr(idStart, position - idStart), mid)) return false;
    const MorkScope scope = mid.scope ? mid.scope : fallbackScope;
    // A helper after its table reads only tables of that table's scope, none cut whole.
    if (tailTables && (cutAllRows || scope != sinkScope)) return false;
    MorkTableMap& tablesOfScope = store->tables[scope];
    const auto known = tablesOfScope.find(mid.id);
    // A table met for the first time is built apart, and joins the store at its end unless
    // it is of a skipped kind and holds nothing (a thread table, one per thread).
    MorkTable fresh;
    MorkTable& table = known != tablesOfScope.end() ? known->second : fresh;
    if (cutAllRows) table.rowScopes.clear();
    {
        // A helper still reading when the table is left in any other way than at a row where
        // its share starts has read for nothing.
        struct SStopShare {
            MorkTextParser& parser;
            ~SStopShare() { parser.StopShare(); }
        } stopShare{*this};
        if (!ParseTableItems(limit, table, scope, mid.id)) return false;
    }
    ++position;  // "}"
    // A skipped table that holds nothing is not kept at all.
    const bool kept = !SkipsKind(table.kind) || !table.rowScopes.empty();
    if (tailTables) {  // a helper after its table: only tables that are not kept
        if (kept) return false;
        tailTables->push_back(mid.id);
        return true;
    }
    if (&table == &fresh) {
        if (kept) tablesOfScope.emplace(mid.id, std::move(fresh));
    } else if (!kept) {
        tablesOfScope.erase(known);
    }
    return true;
}

bool MorkTextParser::ParseTableItems(size_t limit, MorkTable& table, MorkScope scope, uint32_t tableId) {
    bool cutNext = false;
    bool shareTried = false;  // at the table's first row
    for (;;) {
        if (!Refill()) return false;
        if (!SkipWhite(limit)) return false;
        if (position >= limit) return false;
        if (position >= shareFrom) {
            const size_t here = position;
            MeetShare(table, scope, cutNext);
            if (position != here) continue;  // on after the helper's rows
        }
        if (helperStop && helperStop->load(std::memory_order_relaxed)) return false;
        const auto c = static_cast<unsigned char>(text[position]);
        if (c == 0) return false;
        // Its kind is known once its meta part is read (which comes first as a rule).
        const bool member = !SkipsKind(table.kind);
        if (c == '}') return true;
        if (c == '+') {
            ++position;
            continue;
        }
        if (c == '-') {  // the next row leaves the table
            cutNext = true;
            ++position;
            continue;
        }
        if (c == '{') {
            if (helperStop && !tailTables) return false;  // a helper reads its table's rows only
            ++position;
            if (!ParseTableMeta(limit, table)) return false;
            continue;
        }
        if (c == '[') {
            if (tailTables) return false;  // a helper after its table: no rows
            if (!shareTried && !helperStop) {
                shareTried = true;
                if (!share && !cutNext && member && limit == text.size()) StartShare(limit, scope, tableId);
            }
            ++position;
            if (!ParseRow(limit, &table, scope, cutNext, member)) return false;
            cutNext = false;
            continue;
        }
        // A reference to a row by its id.
        const size_t refStart = position;
        while (position < limit) {
            const auto r = static_cast<unsigned char>(text[position]);
            if (r == 0 || IsWhite(r) || EndsIdText(r)) break;
            ++position;
        }
        Mid ref;
        if (!ParseMid(std::string_view(text).substr(refStart, position - refStart), ref)) return false;
        const MorkScope rowScope = ref.scope ? ref.scope : scope;
        if (helperStop && (rowScope != scope || (tailTables && member))) return false;
        if (SkipsScope(rowScope) || !member) {
            cutNext = false;
            continue;
        }
        MorkRow* row = RowFor(rowScope, ref.id);
        if (cutNext) {
            auto scopeIt = table.rowScopes.find(rowScope);
            if (scopeIt != table.rowScopes.end()) scopeIt->second.Drop(ref.id);
        } else {
            RowsIn(table, rowScope).Put(ref.id, row);
        }
        cutNext = false;
    }
}

bool MorkTextParser::ParseGroup(size_t limit) {
    // At "@". A transaction group "@$${ID{@ ... @$$}ID}@" is read only when it was
    // committed: an aborted group ("@$$}~~}@") or one without its end (Thunderbird stopped
    // while writing it) is dropped, as Thunderbird itself does.
    const std::string_view all(text);
    auto skipToNextAt = [&] {
        if (!ReadAheadTo("@", position + 1)) return false;
        const size_t next = text.find('@', position + 1);
        position = (next == std::string::npos || next >= limit) ? limit : next + 1;
        return true;
    };
    if (all.substr(position, 4) != "@$${") return skipToNextAt();
    size_t p = position + 4;
    const size_t idStart = p;
    while (p < limit && HexDigit(static_cast<unsigned char>(text[p])) >= 0) ++p;
    if (p == idStart || all.substr(p, 2) != "{@" || p + 2 > limit) return skipToNextAt();
    uint64_t groupId = 0;
    if (!ParseMorkHex(all.substr(idStart, p - idStart), groupId)) return false;
    const size_t contentStart = p + 2;

    if (!ReadAheadTo("@$$}", contentStart)) return false;
    const size_t endMark = all.substr(0, limit).find("@$$}", contentStart);
    if (endMark != std::string_view::npos && !ReadAheadTo("}@", endMark + 4)) return false;
    if (endMark == std::string_view::npos) {
        position = limit;
        return true;
    }
    size_t q = endMark + 4;
    if (all.substr(q, 4) == "~~}@" && q + 4 <= limit) {
        position = q + 4;
        return true;
    }
    const size_t endIdStart = q;
    while (q < limit && HexDigit(static_cast<unsigned char>(text[q])) >= 0) ++q;
    uint64_t endId = 0;
    if (q == endIdStart || !ParseMorkHex(all.substr(endIdStart, q - endIdStart), endId) || endId != groupId ||
        all.substr(q, 2) != "}@" || q + 2 > limit)
        return false;
    position = contentStart;
    if (!ParseContent(endMark, false)) return false;
    position = q + 2;
    return true;
}

bool MorkTextParser::StoreValue(uint32_t id, std::string_view bytes, bool fromScratch) {
    if (bytes.empty()) return true;
    constexpr size_t kLimit = ValueRef::kInArena;
    if (bytes.size() >= kLimit) return false;
    ValueRef ref;
    ref.length = static_cast<uint32_t>(bytes.size());
    if (fromScratch) {
        if (arena.size() + bytes.size() >= 0xFFFFFFFFu) return false;
        if (arena.size() + bytes.size() > arena.capacity())
            platform::ReserveFilled(arena, std::max(arena.capacity() * 2, arena.size() + bytes.size()));
        else
            platform::PrepareGrowth(arena, arena.size() + bytes.size());
        ref.offset = static_cast<uint32_t>(arena.size());
        ref.length |= ValueRef::kInArena;
        arena.append(bytes.data(), bytes.size());
    } else {
        const size_t offset = static_cast<size_t>(bytes.data() - text.data());
        if (offset + bytes.size() >= 0xFFFFFFFFu) return false;
        ref.offset = static_cast<uint32_t>(offset);
    }
    if (logValues) {
        valueLog.emplace_back(id, ref);
        return true;
    }
    PutValue(id, ref);
    return true;
}

void MorkTextParser::PutValue(uint32_t id, ValueRef ref) {
    auto putDense = [&](std::vector<ValueRef>& dense, size_t index) {
        if (index < dense.size()) {
            dense[index] = ref;
        } else if (index <= dense.size() * 2 + 4096) {
            platform::PrepareGrowth(dense, index + 1);
            dense.resize(index + 1);
            dense[index] = ref;
        } else {
            otherValues[id] = ref;
            return;
        }
        if (!otherValues.empty()) otherValues.erase(id);
    };
    if (id < 0x40000000u)
        putDense(lowValues, id);
    else if (id <= 0x7FFFFFFFu)
        putDense(literalValues, 0x7FFFFFFFu - id);
    else
        otherValues[id] = ref;
}

bool MorkTextParser::AdoptValues(MorkTextParser& helper) {
    // The helper's bytes join the arena whole; its values then point into them.
    for (const auto& [id, ref] : helper.valueLog)
        if (!(ref.length & ValueRef::kInArena)) return false;
    const std::string& bytes = helper.arena;
    if (arena.size() + bytes.size() >= 0xFFFFFFFFu) return false;
    if (arena.size() + bytes.size() > arena.capacity())
        platform::ReserveFilled(arena, std::max(arena.capacity() * 2, arena.size() + bytes.size()));
    else
        platform::PrepareGrowth(arena, arena.size() + bytes.size());
    const auto base = static_cast<uint32_t>(arena.size());
    arena.append(bytes);
    for (auto [id, ref] : helper.valueLog) {
        ref.offset += base;
        PutValue(id, ref);
    }
    sharedValues += helper.valueLog.size();
    return true;
}

const MorkTextParser::ValueRef* MorkTextParser::FindValue(uint32_t id) const {
    const ValueRef* dense = nullptr;
    if (id < 0x40000000u) {
        if (id < lowValues.size()) dense = &lowValues[id];
    } else if (id <= 0x7FFFFFFFu) {
        const size_t index = 0x7FFFFFFFu - id;
        if (index < literalValues.size()) dense = &literalValues[index];
    }
    if (dense && dense->Length()) return dense;
    if (otherValues.empty()) return nullptr;
    auto it = otherValues.find(id);
    return it == otherValues.end() ? nullptr : &it->second;
}

std::string_view MorkTextParser::ValueText(uint32_t id) const {
    const ValueRef* ref = FindValue(id);
    if (!ref) return {};
    const std::string_view source = (ref->length & ValueRef::kInArena) ? std::string_view(arena) : text;
    return std::string_view(source).substr(ref->offset, ref->Length());
}

void MorkTextParser::ReleaseValues() {
    text = {};
    std::string().swap(wholeText);
    std::string().swap(arena);
    std::vector<ValueRef>().swap(lowValues);
    std::vector<ValueRef>().swap(literalValues);
    std::unordered_map<uint32_t, ValueRef>().swap(otherValues);
}

std::string_view MorkTextParser::ColumnName(uint32_t id) const {
    auto it = columnNames.find(id);
    return it == columnNames.end() ? std::string_view() : std::string_view(it->second);
}

const MorkTableMap* MorkTextParser::TablesOfScope(MorkScope scope) const {
    auto it = store->tables.find(scope);
    return it == store->tables.end() ? nullptr : &it->second;
}

const MorkRowMap* MorkTextParser::RowsOfScope(MorkScope rowScope, const MorkTable& table) const {
    auto it = table.rowScopes.find(rowScope);
    return it == table.rowScopes.end() ? nullptr : &it->second;
}

const MorkRow* MorkTextParser::Row(MorkScope scope, uint32_t id) const {
    return store->rowIndex.Find(scope, id);
}
