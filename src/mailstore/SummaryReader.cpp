#include "mailstore/SummaryReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/Text.h"
#include "mailstore/MorkParser.h"
#include "platform/Memory.h"

namespace {

constexpr MorkScope kMessageScope = 0x80;
constexpr std::string_view kMessagesTableKind = "ns:msg:db:table:kind:msgs";
constexpr std::string_view kFolderInfoScopeName = "ns:msg:db:row:scope:dbfolderinfo:all";
// Thunderbird keeps a table per thread besides the table of all messages; the records come
// from the latter, so the thread tables' row lists are not kept.
constexpr std::string_view kThreadTableKind = "ns:msg:db:table:kind:thread";

enum class Field { Sender, Subject, Recipients, CcList, BccList, Date, MsgOffset, Size, StatusOffset, MessageId, StoreToken };

struct FieldName {
    std::string_view name;
    Field field;
};

constexpr std::array<FieldName, 11> kFieldNames{{
    {"sender", Field::Sender},
    {"subject", Field::Subject},
    {"recipients", Field::Recipients},
    {"ccList", Field::CcList},
    {"bccList", Field::BccList},
    {"date", Field::Date},
    {"msgOffset", Field::MsgOffset},
    {"size", Field::Size},
    {"statusOfset", Field::StatusOffset},
    {"message-id", Field::MessageId},
    {"storeToken", Field::StoreToken},
}};

bool ParseDecimal(std::string_view text, uint64_t& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool ToFileNumber(uint64_t value, int64_t& out) {
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(value);
    return true;
}

// A summary text as UTF-8 (AnsiToUtf8), without a copy in between for plain ASCII.
void SetText(CText& into, std::string_view value) {
    if (IsAscii(value) && value.find('\0') == std::string_view::npos)
        into = value;
    else
        into = AnsiToUtf8(value);
}

// The field a column of this name fills; false for any other column.
bool FieldOfName(std::string_view name, Field& field) {
    const std::string text = AnsiToUtf8(name);
    for (const auto& f : kFieldNames)
        if (EqualsNoCase(text, f.name)) {
            field = f.field;
            return true;
        }
    return false;
}

bool IsHeaderText(Field f) { return f <= Field::BccList; }

// Column ids whose names the reader knows, ascending by id.
std::vector<std::pair<uint32_t, Field>> KnownColumns(const MorkTextParser& parser) {
    std::vector<std::pair<uint32_t, Field>> known;
    for (const auto& [id, name] : parser.ColumnNames())
        if (Field f; FieldOfName(name, f)) known.emplace_back(id, f);
    return known;
}

uint32_t ColumnIdOf(const MorkTextParser& parser, std::string_view name, bool& found) {
    found = false;
    for (const auto& [id, columnName] : parser.ColumnNames())
        if (columnName == name) {
            found = true;
            return id;
        }
    return 0;
}

// What a message row says, in the form the records take it.
struct STR_SUMMARY_ROW {
    CText from, subject, to, cc, bcc, messageId;
    int64_t offset = 0;  // from msgOffset
    int64_t size = 0;
    int64_t statusOffset = 0;
    int64_t storeToken = 0;
    uint32_t date = 0;
    bool haveMsgOffset = false;
    bool haveStoreToken = false;
};

// A field as a row without its cell has it.
void ClearField(STR_SUMMARY_ROW& r, Field field) {
    switch (field) {
        case Field::Sender: r.from.clear(); break;
        case Field::Subject: r.subject.clear(); break;
        case Field::Recipients: r.to.clear(); break;
        case Field::CcList: r.cc.clear(); break;
        case Field::BccList: r.bcc.clear(); break;
        case Field::MessageId: r.messageId.clear(); break;
        case Field::Date: r.date = 0; break;
        case Field::MsgOffset:
            r.offset = 0;
            r.haveMsgOffset = false;
            break;
        case Field::Size: r.size = 0; break;
        case Field::StatusOffset: r.statusOffset = 0; break;
        case Field::StoreToken:
            r.storeToken = 0;
            r.haveStoreToken = false;
            break;
    }
}

// A cell's value into its field (a later cell of the column replaces an earlier one whole).
void TakeCell(STR_SUMMARY_ROW& r, Field field, std::string_view value) {
    ClearField(r, field);
    uint64_t number = 0;
    int64_t fileNumber = 0;
    switch (field) {
        case Field::Sender: SetText(r.from, value); break;
        case Field::Subject: SetText(r.subject, value); break;
        case Field::Recipients: SetText(r.to, value); break;
        case Field::CcList: SetText(r.cc, value); break;
        case Field::BccList: SetText(r.bcc, value); break;
        case Field::MessageId: SetText(r.messageId, value); break;
        case Field::Date:
            if (ParseMorkHex(value, number)) r.date = static_cast<uint32_t>(number);
            break;
        case Field::MsgOffset:
            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber)) {
                r.offset = fileNumber;
                r.haveMsgOffset = true;
            }
            break;
        case Field::Size:
            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber)) r.size = fileNumber;
            break;
        case Field::StatusOffset:
            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber)) r.statusOffset = fileNumber;
            break;
        case Field::StoreToken:
            if (ParseDecimal(value, number) && ToFileNumber(number, fileNumber)) {
                r.storeToken = fileNumber;
                r.haveStoreToken = true;
            }
            break;
    }
}

