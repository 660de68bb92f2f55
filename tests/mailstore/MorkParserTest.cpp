// The Mork text parser: grammar, escapes, ids and scopes, and the forms found in the
// summary files Thunderbird 153 writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "generators/MorkWriter.h"
#include "mailstore/MorkParser.h"

namespace {

const MorkRow* RowOf(const MorkTextParser& p, MorkScope tableScope, uint32_t tableId, MorkScope rowScope,
                     uint32_t rowId) {
    const MorkTableMap* tables = p.TablesOfScope(tableScope);
    if (!tables) return nullptr;
    auto t = tables->find(tableId);
    if (t == tables->end()) return nullptr;
    const MorkRowMap* rows = p.RowsOfScope(rowScope, t->second);
    if (!rows) return nullptr;
    auto r = rows->find(rowId);
    return r == rows->end() ? nullptr : r->second;
}

// The value text of a row's cell, or "<none>".
std::string Cell(const MorkTextParser& p, const MorkRow* row, uint32_t column) {
    if (!row) return "<no row>";
    for (const auto& [c, v] : row->cells)
        if (c == column) return std::string(p.ValueText(v));
    return "<none>";
}

TEST(MorkParser, CommentOnlyFileParses) {
    MorkTextParser p;
    EXPECT_TRUE(p.LoadText("// <!-- <mdb:mork:z v=\"1.4\"/> -->\r\n"));
    EXPECT_EQ(p.errorCode, 0);
    EXPECT_EQ(p.TablesOfScope(0x80), nullptr);
    EXPECT_TRUE(p.LoadText(""));
}

TEST(MorkParser, UnexpectedTopLevelByteIsErrorThree) {
    for (const std::string& text : std::vector<std::string>{"x", "// c\n x", "<(80=a)> ?", std::string("<(80=a)>\0", 9)}) {
        MorkTextParser p;
        EXPECT_FALSE(p.LoadText(text)) << text;
        EXPECT_EQ(p.errorCode, 3) << text;
    }
}

TEST(MorkParser, FormatErrorsInsideItemsFailWithoutErrorCode) {
    const std::vector<std::string> bad = {
        "/x",                       // a single slash
        "{1:^80 [1(^83=a)",         // cut inside a table
        "[1(^83=abc",               // cut inside a cell
        "[1(^83=a) x]",             // stray byte inside a row
        "<(80=a)",                  // unterminated dictionary
        "[1(^83^zz)]",              // a value id that is no number
        "[xyz(^83=a)]",             // a row id that is no number
        "@$${1{@[1(^83=a)]@$$}2}@", // group end with another id
    };
    for (const auto& text : bad) {
        MorkTextParser p;
        EXPECT_FALSE(p.LoadText(text)) << text;
        EXPECT_EQ(p.errorCode, 0) << text;
    }
}

TEST(MorkParser, LoadOfMissingFileIsErrorOne) {
    MorkTextParser p;
    EXPECT_FALSE(p.Load("/nonexistent/folder/Inbox.msf"));
    EXPECT_EQ(p.errorCode, 1);
}

TEST(MorkParser, ColumnAndValueDictionaries) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("< <(a=c)> (83=subject)>\n<(9A=Hello)>\n<(9A=Again)(9B=x)>"));
    EXPECT_EQ(p.ColumnName(0x83), "subject");
    EXPECT_EQ(p.ValueText(0x9A), "Again");  // a later entry replaces an earlier one
    EXPECT_EQ(p.ValueText(0x83), "");       // names and values are kept apart
    EXPECT_EQ(p.ColumnName(0x9A), "");
    EXPECT_EQ(p.ValueText(0x12345), "");
}

TEST(MorkParser, RowCellsByIdAndLiteral) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("<(9A=Hello)>{1:^80 {(k^96:c)(s=9)} [1:^80(^83^9A)(^84=Text)]}"));
    const MorkRow* row = RowOf(p, 0x80, 1, 0x80, 1);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->cells.size(), 2u);
    EXPECT_EQ(row->cells[0], (std::pair<uint32_t, uint32_t>{0x83, 0x9A}));
    EXPECT_EQ(row->cells[1], (std::pair<uint32_t, uint32_t>{0x84, 0x7FFFFFFE}));
    EXPECT_EQ(p.ValueText(0x7FFFFFFE), "Text");
    EXPECT_EQ(Cell(p, row, 0x83), "Hello");
    EXPECT_EQ(p.nextLiteralId, 0x7FFFFFFE);
}

TEST(MorkParser, LiteralIdsCountDown) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("[1(^81=a)(^82=b)][2(^81=c)(^82=)]"));
    EXPECT_EQ(p.ValueText(0x7FFFFFFE), "a");
    EXPECT_EQ(p.ValueText(0x7FFFFFFD), "b");
    EXPECT_EQ(p.ValueText(0x7FFFFFFC), "c");
    EXPECT_EQ(p.nextLiteralId, 0x7FFFFFFC);  // the empty value took no id
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, 0x80, 2), 0x82), "<none>");
}

struct ValueCase {
    const char* name;
    std::string written;
    std::string expected;
};

class MorkValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MorkValues, DecodeAsThunderbirdWrites) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("<" + GetParam().written + ">"));
    EXPECT_EQ(p.ValueText(0x90), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, MorkValues,
    ::testing::Values(ValueCase{"dollarHex", "(90=caf$C3$A9)", std::string("caf\xC3\xA9")},
                      ValueCase{"backslashContinuation", "(90=abc\\\ndef)", "abcdef"},
                      ValueCase{"backslashContinuationCrlf", "(90=abc\\\r\ndef)", "abcdef"},
                      ValueCase{"continuationKeepsFirstByteOfNextLine", "(90=ab\\\n  cd)", "ab  cd"},
                      ValueCase{"escapedParenthesis", "(90=a\\)b)", "a)b"},
                      ValueCase{"escapedDollar", "(90=\\$label1)", "$label1"},
                      ValueCase{"escapedBackslash", "(90=a\\\\b)", "a\\b"},
                      ValueCase{"lineBreakBeforeEquals", "(90\n    =Carol <carol@example.org>)",
                                "Carol <carol@example.org>"},
                      ValueCase{"valueBeginsWithEquals", "(90\n    ==?UTF-8?B?QW5o?=)", "=?UTF-8?B?QW5o?="},
                      ValueCase{"laterEqualsBelongToValue", "(90=a=b)", "a=b"},
                      ValueCase{"caretInsideValue", "(90=a^b)", "a^b"},
                      ValueCase{"dollarWithoutHex", "(90=1$x)", "1$x"},
                      ValueCase{"crlfInsideValueReadsAsLf", "(90=a\r\nb)", "a\nb"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(MorkParser, NegativeAndPositiveRowIdsAddressOneRow) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("{1:^80 [1F8(^87=1f4)] [-1F8(^87=1f4)(^9C=0)]}"));
    const MorkRowMap* rows = p.RowsOfScope(0x80, p.TablesOfScope(0x80)->at(1));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->begin()->first, 0x1F8u);
}

TEST(MorkParser, ScopesAndFallback) {
    MorkTextParser p(0x80);
    ASSERT_TRUE(p.LoadText("{2 [5(^81=a)]} {3:^9F [1(^81=b)]} {4:80 [6:^99(^81=c)]} [7(^81=d)] [1:m(^81=e)]"));
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 2, 0x80, 5), 0x81), "a");  // no scopes: the fallback
    EXPECT_EQ(Cell(p, RowOf(p, 0x9F, 3, 0x9F, 1), 0x81), "b");  // rows take their table's scope
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 4, 0x99, 6), 0x81), "c");  // "80" and "^80" are one scope
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, 0x80, 7), 0x81), "d");  // top-level rows: table 0
    const MorkScope m = p.NamedScope("m");
    ASSERT_GE(m, kMorkNamedScopeBase);  // a named scope never meets a number
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, m, 1), 0x81), "e");
    EXPECT_EQ(RowOf(p, 0x80, 0, 0x80, 1), nullptr);
}

TEST(MorkParser, GroupUpdatesChangeEarlierRows) {
    // Thunderbird appends transaction groups; rows named there are the same rows.
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("{1:^80 {(k^96:c)} [1(^81=a)(^87=10)] [2(^81=b)(^87=20)]}\n"
                           "@$${3{@\n[1:^80(^82=added)]\n{1:^80 [-2(^81=new)]}\n@$$}3}@\n"));
    const MorkRow* one = RowOf(p, 0x80, 1, 0x80, 1);
    const MorkRow* two = RowOf(p, 0x80, 1, 0x80, 2);
    EXPECT_EQ(Cell(p, one, 0x81), "a");
    EXPECT_EQ(Cell(p, one, 0x82), "added");
    EXPECT_EQ(Cell(p, two, 0x81), "new");
    EXPECT_EQ(Cell(p, two, 0x87), "<none>");  // "[-" rewrote the row whole
    EXPECT_EQ(RowOf(p, 0x80, 0, 0x80, 1), one);  // also listed at top level, as one row
}

TEST(MorkParser, RowsMetInAnyOrderOfTheirIdsAreOneRowEach) {
    // Rows come in ascending order as a rule; updates, groups and hand-made files name them
    // again or out of order, in several scopes at once.
    struct Case {
        const char* text;
        std::map<uint32_t, std::string> subjects;  // row id (written in hexadecimal) of scope 80 → its ^81 cell
    };
    const Case cases[] = {
        {"[1(^81=a)][2(^81=b)][3(^81=c)]", {{1, "a"}, {2, "b"}, {3, "c"}}},
        {"[9(^81=a)][5(^81=b)][7(^81=c)][1(^81=d)]", {{9, "a"}, {5, "b"}, {7, "c"}, {1, "d"}}},
        {"[5(^81=a)][9(^81=b)][2(^81=c)][9(^82=x)][2(^81=d)][5(^81=e)][3(^81=f)][12(^81=g)][3(^81=h)]",
         {{5, "e"}, {9, "b"}, {2, "d"}, {3, "h"}, {0x12, "g"}}},
        {"[4(^81=a)][4:^9F(^81=other)][2:^9F(^81=other)][2(^81=b)][4(^82=x)][1:^9F(^81=other)][2(^81=c)]",
         {{4, "a"}, {2, "c"}}},
        {"[FFFFFFFF(^81=a)][0(^81=b)][80000000(^81=c)][0(^81=d)]", {{0xFFFFFFFFu, "a"}, {0, "d"}, {0x80000000u, "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MorkTextParser p(0x80);
        ASSERT_TRUE(p.LoadText(c.text));
        size_t inOtherScope = 0;
        const MorkRowMap* top = p.RowsOfScope(0x9F, p.TablesOfScope(0x80)->at(0));
        if (top) inOtherScope = top->size();
        EXPECT_EQ(p.RowCount(), c.subjects.size() + inOtherScope);
        for (const auto& [id, subject] : c.subjects) {
            const MorkRow* row = p.Row(0x80, id);
            EXPECT_EQ(row, RowOf(p, 0x80, 0, 0x80, id)) << id;
            EXPECT_EQ(Cell(p, row, 0x81), subject) << id;
        }
        EXPECT_EQ(p.Row(0x80, 6), nullptr);
        EXPECT_EQ(p.Row(0x81, 4), nullptr);
    }
}

TEST(MorkParser, GroupsThatWereNotCommittedAreDropped) {
    {
        MorkTextParser p;
        ASSERT_TRUE(p.LoadText("[1(^81=a)]@$${4{@[1(^81=aborted)]@$$}~~}@[2(^81=b)]"));
        EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, 0x80, 1), 0x81), "a");
        EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, 0x80, 2), 0x81), "b");
    }
    {
        MorkTextParser p;
        ASSERT_TRUE(p.LoadText("[1(^81=a)]\n@$${5{@\n[1(^81=unfinished)]\n"));
        EXPECT_EQ(Cell(p, RowOf(p, 0x80, 0, 0x80, 1), 0x81), "a");
    }
}

