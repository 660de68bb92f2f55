// The explanation of a pair of stored messages against what a scan of them decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "scan/Explain.h"
#include "scan/ScanDriver.h"

using testsupport::TempDir;

namespace {

// The one Date value every test message shares, so two messages built with the same subject, id
// and body render to the same bytes.
const char* kDate = "Sat, 12 Dec 2026 10:00:00 +0100";

// Sender and recipient are fixed, so two messages from this helper can differ only in subject,
// Message-ID and body.
gen::MboxMessage Mail(const std::string& subject, const std::string& id, const std::string& body = "Body text.") {
    return gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>", subject, kDate, id, body);
}

// The message is taken by value, so only the copy loses its headers; every header named Message-ID
// is removed, which lets the Light cases reach the path for a message without an identifier.
gen::MboxMessage WithoutId(gen::MboxMessage m) {
    std::erase_if(m.headers, [](const auto& h) { return h.first == "Message-ID"; });
    return m;
}

// The new header goes in front of the generated ones; since the message is a copy, the caller's
// message keeps its own headers.
gen::MboxMessage WithHeader(gen::MboxMessage m, const std::string& name, const std::string& value) {
    m.headers.insert(m.headers.begin(), {name, value});
    return m;
}

// Builds a multipart/alternative message with the plain and HTML parts given separately, so a case
// can vary the HTML alone while the plain text stays equal.
gen::MboxMessage Alternative(const std::string& id, const std::string& plain, const std::string& html) {
    gen::MboxMessage m = Mail("Newsletter", id);
    m.headers.resize(6);  // From, To, Subject, Date, Message-ID, MIME-Version
    m.headers.push_back({"Content-Type", "multipart/alternative; boundary=\"b1\""});
    // Each part opens with the boundary line "--b1" and its own Content-Type, and the closing
    // "--b1--" ends the multipart body.
    m.body = "--b1\nContent-Type: text/plain; charset=UTF-8\n\n" + plain + "\n--b1\nContent-Type: text/html; charset=UTF-8\n\n" +
             html + "\n--b1--";
    return m;
}

// Builds a forward whose second part is an embedded message/rfc822; only the inner Subject is a
// parameter, so EmbeddedMessageDiffers changes nothing but that inner header.
gen::MboxMessage Forward(const std::string& id, const std::string& innerSubject) {
    gen::MboxMessage m = Mail("Fwd: report", id);
    m.headers.resize(6);
    m.headers.push_back({"Content-Type", "multipart/mixed; boundary=\"b2\""});
    m.body = "--b2\nContent-Type: text/plain; charset=UTF-8\n\nSee below.\n--b2\nContent-Type: message/rfc822\n\n"
             "From: Carol <carol@example.org>\nSubject: " +
             innerSubject + "\nDate: " + kDate + "\nMessage-ID: <inner@x>\n\nInner body.\n--b2--";
    return m;
}

// One parameterised case, filled by aggregate initialisation in field order: name, the two
// messages, method, configure, twoAccounts, verdict and reasonHas.
struct PairCase {
    const char* name;
    gen::MboxMessage a;
    gen::MboxMessage b;
    // Cast to ComparisonMethod both for ExplainPair and for the scan driver, so the explanation
    // and the scan always use the same method.
    int method = 0;
    // Runs on the app after the header list is set and before any mailfolder is built; a null hook
    // leaves the settings at their defaults.
    std::function<void(CTavixTApp&)> configure;
    bool twoAccounts = false;  // A in one account's Inbox, B in another's
    ExplainVerdict verdict;
    // Each entry must appear as a substring of the explanation's reason; an empty list checks the
    // verdict alone.
    std::vector<std::string> reasonHas;
};

// gtest calls this to print a failing parameter, so a failure names the case instead of dumping
// both messages.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Sets the stored status field on B that OneDeleted relies on for the reason "B is not compared:
// deleted".
gen::MboxMessage Deleted(gen::MboxMessage m) {
    m.status = "0009";
    return m;
}

std::vector<PairCase> Cases() {
    std::vector<PairCase> c;
    c.push_back({"IdenticalCopies", Mail("Hello", "h@x"), Mail("Hello", "h@x"), 0, nullptr, false,
                 ExplainVerdict::Duplicates, {"all five signature words are equal", "B is a duplicate of A"}});
    // X-UIDL is not in the compared header list, so the two values differ and the messages still
    // count as duplicates.
    c.push_back({"OnlyAHeaderThatIsNotCompared", WithHeader(Mail("Hello", "h@x"), "X-UIDL", "111"),
                 WithHeader(Mail("Hello", "h@x"), "X-UIDL", "222"), 0, nullptr, false, ExplainVerdict::Duplicates, {}});
    c.push_back({"ACompareHeaderDiffers", Mail("Hello", "h@x"), Mail("Hello again", "h@x"), 0, nullptr, false,
                 ExplainVerdict::Different, {"\"Subject\"", "headerSum"}});
    c.push_back({"DifferentAttachment",
                 gen::AttachmentMessage("a@x", "b@x", "Report", kDate, "r@x", "See attached.", "report.pdf", "%PDF-1 one"),
                 gen::AttachmentMessage("a@x", "b@x", "Report", kDate, "r@x", "See attached.", "report.pdf", "%PDF-1 two"),
                 0, nullptr, false, ExplainVerdict::Different, {"attachment \"report.pdf\" differs", "attachmentSum"}});
    c.push_back({"AttachmentsNotCompared",
                 gen::AttachmentMessage("a@x", "b@x", "Report", kDate, "r@x", "See attached.", "report.pdf", "%PDF-1 one"),
                 gen::AttachmentMessage("a@x", "b@x", "Report", kDate, "r@x", "See attached.", "report.pdf", "%PDF-1 two"),
                 0, [](CTavixTApp& app) { app.settings.compareAttachments = NameSelection::None; }, false, ExplainVerdict::Duplicates, {}});
    c.push_back({"HtmlOnlyDifference", Alternative("n@x", "Same words.", "<p>Same words.</p>"),
                 Alternative("n@x", "Same words.", "<p><b>Same</b> words.</p>"), 0, nullptr, false,
                 ExplainVerdict::Different, {"HTML text differs", "htmlTextSum"}});
    c.push_back({"EmbeddedMessageDiffers", Forward("f@x", "Q3 figures"), Forward("f@x", "Q4 figures"), 0, nullptr, false,
                 ExplainVerdict::Different, {"embedded message 1 differs", "Headers \"Subject\"", "messagePartSum"}});
    // Light compares Message-IDs without regard to case, so "same@x" and "SAME@x" match even
    // though the bodies differ.
    c.push_back({"LightSameIdDifferentBodies", Mail("Hello", "same@x", "First body."),
                 Mail("Hello", "SAME@x", "Another body."), 1, nullptr, false, ExplainVerdict::Duplicates,
                 {"Message-IDs are equal"}});
    c.push_back({"LightDifferentIds", Mail("Hello", "one@x"), Mail("Hello", "two@x"), 1, nullptr, false,
                 ExplainVerdict::Different, {"Message-IDs differ"}});
    // Neither message has an identifier; under SkipMessage, B is left out, and the reason names
    // the setting by its number.
    c.push_back({"LightNoIdSkipped", WithoutId(Mail("Hello", "")), WithoutId(Mail("Hello", "")), 1,
                 [](CTavixTApp& app) { app.settings.lightAlternative = LightAlternative::SkipMessage; }, false, ExplainVerdict::NotCompared,
                 {"B has no Message-ID", "LightAlternative 0"}});
    c.push_back({"LightNoIdComparedByHeaders", WithoutId(Mail("Hello", "")), WithoutId(Mail("Hello", "")), 1,
                 [](CTavixTApp& app) { app.settings.lightAlternative = LightAlternative::CompareSizesAndHeaders; }, false, ExplainVerdict::Duplicates,
                 {"LightAlternative 1"}});
    // "Hello" and "HELLO there" differ in more than case, so the fallback comparison by sizes and
    // headers still tells the two messages apart.
    c.push_back({"LightNoIdHeadersDiffer", WithoutId(Mail("Hello", "")), WithoutId(Mail("HELLO there", "")), 1,
                 [](CTavixTApp& app) { app.settings.lightAlternative = LightAlternative::CompareSizesAndHeaders; }, false, ExplainVerdict::Different,
                 {"B has no Message-ID"}});
    // With one filter and FilterMatch::All, only subjects that contain "keep" pass; B ("other")
    // drops out while A stays in.
    c.push_back({"OneFilteredOut", Mail("keep this", "k@x"), Mail("other", "k@x"), 0,
                 [](CTavixTApp& app) {
                     app.settings.filterMatch = FilterMatch::All;
                     app.filters = {STR_FILTER{FILTER_SUBJECT, FILTER_CONTAINS, 0, "keep", ""}};
                 },
                 false, ExplainVerdict::NotCompared, {"B is not compared: filtered out", "Subject contains: keep"}});
    c.push_back({"OneDeleted", Mail("Hello", "h@x"), Deleted(Mail("Hello", "h@x")), 0, nullptr, false,
                 ExplainVerdict::NotCompared, {"B is not compared: deleted"}});
    // twoAccounts places A and B in the Inbox of two different accounts; Mailfolders allows
    // comparison across mailfolders but not across accounts.
    c.push_back({"TwoAccountsCrossAccountsOff", Mail("Hello", "h@x"), Mail("Hello", "h@x"), 0,
                 [](CTavixTApp& app) { app.settings.crossScope = CrossScope::Mailfolders; }, true, ExplainVerdict::NotCompared,
                 {"different accounts", "\"Home\" and \"Work\"", "cross-account comparison is off"}});
    // No hook, so the default settings apply; the expected Duplicates verdict means those defaults
    // compare across accounts.
    c.push_back({"TwoAccountsCrossAccountsOn", Mail("Hello", "h@x"), Mail("Hello", "h@x"), 0, nullptr, true,
                 ExplainVerdict::Duplicates, {}});
    // Under None, the two Inboxes are already different mailfolders, and the reason names that
    // before the accounts.
    c.push_back({"TwoMailfoldersCrossMailfoldersOff", Mail("Hello", "h@x"), Mail("Hello", "h@x"), 0,
                 [](CTavixTApp& app) { app.settings.crossScope = CrossScope::None; }, true, ExplainVerdict::NotCompared,
                 {"different mailfolders", "cross-mailfolder comparison is off"}});
    return c;
}

class ExplainPairs : public ::testing::TestWithParam<PairCase> {};

}  // namespace