// The fields of a row held in the row store.
STR_SUMMARY_ROW RowFromCells(const MorkTextParser& parser, const std::vector<std::pair<uint32_t, Field>>& known,
                             const MorkRow& row, bool headerTexts) {
    STR_SUMMARY_ROW r;
    // Both lists ascend by column id: walk them together.
    auto k = known.begin();
    for (const auto& [column, valueId] : row.cells) {
        while (k != known.end() && k->first < column) ++k;
        for (auto f = k; f != known.end() && f->first == column; ++f)
            if (headerTexts || !IsHeaderText(f->second)) TakeCell(r, f->second, parser.ValueText(valueId));
    }
    return r;
}

constexpr size_t kFieldCount = kFieldNames.size();

// A message row while the summary is parsed: its fields, and the dictionary values some of
// them are to take once the parse is over.
struct STR_FILLED_ROW {
    STR_SUMMARY_ROW fields;
    std::array<uint32_t, kFieldCount> valueIds{};
    uint16_t pending = 0;  // bit per field: valueIds holds its value
};

// Fills the fields of the message rows while the summary is parsed (the parser keeps no
// cells of them): the lean way of a scan.
class CSummaryRowFiller final : public IMorkRowSink {
public:
    CSummaryRowFiller(const MorkTextParser& parser, bool headerTexts) : parser(parser), headerTexts(headerTexts) {}

    void Restart() override {
        chunks.clear();
        count = 0;
        fieldOf.clear();
        otherFieldOf.clear();
    }
    uint32_t NewRow(uint32_t) override {
        if (count % kChunk == 0) {
            // The chunk's pages at once (its rows are written right after).
            std::vector<STR_FILLED_ROW> chunk;
            platform::ReserveFilled(chunk, kChunk);
            chunk.resize(kChunk);
            chunks.push_back(std::move(chunk));
        }
        return static_cast<uint32_t>(count++);
    }
    bool TakesColumn(uint32_t column) override { return TakenField(column) >= 0; }
    void SetCell(uint32_t row, uint32_t column, std::string_view value) override {
        const int field = TakenField(column);
        STR_FILLED_ROW& r = Filled(row);
        r.pending &= static_cast<uint16_t>(~(1u << field));
        TakeCell(r.fields, static_cast<Field>(field), value);
    }
    void SetCellToValue(uint32_t row, uint32_t column, uint32_t valueId) override {
        const int field = TakenField(column);
        STR_FILLED_ROW& r = Filled(row);
        r.pending |= static_cast<uint16_t>(1u << field);
        r.valueIds[static_cast<size_t>(field)] = valueId;
    }
    void CutCell(uint32_t row, uint32_t column) override {
        const int field = TakenField(column);
        STR_FILLED_ROW& r = Filled(row);
        r.pending &= static_cast<uint16_t>(~(1u << field));
        ClearField(r.fields, static_cast<Field>(field));
    }
    void ClearRow(uint32_t row) override { Filled(row) = STR_FILLED_ROW{}; }
    void NeededValues(std::vector<uint32_t>& ids) const override {
        size_t more = 0;
        for (size_t row = 0; row < count; ++row)
            more += static_cast<size_t>(__builtin_popcount(chunks[row / kChunk][row % kChunk].pending));
        platform::ReserveFilled(ids, ids.size() + more);
        for (size_t row = 0; row < count; ++row) {
            const STR_FILLED_ROW& r = chunks[row / kChunk][row % kChunk];
            for (size_t f = 0; f < kFieldCount; ++f)
                if (r.pending & (1u << f)) ids.push_back(r.valueIds[f]);
        }
    }