TEST(MorkParser, TableRowsCanBeCut) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("{1:^80 [1(^81=a)] [2(^81=b)] 3 }{1:^80 -2 -[3] }{5:^80 1 2}{-5:^80 2 }"));
    const MorkRowMap* rows = p.RowsOfScope(0x80, p.TablesOfScope(0x80)->at(1));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->begin()->first, 1u);
    const MorkRowMap* five = p.RowsOfScope(0x80, p.TablesOfScope(0x80)->at(5));
    ASSERT_EQ(five->size(), 1u);
    EXPECT_EQ(five->begin()->first, 2u);
    EXPECT_EQ(Cell(p, five->begin()->second, 0x81), "b");  // the row keeps its cells
}

TEST(MorkParser, TableKindFromMeta) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("< <(a=c)> (96=ns:msg:db:table:kind:msgs)>{1:^80 {(k^96:c)(s=9)} }{2:^80 {(k^97:c)2:m } 2 }"));
    EXPECT_EQ(p.TablesOfScope(0x80)->at(1).kind, 0x96u);
    EXPECT_EQ(p.ColumnName(p.TablesOfScope(0x80)->at(1).kind), "ns:msg:db:table:kind:msgs");
    EXPECT_EQ(p.TablesOfScope(0x80)->at(2).kind, 0x97u);
}

// Thread tables keep no row lists, and are not kept when empty; a row defined inside one is
// still read, and the messages table and kind-less tables are untouched.
TEST(MorkParser, TablesOfASkippedKindKeepNoRows) {
    const std::string text =
        "< <(a=c)> (81=subject)(96=ns:msg:db:table:kind:msgs)(97=ns:msg:db:table:kind:thread)>"
        "{1:^80 {(k^96:c)(s=9)} 1 2 }"
        "{2:^80 {(k^97:c)2:m } 1 [3(^81=inside)] }"
        "{4:^80 2 1 }";
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        MorkTextParser p;
        if (skip) p.SkipTablesOfKind("ns:msg:db:table:kind:thread");
        ASSERT_TRUE(p.LoadText(text));
        const MorkTableMap* tables = p.TablesOfScope(0x80);
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(p.RowsOfScope(0x80, tables->at(1))->size(), 2u);
        EXPECT_EQ(tables->count(2), skip ? 0u : 1u);
        EXPECT_EQ(p.RowsOfScope(0x80, tables->at(4))->size(), 2u);  // no kind: kept as it is
        ASSERT_NE(p.Row(0x80, 3), nullptr);
        EXPECT_EQ(Cell(p, p.Row(0x80, 3), 0x81), "inside");
    }
}

// Thread rows ("m" and 0x99 in Thunderbird's files) are stepped over; the message rows and
// the folder-information row stay, with every cell.
TEST(MorkParser, RowsOfOtherScopesAreSteppedOverWhenLimited) {
    const std::string text =
        "< <(a=c)> (81=subject)(99=ns:msg:db:row:scope:threads:all)(9F=ns:msg:db:row:scope:dbfolderinfo:all)>"
        "[1:m(^81=thread meta)]"
        "{1:^80 {(k^96:c)} [1(^81=first)] 2 }"
        "[2(^81=second)(^82=more)]"
        "{3:^99 [5(^81=by thread)]}"
        "{1:^9F [1(^81=folder)]}"
        "@$${1{@[7:^99(^81=late thread)][2(^81=second again)]@$$}1}@";
    for (const bool limit : {false, true}) {
        SCOPED_TRACE(limit);
        MorkTextParser p;
        if (limit) p.KeepRowsOfFallbackScopeAnd("ns:msg:db:row:scope:dbfolderinfo:all");
        ASSERT_TRUE(p.LoadText(text));
        EXPECT_EQ(Cell(p, RowOf(p, 0x80, 1, 0x80, 1), 0x81), "first");
        EXPECT_EQ(Cell(p, RowOf(p, 0x80, 1, 0x80, 2), 0x81), "second again");
        EXPECT_EQ(Cell(p, p.Row(0x80, 2), 0x82), "more");
        EXPECT_EQ(Cell(p, RowOf(p, 0x9F, 1, 0x9F, 1), 0x81), "folder");
        EXPECT_EQ(p.Row(p.NamedScope("m"), 1) == nullptr, limit);
        EXPECT_EQ(p.Row(0x99, 5) == nullptr, limit);
        EXPECT_EQ(p.Row(0x99, 7) == nullptr, limit);
        EXPECT_EQ(p.RowCount(), limit ? 3u : 6u);
    }
}

