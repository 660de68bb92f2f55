#include "mailstore/SummaryReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/Text.h"
#include "mailstore/MorkParser.h"

namespace {

constexpr MorkScope kMessageScope = 0x80;
constexpr std::string_view kMessagesTableKind = "ns:msg:db:table:kind:msgs";
constexpr std::string_view kFolderInfoScopeName = "ns:msg:db:row:scope:dbfolderinfo:all";
constexpr std::string_view kSeparatorPrefix = "From - ";
constexpr size_t kSeparatorLength = 31;
constexpr std::string_view kStatusPrefix = "X-Mozilla-Status: ";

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
                          MessageArray& out) {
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
    std::unordered_set<const MorkRow*> seen;
    seen.reserve(rowCount);
    int count = 0;
    for (const MorkTable* table : chosen) {
        const MorkRowMap* rows = parser.RowsOfScope(kMessageScope, *table);
        if (!rows) continue;
        for (const auto& [rowId, row] : *rows) {
            if (!seen.insert(row).second) continue;  // one stored message, one record
            STR_MESSAGE& m = out.emplace_back();
            app.StartMessageRecord(m);
            m.mailfolder = node;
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
                    switch (f->second) {
                        case Field::Sender: m.from = AnsiToUtf8(value); break;
                        case Field::Subject: m.subject = AnsiToUtf8(value); break;
                        case Field::Recipients: m.to = AnsiToUtf8(value); break;
                        case Field::CcList: m.cc = AnsiToUtf8(value); break;
                        case Field::BccList: m.bcc = AnsiToUtf8(value); break;
                        case Field::MessageId: m.messageId = AnsiToUtf8(value); break;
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
        if (!parser.Load(summaryPath)) return true;
        uint64_t folderSize = 0, fileSize = 0;
        if (!SummaryFolderSize(parser, folderSize)) return true;
        if (!MailfolderSize(mailfolderPath, fileSize)) return true;
        return folderSize != fileSize;
    } catch (const std::exception&) {
        return true;
    }
}

int ReadFreshSummary(CTavixTApp& app, const STR_MAILFOLDER& node, MessageArray& out, SummaryState* state) {
    auto setState = [&](SummaryState s) {
        if (state) *state = s;
    };
    const size_t before = out.size();
    try {
        MorkTextParser parser(kMessageScope);
        if (!parser.Load(node.summaryPath)) {
            setState(SummaryState::Unreadable);
            return -1;
        }
        uint64_t folderSize = 0, fileSize = 0;
        if (!SummaryFolderSize(parser, folderSize) || !MailfolderSize(node.path, fileSize) || folderSize != fileSize) {
            setState(SummaryState::Stale);
            return -1;
        }
        const int count = CollectSummaryRecords(app, parser, node, out);
        setState(SummaryState::Fresh);
        return count;
    } catch (const std::exception&) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(std::min(before, out.size())), out.end());
        setState(SummaryState::Unreadable);
        return -1;
    }
}

namespace {

bool IsSeparatorLine(std::string_view head, int64_t lineLength, bool hasLineEnd) {
    // head holds the line's first bytes (at least kSeparatorLength + 2 when the line is longer).
    int64_t content = lineLength;
    if (hasLineEnd) {
        --content;
        if (lineLength >= 2 && static_cast<size_t>(lineLength - 2) < head.size() && head[lineLength - 2] == '\r')
            --content;
    }
    return content == static_cast<int64_t>(kSeparatorLength) && head.substr(0, kSeparatorPrefix.size()) == kSeparatorPrefix;
}

bool IsEmptyLine(std::string_view head, int64_t lineLength, bool hasLineEnd) {
    if (!hasLineEnd) return lineLength == 0;
    return lineLength == 1 || (lineLength == 2 && head.size() >= 1 && head[0] == '\r');
}

bool LineStartAt(std::istream& in, int64_t offset) {
    if (offset == 0) return true;
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset - 1));
    char before = 0;
    return in.read(&before, 1) && before == '\n';
}