    // After the parse, while the parser still holds the values: the fields that refer to
    // dictionary values take them.
    void TakeValues() {
        for (size_t row = 0; row < count; ++row) {
            STR_FILLED_ROW& r = chunks[row / kChunk][row % kChunk];
            for (size_t f = 0; f < kFieldCount; ++f)
                if (r.pending & (1u << f)) TakeCell(r.fields, static_cast<Field>(f), parser.ValueText(r.valueIds[f]));
            r.pending = 0;
        }
    }

    std::unique_ptr<IMorkRowSink> NewHelperSink() override {
        return std::make_unique<CSummaryRowFiller>(parser, headerTexts);
    }
    uint32_t Adopt(IMorkRowSink& helperSink) override {
        auto& helper = static_cast<CSummaryRowFiller&>(helperSink);  // made by NewHelperSink
        // The helper's chunks join whole after the last chunk, whose rows left unused (had
        // already, as every chunk is had whole) belong to no row.
        count = chunks.size() * kChunk;
        const auto first = static_cast<uint32_t>(count);
        for (auto& chunk : helper.chunks) chunks.push_back(std::move(chunk));
        count += helper.count;
        // What the helper took each column for is checked by Sure as well.
        for (size_t column = 0; column < helper.fieldOf.size(); ++column) {
            if (helper.fieldOf[column] == kNotLookedUp) continue;
            if (column >= fieldOf.size()) fieldOf.resize(column + 1, kNotLookedUp);
            if (fieldOf[column] == kNotLookedUp) fieldOf[column] = helper.fieldOf[column];
        }
        otherFieldOf.insert(helper.otherFieldOf.begin(), helper.otherFieldOf.end());
        helper.Restart();
        return first;
    }

    STR_SUMMARY_ROW& Row(uint32_t row) { return Filled(row).fields; }

    // After the parse: true when the rows hold what the row store would give. Not so when a
    // column got its name (or a new one) after rows were read, when two columns fill one
    // field (the row store lets the higher column id win), or when the folder-information
    // rows are message rows.
    bool Sure() const {
        if (parser.ColumnRenames() != 0) return false;
        const auto known = KnownColumns(parser);
        for (size_t i = 0; i < known.size(); ++i)
            for (size_t j = i + 1; j < known.size(); ++j)
                if (known[i].second == known[j].second) return false;
        auto sameNow = [&](uint32_t column, int taken) { return TakenFieldByName(column) == taken; };
        for (size_t column = 0; column < fieldOf.size(); ++column)
            if (fieldOf[column] != kNotLookedUp && !sameNow(static_cast<uint32_t>(column), fieldOf[column])) return false;
        for (const auto& [column, taken] : otherFieldOf)
            if (!sameNow(column, taken)) return false;
        bool found = false;
        const uint32_t folderScope = ColumnIdOf(parser, kFolderInfoScopeName, found);
        return !found || folderScope != kMessageScope;
    }

private:
    static constexpr size_t kChunk = 1024;
    static constexpr int8_t kNotLookedUp = -2;

