#pragma once
// Reader of the Mork text format that Thunderbird uses for its summary files (".msf").
// The whole file is held in memory once and parsed in a single pass into a read-only
// store of dictionaries, rows and tables (a large file may instead be read a piece at a
// time: LoadStreamed).
//
// Rows are shared objects identified by (row scope, row id), as in Mork itself: a row
// listed by several tables, or updated later by a transaction group, is one row.
// Tables keep the list of rows they hold.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/FlatMap.h"
#include "platform/Memory.h"

// Scopes are 64-bit: hexadecimal scopes keep their value (below 2^32); a scope written
// as a name ("1:m") gets a key of its own at or above 2^32, so it never meets a number.
using MorkScope = uint64_t;
constexpr MorkScope kMorkNamedScopeBase = 0x100000000ULL;

// Rows and the lists of rows live in the parser's own pool (see MorkTextParser).
struct MorkRow {
    explicit MorkRow(std::pmr::memory_resource* memory) : cells(memory) {}
    // column id → value id, ascending by column id, one entry per column.
    std::pmr::vector<std::pair<uint32_t, uint32_t>> cells;
    // For a row whose cells went to a row sink (see IMorkRowSink): the number the sink gave it.
    uint32_t sinkRow = 0;
};

// Takes the cells of the rows of one scope while they are parsed, in place of the row
// store: such rows keep their place in the tables (and cuts, updates and scopes work on
// them as on any row) but no cells, so a reader fills its own records straight from the
// parse. A literal comes as its text; a dictionary value as its id, whose text the sink
// takes (ValueText) once the parse is over, as the row store's reader would.
class IMorkRowSink {
public:
    virtual ~IMorkRowSink() = default;
    // The parse starts anew: rows numbered so far are gone.
    virtual void Restart() = 0;
    // A row of the scope met for the first time; returns the number the row keeps.
    virtual uint32_t NewRow(uint32_t id) = 0;
    // Whether cells of this column matter at all (others are stepped over unresolved). Asked
    // once a column during a parse: the answer must not change until Restart.
    virtual bool TakesColumn(uint32_t column) = 0;
    virtual void SetCell(uint32_t row, uint32_t column, std::string_view value) = 0;
    virtual void SetCellToValue(uint32_t row, uint32_t column, uint32_t valueId) = 0;
    // Appends the ids of the dictionary values its rows refer to now.
    virtual void NeededValues(std::vector<uint32_t>& ids) const = 0;
    // For a helper thread that reads the later rows of a large table at the same time: a sink
    // of its own for them (nullptr: none). It may look at the parser's column names, which do
    // not change meanwhile, and at nothing this sink changes.
    virtual std::unique_ptr<IMorkRowSink> NewHelperSink() { return nullptr; }
    // The rows of such a helper sink join this one's, after them and in their order; returns
    // the number the first of them has now. A sink that gives helper sinks takes their rows here.
    virtual uint32_t Adopt(IMorkRowSink& helper) {
        (void)helper;
        return 0;
    }
    virtual void CutCell(uint32_t row, uint32_t column) = 0;
    // "[-id ...]": every cell of the row goes.
    virtual void ClearRow(uint32_t row) = 0;
};

// The rows of one scope that a table holds (row id → row), ascending by row id.
class MorkRowMap {
public:
    using value_type = std::pair<uint32_t, const MorkRow*>;
    using const_iterator = std::vector<value_type>::const_iterator;
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const_iterator find(uint32_t id) const;
    void Put(uint32_t id, const MorkRow* row);
    void Drop(uint32_t id);

private:
    std::vector<value_type> entries;  // tables list their rows in ascending order as a rule
};

struct MorkTable {
    uint32_t kind = 0;  // column-space token of the table's kind ("k" meta cell); 0 when none
    std::map<MorkScope, MorkRowMap> rowScopes;  // row scope → rows held by this table
};

using MorkTableMap = std::map<uint32_t, MorkTable>;  // table id → table

class MorkTextParser {
public:
    explicit MorkTextParser(MorkScope fallbackScope = 0x80);
    ~MorkTextParser();
    MorkTextParser(const MorkTextParser&) = delete;
    MorkTextParser& operator=(const MorkTextParser&) = delete;

    // Reads the file and parses it. False when it cannot be opened (errorCode 1) or
    // the parse fails. Never throws.
    bool Load(const std::string& path);
    // Parses bytes already in memory (same rules as Load).
    bool LoadText(std::string bytes);
    // Load for a large file without holding it: the file is read a piece at a time and the
    // pieces parsed go; the value dictionaries are read in a second pass over the file,
    // keeping only the values that rows refer to. False as Load, and also when a row or a
    // value is too long for the pieces or the file changes meanwhile: Load then does it.
    // Not with KeepOnlyRowsOfScope. The pieces go through one window of memory, whatever
    // the size of the file.
    bool LoadStreamed(const std::string& path);

