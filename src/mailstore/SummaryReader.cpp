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

// Column ids whose names the reader knows, ascending by id.
std::vector<std::pair<uint32_t, Field>> KnownColumns(const MorkTextParser& parser) {
    std::vector<std::pair<uint32_t, Field>> known;
    for (const auto& [id, name] : parser.ColumnNames()) {
        const std::string text = AnsiToUtf8(name);
        for (const auto& f : kFieldNames)
            if (EqualsNoCase(text, f.name)) {
                known.emplace_back(id, f.field);
                break;
            }
    }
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

}  // namespace

int CollectSummaryRecords(CTavixTApp& app, const MorkTextParser& parser, const STR_MAILFOLDER& node,
                          MessageArray& out, bool headerTexts) {
    const MorkTableMap* tables = parser.TablesOfScope(kMessageScope);
    if (!tables) return 0;

    // Thunderbird lists every message in its table of kind "msgs"; the thread tables of
    // the same scope hold the same rows again. Without kinds every table counts.
    std::vector<const MorkTable*> chosen;
    for (const auto& [id, table] : *tables)
        if (table.kind && parser.ColumnName(table.kind) == kMessagesTableKind) chosen.push_back(&table);
    if (chosen.empty())
        for (const auto& [id, table] : *tables) chosen.push_back(&table);

    const auto known = KnownColumns(parser);
    size_t rowCount = 0;
    for (const MorkTable* table : chosen)
        if (const MorkRowMap* rows = parser.RowsOfScope(kMessageScope, *table)) rowCount += rows->size();
    out.reserve(out.size() + rowCount);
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
            app.StartMessageRecord(m);
            m.mailfolder = shared;
            m.messageKey = std::to_string(rowId);
            bool haveMsgOffset = false;
            bool haveStoreToken = false;
            int64_t storeToken = 0;
            // Both lists ascend by column id: walk them together.
            auto k = known.begin();
            for (const auto& [column, valueId] : row->cells) {
                while (k != known.end() && k->first < column) ++k;
                for (auto f = k; f != known.end() && f->first == column; ++f) {
                    const std::string_view value = parser.ValueText(valueId);
                    uint64_t number = 0;
                    int64_t fileNumber = 0;
                    if (!headerTexts && f->second <= Field::BccList) continue;
                    switch (f->second) {
                        case Field::Sender: SetText(m.from, value); break;
                        case Field::Subject: SetText(m.subject, value); break;
                        case Field::Recipients: SetText(m.to, value); break;
                        case Field::CcList: SetText(m.cc, value); break;
                        case Field::BccList: SetText(m.bcc, value); break;
                        case Field::MessageId: SetText(m.messageId, value); break;
                        case Field::Date:
                            if (ParseMorkHex(value, number)) m.date = static_cast<uint32_t>(number);
                            break;
                        case Field::MsgOffset:
                            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber)) {
                                m.offset = fileNumber;
                                haveMsgOffset = true;
                            }
                            break;
                        case Field::Size:
                            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber)) m.size = fileNumber;
                            break;
                        case Field::StatusOffset:
                            if (ParseMorkHex(value, number) && ToFileNumber(number, fileNumber))
                                m.statusOffset = fileNumber;
                            break;
                        case Field::StoreToken:
                            if (ParseDecimal(value, number) && ToFileNumber(number, fileNumber)) {
                                storeToken = fileNumber;
                                haveStoreToken = true;
                            }
                            break;
                    }
                }
            }
            if (!haveMsgOffset) {
                // A row that tells no position cannot be found in the mailfolder.
                if (!haveStoreToken) {
                    out.pop_back();
                    continue;
                }
                m.offset = storeToken;
            }
            if (m.size == 0) {
                out.pop_back();
                continue;
            }
            ++count;
        }
    }
    return count;
}

int ReadSummary(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out) {
    const size_t before = out.size();
    try {
        MorkTextParser parser(kMessageScope);
        parser.SkipTablesOfKind(kThreadTableKind);
        parser.KeepRowsOfFallbackScopeAnd(kFolderInfoScopeName);
        if (!parser.Load(node.summaryPath)) return -1;
        return CollectSummaryRecords(app, parser, node, out);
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

int ReadFreshSummary(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out, SummaryState* state,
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
        parser->SkipTablesOfKind(kThreadTableKind);
        parser->KeepRowsOfFallbackScopeAnd(kFolderInfoScopeName);
        // A summary written after the last change of its mailfolder is fresh as a rule: it is
        // parsed whole at once and its folderSize checked afterwards all the same.
        const bool quickPassFirst = !WrittenSince(node.summaryPath, node.path);
        if (quickPassFirst) parser->KeepOnlyRowsOfScope(kFolderInfoScopeName);
        if (!parser->Load(node.summaryPath)) {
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
        if (quickPassFirst && !parser->ParseAllRows()) {
            setState(SummaryState::Unreadable);
            return -1;
        }
        if (!quickSize && (!SummaryFolderSize(*parser, folderSize) || folderSize != fileSize)) {
            setState(SummaryState::Stale);
            return -1;
        }
        // Records checked later get their header values from the messages when checked.
        const int count = CollectSummaryRecords(app, *parser, node, out, check == RowCheck::Now);
        parser.reset();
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

int ReadImapSummary(CTavixTApp& app, const STR_MAILFOLDER& node, uint32_t& uidValidity, MessageArray& out) {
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
                app.StartMessageRecord(m);
                m.mailfolder = shared;
                m.messageKey = std::to_string(rowId);
                for (const auto& [column, valueId] : row->cells)
                    for (const auto& [knownId, field] : known) {
                        if (knownId != column) continue;
                        const std::string_view value = parser.ValueText(valueId);
                        uint64_t number = 0;
                        switch (field) {
                            case Field::Sender: SetText(m.from, value); break;
                            case Field::Subject: SetText(m.subject, value); break;
                            case Field::Recipients: SetText(m.to, value); break;
                            case Field::MessageId: SetText(m.messageId, value); break;
                            case Field::Date:
                                if (ParseMorkHex(value, number)) m.date = static_cast<uint32_t>(number);
                                break;
                            case Field::Size:
                                if (ParseMorkHex(value, number)) m.size = static_cast<int64_t>(number);
                                break;
                            default: break;
                        }
                    }
                ++count;
            }
        }
        return count;
    } catch (const std::exception&) {
        out.resize(before);
        return -1;
    }
}