    // The field a column fills as the reader takes it, -1 for none.
    int TakenFieldByName(uint32_t column) const {
        Field f;
        if (!FieldOfName(parser.ColumnName(column), f) || (!headerTexts && IsHeaderText(f))) return -1;
        return static_cast<int>(f);
    }
    int TakenField(uint32_t column) {
        if (column < 4096) {
            if (column >= fieldOf.size()) fieldOf.resize(column + 1, kNotLookedUp);
            if (fieldOf[column] == kNotLookedUp) fieldOf[column] = static_cast<int8_t>(TakenFieldByName(column));
            return fieldOf[column];
        }
        const auto it = otherFieldOf.find(column);
        if (it != otherFieldOf.end()) return it->second;
        return otherFieldOf[column] = TakenFieldByName(column);
    }

    const MorkTextParser& parser;
    const bool headerTexts;
    STR_FILLED_ROW& Filled(uint32_t row) { return chunks[row / kChunk][row % kChunk]; }

    std::vector<std::vector<STR_FILLED_ROW>> chunks;  // no block moves while rows are added
    size_t count = 0;
    std::vector<int8_t> fieldOf;  // by column id
    std::unordered_map<uint32_t, int> otherFieldOf;
};

// The records of the message rows (row scope 0x80) of the messages tables: from the row
// store, or from filled when the rows went there.
int CollectRecords(CRecordIds& ids, const MorkTextParser& parser, const STR_MAILFOLDER& node, MessageArray& out,
                   bool headerTexts, CSummaryRowFiller* filled) {
    const MorkTableMap* tables = parser.TablesOfScope(kMessageScope);
    if (!tables) return 0;

    // Thunderbird lists every message in its table of kind "msgs"; the thread tables of
    // the same scope hold the same rows again. Without kinds every table counts.
    std::vector<const MorkTable*> chosen;
    for (const auto& [id, table] : *tables)
        if (table.kind && parser.ColumnName(table.kind) == kMessagesTableKind) chosen.push_back(&table);
    if (chosen.empty())
        for (const auto& [id, table] : *tables) chosen.push_back(&table);

    const auto known = filled ? std::vector<std::pair<uint32_t, Field>>() : KnownColumns(parser);
    size_t rowCount = 0;
    for (const MorkTable* table : chosen)
        if (const MorkRowMap* rows = parser.RowsOfScope(kMessageScope, *table)) rowCount += rows->size();
    platform::ReserveFilled(out, out.size() + rowCount);
    // A row listed by several chosen tables is one stored message; one table (Thunderbird's
    // way) lists each row once.
    std::unordered_set<const MorkRow*> seen;
    if (chosen.size() > 1) seen.reserve(rowCount);
    const CMailfolderRef shared(node);  // one node for every record of the summary
    int count = 0;
    for (const MorkTable* table : chosen) {
        const MorkRowMap* rows = parser.RowsOfScope(kMessageScope, *table);
        if (!rows) continue;
        for (const auto& [rowId, row] : *rows) {
            if (chosen.size() > 1 && !seen.insert(row).second) continue;  // one stored message, one record
            STR_MESSAGE& m = out.emplace_back();
            StartMessageRecord(ids, m);
            m.mailfolder = shared;
            m.messageKey = std::to_string(rowId);
            STR_SUMMARY_ROW fromCells;
            if (!filled) fromCells = RowFromCells(parser, known, *row, headerTexts);
            STR_SUMMARY_ROW& r = filled ? filled->Row(row->sinkRow) : fromCells;
            if (!r.haveMsgOffset) {
                // A row that tells no position cannot be found in the mailfolder.
                if (!r.haveStoreToken) {
                    out.pop_back();
                    continue;
                }
                r.offset = r.storeToken;
            }
            if (r.size == 0) {
                out.pop_back();
                continue;
            }
            m.from = std::move(r.from);
            m.subject = std::move(r.subject);
            m.to = std::move(r.to);
            m.cc = std::move(r.cc);
            m.bcc = std::move(r.bcc);
            m.messageId = std::move(r.messageId);
            m.date = r.date;
            m.offset = r.offset;
            m.size = r.size;
            m.statusOffset = r.statusOffset;
            ++count;
        }
    }
    return count;
}