constexpr size_t kHeadBytes = 40;
constexpr size_t kBlockBytes = 64 * 1024;

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool LocateStoredMessage(std::istream& in, int64_t fileSize, STR_MESSAGE& message, std::string* error) {
    const int64_t offset = message.offset;
    if (offset < 0 || offset >= fileSize)
        return Fail(error, "offset " + std::to_string(offset) + " lies outside the mailfolder file (" +
                               std::to_string(fileSize) + " bytes)");
    if (!LineStartAt(in, offset))
        return Fail(error, "offset " + std::to_string(offset) + " is not at the start of a line");
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return Fail(error, "cannot seek to offset " + std::to_string(offset));

    std::vector<char> block(kBlockBytes);
    std::string head;
    head.reserve(kHeadBytes);
    int64_t blockStart = offset;
    int64_t lineStart = offset;
    bool firstLine = true;
    bool inHeader = true;
    int64_t statusOffset = 0;
    int64_t size = -1;

    // Returns false when the first line is no separator; sets size at the next separator.
    auto line = [&](int64_t start, int64_t length, bool hasLineEnd) {
        const bool separator = IsSeparatorLine(head, length, hasLineEnd);
        if (firstLine) {
            firstLine = false;
            return separator;
        }
        if (separator) {
            size = start - offset;
            return true;
        }
        if (inHeader) {
            if (IsEmptyLine(head, length, hasLineEnd))
                inHeader = false;
            else if (StartsWithNoCase(head, kStatusPrefix))
                statusOffset = start - offset;
        }
        return true;
    };

    while (size < 0 && blockStart < fileSize) {
        const auto want = static_cast<std::streamsize>(std::min<int64_t>(kBlockBytes, fileSize - blockStart));
        in.read(block.data(), want);
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) return Fail(error, "cannot read the mailfolder file at offset " + std::to_string(blockStart));
        size_t i = 0;
        while (i < got && size < 0) {
            const void* nl = std::memchr(block.data() + i, '\n', got - i);
            const size_t segmentEnd = nl ? static_cast<size_t>(static_cast<const char*>(nl) - block.data()) + 1 : got;
            if (head.size() < kHeadBytes)
                head.append(block.data() + i, std::min(kHeadBytes - head.size(), segmentEnd - i));
            if (nl) {
                const int64_t end = blockStart + static_cast<int64_t>(segmentEnd);
                if (!line(lineStart, end - lineStart, true))
                    return Fail(error, "no separator line at offset " + std::to_string(offset));
                lineStart = end;
                head.clear();
            }
            i = segmentEnd;
        }
        blockStart += static_cast<int64_t>(got);
        if (got < static_cast<size_t>(want)) fileSize = blockStart;  // the file became shorter
    }
    if (size < 0) {
        if (lineStart < fileSize && !line(lineStart, fileSize - lineStart, false))
            return Fail(error, "no separator line at offset " + std::to_string(offset));
        if (firstLine) return Fail(error, "no separator line at offset " + std::to_string(offset));
        if (size < 0) size = fileSize - offset;
    }
    message.size = size;
    message.statusOffset = statusOffset;
    return true;
}

bool LocateStoredMessage(const std::string& mailfolderPath, STR_MESSAGE& message, std::string* error) {
    try {
        std::ifstream in(mailfolderPath, std::ios::binary);
        if (!in) return Fail(error, "cannot open " + mailfolderPath);
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        if (length < 0) return Fail(error, "cannot read " + mailfolderPath);
        return LocateStoredMessage(in, static_cast<int64_t>(length), message, error);
    } catch (const std::exception&) {
        return Fail(error, "cannot read " + mailfolderPath);
    }
}

bool IsSeparatorAt(const std::string& mailfolderPath, int64_t offset) {
    try {
        std::ifstream in(mailfolderPath, std::ios::binary);
        if (!in) return false;
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        if (length < 0 || offset < 0 || offset >= length) return false;
        if (!LineStartAt(in, offset)) return false;
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        char head[kSeparatorLength + 2] = {};
        in.read(head, sizeof head);
        const auto got = static_cast<size_t>(in.gcount());
        const std::string_view view(head, got);
        if (got < kSeparatorLength || view.substr(0, kSeparatorPrefix.size()) != kSeparatorPrefix) return false;
        if (got == kSeparatorLength) return true;  // the last line, without line end
        if (view[kSeparatorLength] == '\n') return true;
        return got == kSeparatorLength + 2 && view[kSeparatorLength] == '\r' && view[kSeparatorLength + 1] == '\n';
    } catch (const std::exception&) {
        return false;
    }
}
