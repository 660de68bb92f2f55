/*
 * Builds Mork summary (.msf) files for generated mailfolders. IndexMailfolderBytes splits the mbox
 * bytes at separator lines and derives one SummaryRow per kept message from its headers, status
 * and size. RenderSummary writes the rows as Mork text: a fixed column dictionary, value
 * dictionaries, the message table and the folder-information table, plus optional thread tables
 * and an append group. ValueDictionary holds the ids handed out in first-use order, and CellLines
 * tracks the output column for wrapping. WriteSummaryForMailfolder reads a file and chains the two
 * steps.
 */
#include "generators/MorkWriter.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "core/DateParse.h"
#include "core/Text.h"
#include "generators/MboxWriter.h"
#include "mailstore/MailfolderReader.h"

namespace gen {

namespace {

// The width that CellLines wraps cells at.
constexpr size_t kLineWidth = 72;

// Every cell below names its column as ^ plus one of these ids. The realShape block and the append
// group each define their own B8 and B9 after it.
const char* const kColumnDictionary =
    "< <(a=c)> // (f=iso-8859-1)\n"
    "  (80=ns:msg:db:row:scope:msgs:all)(81=subject)(82=sender)(83=message-id)\n"
    "  (84=references)(85=recipients)(86=date)(87=size)(88=flags)(89=priority)\n"
    "  (8A=label)(8B=numLines)(8C=ccList)(8D=bccList)(8E=msgThreadId)\n"
    "  (8F=threadId)(90=threadFlags)(91=threadNewestMsgDate)(92=children)\n"
    "  (93=unreadChildren)(94=threadSubject)(95=msgCharSet)\n"
    "  (96=ns:msg:db:table:kind:msgs)(97=ns:msg:db:table:kind:thread)\n"
    "  (98=ns:msg:db:table:kind:allthreads)\n"
    "  (99=ns:msg:db:row:scope:threads:all)(9A=threadParent)(9B=threadRoot)\n"
    "  (9C=msgOffset)(9D=offlineMsgSize)(9E=uidOnServer)\n"
    "  (9F=ns:msg:db:row:scope:dbfolderinfo:all)\n"
    "  (A0=ns:msg:db:table:kind:dbfolderinfo)(A1=numMsgs)(A2=numNewMsgs)\n"
    "  (A3=folderSize)(A4=expungedBytes)(A5=folderDate)(A6=highWaterKey)\n"
    "  (A7=mailboxName)(A8=UIDValidity)(A9=totPendingMsgs)\n"
    "  (AA=unreadPendingMsgs)(AB=version)(AC=forceReparse)\n"
    "  (AD=fixedBadRefThreading)(AE=MRUTime)(AF=viewFlags)(B0=viewType)\n"
    "  (B1=sortType)(B2=sortColumns)(B3=sortOrder)(B4=dateReceived)\n"
    "  (B5=storeToken)(B6=ProtoThreadFlags)(B7=sender_name)>\n";

// Concatenation without operator+(const char*, std::string&&), which GCC 12 warns about at -O3.
std::string Cat(std::string_view a, std::string_view b) {
    std::string r;
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
}

// Writes hex without leading zeros: upper case for row keys and ids, lower case for cell values.
std::string Hex(uint64_t v, bool upper) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, upper ? "%llX" : "%llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Value text as Mork writes it: ")", "\" and "$" escaped, other bytes outside printable ASCII as $XX.
std::string Escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        // A backslash goes before each character that ends a value or starts an escape; for
        // example, 'a)b' becomes 'a\)b'.
        if (c == ')' || c == '\\' || c == '$') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x80) {
            char buffer[4];
            // Control bytes and bytes from 0x80 up, such as UTF-8 sequences, become $XX; for
            // example, UTF-8 'é' becomes $C3$A9.
            std::snprintf(buffer, sizeof buffer, "$%02X", c);
            out += buffer;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Appends cells to lines of at most kLineWidth bytes; a cell too long for a line is broken
// between its column and its "=" as Thunderbird does.
class CellLines {
public:
    // The column starts from the text already on out's current line, so a writer created mid-line
    // still wraps correctly. out is held by reference and must outlive the writer.
    CellLines(std::string& out, const char* indent) : out(out), indent(indent) {
        const size_t nl = out.rfind('\n');
        column = nl == std::string::npos ? out.size() : out.size() - nl - 1;
    }
    void Add(const std::string& columnPart, const std::string& rest) {  // "(" + columnPart + rest + ")"
        // The length counts the two parentheses around the cell.
        const size_t length = 1 + columnPart.size() + rest.size() + 1;
        // There are three cases. The cell fits on the current line, or it fits on a fresh indented
        // line, or it is too long for any line and is split after its column part, with the rest
        // continuing on a line indented by four.
        if (column + length <= kLineWidth) {
            Put("(" + columnPart + rest + ")");
            return;
        }
        if (length + indent.size() <= kLineWidth) {
            NewLine();
            Put("(" + columnPart + rest + ")");
            return;
        }
        // After the split only one break is made, so a very long rest can still run past
        // kLineWidth.
        Put("(" + columnPart);
        out += "\n    ";
        column = 4;
        Put(rest + ")");
    }
    void NewLine() {
        out += "\n" + indent;
        column = indent.size();
    }

private:
    void Put(const std::string& text) {
        out += text;
        column += text.size();
    }
    std::string& out;
    std::string indent;
    size_t column = 0;
};

class ValueDictionary {
public:
    // The id of a value, added when new.
    uint32_t Id(const std::string& value) {
        // An equal value always gets the id it was first given, so each value is written in only
        // one flushed block.
        auto it = ids.find(value);
        if (it != ids.end()) return it->second;
        const uint32_t id = next++;
        ids.emplace(value, id);
        order.emplace_back(id, value);
        return id;
    }
    // Writes the values added since the last call as one dictionary.
    void Flush(std::string& out) {
        // With nothing new since the last flush, no empty block is written.
        if (flushed == order.size()) return;
        out += "<";
        CellLines lines(out, "  ");
        for (; flushed < order.size(); ++flushed)
            lines.Add(Hex(order[flushed].first, true), Cat("=", Escape(order[flushed].second)));
        out += ">\n";
    }

private:
    std::map<std::string, uint32_t> ids;
    std::vector<std::pair<uint32_t, std::string>> order;
    size_t flushed = 0;
    // Ids start at 0x80 and grow by one for each new value.
    uint32_t next = 0x80;
};

// A cell whose value is written inline when short, else by its id in the dictionary.
void AddValueCell(CellLines& lines, ValueDictionary& dictionary, const char* column, const std::string& value) {
    // Values of up to three bytes are written inline as =value, and longer ones as ^id; for
    // example, '2f1' stays inline while 'UTF-8' goes to the dictionary.
    if (value.size() <= 3)
        lines.Add(std::string("^") + column, Cat("=", Escape(value)));
    else
        lines.Add(std::string("^") + column, Cat("^", Hex(dictionary.Id(value), true)));
}

int MonthIndex(const std::string& name) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower;
    // Only the first three letters count, in any case, so 'December' and 'DEC' both give 11.
    for (char c : name.substr(0, 3)) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (int i = 0; i < 12; ++i)
        if (lower == months[i]) return i;
    return -1;
}