    // Before Load: keep only the rows whose scope is the column named `name` (other rows, and
    // the cells of value dictionaries, are stepped over without being stored). A summary's
    // folder-information row is read this way first, so that a stale summary costs no more
    // than a quick pass. A row cell that refers to a dictionary value then reads as empty.
    void KeepOnlyRowsOfScope(std::string_view name) { keepScopeName = std::string(name); }
    // After such a Load: parses the same bytes again, keeping every row (within the limit
    // of KeepRowsOfFallbackScopeAnd).
    bool ParseAllRows();
    // Before Load: rows of any scope but the fallback scope and the scope that is the column
    // named `name` are stepped over without being stored (Thunderbird's thread rows, which a
    // reader of messages never looks at, are as many as the message rows).
    void KeepRowsOfFallbackScopeAnd(std::string_view name) { alsoKeptScopeName = std::string(name); }
    // Tables of this kind (a column name, such as Thunderbird's per-thread tables) keep no
    // list of their rows; rows defined inside them are still read. Set before Load.
    void SkipTablesOfKind(std::string_view name) { skipKindName = std::string(name); }
    // Before Load: the cells of rows of this scope go to sink (which outlives the parse)
    // instead of the row store.
    void SendRowsOfScopeTo(MorkScope scope, IMorkRowSink* rowSink) {
        sinkScope = scope;
        sink = rowSink;
    }
    // How many times a column id was given a name other than the one it had.
    size_t ColumnRenames() const { return columnRenames; }
    // LoadStreamed with a row sink: a table of the sink's scope with at least this many bytes
    // of the file still ahead when its rows begin has its later rows read by a helper thread at
    // the same time, and so have the value cells read again for the values rows need their
    // later half when they span at least this many bytes; when a processor is free for the
    // helper (always: also without one). The result is the same as without.
    void ShareLargeTables(size_t minimumBytes, bool always = false) {
        shareMinimum = minimumBytes;
        shareAlways = always;
    }
    static constexpr size_t kShareMinimum = 2 * 1024 * 1024;
    // Rows and values of the last parse that a helper read (0 when none did).
    size_t SharedRows() const { return sharedRows; }
    size_t SharedValues() const { return sharedValues; }
    // Frees the file's text and the value texts (ValueText is empty afterwards); the rows
    // and tables stay.
    void ReleaseValues();

    const MorkTableMap* TablesOfScope(MorkScope scope) const;
    const MorkRowMap* RowsOfScope(MorkScope rowScope, const MorkTable& table) const;
    // Empty when the id has no entry.
    std::string_view ValueText(uint32_t id) const;
    std::string_view ColumnName(uint32_t id) const;
    const std::map<uint32_t, std::string>& ColumnNames() const { return columnNames; }
    // The key of a scope written as a name; 0 when no such name was met.
    MorkScope NamedScope(std::string_view name) const;
    // The row with this scope and id wherever it is held; nullptr when there is none.
    const MorkRow* Row(MorkScope scope, uint32_t id) const;
    // Number of rows in the store (each row once).
    size_t RowCount() const { return store->rows.size(); }

    // 0 no error, 1 the file cannot be opened, 3 an unexpected byte at top level.
    int errorCode = 0;
    // Id for the next literal value met inside a row; decremented before each use.
    int32_t nextLiteralId = 0x7FFFFFFF;

private:
    // Eight bytes a value (Thunderbird's summaries hold some ten dictionary values a message):
    // files and arenas are below 4 GiB (a larger one fails the parse).
    struct ValueRef {
        uint32_t offset = 0;
        uint32_t length = 0;  // 0: no entry (empty values are never stored); top bit: in the arena
        static constexpr uint32_t kInArena = 0x80000000u;
        uint32_t Length() const { return length & ~kInArena; }
    };
    struct Mid {
        uint32_t id = 0;
        MorkScope scope = 0;  // 0: none given
    };
    struct CellText {
        std::string_view column;  // into text, or into columnBytes when white space split it
        std::string columnBytes;
        bool columnIsId = false;
        bool valueIsId = false;
        bool hasSeparator = false;
        // The value is [valueStart, valueEnd) of text when it had no escapes, else scratch.
        bool valueInScratch = false;
        size_t valueStart = 0, valueEnd = 0;
    };