// The explanation's verdict and the scan's actual result for the same mailfolders must agree.
TEST_P(ExplainPairs, VerdictIsWhatTheScanDecides) {
    const PairCase& pc = GetParam();
    TempDir dir;
    CTavixTApp app;
    // The compare list is set before configure runs, so a case hook can still override it.
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    if (pc.configure) pc.configure(app);

    // Registers an account root node at dir/name/ in mailfolderTable and returns it, so each
    // mailfolder can copy its accountId and accountName.
    auto account = [&](const std::string& name) {
        const STR_MAILFOLDER node = app.MakeMailfolderNode(dir.str() + "/" + name + "/", -1, name);
        app.mailfolderTable.push_back(node);
        return node;
    };
    // Writes the messages as an Inbox file under the account, then registers its ".msf" node with
    // checked set to 1 so the scan reads it; the returned mailbox path becomes the reference path.
    auto mailfolder = [&](const STR_MAILFOLDER& acc, const std::vector<gen::MboxMessage>& messages) {
        const std::string path = acc.path + "Inbox";
        EXPECT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder(messages)));
        STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", acc.accountId, acc.accountName);
        node.checked = 1;
        app.mailfolderTable.push_back(node);
        return path;
    };
    STR_STORED_MESSAGE_REF a, b;
    if (pc.twoAccounts) {
        a = {mailfolder(account("Home"), {pc.a}), 0};
        b = {mailfolder(account("Work"), {pc.b}), 0};
    } else {
        const std::string path = mailfolder(account("Local Folders"), {pc.a, pc.b});
        a = {path, 0};
        // The rendered messages follow each other in the file, so B starts at the byte length of
        // A's rendering.
        b = {path, static_cast<int64_t>(gen::RenderMessage(pc.a).size())};
    }

    const STR_EXPLANATION e = ExplainPair(app, a, b, static_cast<ComparisonMethod>(pc.method));
    // Comparing the verdict texts rather than the enum values makes a failure print readable
    // verdict names next to the reason.
    EXPECT_EQ(ExplainVerdictText(e.verdict), std::string(ExplainVerdictText(pc.verdict))) << e.reason;
    for (const auto& part : pc.reasonHas) EXPECT_NE(e.reason.find(part), std::string::npos) << e.reason;

    // The scan of the same mailfolders, display only.
    IScanObserver quiet;
    // Display only, so the scan reports duplicates without changing the mailfolder files that the
    // explanation has just read.
    CScanDriver driver(app, quiet, CScanServices{});
    driver.comparisonMethod = static_cast<ComparisonMethod>(pc.method);
    driver.actionOnDuplicates = ScanAction::Display;
    ASSERT_TRUE(driver.StartScan());
    // The scan must list exactly one duplicate when the explanation says Duplicates, and none
    // otherwise.
    EXPECT_EQ(driver.duplicates.size(), e.verdict == ExplainVerdict::Duplicates ? 1u : 0u) << e.reason;
    // The scan's count must equal the sum of the two sides' compared values; in OneDeleted that
    // leaves A's share alone.
    EXPECT_EQ(driver.totalCompared, int64_t{e.sides[0].compared} + int64_t{e.sides[1].compared})
        << "the explanation and the scan agree on which messages take part";
    if (!driver.duplicates.empty()) {
        // The side met second (scanOrder 2) is the one the scan records as the duplicate, so its
        // offset and path must match the driver's entry.
        const STR_EXPLAIN_SIDE& second = e.sides[0].scanOrder == 2 ? e.sides[0] : e.sides[1];
        EXPECT_EQ(driver.duplicates[0].offset, second.ref.offset);
        EXPECT_EQ(driver.duplicates[0].mailfolder->path, second.ref.path);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExplainPairs, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Explain, SideBySideShowsWhatFedEachWord) {
    TempDir dir;
    CTavixTApp app;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    // The file is not in mailfolderTable, so both sides lie outside the tree, which the first two
    // expectations check.
    const std::string path = dir.str() + "/Inbox";
    const gen::MboxMessage a = WithHeader(Mail("Hello", "h@x"), "X-UIDL", "111");
    const gen::MboxMessage b = WithHeader(Mail("Hello again", "h@x"), "X-UIDL", "222");
    ASSERT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder({a, b})));
    const int64_t second = static_cast<int64_t>(gen::RenderMessage(a).size());
    const STR_EXPLANATION e = ExplainPair(app, {path, 0}, {path, second}, ComparisonMethod::Standard);

    EXPECT_FALSE(e.sides[0].inTree);
    EXPECT_FALSE(e.sides[0].accountKnown) << "a file outside the tree has no known account";
    ASSERT_TRUE(e.sides[0].detailReady && e.sides[1].detailReady);
    EXPECT_EQ(e.sides[0].detail.words, e.sides[0].record.signature) << "the detail comes from the same computation";
    // A linear search of e.rows by section and label; the returned pointer stays valid only while
    // e lives.
    auto row = [&](const std::string& section, const std::string& label) -> const STR_EXPLAIN_ROW* {
        for (const auto& r : e.rows)
            if (r.section == section && r.label == label) return &r;
        return nullptr;
    };
    const STR_EXPLAIN_ROW* subject = row("Headers", "Subject");
    ASSERT_NE(subject, nullptr);
    EXPECT_TRUE(subject->counts);
    EXPECT_FALSE(subject->equal);
    EXPECT_EQ(subject->a, "Hello");
    EXPECT_EQ(subject->b, "Hello again");
    const STR_EXPLAIN_ROW* uidl = row("Headers", "X-UIDL");
    ASSERT_NE(uidl, nullptr);
    EXPECT_FALSE(uidl->counts) << "a header outside the list differs without counting";
    EXPECT_FALSE(uidl->equal);
    const STR_EXPLAIN_ROW* header = row("Signature", "headerSum");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->equal);
    const STR_EXPLAIN_ROW* plain = row("Text parts", "plain text");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->equal);
    // "Body text.", its line end and the blank line that ends every stored message.
    EXPECT_EQ(plain->a.rfind("14 bytes, CRC ", 0), 0u) << plain->a;

    // The settings that matter travel with the explanation.
    EXPECT_EQ(e.settings.compareHeaders, NameSelection::OnlyListed);
    EXPECT_EQ(e.settings.headerNames, app.headerNames);
    // With no filters set, the explanation's filter text reads "None".
    EXPECT_EQ(e.settings.filters, "None");
}