std::string LineText(const std::string& bytes, size_t start, size_t end) {
    size_t e = end;
    // A trailing LF is stripped, then a CR, so both line-end kinds give the same text.
    if (e > start && bytes[e - 1] == '\n') --e;
    if (e > start && bytes[e - 1] == '\r') --e;
    return bytes.substr(start, e - start);
}

}  // namespace

uint32_t UnixTimeOfDate(const std::string& text) {
    std::string s = text;
    // Anything up to the first comma, such as a weekday, is dropped; a date without a comma is
    // read whole.
    const size_t comma = s.find(',');
    if (comma != std::string::npos) s = s.substr(comma + 1);
    std::istringstream in(s);
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::string month, time, zone;
    // Day, month name, year and time are required, and if any is missing the result is 0. The zone
    // may be absent.
    if (!(in >> day >> month >> year >> time)) return 0;
    in >> zone;
    const int m = MonthIndex(month);
    if (m < 0 || day < 1 || day > 31) return 0;
    // For two-digit years, those below 50 fall in the 2000s and the rest in the 1900s; for
    // example, 99 gives 1999.
    if (year < 100) year += year < 50 ? 2000 : 1900;
    // Seconds are optional, so '10:15' is read with second 0.
    if (std::sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second) < 2) return 0;
    int offsetMinutes = 0;
    // Only a five-character zone with a sign and digits, like +0130, counts; names such as GMT
    // leave the offset at 0. +0130 gives 60 + 30 = 90 minutes.
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && std::isdigit(static_cast<unsigned char>(zone[1]))) {
        const int hhmm = std::atoi(zone.c_str() + 1);
        offsetMinutes = (hhmm / 100) * 60 + hhmm % 100;
        if (zone[0] == '-') offsetMinutes = -offsetMinutes;
    }
    // The offset is subtracted to reach UTC, so 10:00 +0100 becomes 09:00 UTC.
    const int64_t t = DaysFromCivil(year, static_cast<unsigned>(m + 1), static_cast<unsigned>(day)) * 86400 +
                      hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    // Times before 1970 or beyond 32 bits become 0, the same as an unreadable date.
    return t < 0 || t > 0xFFFFFFFFLL ? 0 : static_cast<uint32_t>(t);
}