    void Reset();
    bool Parse();
    bool ParseContent(size_t limit, bool topLevel);
    // Streaming: the bytes from position some way on are read, and those well before it go.
    // Called before every item of the text: the usual case (enough is read) is a comparison.
    bool Refill() { return position < refillFrom || RefillNow(); }
    bool RefillNow();
    size_t refillFrom = static_cast<size_t>(-1);  // Refill reads more once position gets here
    // Streaming: reads on until needle occurs at or after from (or the file ends).
    bool ReadAheadTo(std::string_view needle, size_t from);
    // Streaming: the second pass, over the value cells the first one listed.
    bool ReadNeededValues();
    // The needed values of the listed cells [cell, end), which ascend.
    bool ReadListedValues(const uint32_t* cell, const uint32_t* end);
    // Skips white space and "//" comments; false on a bad "/". Items mostly follow one
    // another with nothing between them: that case is one comparison here.
    bool SkipWhite(size_t limit) {
        if (position < limit) {
            const auto c = static_cast<unsigned char>(text[position]);
            if (c > ' ' && c != '/' && c != 127) return true;
        }
        return SkipWhiteOn(limit);
    }
    bool SkipWhiteOn(size_t limit);
    bool ParseComment(size_t limit);
    bool ParseDict(size_t limit);
    bool ParseTable(size_t limit);
    // The items of a table after its id, up to its "}" (not taken).
    bool ParseTableItems(size_t limit, MorkTable& table, MorkScope scope, uint32_t tableId);
    // What a helper thread reads of a large table or value dictionary (see ShareLargeTables).
    struct STR_SHARE;
    struct STR_VALUE_SHARE;
    struct STR_ROW_SHARE;
    // Runs the helper (rows: ReadShare, else ReadValueShare) on a thread of its own.
    void LaunchShare(std::unique_ptr<STR_SHARE> s, bool rows);
    // The helper's side: opens the file as it was for this parse.
    bool OpenSameFile(const std::string& path, STR_SHARE& s);
    // And finds where its share starts, the first line after the guess that starts with opener.
    bool OpenShare(const std::string& path, STR_SHARE& s, char opener);
    // Reading the listed value cells again for the values rows need: a helper reads their
    // later half, from the cell whose place this returns (the cells' count when none does).
    size_t StartValueShare(const std::vector<uint32_t>& cells);
    bool ReadValueShare(const std::string& path, STR_VALUE_SHARE& s);
    // Waits for that helper; with take, its values join this parse's (false when they cannot).
    bool JoinValueShare(bool take);
    // At the first row of a table: starts a helper when the table qualifies.
    void StartShare(size_t limit, MorkScope scope, uint32_t tableId);
    // At an item at or after shareFrom: takes the helper's rows when its share starts right
    // here, drops them when it cannot start here any more.
    void MeetShare(MorkTable& table, MorkScope scope, bool cutNext);
    // After the table, the helper read on: the tables of the skipped kind that follow it, as
    // long as they hold nothing (Thunderbird's thread tables).
    bool ReadShareTail(STR_ROW_SHARE& s);
    bool AdoptShare(MorkTable& table, MorkScope scope);
    // Stops the helper and drops its rows.
    void StopShare();
    // The helper's side, on its own thread with a parser of its own: the rows of the table
    // from the first row at a line start after the share's guess to the table's end.
    bool ReadShare(const std::string& path, STR_ROW_SHARE& s);
    bool ParseRow(size_t limit, MorkTable* table, MorkScope tableScope, bool cutFromTable, bool member = true);
    bool ParseTableMeta(size_t limit, MorkTable& table);
    bool ParseGroup(size_t limit);
    // With KeepOnlyRowsOfScope: true when rows of this scope are not stored.
    bool SkipsScope(MorkScope scope);
    // With SkipTablesOfKind: true when a table of this kind keeps no rows.
    bool SkipsKind(uint32_t kind);
    // Sets id to the column id of name once that name has been met.
    void LookUpColumn(const std::string& name, uint64_t& id, size_t& lookedUpAt) const;
    // Steps over the rest of a row (after its id) without storing it.
    bool SkipRowBody(size_t limit);
    bool SkipCell(size_t limit);
    // White space and cells one after another, stepped over as the item loops step over them
    // but without their round for each, as far as the text is read ahead (refillFrom); listed
    // (when given) gets where each cell starts. Stops before anything else, and before a cell
    // that does not end: the item loop then meets it as it would have.
    void SkipCellRun(size_t limit, std::vector<uint32_t>* listed);
    // In such a run: steps over white space up to end; true at a "(" before end.
    bool AtRunCell(size_t end);
    // Quick pass: reads the value dictionaries it stepped over when a kept row needs them.
    bool ReadSkippedValuesOfKeptRows();
    // Reads one "( ... )" cell starting after "("; fills cell.
    bool ReadCell(size_t limit, CellText& cell);
    // ReadCell's quick way for a cell without escapes; false (nothing read) for any other.
    bool ReadPlainCell(size_t limit, CellText& cell);
    std::string_view CellValue(const CellText& cell) const;
    bool ParseMid(std::string_view text, Mid& mid);
    MorkScope ScopeOfName(std::string_view name);
    MorkRow* RowFor(MorkScope scope, uint32_t id);
    bool SinksScope(MorkScope scope) const { return sink && scope == sinkScope; }
    // The sink's TakesColumn, asked once a column (below 4096; above, every time). Asked for
    // every cell of every message row: kept inline where the compiler would call it.
    [[gnu::always_inline]] bool SinkTakes(uint32_t column) {
        if (column < sinkTakes.size() && sinkTakes[column] >= 0) return sinkTakes[column] == 1;
        return AskSinkTakes(column);
    }
    bool AskSinkTakes(uint32_t column);
    std::vector<int8_t> sinkTakes;  // by column: -1 not asked yet, else the answer
    // A cell of a row whose cells go to the sink.
    bool SinkCell(MorkRow& row, uint32_t column, const CellText& cell, bool cut);
    // At "(" of such a row: reads and sinks a cell of the usual plain form; false (nothing
    // read) for any other.
    bool SinkPlainCell(size_t limit, MorkRow& row);
    // The same for the cells of that form one after another and the white space between them,
    // as far as the text is read ahead; stops before anything else.
    void SinkPlainCells(size_t limit, MorkRow& row);
    MorkRowMap& RowsIn(MorkTable& table, MorkScope rowScope);
    static void SetCell(MorkRow& row, uint32_t column, uint32_t value);
    static void CutCell(MorkRow& row, uint32_t column);
    // False when the value cannot be kept (its place does not fit into a ValueRef).
    bool StoreValue(uint32_t id, std::string_view bytes, bool fromScratch);
    void PutValue(uint32_t id, ValueRef ref);
    // A helper reading values: each value kept, in its order (its bytes in the arena).
    std::vector<std::pair<uint32_t, ValueRef>> valueLog;
    bool logValues = false;
    // The values of a helper's share, after those kept so far.
    bool AdoptValues(MorkTextParser& helper);
    const ValueRef* FindValue(uint32_t id) const;