TEST(Explain, MessagesThatAreNotThereOrTheSame) {
    TempDir dir;
    CTavixTApp app;
    const std::string path = dir.str() + "/Inbox";
    const gen::MboxMessage a = Mail("Hello", "h@x");
    ASSERT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder({a, a})));
    const int64_t second = static_cast<int64_t>(gen::RenderMessage(a).size());

    // Identical path and offset name one stored message, and a message is never compared with
    // itself.
    STR_EXPLANATION e = ExplainPair(app, {path, 0}, {path, 0}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::NotCompared);
    EXPECT_NE(e.reason.find("same stored message"), std::string::npos) << e.reason;

    // A second path to the same file (a link) names the same mailfolder.
    const std::string link = dir.str() + "/Link";
    std::filesystem::create_symlink(path, link);
    e = ExplainPair(app, {path, 0}, {link, 0}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::NotCompared);
    EXPECT_NE(e.reason.find("same stored message"), std::string::npos) << e.reason;
    // The link reaches the same file at a different offset, so the pair is compared; B at offset 0
    // comes first in the file and gets scanOrder 1 even though it was given second.
    e = ExplainPair(app, {link, second}, {path, 0}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::Duplicates) << e.reason;
    EXPECT_EQ(e.sides[1].scanOrder, 1) << "file order decides within one file";

    // An offset inside a message, even on a line that would pass for a separator, names no message.
    e = ExplainPair(app, {path, 0}, {path, second + 1}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::NotCompared);
    EXPECT_NE(e.reason.find("B is not compared: no message of the mailfolder starts at offset"), std::string::npos)
        << e.reason;

    // A names a file that does not exist; the reason reports A as unreadable.
    e = ExplainPair(app, {dir.str() + "/Missing", 0}, {path, second}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::NotCompared);
    EXPECT_NE(e.reason.find("A is not compared: unreadable"), std::string::npos) << e.reason;

    // Given in the other order, the verdict stands and the file order still decides the original.
    e = ExplainPair(app, {path, second}, {path, 0}, ComparisonMethod::Standard);
    EXPECT_EQ(e.verdict, ExplainVerdict::Duplicates);
    // A sits at the later offset, so it is met second, and the reason swaps the roles.
    EXPECT_EQ(e.sides[0].scanOrder, 2);
    EXPECT_NE(e.reason.find("A is a duplicate of B"), std::string::npos) << e.reason;
}

