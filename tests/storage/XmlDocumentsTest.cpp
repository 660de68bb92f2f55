/*
 * Tests the XML writers and readers for the mailfolder check-state document and the filter list.
 * SaveCheckStates writes one mailbox element per KIND_MAILFOLDER node, and LoadCheckStates copies
 * each Checked value back onto the node with the same path, returning how many it matched.
 * SaveFilters and LoadFilters do the same for STR_FILTER records, with loading appending to what
 * the array already holds. Expected documents are built with Crlf, so every written line must end
 * in CRLF. The tests cover exact bytes, escaping, hand-edited or damaged input, and a save that
 * fails at each stage of the atomic write.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "platform/FileLayer.h"
#include "storage/DataFiles.h"

using testsupport::Crlf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {
// Sets only kind, path and checked; every other field keeps the STR_MAILFOLDER default.
STR_MAILFOLDER Node(int32_t kind, const std::string& path, int32_t checked) {
    STR_MAILFOLDER n;
    n.kind = kind;
    n.path = path;
    n.checked = checked;
    return n;
}

// One node of each kind. The last path holds &, quotes, < and > and non-ASCII bytes to exercise
// attribute escaping; kStats shows that only the two KIND_MAILFOLDER nodes are written.
MailfolderArray SampleTable() {
    return {Node(KIND_ACCOUNT, "/p/Mail/Local Folders/", 1), Node(KIND_MAILFOLDER, "/p/Mail/Local Folders/Inbox", 1),
            Node(KIND_SUBFOLDERS, "/p/Mail/Local Folders/Inbox.sbd", 0),
            Node(KIND_MAILFOLDER, "/p/Mail/Local Folders/Inbox.sbd/R&D \"<x>\" \xC3\xA9t\xC3\xA9", 0)};
}

// In the escaped path, &, " and < become entities while > is written as it is.
const std::string kStats = Crlf(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<stats>\n"
    "<head>\n"
    "<title>Stats</title>\n"
    "</head>\n"
    "<body>\n"
    "<mailbox FullPath=\"/p/Mail/Local Folders/Inbox\" Checked=\"1\" />\n"
    "<mailbox FullPath=\"/p/Mail/Local Folders/Inbox.sbd/R&amp;D &quot;&lt;x>&quot; \xC3\xA9t\xC3\xA9\" "
    "Checked=\"0\" />\n"
    "</body>\n"
    "</stats>\n");

// The comparison is byte for byte, so any change in attribute order, in the space before "/>" or
// in escaping fails here.
TEST(CheckStates, DocumentHasTheExactShape) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    ASSERT_TRUE(SaveCheckStates(SampleTable(), path));
    EXPECT_EQ(ReadFile(path), kStats);
}

// With no mailbox elements the body is written self-closed, not as an open and close pair.
TEST(CheckStates, EmptyTableGivesAnEmptyBody) {
    EXPECT_EQ(CheckStatesDocument({}), Crlf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<stats>\n<head>\n"
                                            "<title>Stats</title>\n</head>\n<body />\n</stats>\n"));
}

// Before loading, the states are set opposite to the saved ones: the Inbox is cleared and the last
// node set. So a saved 0 must clear a node, not only a saved 1 set it. The returned 2 is the
// number of mailbox elements that matched a node.
TEST(CheckStates, RoundTripRestoresEveryMailfolder) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    ASSERT_TRUE(SaveCheckStates(SampleTable(), path));
    MailfolderArray table = SampleTable();
    for (auto& n : table) n.checked = 0;
    table[1].checked = 0;
    table[3].checked = 1;
    EXPECT_EQ(LoadCheckStates(table, path), 2);
    EXPECT_EQ(table[1].checked, 1);
    EXPECT_EQ(table[3].checked, 0);
    EXPECT_EQ(table[0].checked, 0);  // not a mailfolder: untouched
}

// name becomes the generated test name through the lambda passed to INSTANTIATE_TEST_SUITE_P;
// attribute is spliced verbatim into the mailbox element.
struct CheckedCase {
    const char* name;
    const char* attribute;  // the whole attribute text, or "" for none
    int32_t expected;
};

class HandEditedChecked : public testing::TestWithParam<CheckedCase> {};

// The node starts checked, so every case expecting 0 shows that the loader clears it rather than
// leaving it alone.
TEST_P(HandEditedChecked, OnlyAClearOneChecks) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    WriteFile(path, std::string("<?xml version=\"1.0\"?><stats><head/><body><mailbox FullPath=\"/m/Inbox\" ") +
                        GetParam().attribute + "/></body></stats>");
    MailfolderArray table{Node(KIND_MAILFOLDER, "/m/Inbox", 1)};
    LoadCheckStates(table, path);
    EXPECT_EQ(table[0].checked, GetParam().expected);
}

// Only "1" checks, and surrounding spaces are tolerated ("Padded"). Missing, empty, a word, 0, -1
// and 2 all give 0.
INSTANTIATE_TEST_SUITE_P(Cases, HandEditedChecked,
                         testing::Values(CheckedCase{"Missing", "", 0}, CheckedCase{"Empty", "Checked=\"\"", 0},
                                         CheckedCase{"Word", "Checked=\"yes\"", 0},
                                         CheckedCase{"Padded", "Checked=\" 1 \"", 1},
                                         CheckedCase{"Zero", "Checked=\"0\"", 0},
                                         CheckedCase{"MinusOne", "Checked=\"-1\"", 0},
                                         CheckedCase{"Two", "Checked=\"2\"", 0}),
                         [](const testing::TestParamInfo<CheckedCase>& info) { return std::string(info.param.name); });

// The loader keeps the elements it parsed before the cut. A and B are set, and C's broken element
// changes nothing. "/m/gone" matches no node and is skipped without stopping the loop.
TEST(CheckStates, DamagedDocumentsLoadWhatTheyCan) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    MailfolderArray table{Node(KIND_MAILFOLDER, "/m/A", 0), Node(KIND_MAILFOLDER, "/m/B", 0),
                          Node(KIND_MAILFOLDER, "/m/C", 0)};
    // Cut off in the middle of the third element.
    WriteFile(path, Crlf("<?xml version=\"1.0\"?>\n<stats>\n<body>\n<mailbox FullPath=\"/m/A\" Checked=\"1\"/>\n"
                         "<mailbox FullPath=\"/m/gone\" Checked=\"1\"/>\n<mailbox FullPath=\"/m/B\" Checked=\"1\"/>\n"
                         "<mailbox FullPath=\"/m/C\" Che"));
    LoadCheckStates(table, path);
    EXPECT_EQ(table[0].checked, 1);
    EXPECT_EQ(table[1].checked, 1);
    EXPECT_EQ(table[2].checked, 0);

    // The length is given for the binary string because it starts with a NUL byte. Each of these
    // inputs (empty, not XML, binary, wrong root, mailbox outside body) loads 0 and leaves
    // table[0] at the 1 set above.
    for (const std::string& bad : {std::string(""), std::string("not xml at all"), std::string("\x00\xFF\xFE", 3),
                                   std::string("<other><body><mailbox FullPath=\"/m/A\" Checked=\"0\"/></body></other>"),
                                   std::string("<stats><mailbox FullPath=\"/m/A\" Checked=\"0\"/></stats>")}) {
        WriteFile(path, bad);
        EXPECT_EQ(LoadCheckStates(table, path), 0);
        EXPECT_EQ(table[0].checked, 1);
    }
    EXPECT_EQ(LoadCheckStates(table, (dir / "none.xml").string()), 0);
}

// For each stage, the hook makes the atomic write fail there. The save must report false and leave
// the earlier file byte for byte.
TEST(CheckStates, FailedSaveKeepsThePreviousDocument) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    ASSERT_TRUE(SaveCheckStates(SampleTable(), path));
    for (AtomicStage stage : {AtomicStage::Create, AtomicStage::Write, AtomicStage::Flush, AtomicStage::Rename}) {
        SetAtomicFaultHook([stage](AtomicStage s, const std::string&) { return s == stage; });
        EXPECT_FALSE(SaveCheckStates(MailfolderArray{}, path));
        // The hook is cleared so the next stage, and later tests, write normally.
        SetAtomicFaultHook({});
        EXPECT_EQ(ReadFile(path), kStats);
    }
}

// The test gives dataFolder a trailing "/" and expects Stats.xml directly inside it.
TEST(CheckStates, AppOverloadsUseTheDataFolder) {
    TempDir dir;
    CTavixTApp app;
    app.dataFolder = dir.str() + "/";
    app.mailfolderTable = SampleTable();
    ASSERT_TRUE(SaveCheckStates(app));
    EXPECT_EQ(ReadFile(dir / "Stats.xml"), kStats);
    app.mailfolderTable[1].checked = 0;
    EXPECT_EQ(LoadCheckStates(app), 2);
    EXPECT_EQ(app.mailfolderTable[1].checked, 1);
}

STR_FILTER Filter(int32_t criteria, int32_t option, const std::string& text, int32_t matchCase,
                  const std::string& date) {
    STR_FILTER f;
    f.Criteria = criteria;
    f.ConjunctionOption = option;
    f.TextField = text;
    f.MatchCase = matchCase;
    f.Date = date;
    return f;
}

// Every attribute is written, including empty ones, in a fixed order.
const std::string kFilters = Crlf(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<filters>\n"
    "<head>\n"
    "<title>Filters</title>\n"
    "</head>\n"
    "<body>\n"
    "<filter Criteria=\"1\" ConjunctionOption=\"0\" TextField=\"Rechnung &amp; &quot;M\xC3\xA4rz&quot;\" "
    "MatchCase=\"1\" Date=\"\" />\n"
    "<filter Criteria=\"5\" ConjunctionOption=\"2\" TextField=\"\" MatchCase=\"0\" Date=\"12/13/2026\" />\n"
    "</body>\n"
    "</filters>\n");

TEST(Filters, DocumentHasTheExactShapeAndReadsBack) {
    TempDir dir;
    const std::string path = (dir / "Filters.xml").string();
    const FilterArray filters{Filter(1, 0, "Rechnung & \"M\xC3\xA4rz\"", 1, ""), Filter(5, 2, "", 0, "12/13/2026")};
    ASSERT_TRUE(SaveFilters(filters, path));
    EXPECT_EQ(ReadFile(path), kFilters);
    FilterArray back;
    EXPECT_EQ(LoadFilters(path, back), 2);
    EXPECT_EQ(back, filters);
}

// The first two entries are identical and load once. The third differs only by TextField case and
// is kept, so TextField is compared with case. The fourth and fifth (Criteria 5) differ in
// TextField, MatchCase and the letter case of Date, yet the test expects them to count as one.
TEST(Filters, EqualEntriesLoadOnce) {
    TempDir dir;
    const std::string path = (dir / "Filters.xml").string();
    WriteFile(path,
              "<filters><body>"
              "<filter Criteria=\"0\" ConjunctionOption=\"0\" TextField=\"a\" MatchCase=\"0\" Date=\"\"/>"
              "<filter Criteria=\"0\" ConjunctionOption=\"0\" TextField=\"a\" MatchCase=\"0\" Date=\"\"/>"
              "<filter Criteria=\"0\" ConjunctionOption=\"0\" TextField=\"A\" MatchCase=\"0\" Date=\"\"/>"
              "<filter Criteria=\"5\" ConjunctionOption=\"0\" TextField=\"\" MatchCase=\"0\" Date=\"1 Jan 2026\"/>"
              "<filter Criteria=\"5\" ConjunctionOption=\"0\" TextField=\"x\" MatchCase=\"1\" Date=\"1 JAN 2026\"/>"
              "</body></filters>");
    FilterArray loaded;
    EXPECT_EQ(LoadFilters(path, loaded), 3);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1].TextField, "A");
}

// " 2 " reads as 2. A missing, empty or non-numeric number leaves its default: -1 for Criteria and
// ConjunctionOption, 0 for MatchCase, and empty text for TextField and Date.
TEST(Filters, UnreadableNumbersDecideNothing) {
    TempDir dir;
    const std::string path = (dir / "Filters.xml").string();
    WriteFile(path, "<filters><body><filter TextField=\"t\" Criteria=\" 2 \" MatchCase=\"x\"/>"
                    "<filter Criteria=\"\" ConjunctionOption=\"3\"/></body></filters>");
    FilterArray loaded;
    ASSERT_EQ(LoadFilters(path, loaded), 2);
    EXPECT_EQ(loaded[0], Filter(2, -1, "t", 0, ""));
    EXPECT_EQ(loaded[1], Filter(-1, 3, "", 0, ""));
}

// The array starts with one entry and is never cleared. The missing file adds 0, the cut-off file
// adds its one complete filter, and the broken file with a byte-order mark adds 0, ending at size
// 2.
TEST(Filters, MissingOrDamagedFilesAddNothing) {
    TempDir dir;
    const std::string path = (dir / "Filters.xml").string();
    FilterArray loaded{Filter(0, 0, "keep", 0, "")};
    EXPECT_EQ(LoadFilters(path, loaded), 0);
    WriteFile(path, "<filters><body><filter Criteria=\"1\" ConjunctionOption=\"0\" TextField=\"ok\"/><filter Crit");
    EXPECT_EQ(LoadFilters(path, loaded), 1);
    WriteFile(path, "\xEF\xBB\xBF<filters>\r\n<<<");
    EXPECT_EQ(LoadFilters(path, loaded), 0);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST(Filters, EmptyListGivesAnEmptyBody) {
    EXPECT_EQ(FiltersDocument({}), Crlf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filters>\n<head>\n"
                                        "<title>Filters</title>\n</head>\n<body />\n</filters>\n"));
}
}  // namespace

namespace {
// An XML parser turns raw tab, CR and LF in attribute values into spaces, so these paths can only
// match after a round trip if the writer encodes them. All three loading checked proves each path
// came back with the same bytes.
TEST(CheckStates, PathsWithAnyBytesRoundTrip) {
    TempDir dir;
    const std::string path = (dir / "Stats.xml").string();
    MailfolderArray table(3);
    for (auto& n : table) {
        n.kind = KIND_MAILFOLDER;
        n.checked = 1;
    }
    table[0].path = "/m/caf\xE9";                 // a Latin-1 folder name, not UTF-8
    table[1].path = "/m/tab\there\rcr\nlf";       // control characters
    table[2].path = "/m/]]>&amp;<!-- -->";         // markup look-alikes
    ASSERT_TRUE(SaveCheckStates(table, path));
    for (auto& n : table) n.checked = 0;
    EXPECT_EQ(LoadCheckStates(table, path), 3);
    for (const auto& n : table) EXPECT_EQ(n.checked, 1) << n.path;
}
}  // namespace