TEST(MorkParser, CommentsBetweenItems) {
    MorkTextParser p;
    ASSERT_TRUE(p.LoadText("< <(a=c)> // (f=iso-8859-1)\n (81=subject)>\n// note\n{1:^80 // rows\n [1(^81=a)]}"));
    EXPECT_EQ(p.ColumnName(0x81), "subject");
    EXPECT_EQ(Cell(p, RowOf(p, 0x80, 1, 0x80, 1), 0x81), "a");
}

// A sink that keeps the cells of its rows as texts ("^id" for a dictionary value).
class CRecordingSink : public IMorkRowSink {
public:
    void Restart() override { rows.clear(); }
    uint32_t NewRow(uint32_t id) override {
        rows.push_back({id, {}});
        return static_cast<uint32_t>(rows.size() - 1);
    }
    bool TakesColumn(uint32_t column) override { return column != 0x8B; }
    void SetCell(uint32_t row, uint32_t column, std::string_view value) override {
        rows[row].second[column] = std::string(value);
    }
    void SetCellToValue(uint32_t row, uint32_t column, uint32_t valueId) override {
        rows[row].second[column] = "^" + std::to_string(valueId);
    }
    void NeededValues(std::vector<uint32_t>& ids) const override {
        for (const auto& [id, cells] : rows)
            for (const auto& [column, value] : cells)
                if (value.rfind("^", 0) == 0) ids.push_back(static_cast<uint32_t>(std::stoul(value.substr(1))));
    }
    void CutCell(uint32_t row, uint32_t column) override { rows[row].second.erase(column); }
    void ClearRow(uint32_t row) override { rows[row].second.clear(); }
    std::unique_ptr<IMorkRowSink> NewHelperSink() override { return std::make_unique<CRecordingSink>(); }
    uint32_t Adopt(IMorkRowSink& helper) override {
        const auto first = static_cast<uint32_t>(rows.size());
        auto& theirs = static_cast<CRecordingSink&>(helper).rows;
        rows.insert(rows.end(), theirs.begin(), theirs.end());
        theirs.clear();
        return first;
    }
    std::vector<std::pair<uint32_t, std::map<uint32_t, std::string>>> rows;
};

// Rows of the sink's scope reach it cell by cell and keep their place in the tables with no
// cells of their own; rows of other scopes go to the row store as before.
TEST(MorkParser, RowsOfTheSinkScopeGoToTheSink) {
    const std::string text =
        "<(90=Dict)(91=unused)>{1:^80 [1(^81^90)(^82=lit)(^8B=skipped)(^83=gone)] 2 }\n"
        "{2:^9F [1(^81=folder)(^82^92)]}<(92=folder value)>\n"
        "@$${1{@[1:^80(^82=new) -(^83=x)][-2(^81=a)]{1:^80 -2 }@$$}1}@";
    testsupport::TempDir dir;
    const auto file = dir / "F.msf";
    testsupport::WriteFile(file, text);
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed);
        MorkTextParser p(0x80);
        CRecordingSink sink;
        p.SendRowsOfScopeTo(0x80, &sink);
        ASSERT_TRUE(streamed ? p.LoadStreamed(file.string()) : p.LoadText(text));
        ASSERT_EQ(sink.rows.size(), 2u);
        EXPECT_EQ(sink.rows[0].first, 1u);
        EXPECT_EQ(sink.rows[0].second, (std::map<uint32_t, std::string>{{0x81, "^144"}, {0x82, "new"}}));
        EXPECT_EQ(sink.rows[1].second, (std::map<uint32_t, std::string>{{0x81, "a"}}));
        EXPECT_EQ(p.ValueText(0x90), "Dict");
        // Read piece by piece, only the values rows refer to are kept.
        EXPECT_EQ(p.ValueText(0x91), streamed ? "" : "unused");
        const MorkRowMap* rows = p.RowsOfScope(0x80, p.TablesOfScope(0x80)->at(1));
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_TRUE(rows->begin()->second->cells.empty());
        EXPECT_EQ(rows->begin()->second->sinkRow, 0u);
        EXPECT_EQ(Cell(p, RowOf(p, 0x9F, 2, 0x9F, 1), 0x81), "folder");
        EXPECT_EQ(Cell(p, RowOf(p, 0x9F, 2, 0x9F, 1), 0x82), "folder value");
    }
}

// One text read whole and, from a file, piece by piece; rows of scope 0x80 go to the sinks.
struct CTwoReadings {
    CRecordingSink wholeRows, streamedRows;
    MorkTextParser whole{0x80}, streamed{0x80};
    bool wholeRead = false, streamedRead = false;
    explicit CTwoReadings(const std::string& text) {
        testsupport::TempDir dir;
        const auto file = dir / "F.msf";
        testsupport::WriteFile(file, text);
        whole.SendRowsOfScopeTo(0x80, &wholeRows);
        streamed.SendRowsOfScopeTo(0x80, &streamedRows);
        wholeRead = whole.Load(file.string());
        streamedRead = streamed.LoadStreamed(file.string());
    }
};