TEST(Explain, LightOrderDecidesWhoseIdentifierCounts) {
    // Under Light the message met second is the candidate: without an identifier it is compared
    // by size and basic headers, with one it needs the same identifier in the original.
    TempDir dir;
    CTavixTApp app;
    app.settings.lightAlternative = LightAlternative::CompareSizesAndHeaders;
    const std::string path = dir.str() + "/Inbox";
    gen::MboxMessage withId = Mail("Hello", "h@x");
    gen::MboxMessage noId = WithoutId(Mail("Hello", ""));
    const size_t bare = gen::RenderMessage(noId).size();
    // The pad value's length is the size gap minus 9; the next assertion checks that the padded
    // message then has exactly withId's size.
    noId.headers.push_back({"X-Pad", std::string(gen::RenderMessage(withId).size() - bare - 9, 'p')});
    ASSERT_EQ(gen::RenderMessage(withId).size(), gen::RenderMessage(noId).size()) << "same size, the Light test needs it";
    // The file is rewritten in each round with the two messages in swapped order; the second one
    // always starts at the size of the first.
    for (const bool idFirst : {true, false}) {
        const gen::MboxMessage& first = idFirst ? withId : noId;
        const gen::MboxMessage& second = idFirst ? noId : withId;
        ASSERT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder({first, second})));
        const int64_t at = static_cast<int64_t>(gen::RenderMessage(first).size());
        const STR_EXPLANATION e = ExplainPair(app, {path, 0}, {path, at}, ComparisonMethod::Light);
        // With the id first, the candidate has no identifier and passes on size and basic headers;
        // in the other order, the candidate's identifier finds none in the original.
        EXPECT_EQ(e.verdict, idFirst ? ExplainVerdict::Duplicates : ExplainVerdict::Different) << e.reason;
        if (!idFirst) {
            EXPECT_NE(e.reason.find("B has a Message-ID and A, met first, has none"), std::string::npos) << e.reason;
        }
    }
}