    MorkScope fallbackScope;
    std::string streamedPath;  // the file LoadStreamed reads
    std::unique_ptr<STR_SHARE> share;
    size_t shareFrom = static_cast<size_t>(-1);  // items of the table or dictionary from here on meet the share
    size_t shareMinimum = kShareMinimum;
    bool shareAlways = false;
    size_t sharedRows = 0;
    size_t sharedValues = 0;
    const std::atomic<bool>* helperStop = nullptr;  // set on a helper's parser: it reads its share only
    std::vector<uint32_t>* tailTables = nullptr;    // a helper after its table: the ids of the tables read
    // A parse that took a helper's tables after the table it shared goes on at resumeTo once
    // it has left that table at resumeAt.
    size_t resumeAt = static_cast<size_t>(-1);
    size_t resumeTo = 0;
    MorkScope sinkScope = 0;
    IMorkRowSink* sink = nullptr;
    size_t columnRenames = 0;
    class CStream;
    std::unique_ptr<CStream> stream;  // while LoadStreamed runs
    bool deferValues = false;          // value dictionaries stepped over, their places kept
    // The only values the second pass keeps: a bit per id below kDenseIds, the rest ascending.
    struct STR_NEEDED_VALUES {
        static constexpr uint32_t kDenseIds = 1u << 26;
        std::vector<uint64_t> bits;
        std::vector<uint32_t> others;
        void Take(std::vector<uint32_t>& ids);
        bool Has(uint32_t id) const {
            if (id < kDenseIds) return id / 64 < bits.size() && (bits[id / 64] >> (id % 64) & 1);
            return std::binary_search(others.begin(), others.end(), id);
        }
    };
    STR_NEEDED_VALUES neededValues;
    const STR_NEEDED_VALUES* neededSet = &neededValues;  // a helper's: those of the parse it helps
    bool valuesAgain = false;  // dictionaries read a second time, for their values only
    // In the second pass, at "(" of a listed value cell: its value is kept when its id is
    // needed. False when the cell is damaged or the value cannot be kept.
    bool TakeNeededValue(size_t limit, CellText& cell);
    // The same for a cell whose id is plainly written ("hex=") and whose value has no escape;
    // false (nothing done) for any other cell, and for a value that cannot be kept (the full
    // reading then fails as well).
    bool TakePlainValue(size_t limit);
    // A streamed parse's value cells stepped over: where each begins (at its "("), ascending.
    std::vector<uint32_t> skippedCells;
    std::string keepScopeName;
    // The quick pass's value dictionaries stepped over: where they begin (after "<").
    std::vector<size_t> skippedDicts;
    bool dictionariesRead = false;     // the quick pass read every dictionary whole
    bool skipDictionaries = false;     // ParseAllRows after such a pass
    MorkScope keepScope = 0;
    size_t keepScopeLookedUpAt = static_cast<size_t>(-1);  // columnNames size at the last lookup
    std::string alsoKeptScopeName;
    uint64_t alsoKeptScope = 0;
    size_t alsoKeptScopeLookedUpAt = static_cast<size_t>(-1);
    std::string skipKindName;
    uint64_t skipKind = 0;
    size_t skipKindLookedUpAt = static_cast<size_t>(-1);
    std::string wholeText;  // the file's text (Load, LoadText)
    std::string_view text;  // the bytes parsed: wholeText or the stream's
    size_t position = 0;
    std::string scratch;  // decoded bytes of the cell being read
    std::string arena;    // values that needed unescaping, and every value of a streamed file