// A file larger than the pieces it is read in (rows, values and CR LF pairs straddle their
// borders) reads piece by piece as it reads whole: the same rows, cells and values.
TEST(MorkParser, StreamedLoadReadsLikeLoad) {
    std::vector<gen::SummaryRow> rows;
    for (uint32_t i = 1; i <= 3000; ++i)
        rows.push_back({i, 1000 * i, 900, 0x6b000000 + i, 0, "id-" + std::string(80, 'y') + std::to_string(i) + "@example.org",
                        "Subject (" + std::to_string(i) + ")", "Sender <s@example.org>", "To <t@example.org>", ""});
    gen::MorkWriterOptions options;
    options.realShape = true;
    options.appendGroup = true;
    const std::string lf = gen::RenderSummary(rows, 3000000, options);
    std::string crlf;
    for (const char c : lf) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    for (const std::string* text : std::initializer_list<const std::string*>{&lf, &crlf}) {
        SCOPED_TRACE(text == &lf ? "LF" : "CR LF");
        CTwoReadings r(*text);
        auto& [wholeRows, streamedRows, whole, streamed, wholeRead, streamedRead] = r;
        ASSERT_TRUE(wholeRead);
        ASSERT_TRUE(streamedRead);
        ASSERT_EQ(streamedRows.rows, wholeRows.rows);
        ASSERT_EQ(streamedRows.rows.size(), 3000u);
        std::vector<uint32_t> ids;
        streamedRows.NeededValues(ids);
        ASSERT_GT(ids.size(), 3000u);
        for (const uint32_t id : ids) ASSERT_EQ(streamed.ValueText(id), whole.ValueText(id)) << id;
        EXPECT_EQ(streamed.ColumnNames(), whole.ColumnNames());
        EXPECT_EQ(streamed.RowCount(), whole.RowCount());
    }
    // A comment line longer than a piece is read whole before it is stepped over; a value
    // longer than a piece fails the streamed parse (the reader then uses Load).
    const std::string rows1 = "{1:^80 [1(^81^90)(^82=after)]}";
    // Three megabytes of cells first: the window has moved on many times, and the bytes it
    // held before lie after the text read, which a value running past the text must never read.
    std::string cells = "<";
    for (uint32_t i = 0x1000; cells.size() < 3000000; ++i) cells += "(" + std::to_string(i) + "=x)";
    cells += ">\n";
    // A group of three megabytes is read ahead whole before its rows are parsed.
    std::string group = "<(90=v)>@$${1{@\n";
    for (uint32_t i = 1; group.size() < 3000000; ++i)
        group += "[" + std::to_string(i) + ":^80(^81=" + std::string(40, 'g') + ")(^82^90)]\n";
    group += "@$$}1}@\n";
    for (const auto& [text, streams] :
         {std::pair{"// " + std::string(300000, 'c') + "\n<(90=v)>" + rows1, true}, std::pair{group, true},
          std::pair{"<(90=" + std::string(1000000, 'v') + ")>" + rows1, false},
          std::pair{cells + "<(90=" + std::string(1000000, 'v') + ")>" + rows1 + cells, false}}) {
        CTwoReadings r(text);
        ASSERT_TRUE(r.wholeRead);
        ASSERT_EQ(r.streamedRead, streams);
        if (!r.streamedRead) continue;
        EXPECT_FALSE(r.wholeRows.rows.empty());
        EXPECT_EQ(r.streamedRows.rows, r.wholeRows.rows);
        EXPECT_EQ(r.streamed.ValueText(0x90), r.whole.ValueText(0x90));
    }
}

// A streamed parse steps over the value dictionaries first and reads them again for the
// values rows refer to: every way of writing a value gives what the whole text gives, and a
// later definition still wins.
TEST(MorkParser, ValuesReadAgainAreThoseOfTheWholeText) {
    const std::string rows = "{1:^80 [1(^81^90)(^82^91)(^83^92)(^84^93)(^85^94)(^86^95)(^87^96)(^88^97)(^89^98)]}\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain, white space around ids", "<(90=a)( 91 =b)(\n92\n=c)(93=d)(94=e)(95=f)(96=g)(97=h)(98=i)(99=unused)>\n" + rows},
        {"escapes", "<(90=a\\)b)(91=$41$42)(92=c\\\nd)(93=$$)(94=e)(95=f)(96=g)(97=h)(98=i)(99=x\\)unused)>\n" + rows},
        {"empty values and long ids", "<(90=)(91=b)(0000000092=c)(93=)(094=e)(95=f)(96=g)(97=h)(98=i)>\n" + rows},
        {"defined again, later wins", "<(90=a)(91=b\\)x)(92=c)(93=d)(94=e)(95=f)(96=g)(97=h)(98=i)>\n" + rows +
                                          "<(90=a\\)again)(91=b again)(92=)>\n"
                                          "@$${2{@<(93=in a group)(99=unused)>@$$}2}@\n"},
        {"column names between values", "<(90=a)>< <(a=c)> (81=subject)(82=sender)><(91=b)(92=c)(93=d)(94=e)(95=f)(96=g)(97=h)(98=i)>\n" +
                                            rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoReadings r(c.text);
        ASSERT_TRUE(r.wholeRead);
        ASSERT_TRUE(r.streamedRead);
        ASSERT_EQ(r.streamedRows.rows, r.wholeRows.rows);
        std::vector<uint32_t> ids;
        r.streamedRows.NeededValues(ids);
        ASSERT_EQ(ids.size(), 9u);
        for (const uint32_t id : ids) EXPECT_EQ(r.streamed.ValueText(id), r.whole.ValueText(id)) << id;
        EXPECT_EQ(r.streamed.ValueText(0x99), "") << "a value no row refers to is not kept";
    }
    EXPECT_EQ(CTwoReadings("<(90=a)(90=b\\)c)>" + rows).streamed.ValueText(0x90), "b)c");
}