// After a parse with the message rows going to filler: the rows take their values. Unless
// they are sure to be what the row store gives, the summary at path is parsed again
// without the filler (filled false).
bool FinishFilling(MorkTextParser& parser, CSummaryRowFiller& filler, const std::string& path, bool& filled) {
    filled = filler.Sure();
    if (filled) {
        filler.TakeValues();
        return true;
    }
    parser.SendRowsOfScopeTo(0, nullptr);
    return parser.Load(path);
}

}  // namespace

int CollectSummaryRecords(CRecordIds& ids, const MorkTextParser& parser, const STR_MAILFOLDER& node,
                          MessageArray& out, bool headerTexts) {
    return CollectRecords(ids, parser, node, out, headerTexts, nullptr);
}

int ReadSummary(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out) {
    const size_t before = out.size();
    try {
        MorkTextParser parser(kMessageScope);
        CSummaryRowFiller filler(parser, true);
        parser.SkipTablesOfKind(kThreadTableKind);
        parser.KeepRowsOfFallbackScopeAnd(kFolderInfoScopeName);
        parser.SendRowsOfScopeTo(kMessageScope, &filler);
        bool filled = false;
        if ((!parser.LoadStreamed(node.summaryPath) && !parser.Load(node.summaryPath)) ||
            !FinishFilling(parser, filler, node.summaryPath, filled))
            return -1;
        if (filled) parser.ReleaseValues();
        return CollectRecords(ids, parser, node, out, true, filled ? &filler : nullptr);
    } catch (const std::exception&) {  // out of memory: nothing is appended
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(std::min(before, out.size())), out.end());
        return -1;
    }
}

bool SummaryFolderSize(const MorkTextParser& parser, uint64_t& folderSize) {
    bool found = false;
    const uint32_t scopeId = ColumnIdOf(parser, kFolderInfoScopeName, found);
    if (!found) return false;
    std::vector<uint32_t> sizeColumns;
    for (const auto& [id, name] : parser.ColumnNames())
        if (EqualsNoCase(name, "folderSize")) sizeColumns.push_back(id);
    if (sizeColumns.empty()) return false;

    auto sizeOfRow = [&](const MorkRow& row) {
        for (const auto& [column, valueId] : row.cells)
            if (std::find(sizeColumns.begin(), sizeColumns.end(), column) != sizeColumns.end() &&
                ParseMorkHex(parser.ValueText(valueId), folderSize))
                return true;
        return false;
    };
    const MorkScope scope = scopeId;
    if (const MorkRow* row = parser.Row(scope, 1); row && sizeOfRow(*row)) return true;
    if (const MorkTableMap* tables = parser.TablesOfScope(scope))
        for (const auto& [tableId, table] : *tables)
            if (const MorkRowMap* rows = parser.RowsOfScope(scope, table))
                for (const auto& [rowId, row] : *rows)
                    if (sizeOfRow(*row)) return true;
    return false;
}

namespace {

// True when the file at `later` was last written no earlier than the one at `earlier`.
bool WrittenSince(const std::string& later, const std::string& earlier) {
    std::error_code ec1, ec2;
    const auto a = std::filesystem::last_write_time(later, ec1);
    const auto b = std::filesystem::last_write_time(earlier, ec2);
    return !ec1 && !ec2 && a >= b;
}

bool MailfolderSize(const std::string& path, uint64_t& size) {
    std::error_code ec;
    const auto s = std::filesystem::file_size(path, ec);
    if (ec) return false;
    size = s;
    return true;
}

}  // namespace