std::vector<SummaryRow> IndexMailfolderBytes(const std::string& mbox) {
    // Line starts of separator lines.
    std::vector<size_t> starts;
    // The first pass only records where separator lines begin; each message then runs to the next
    // start or to the end of the bytes.
    for (size_t pos = 0; pos < mbox.size();) {
        const size_t nl = mbox.find('\n', pos);
        const size_t end = nl == std::string::npos ? mbox.size() : nl + 1;
        if (IsSeparatorLine(LineWithoutEnd(std::string_view(mbox).substr(pos, end - pos)))) starts.push_back(pos);
        pos = end;
    }
    std::vector<SummaryRow> rows;
    uint32_t key = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t start = starts[i];
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : mbox.size();
        SummaryRow row;
        // The store token is the byte offset of the message's separator line.
        row.storeToken = static_cast<int64_t>(start);
        size_t pos = mbox.find('\n', start);
        // bodyStart is the line after the separator, where the headers begin; a separator with no
        // line end leaves the message empty.
        pos = pos == std::string::npos || pos >= end ? end : pos + 1;
        const size_t bodyStart = pos;
        int status = 0;
        bool statusSeen = false;
        bool inHeader = true;
        int64_t escapes = 0;
        std::string* last = nullptr;
        std::string dateText;
        size_t lastLineStart = bodyStart;
        while (pos < end) {
            const size_t nl = mbox.find('\n', pos);
            const size_t lineEnd = nl == std::string::npos || nl >= end ? end : nl + 1;
            const std::string line = LineText(mbox, pos, lineEnd);
            lastLineStart = pos;
            if (inHeader) {
                // The first empty line ends the headers. Before that, a line starting with space
                // or tab is joined with one space to the last kept header.
                if (line.empty()) {
                    inHeader = false;
                } else if ((line[0] == ' ' || line[0] == '\t') && last) {
                    *last += Cat(" ", TrimWhite(line));
                } else {
                    // Any new header line clears last, so continuations of headers that are not
                    // kept are dropped. Each kept header below takes its first occurrence only.
                    last = nullptr;
                    const size_t colon = line.find(':');
                    const std::string value = colon == std::string::npos ? "" : TrimWhite(line.substr(colon + 1));
                    if (StartsWithNoCase(line, "X-Mozilla-Status:")) {
                        // The first status line counts, as in Thunderbird.
                        if (!statusSeen) status = static_cast<int>(std::strtol(value.c_str(), nullptr, 16));
                        statusSeen = true;
                    }
                    else if (StartsWithNoCase(line, "From:") && row.sender.empty())
                        row.sender = value, last = &row.sender;
                    else if (StartsWithNoCase(line, "To:") && row.recipients.empty())
                        row.recipients = value, last = &row.recipients;
                    else if (StartsWithNoCase(line, "Cc:") && row.ccList.empty())
                        row.ccList = value, last = &row.ccList;
                    else if (StartsWithNoCase(line, "Subject:") && row.subject.empty())
                        row.subject = value, last = &row.subject;
                    else if (StartsWithNoCase(line, "Message-ID:") && row.messageId.empty())
                        row.messageId = value, last = &row.messageId;
                    else if (StartsWithNoCase(line, "Date:") && dateText.empty())
                        dateText = value, last = &dateText;
                }
            } else {
                size_t k = 0;
                while (k < line.size() && line[k] == '>') ++k;
                // Counts body lines where '>' quoting comes before 'From ', one per line, so that
                // the added bytes can be taken off the size.
                if (k > 0 && line.compare(k, 5, "From ") == 0) ++escapes;
            }
            pos = lineEnd;
        }
        // The row is skipped before a key is given, so keys stay consecutive over the kept
        // messages.
        if (status & 0x0008) continue;  // deleted: Thunderbird leaves it out
        while (!row.messageId.empty() && row.messageId.front() == '<') row.messageId.erase(0, 1);
        while (!row.messageId.empty() && row.messageId.back() == '>') row.messageId.pop_back();
        // A message without a Message-ID gets an id made from a hash of all its bytes, so
        // byte-identical messages share it.
        if (row.messageId.empty()) row.messageId = Cat("md5:", Hex(std::hash<std::string>{}(mbox.substr(start, end - start)), false));
        row.date = UnixTimeOfDate(dateText);
        row.flags = static_cast<uint32_t>(status);
        // Thunderbird keeps "Re: " as a flag, not in the subject.
        if (StartsWithNoCase(row.subject, "Re: ")) {
            // For example, 'Re: Budget' is stored as 'Budget' with 0x10 added to the flags.
            row.subject.erase(0, 4);
            row.flags |= 0x10;
        }
        // Thunderbird's size: after the separator line, without the final blank line and
        // without the ">" that quoting added.
        int64_t size = static_cast<int64_t>(end - bodyStart);
        // If the message's last line is empty, its bytes come off the size. For example, 500 bytes
        // after the separator that end in an empty CR LF line give 498, less one for each quoted
        // From line.
        if (lastLineStart >= bodyStart && lastLineStart < end && LineText(mbox, lastLineStart, end).empty())
            size -= static_cast<int64_t>(end - lastLineStart);
        row.size = size - escapes;
        // The size is never below 1, even for an empty message.
        if (row.size <= 0) row.size = 1;
        // Keys number the kept messages from 1.
        row.key = ++key;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string RenderSummary(const std::vector<SummaryRow>& rows, uint64_t folderSize, const MorkWriterOptions& options) {
    std::string out = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";
    out += kColumnDictionary;
    // realShape adds two more columns for the gloda-id and account cells written in each row.
    if (options.realShape) out += "< <(a=c)> (B8=gloda-id)(B9=account)>\n";
    ValueDictionary dictionary;

    // Thread rows come before any dictionary, so they use inline values only, one row per message
    // keyed by its message key.
    if (options.threadTables) {
        for (const auto& r : rows) {
            const std::string key = Hex(r.key, false);
            out += Cat("[", Hex(r.key, true)) + ":m(^9B=" + key + ")(^8F=" + key +
                   (options.realShape ? Cat(")(^91=", Hex(r.date, false)) + ")(^90=0)(^92=1)(^93=1)]\n"
                                      : std::string(")(^90=0)(^92=1)]\n"));
        }
    }

    // Collect the values first: the dictionary stands before the table that uses it.
    std::string table = "{1:^80 {(k^96:c)(s=9)} \n  ";
    for (const auto& r : rows) {
        table += Cat("[", Hex(r.key, true));
        // Each row's cells continue on the line of its '[key', and wrapped lines are indented by
        // four.
        CellLines lines(table, "    ");
        lines.Add("^88", Cat("=", Hex(r.flags, false)));
        AddValueCell(lines, dictionary, "82", r.sender);
        AddValueCell(lines, dictionary, "85", r.recipients);
        if (!r.ccList.empty()) AddValueCell(lines, dictionary, "8C", r.ccList);
        AddValueCell(lines, dictionary, "81", r.subject);
        AddValueCell(lines, dictionary, "83", r.messageId);
        // References is written empty. With realShape, a second ^84 cell with two made-up
        // references follows later in the same row.
        lines.Add("^84", "=");
        AddValueCell(lines, dictionary, "B4", Hex(r.date, false));
        AddValueCell(lines, dictionary, "86", Hex(r.date, false));
        AddValueCell(lines, dictionary, "87", Hex(static_cast<uint64_t>(r.size), false));
        if (options.withMsgOffset) AddValueCell(lines, dictionary, "9C", Hex(static_cast<uint64_t>(r.storeToken), false));
        // The store token is written as decimal text, while msgOffset uses hex.
        AddValueCell(lines, dictionary, "B5", std::to_string(r.storeToken));
        lines.Add("^8E", Cat("=", Hex(r.key, false)));
        if (options.realShape) {
            AddValueCell(lines, dictionary, "84", Cat("<a.", r.messageId) + "> <b." + r.messageId + ">");
            lines.Add("^89", "=1");
            AddValueCell(lines, dictionary, "95", "UTF-8");
            // numLines is estimated as size / 70 + 1; for example, size 700 gives 11, written b.
            lines.Add("^8B", Cat("=", Hex(static_cast<uint64_t>(r.size / 70 + 1), false)));
            AddValueCell(lines, dictionary, "9A", "ffffffff");
            lines.Add("^B6", "=0");
            AddValueCell(lines, dictionary, "B7", Cat("0|", r.sender));
            AddValueCell(lines, dictionary, "B9", "account1");
            // With realShape, B8 is the gloda-id column, set to the key plus 0x20.
            lines.Add("^B8", Cat("=", Hex(r.key + 0x20, false)));
        }
        table += "]\n  ";
    }
    // Drops the '\n  ' left after the last row. With no rows, it drops the line break after the
    // table header instead.
    table.resize(table.size() - 3);
    table += "}\n";
    // The dictionary is flushed only after every row has registered its values, so the block
    // stands before the table that refers to it.
    dictionary.Flush(out);
    out += "\n";
    out += table;

    if (options.threadTables)
        for (const auto& r : rows) {
            // Table 1 is the message table: the thread of message 1 gets FFFFFFFE, as in Thunderbird.
            const std::string key = Hex(r.key, true);
            // A row key of 1 gets its thread table under FFFFFFFE, since table 1 is already taken.
            const std::string table = r.key == 1 ? "FFFFFFFE" : key;
            out += Cat("{", table) + ":^80 {(k^97:c)(s=9)" + key + ":m } " + key + " }\n";
        }

    // Because keys are consecutive from 1, highWater is the last kept key and equals the row
    // count.
    const uint32_t highWater = rows.empty() ? 0 : rows.back().key;
    // Folder information: the size is a dictionary value, as in Thunderbird's files.
    const std::string sizeText = Hex(folderSize, false);
    // Registering the folder size makes the next flush write a small block holding just that value
    // before the folder-information table.
    const std::string sizeId = Hex(dictionary.Id(sizeText), true);
    out += "\n";
    dictionary.Flush(out);
    // This is row 1 of the dbfolderinfo scope. numMsgs is the row count, folderSize refers to the
    // size id, and highWaterKey is the last key. UIDValidity is written only when the option is
    // nonzero.
    out += Cat("{1:^9F {(k^A0:c)(s=9)} \n  [1(^AB=1)(^AC=0)(^AD=1)(^A1=", Hex(rows.size(), false)) + ")(^A2=0)(^A3^" + sizeId +
           ")(^A6=" + Hex(highWater, false) + ")" +
           (options.uidValidity ? Cat("(^A8=", Hex(options.uidValidity, false)) + ")" : std::string()) + "]}\n";

    if (options.appendGroup) {
        // The group defines new B8 and B9 columns and then sets each row's sender_name cell again.
        // Each new value is flushed just before the row that uses it.
        out += "\n@$${2{@\n< <(a=c)> // (f=iso-8859-1)\n  (B8=customSortCol)(B9=keywords)>\n";
        for (const auto& r : rows) {
            const uint32_t id = dictionary.Id(Cat("0|", r.sender));
            dictionary.Flush(out);
            out += Cat("[", Hex(r.key, true)) + ":^80(^B7^" + Hex(id, true) + ")]\n";
        }
        // The folder-information values are repeated before the group is closed.
        out += Cat("[-1:^9F(^AB=1)(^AC=0)(^AD=1)(^A1=", Hex(rows.size(), false)) + ")(^A2=0)(^A3^" + sizeId + ")(^A6=" +
               Hex(highWater, false) + ")]\n@$$}2}@\n";
    }
    return out;
}

bool WriteSummaryForMailfolder(const std::string& mailfolderPath, const std::string& summaryPath,
                               const MorkWriterOptions& options) {
    // A mailfolder that cannot be opened gives false before anything is written.
    std::ifstream in(mailfolderPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string mbox = bytes.str();
    const auto rows = IndexMailfolderBytes(mbox);
    // An empty summaryPath puts the summary beside the mailfolder with '.msf' appended, so Inbox
    // gets Inbox.msf.
    return WriteWholeFile(summaryPath.empty() ? mailfolderPath + ".msf" : summaryPath,
                          RenderSummary(rows, mbox.size(), options));
}

}  // namespace gen