    std::map<uint32_t, std::string> columnNames;
    // Value texts: dense vectors for the usual id ranges (dictionary ids counted up from 0,
    // literal ids counted down from 0x7FFFFFFE), a hash map for the rest.
    std::vector<ValueRef> lowValues;
    std::vector<ValueRef> literalValues;  // index 0x7FFFFFFF - id
    std::unordered_map<uint32_t, ValueRef> otherValues;

    // The rows, their index and the tables' lists of rows: many small blocks that all go
    // at once with the parser. They come from a pool of whole pages of their own, so that
    // none of them lies between the blocks of the records a caller makes from the rows
    // (which would keep those pages from ever going back).
    // Rows by (scope, id). Thunderbird writes the rows of a scope in ascending order of
    // their ids as a rule: such a row is appended to a sorted list, where a row met again is
    // found by a binary search, and a new one by a comparison with the last. A hash map,
    // whose look-ups land anywhere in a large array, holds only the rows met out of order.
    class CRowIndex {
    public:
        // Room for count rows of scope, the one most rows are of (taken as the rows come).
        void Reserve(MorkScope scope, size_t count) {
            mainScope = scope;
            expectedRows = count;
        }
        // The row of (scope, id); a null one is added when there is none (fresh tells which).
        MorkRow*& Emplace(MorkScope scope, uint32_t id, bool& fresh);
        MorkRow* Find(MorkScope scope, uint32_t id) const;
        // Whether every row of scope has an id below id.
        bool AllBelow(MorkScope scope, uint32_t id) const;

        struct IdHash {
            uint64_t operator()(uint32_t id) const { return id; }
        };
        struct STR_SCOPE_ROWS {
            MorkScope scope = 0;
            std::vector<std::pair<uint32_t, MorkRow*>> ascending;  // each id above all before it
            CFlatMap<uint32_t, MorkRow*, IdHash> others;           // ids below the last ascending one
        };
        // Every row of scope with its id.
        template <typename F>
        void ForEach(MorkScope scope, F&& f) const {
            const STR_SCOPE_ROWS* rows = Rows(scope);
            if (!rows) return;
            for (const auto& [id, row] : rows->ascending) f(id, row);
            rows->others.ForEach(f);
        }

    private:
        STR_SCOPE_ROWS& RowsOf(MorkScope scope);  // added when there is none
        const STR_SCOPE_ROWS* Rows(MorkScope scope) const;
        std::deque<STR_SCOPE_ROWS> scopes;  // few: searched from the one used last
        STR_SCOPE_ROWS* last = nullptr;
        MorkScope mainScope = 0;
        size_t expectedRows = 0;
    };
    struct STR_ROW_STORE {
        std::pmr::monotonic_buffer_resource memory{256 * 1024, platform::PageMemory()};
        std::pmr::deque<MorkRow> rows{&memory};
        CRowIndex rowIndex;
        std::map<MorkScope, MorkTableMap> tables;
    };
    std::unique_ptr<STR_ROW_STORE> store = std::make_unique<STR_ROW_STORE>();
    std::vector<std::string> scopeNames;
};

// Reads a hexadecimal number from the start of text (leading white space skipped).
// False when no digit is found or the number does not fit into 64 bits.
bool ParseMorkHex(std::string_view text, uint64_t& value);