bool IsSummaryStale(const std::string& summaryPath, const std::string& mailfolderPath) {
    try {
        MorkTextParser parser(kMessageScope);
        parser.KeepOnlyRowsOfScope(kFolderInfoScopeName);
        if (!parser.Load(summaryPath)) return true;
        uint64_t folderSize = 0, fileSize = 0;
        if (!SummaryFolderSize(parser, folderSize) && (!parser.ParseAllRows() || !SummaryFolderSize(parser, folderSize)))
            return true;
        if (!MailfolderSize(mailfolderPath, fileSize)) return true;
        return folderSize != fileSize;
    } catch (const std::exception&) {
        return true;
    }
}

namespace {

// What a summary's rows show without the mailfolder: every offset inside the file, no two
// rows at one place.
bool RowPlacesPlausible(const MessageArray& records, size_t first, uint64_t fileSize, std::string* why) {
    for (size_t i = first; i < records.size(); ++i) {
        const STR_MESSAGE& m = records[i];
        if (m.offset < 0 || static_cast<uint64_t>(m.offset) >= fileSize) {
            if (why) *why = "row " + std::string(m.messageKey) + " points outside the mailfolder file";
            return false;
        }
        if (i > first && records[i - 1].offset == m.offset) {
            if (why) *why = "two rows point at offset " + std::to_string(m.offset);
            return false;
        }
    }
    return true;
}

}  // namespace

int ReadFreshSummary(CRecordIds& ids, const STR_MAILFOLDER& node, MessageArray& out, SummaryState* state,
                     std::string* why, RowCheck check) {
    auto setState = [&](SummaryState s) {
        if (state) *state = s;
    };
    const size_t before = out.size();
    try {
        // The folder-information row first, in a pass that stores no message row: a stale
        // summary costs no more than that. The parsed store (the file's text and every row)
        // goes as soon as the records are taken, before the rows are checked.
        auto parser = std::make_unique<MorkTextParser>(kMessageScope);
        // Records checked later get their header values from the messages when checked.
        const bool headerTexts = check == RowCheck::Now;
        auto filler = std::make_unique<CSummaryRowFiller>(*parser, headerTexts);
        parser->SkipTablesOfKind(kThreadTableKind);
        parser->KeepRowsOfFallbackScopeAnd(kFolderInfoScopeName);
        parser->SendRowsOfScopeTo(kMessageScope, filler.get());
        // A summary written after the last change of its mailfolder is fresh as a rule: it is
        // parsed whole at once and its folderSize checked afterwards all the same.
        const bool quickPassFirst = !WrittenSince(node.summaryPath, node.path);
        if (quickPassFirst) parser->KeepOnlyRowsOfScope(kFolderInfoScopeName);
        // Parsed whole, a summary is read a piece at a time (as Load when that cannot be).
        const bool loaded = quickPassFirst ? parser->Load(node.summaryPath)
                                           : parser->LoadStreamed(node.summaryPath) || parser->Load(node.summaryPath);
        if (!loaded) {
            setState(SummaryState::Unreadable);
            return -1;
        }
        uint64_t folderSize = 0, fileSize = 0;
        // A folderSize kept in a value dictionary is known only after the full parse.
        const bool quickSize = SummaryFolderSize(*parser, folderSize);
        if (!MailfolderSize(node.path, fileSize) || (quickSize && folderSize != fileSize)) {
            setState(SummaryState::Stale);
            return -1;
        }
        bool filled = false;
        if ((quickPassFirst && !parser->ParseAllRows()) || !FinishFilling(*parser, *filler, node.summaryPath, filled)) {
            setState(SummaryState::Unreadable);
            return -1;
        }
        if (!quickSize && (!SummaryFolderSize(*parser, folderSize) || folderSize != fileSize)) {
            setState(SummaryState::Stale);
            return -1;
        }
        // The text goes before the records are made; the rows' fields are in the filler.
        if (filled) parser->ReleaseValues();
        const int count = CollectRecords(ids, *parser, node, out, headerTexts, filled ? filler.get() : nullptr);
        parser.reset();
        filler.reset();
        const auto first = out.begin() + static_cast<std::ptrdiff_t>(before);
        const auto byOffset = [](const STR_MESSAGE& a, const STR_MESSAGE& b) { return a.offset < b.offset; };
        if (!std::is_sorted(first, out.end(), byOffset)) std::stable_sort(first, out.end(), byOffset);
        // A row that does not name the message it points at makes the whole summary
        // unusable: a message is never compared, wiped or copied on a row's word alone.
        const bool usable = check == RowCheck::Now ? ConfirmSummaryRecords(node.path, out, before, why)
                                                   : RowPlacesPlausible(out, before, fileSize, why);
        if (!usable) {
            out.erase(first, out.end());
            setState(SummaryState::Mismatch);
            return -1;
        }
        if (check == RowCheck::Later)
            for (auto m = first; m != out.end(); ++m) {
                m->fromSummary = 1;
                if (IsSummaryOnlyId(m->messageId)) m->messageId.clear();
            }
        setState(SummaryState::Fresh);
        return count;
    } catch (const std::exception&) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(std::min(before, out.size())), out.end());
        setState(SummaryState::Unreadable);
        return -1;
    }
}