// The memory a thread reads summaries into serves one streamed parse at a time: a second one
// started meanwhile on the same thread (here from a sink) fails, and the reader then uses
// Load; the first reads on undisturbed.
TEST(MorkParser, OneStreamedParseAThreadAtATime) {
    testsupport::TempDir dir;
    const auto file = dir / "F.msf";
    const std::string text = "<(90=v)>{1:^80 [1(^81^90)(^82=one)] [2(^81^90)(^82=two)]}\n";
    testsupport::WriteFile(file, text);
    struct CNestingSink : CRecordingSink {
        MorkTextParser other{0x80};
        std::string path;
        std::vector<bool> nested;
        uint32_t NewRow(uint32_t id) override {
            nested.push_back(other.LoadStreamed(path));
            return CRecordingSink::NewRow(id);
        }
    };
    CNestingSink sink;
    sink.path = file.string();
    MorkTextParser first(0x80);
    first.SendRowsOfScopeTo(0x80, &sink);
    ASSERT_TRUE(first.LoadStreamed(file.string()));
    EXPECT_EQ(sink.nested, (std::vector<bool>{false, false}));
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[1].second.at(0x82), "two");
    EXPECT_EQ(first.ValueText(0x90), "v");
    EXPECT_TRUE(sink.other.LoadStreamed(file.string())) << "free again once the first is done";
}

// Read piece by piece, the values no row needs are stepped over by their ids alone: every
// way a dictionary cell can be written still gives the value a whole reading gives.
TEST(MorkParser, StreamedParseKeepsTheValuesRowsNeedHoweverTheirCellsAreWritten) {
    const std::string text =
        "<(90=plain)( 91=lead)(92\n  =wrapped)(93 =space)(94x=odd id)(000000095=nine digits)\n"
        " (96=first)(96=second)(97=kept)(97=)(98=not needed)(99=a \\) b)(9A=$41B)\n"
        " (9B=c\\\n  d)(9C\n=not needed either)>\n"
        "{1:^80 [1(^81^90)(^82^91)(^83^92)(^84^93)(^85^94)(^86^95)(^87^96)(^88^97)(^89^99)\n"
        "  (^8A^9A)(^8C^9B)]}\n";
    CTwoReadings r(text);
    ASSERT_TRUE(r.wholeRead);
    ASSERT_TRUE(r.streamedRead);
    ASSERT_EQ(r.streamedRows.rows, r.wholeRows.rows);
    const std::pair<uint32_t, const char*> expected[] = {
        {0x90, "plain"},  {0x91, "lead"},  {0x92, "wrapped"}, {0x93, "space"},  {0x94, "odd id"},
        {0x95, "nine digits"}, {0x96, "second"}, {0x97, "kept"}, {0x99, "a ) b"}, {0x9A, "AB"},
        {0x9B, "c  d"}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(r.whole.ValueText(id), value) << std::hex << id;
        EXPECT_EQ(r.streamed.ValueText(id), value) << std::hex << id;
    }
    EXPECT_EQ(r.streamed.ValueText(0x98), "");
    EXPECT_EQ(r.streamed.ValueText(0x9C), "");
}

// A value dictionary whose meta part makes the rest of it a column dictionary: read again
// for its values, it must not take its column names again over a later rename.
// The tables of a parse as text: per scope and table, its kind and the ids of its rows with
// the sink's number of each.
std::string TablesText(const MorkTextParser& p, std::initializer_list<MorkScope> scopes) {
    std::string out;
    for (const MorkScope scope : scopes) {
        const MorkTableMap* tables = p.TablesOfScope(scope);
        if (!tables) continue;
        for (const auto& [id, table] : *tables) {
            out += "{" + std::to_string(scope) + ":" + std::to_string(id) + " k" + std::to_string(table.kind);
            for (const auto& [rowScope, rows] : table.rowScopes)
                for (const auto& [rowId, row] : rows)
                    out += " " + std::to_string(rowScope) + ":" + std::to_string(rowId) + "#" + std::to_string(row->sinkRow);
            out += "}";
        }
    }
    return out;
}

// One text read piece by piece twice: alone, and with helper threads for every table and
// dictionary that can have one (rows of scope 0x80 go to the sinks).
struct CAloneAndShared {
    CRecordingSink aloneRows, sharedRows;
    MorkTextParser alone{0x80}, shared{0x80};
    bool read = false;
    CAloneAndShared(const std::string& text, bool asSummaries) {
        testsupport::TempDir dir;
        const auto file = dir / "F.msf";
        testsupport::WriteFile(file, text);
        alone.SendRowsOfScopeTo(0x80, &aloneRows);
        shared.SendRowsOfScopeTo(0x80, &sharedRows);
        if (asSummaries)
            for (MorkTextParser* p : {&alone, &shared}) {
                p->SkipTablesOfKind("ns:msg:db:table:kind:thread");
                p->KeepRowsOfFallbackScopeAnd("ns:msg:db:row:scope:dbfolderinfo:all");
            }
        alone.ShareLargeTables(static_cast<size_t>(-1));
        shared.ShareLargeTables(0, true);
        read = alone.LoadStreamed(file.string()) && shared.LoadStreamed(file.string());
    }
};