int ReadImapSummary(CRecordIds& ids, const STR_MAILFOLDER& node, uint32_t& uidValidity, MessageArray& out) {
    uidValidity = 0;
    const size_t before = out.size();
    try {
        MorkTextParser parser(kMessageScope);
        parser.SkipTablesOfKind(kThreadTableKind);
        parser.KeepRowsOfFallbackScopeAnd(kFolderInfoScopeName);
        if (!parser.Load(node.summaryPath)) return -1;
        bool found = false;
        const uint32_t scopeId = ColumnIdOf(parser, kFolderInfoScopeName, found);
        if (!found) return -1;
        std::vector<uint32_t> validityColumns;
        for (const auto& [id, name] : parser.ColumnNames())
            if (EqualsNoCase(name, "UIDValidity")) validityColumns.push_back(id);
        auto validityOf = [&](const MorkRow& row) {
            for (const auto& [column, valueId] : row.cells) {
                uint64_t value = 0;
                if (std::find(validityColumns.begin(), validityColumns.end(), column) != validityColumns.end() &&
                    ParseMorkHex(parser.ValueText(valueId), value) && value != 0 && value <= 0xFFFFFFFFu) {
                    uidValidity = static_cast<uint32_t>(value);
                    return true;
                }
            }
            return false;
        };
        const MorkScope scope = scopeId;
        bool haveValidity = false;
        if (const MorkRow* row = parser.Row(scope, 1)) haveValidity = validityOf(*row);
        if (!haveValidity)
            if (const MorkTableMap* tables = parser.TablesOfScope(scope))
                for (const auto& [tableId, table] : *tables)
                    if (const MorkRowMap* rows = parser.RowsOfScope(scope, table))
                        for (const auto& [rowId, row] : *rows)
                            if (!haveValidity) haveValidity = validityOf(*row);
        if (!haveValidity) return -1;
        // Every message row, with or without an offline body: the position does not matter here.
        const MorkTableMap* tables = parser.TablesOfScope(kMessageScope);
        if (!tables) return 0;
        const auto known = KnownColumns(parser);
        const CMailfolderRef shared(node);
        int count = 0;
        for (const auto& [id, table] : *tables) {
            if (!table.kind || parser.ColumnName(table.kind) != kMessagesTableKind) continue;
            const MorkRowMap* rows = parser.RowsOfScope(kMessageScope, table);
            if (!rows) continue;
            for (const auto& [rowId, row] : *rows) {
                STR_MESSAGE& m = out.emplace_back();
                StartMessageRecord(ids, m);
                m.mailfolder = shared;
                m.messageKey = std::to_string(rowId);
                // What the row says of the message; its place in the offline store does not matter here.
                STR_SUMMARY_ROW r = RowFromCells(parser, known, *row, true);
                m.from = std::move(r.from);
                m.subject = std::move(r.subject);
                m.to = std::move(r.to);
                m.messageId = std::move(r.messageId);
                m.date = r.date;
                m.size = r.size;
                ++count;
            }
        }
        return count;
    } catch (const std::exception&) {
        out.resize(before);
        return -1;
    }
}