// A large table's later rows read by a helper thread at the same time give what one thread
// reading them all gives, and where the helper cannot have read them as the parse would (its
// first row is no row, a row it took for new was met before, a CR byte moves places, rows it
// does not read), the parse reads them itself.
TEST(MorkParser, LargeTablesReadByTwoThreadsReadAsByOne) {
    std::vector<gen::SummaryRow> rows;
    for (uint32_t i = 1; i <= 3000; ++i)
        rows.push_back({i, 1000 * i, 900, 0x6b000000 + i, 0, "id-" + std::to_string(i) + "@example.org",
                        "Subject (" + std::to_string(i % 70) + ")", "Sender <s@example.org>", "To <t@example.org>", ""});
    gen::MorkWriterOptions options;
    options.realShape = true;
    const std::string base = gen::RenderSummary(rows, 3000000, options);
    // The messages table's rows, each at a line start, and its end.
    const size_t first = base.find("\n  [", base.find("{1:^80 {(k^"));
    const size_t end = base.find("]}\n", first) + 1;
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(end, std::string::npos + 1);
    const auto rowStartAfter = [&](double share) { return base.find("\n  [", first + static_cast<size_t>((end - first) * share)); };
    const auto insertAt = [&](size_t at, const std::string& what) { return base.substr(0, at) + what + base.substr(at); };
    // Rows whose values (each shorter than the pieces a file is read in) hold lines that
    // look like rows.
    std::string lookalikes;
    for (uint32_t id = 0xABCDE0; lookalikes.size() < base.size() - first; ++id) {
        lookalikes += "\n  [" + std::to_string(id) + "(^81=x";
        for (int line = 0; line < 800; ++line) lookalikes += "\\\n  [7FFF0(^81=not a row\\)]";
        lookalikes += ")]";
    }
    std::string cutMarks = base.substr(0, rowStartAfter(0.3));
    for (size_t at = rowStartAfter(0.3), next; at < end; at = next) {
        next = std::min(end, base.find("\n  [", at + 1));
        cutMarks += "\n -" + base.substr(at, next - at);
    }
    cutMarks += base.substr(end);
    // Some way into the thread tables after it.
    const size_t tail = base.find("\n{", end + (base.size() - end) / 3) + 1;
    std::string crlf;
    for (const char c : base) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    const struct {
        const char* name;
        std::string text;
        bool shared;
    } cases[] = {
        {"as Thunderbird writes it", base, true},
        {"a row met again late in the table", insertAt(end, "\n  [5(^81=again)(^82=more)]"), false},
        {"a value whose lines look like rows", insertAt(rowStartAfter(0.2), lookalikes), false},
        {"rows cut from the table", cutMarks, false},
        {"a row of another scope", insertAt(end, "\n  [77:^9F(^81=x)]"), false},
        {"a second meta part", insertAt(end, "\n  {(k^97:c)}"), false},
        {"CR LF line ends", crlf, false},
        {"a CR LF late in the table", insertAt(end, "\r\n"), false},
        // The thread tables after the table: read by the helper as well unless they change
        // something (a table of a kept kind or holding rows, one with the id of a table held).
        {"a thread table with the messages table's id", insertAt(tail, "{1:^80 {(k^97:c)(s=9)1:m } 1 }\n"), true},
        {"a thread table listing a row before its kind", insertAt(tail, "{7777:^80 5 {(k^97:c)(s=9)} }\n"), true},
        {"a thread table holding a row", insertAt(tail, "{7778:^80 {(k^97:c)(s=9)} [6(^81=x)] }\n"), true},
        {"a table of another kind", insertAt(tail, "{7779:^80 {(k^96:c)(s=9)} 6 }\n"), true},
        {"a scope name met first after the table", insertAt(tail, "{777A:^80 {(k^97:newname)(s=9)} 6 }\n") + "[1:newname]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAloneAndShared r(c.text, true);
        auto& [aloneRows, sharedRows, alone, shared, read] = r;
        ASSERT_TRUE(read);
        EXPECT_EQ(alone.SharedRows(), 0u);
        if (c.shared)
            EXPECT_GT(shared.SharedRows(), 1000u);
        else
            EXPECT_EQ(shared.SharedRows(), 0u);
        ASSERT_GT(aloneRows.rows.size(), 2900u);
        ASSERT_EQ(sharedRows.rows, aloneRows.rows);
        EXPECT_EQ(shared.RowCount(), alone.RowCount());
        EXPECT_EQ(TablesText(shared, {0x80, shared.NamedScope("m"), 0x9F}), TablesText(alone, {0x80, alone.NamedScope("m"), 0x9F}));
        EXPECT_EQ(shared.NamedScope("newname"), alone.NamedScope("newname"));
        std::vector<uint32_t> ids;
        aloneRows.NeededValues(ids);
        for (const uint32_t id : ids) ASSERT_EQ(shared.ValueText(id), alone.ValueText(id)) << id;
    }
}

// The value cells read again for the values rows need: their later half read by a helper
// thread at the same time gives what one thread reading them all gives, later definitions
// winning as they do, whatever stands between the cells; where places in the text are not
// places in the file (a CR byte), the parse reads them all itself.
TEST(MorkParser, LargeDictionariesReadByTwoThreadsReadAsByOne) {
    constexpr uint32_t kCells = 6000;
    const auto hex = [](uint32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", v);
        return std::string(buffer);
    };
    // Cells one or two to a line, some with escapes; every fifth value is needed by no row.
    const auto cells = [&](uint32_t from, uint32_t to, const std::string& tag) {
        std::string out;
        for (uint32_t id = from; id < to; ++id) {
            out += (id % 2 ? "(" : "\n  (") + hex(0x1000 + id) + "=" + tag + std::to_string(id);
            if (id % 7 == 0) out += " \\) and $41";
            out += ")";
        }
        return out;
    };
    std::string rows = "\n{1:^80 {(k^96:c)}";
    for (uint32_t id = 0; id < kCells; id += 5)
        rows += "\n  [" + hex(id + 1) + "(^81^" + hex(0x1000 + id) + ")(^82^" + hex(0x1001 + id) + ")(^83^" + hex(0x1002 + id) +
                ")(^84^" + hex(0x1003 + id) + ")]";
    rows += "}\n";
    std::string lookalikes;  // values (shorter than a piece) whose lines look like cells
    for (uint32_t line = 0; line < 4000; ++line) lookalikes += "\\\n  (1001=not a cell\\)";
    const std::string half = cells(0, kCells / 2, "v");
    const std::string rest = cells(kCells / 2, kCells, "v");
    std::string crlfRest;
    for (const char c : rest) {
        if (c == '\n') crlfRest += "\r";
        crlfRest += c;
    }
    const struct {
        const char* name;
        std::string text;
        bool shared;
    } cases[] = {
        {"as Thunderbird writes it", "<" + half + rest + ">" + rows, true},
        {"defined again in the later part", "<" + half + rest + cells(0, 40, "again") + cells(kCells - 40, kCells, "again") + ">" + rows, true},
        {"defined again after the dictionary", "<" + half + rest + ">" + rows + "<" + cells(kCells - 40, kCells, "after") + ">", true},
        {"emptied in the later part", "<" + half + rest + "(1000=)(1001=)(1002=$41)>" + rows, true},
        {"a meta part in the later part", "<" + half + rest + "<(a=c)>(81=subject)>" + rows, true},
        {"a value whose lines look like cells",
         "<" + half.substr(0, half.size() / 2) + "(3000=x" + lookalikes + ")" + half.substr(half.size() / 2) + "\n  (3001=y" +
             lookalikes + ")" + rest + ">" + rows,
         true},
        {"a CR LF in the later part", "<" + half + crlfRest + ">" + rows, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAloneAndShared r(c.text, false);
        auto& [aloneRows, sharedRows, alone, shared, read] = r;
        ASSERT_TRUE(read);
        EXPECT_EQ(alone.SharedValues(), 0u);
        if (c.shared)
            EXPECT_GT(shared.SharedValues(), 1000u);
        else
            EXPECT_EQ(shared.SharedValues(), 0u);
        ASSERT_EQ(sharedRows.rows, aloneRows.rows);
        std::vector<uint32_t> ids;
        aloneRows.NeededValues(ids);
        ASSERT_EQ(ids.size(), kCells / 5 * 4);
        // Both as the whole text read at once has them.
        MorkTextParser whole{0x80};
        ASSERT_TRUE(whole.LoadText(c.text));
        size_t found = 0;
        for (const uint32_t id : ids) {
            ASSERT_EQ(alone.ValueText(id), whole.ValueText(id)) << std::hex << id;
            ASSERT_EQ(shared.ValueText(id), alone.ValueText(id)) << std::hex << id;
            found += !alone.ValueText(id).empty();
        }
        EXPECT_EQ(found, ids.size());
        EXPECT_EQ(shared.ValueText(0x1004), "") << "needed by no row";
        EXPECT_EQ(shared.ColumnNames(), alone.ColumnNames());
    }
}

TEST(MorkParser, ValuesReadAgainLeaveLaterColumnNamesAlone) {
    const std::string text =
        "<(90=v)<(a=c)>(81=first)(82=kept)>\n"
        "<<(a=c)>(81=second)>\n"
        "{1:^82 [1:^82(^81^90)]}\n";
    CTwoReadings r(text);
    ASSERT_TRUE(r.wholeRead);
    ASSERT_TRUE(r.streamedRead);
    EXPECT_EQ(r.whole.ColumnName(0x81), "second");
    EXPECT_EQ(r.streamed.ColumnNames(), r.whole.ColumnNames());
    EXPECT_EQ(r.streamedRows.rows, r.wholeRows.rows);
    EXPECT_EQ(r.streamed.ValueText(0x90), "v");

    // The quick pass reads the dictionaries it stepped over the same way.
    testsupport::TempDir dir;
    const auto file = dir / "F.msf";
    testsupport::WriteFile(file, text);
    MorkTextParser quick(0x80);
    quick.KeepOnlyRowsOfScope("kept");  // its row needs value 90: the first dictionary is read again
    ASSERT_TRUE(quick.Load(file.string()));
    EXPECT_EQ(quick.ValueText(0x90), "v");
    EXPECT_EQ(quick.ColumnName(0x81), "second");
}

TEST(MorkParser, ReadsEveryThunderbirdFixture) {
    const std::vector<std::string> files = {
        "samples/Inbox.msf.run1-baseline", "samples/Inbox.msf.run2-0009",
        "samples/Inbox.msf.run3-000B",     "samples/Inbox.msf.run4-baseline",
        "samples/Inbox.msf.run5-inplace-0009-mtime-changed", "samples/Inbox.msf.run6-appended",
        "samples/Inbox.msf.run7-after-ui-delete", "samples/Trash.msf.run7-after-ui-delete",
        "pop3/run2/Inbox.msf", "pop3/run3/Inbox.msf"};
    for (const auto& f : files) {
        MorkTextParser p;
        EXPECT_TRUE(p.Load(testsupport::Fixture("thunderbird-real/" + f).string())) << f;
        EXPECT_EQ(p.errorCode, 0) << f;
        EXPECT_EQ(p.ColumnName(0x80), "ns:msg:db:row:scope:msgs:all") << f;
    }
}

}  // namespace
