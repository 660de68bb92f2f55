/*
 * Checks how a message's five-word signature is built from its bytes through
 * PrepareMessageFromBytes, and how two signatures are compared. Small helpers build stored
 * messages from lines written with "\n": a fixed separator line, CR LF line ends, multipart bodies
 * with boundary XX, and base64 attachments. The gen generators render whole mbox messages with
 * chosen headers, status and line ends. Each test sets up a fresh CTavixTApp, whose settings and
 * name lists become the signature options through SignatureOptionsOf. The last tests cover header
 * text decoding, safe attachment names and unique output paths.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "compare/Crc32.h"
#include "compare/MimeMessage.h"
#include "compare/Signature.h"
#include "core/ScanObserver.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"

using testsupport::Crlf;

namespace {

// Every stored message starts with this separator, which parses as a header named up to its first
// colon, "From - Sat Dec 12 10"; under selection All, its value "00:00 2026" enters the header
// word.
const std::string kSeparator = "From - Sat Dec 12 10:00:00 2026\r\n";

// Text words hold the raw CRC, while the header and attachment words hold AbsoluteCrc of it, as
// the expected values below show.
uint32_t Crc(const std::string& text) { return CCrc32Static::TextCrc32(text); }
uint32_t AbsCrc(const std::string& text) { return AbsoluteCrc(Crc(text)); }

// A message as stored: separator line, then the given lines (written with "\n").
std::string Stored(const std::string& lines) { return kSeparator + Crlf(lines); }

// Returns the prepared message even when preparation fails; the failure shows as a test error
// carrying the returned error text.
STR_MESSAGE Prepare(const std::string& bytes, const CTavixTApp& app, IScanObserver* observer = nullptr) {
    STR_MESSAGE m;
    std::string error;
    EXPECT_TRUE(PrepareMessageFromBytes(bytes, SignatureOptionsOf(app), m, observer, false, &error)) << error;
    return m;
}

// The preamble line before the first boundary is there to show it feeds no word. Each part must
// bring its own headers and blank line.
std::string Multipart(const std::vector<std::string>& parts, const std::string& top = "Subject: s\n") {
    std::string out = top + "Content-Type: multipart/mixed; boundary=\"XX\"\n\npreamble\n";
    for (const auto& p : parts) out += "--XX\n" + p;
    out += "--XX--\n";
    return Stored(out);
}

// The attachment word is computed from the decoded bytes, so tests compare it with AbsCrc of the
// raw content, not of its base64.
std::string Attachment(const std::string& name, const std::string& bytes, const std::string& type = "application/octet-stream") {
    return "Content-Type: " + type + "; name=\"" + name + "\"\nContent-Transfer-Encoding: base64\n\n" +
           gen::Base64(bytes) + "\n";
}

// Selects only the five common headers, which leaves out the separator, status, Received and
// Message-ID lines.
void UseDefaultHeaderList(CTavixTApp& app) {
    app.settings.compareHeaders = NameSelection::OnlyListed;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
}

TEST(Signature, HeaderSelectionModes) {
    const std::string bytes = Stored("X-Mozilla-Status: 0001\nFrom: a@x\nSubject: Hello\nX-Other: o\n  folded\n\nbody\n");
    // Under All, every header value is joined with CR LF in message order: the separator's "00:00
    // 2026", the status "0001", From, Subject, and X-Other with its folded continuation line kept
    // as it is, leading spaces included.
    const std::string all = "00:00 2026\r\n0001\r\na@x\r\nHello\r\no\r\n  folded\r\n";
    struct Case {
        NameSelection mode;
        std::vector<std::string> list;
        uint32_t expected;
    };
    // Names match without regard to case and in message order, not list order, so listing SUBJECT
    // before from still gives From's value first. An empty list, or a name absent from the
    // message, leaves the word at 0. None gives 0 whatever the list holds.
    const Case cases[] = {
        {NameSelection::None, {"From"}, 0u},
        {NameSelection::OnlyListed, {"subject"}, AbsCrc("Hello\r\n")},
        {NameSelection::OnlyListed, {"SUBJECT", "from"}, AbsCrc("a@x\r\nHello\r\n")},
        {NameSelection::OnlyListed, {}, 0u},
        {NameSelection::OnlyListed, {"Missing"}, 0u},
        {NameSelection::AllExceptListed, {"x-other", "From - Sat Dec 12 10", "X-Mozilla-Status"}, AbsCrc("a@x\r\nHello\r\n")},
        // All: the separator line and the status line count too.
        {NameSelection::All, {"From"}, AbsCrc(all)},
    };
    for (const auto& c : cases) {
        CTavixTApp app;
        app.settings.compareHeaders = c.mode;
        app.headerNames = c.list;
        EXPECT_EQ(Prepare(bytes, app).signature[headerSum], c.expected) << "mode " << static_cast<int>(c.mode);
    }
}

TEST(Signature, SelectedEmptyHeaderStillAddsLineEnd) {
    CTavixTApp app;
    app.settings.compareHeaders = NameSelection::OnlyListed;
    app.headerNames = {"Subject"};
    // A selected header with an empty value still contributes its line end, so the word is AbsCrc
    // of "\r\n" rather than 0.
    EXPECT_EQ(Prepare(Stored("Subject:\n\nbody\n"), app).signature[headerSum], AbsCrc("\r\n"));
}

TEST(Signature, TextPartRules) {
    const std::string plain1 = "Content-Type: text/plain\n\nfirst\n";
    const std::string plain2 = "Content-Type: text/plain\n\nsecond\n";
    const std::string named = "Content-Type: text/plain; name=\"notes.txt\"\n\nnamed\n";
    const std::string html = "Content-Type: Text/HTML; charset=\"ISO-8859-1\"\n\n<b>x</b>\n";
    const std::string enriched = "Content-Type: text/enriched\n\nrich\n";
    const std::string calendar = "Content-Type: text/calendar; method=REQUEST\n\ncal\n";
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        uint32_t plain;
        uint32_t htmlSum;
    };
    // A later plain part replaces an earlier one, and a name parameter does not make a text part
    // an attachment. An HTML part fills the HTML word without replacing the plain one, whatever
    // the case of its type and whatever its charset. Other text subtypes count as plain. The line
    // end before a boundary belongs to the boundary, so the part "second" has no CR LF.
    const Case cases[] = {
        {"two plain parts keep the second", {plain1, plain2}, Crc("second"), 0u},
        {"a named text part is text, and later", {plain1, named}, Crc("named"), 0u},
        {"Text/HTML with charset is HTML", {plain1, html}, Crc("first"), Crc("<b>x</b>")},
        {"text/enriched is plain", {enriched}, Crc("rich"), 0u},
        {"text/calendar is plain", {calendar}, Crc("cal"), 0u},
    };
    for (const auto& c : cases) {
        CTavixTApp app;
        const STR_MESSAGE m = Prepare(Multipart(c.parts), app);
        EXPECT_EQ(m.signature[plainTextSum], c.plain) << c.what;
        EXPECT_EQ(m.signature[htmlTextSum], c.htmlSum) << c.what;
        EXPECT_EQ(m.signature[attachmentSum], 0u) << c.what;
    }
}

TEST(Signature, TrimOptions) {
    const std::string padded = Stored("Subject: s\n\n\n \tHello\n\n\n");
    const std::string bare = "From - Sat Dec 12 10:00:00 2026\r\nSubject: s\r\n\r\nHello";
    struct Case {
        int leading;
        int trailing;
        uint32_t paddedSum;
        bool sameAsBare;
    };
    // The padded body is "\r\n \tHello\r\n\r\n\r\n": leading trim drops the blank line, the space
    // and the tab, and trailing trim drops the three line ends. The bare message is written
    // without a final line end, so its body is just "Hello", and only with both trims do the two
    // agree.
    const Case cases[] = {
        {0, 0, Crc("\r\n \tHello\r\n\r\n\r\n"), false},
        {1, 0, Crc("Hello\r\n\r\n\r\n"), false},
        {0, 1, Crc("\r\n \tHello"), false},
        {1, 1, Crc("Hello"), true},
    };
    for (const auto& c : cases) {
        CTavixTApp app;
        app.settings.trimTextLeading = c.leading;
        app.settings.trimTextTrailing = c.trailing;
        const uint32_t sum = Prepare(padded, app).signature[plainTextSum];
        EXPECT_EQ(sum, c.paddedSum) << c.leading << c.trailing;
        EXPECT_EQ(sum == Prepare(bare, app).signature[plainTextSum], c.sameAsBare) << c.leading << c.trailing;
    }
    // Hello followed by two empty lines equals Hello only when trailing space is trimmed.
    const std::string twoEmpty = Stored("Subject: s\n\nHello\n\n\n");
    const std::string hello = Stored("Subject: s\n\nHello\n");
    // Without trailing trim the bodies stay "Hello\r\n\r\n\r\n" and "Hello\r\n"; with it, both
    // become "Hello".
    for (int trailing : {0, 1}) {
        CTavixTApp app;
        app.settings.trimTextTrailing = trailing;
        EXPECT_EQ(Prepare(twoEmpty, app).signature[plainTextSum] == Prepare(hello, app).signature[plainTextSum],
                  trailing == 1);
    }
}

TEST(Signature, AttachmentSelectionThroughSafeNames) {
    const std::string content = "%PDF-1.4 bytes";
    struct Case {
        std::string name;
        NameSelection mode;
        std::vector<std::string> list;
        bool counted;
    };
    const Case cases[] = {
        {"a:b?.pdf", NameSelection::OnlyListed, {"ab.pdf"}, true},
        {"a:b?.pdf", NameSelection::OnlyListed, {"a:b?.pdf"}, false},
        {"a:b?.pdf", NameSelection::AllExceptListed, {"AB.PDF"}, false},
        {"???", NameSelection::OnlyListed, {"No Name"}, true},
        {"report.pdf", NameSelection::OnlyListed, {"pdf", "*.pdf", "report"}, false},  // whole names only
        {"report.pdf", NameSelection::All, {}, true},
        {"report.pdf", NameSelection::None, {"report.pdf"}, false},
    };
    for (const auto& c : cases) {
        CTavixTApp app;
        app.settings.compareAttachments = c.mode;
        app.attachmentNames = c.list;
        const STR_MESSAGE m = Prepare(Multipart({"Content-Type: text/plain\n\nt\n", Attachment(c.name, content)}), app);
        EXPECT_EQ(m.signature[attachmentSum], c.counted ? AbsCrc(content) : 0u) << c.name << " mode " << static_cast<int>(c.mode);
        // Whatever is decided for the attachment, the text part's word is left unchanged.
        EXPECT_EQ(m.signature[plainTextSum], Crc("t"));
    }
}

TEST(Signature, AttachmentSums) {
    CTavixTApp app;
    const std::string a = "first attachment";
    const std::string b = "second";
    const STR_MESSAGE ab = Prepare(Multipart({Attachment("a", a), Attachment("b", b)}), app);
    const STR_MESSAGE ba = Prepare(Multipart({Attachment("b", b), Attachment("a", a)}), app);
    // Attachment checksums are added, so their order does not matter, and equal contents under
    // different names count twice; an empty attachment leaves the word at 0.
    EXPECT_EQ(ab.signature[attachmentSum], AbsCrc(a) + AbsCrc(b));
    EXPECT_EQ(ab.signature, ba.signature);
    const STR_MESSAGE twice = Prepare(Multipart({Attachment("a", a), Attachment("c", a)}), app);
    EXPECT_EQ(twice.signature[attachmentSum], 2 * AbsCrc(a));
    const STR_MESSAGE empty = Prepare(Multipart({Attachment("empty.bin", "")}), app);
    EXPECT_EQ(empty.signature[attachmentSum], 0u);
}

// An embedded message/rfc822 part feeds only messagePartSum, which changes with the embedded body.
// A leaf part without a name parameter is not counted as an attachment under the default settings.
TEST(Signature, EmbeddedMessagesAndUnnamedParts) {
    CTavixTApp app;
    const std::string inner = "Subject: inner\n\ninner body\n";
    const STR_MESSAGE m = Prepare(Multipart({"Content-Type: message/rfc822\n\n" + inner,
                                             "Content-Type: application/octet-stream\n\nxyz\n"}),
                                  app);
    EXPECT_NE(m.signature[messagePartSum], 0u);
    EXPECT_EQ(m.signature[attachmentSum], 0u);
    EXPECT_EQ(m.signature[plainTextSum], 0u);  // the embedded message's text is not a leaf of this one
    const STR_MESSAGE other = Prepare(Multipart({"Content-Type: message/rfc822\n\nSubject: inner\n\nchanged\n"}), app);
    EXPECT_NE(other.signature[messagePartSum], m.signature[messagePartSum]);
}

// With headers off and no text or named attachment parts, all five words are 0, so two different
// messages compare equal under Standard.
TEST(Signature, NothingComparedGivesZeroSignature) {
    CTavixTApp app;
    app.settings.compareHeaders = NameSelection::None;
    const STR_MESSAGE a = Prepare(Stored("Subject: a\nContent-Type: application/octet-stream\n\nxx\n"), app);
    const STR_MESSAGE b = Prepare(Stored("Subject: b\nContent-Type: image/png\n\nyy\n"), app);
    EXPECT_EQ(a.signature, (std::array<uint32_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(SignaturesEqual(a, b, ComparisonMethod::Standard, LightAlternative::SkipMessage));
}

// The same message stored twice: another Received line, Message-ID and status.
gen::MboxMessage BaseMessage() {
    // The Received line is put first, ahead of the generated headers, so a copy can change
    // headers[0] to alter it.
    gen::MboxMessage m = gen::AttachmentMessage("Ann <ann@example.org>", "Bob <bob@example.org>", "Quarterly report",
                                                "Sat, 12 Dec 2026 09:00:00 +0100", "q1@example.org",
                                                "Please find the report attached.", "report.pdf", "%PDF-1.4 numbers");
    m.headers.insert(m.headers.begin(), {"Received", "from mx1 by mx2; Sat, 12 Dec 2026 09:00:01 +0100"});
    return m;
}

TEST(Signature, EqualContentGivesEqualSignatureHoweverStored) {
    CTavixTApp app;
    UseDefaultHeaderList(app);
    gen::MboxMessage copy = BaseMessage();
    // The copy changes only what a second store of the same message would change: status,
    // separator date, Received and Message-ID, none of which is in the default header list.
    copy.status = "0005";
    copy.separatorDate = "Sun Dec 13 11:11:11 2026";
    copy.headers[0].second = "from relay by mx9; Sun, 13 Dec 2026 11:11:11 +0100";
    for (auto& [name, value] : copy.headers)
        if (name == "Message-ID") value = "<other-copy@example.org>";
    const STR_MESSAGE a = Prepare(gen::RenderMessage(BaseMessage()), app);
    const STR_MESSAGE b = Prepare(gen::RenderMessage(copy), app);
    EXPECT_EQ(a.signature, b.signature);
    EXPECT_NE(a.signature[headerSum], 0u);
    EXPECT_NE(a.signature[attachmentSum], 0u);
    // SignaturesEqual is called with the copy first, as the candidate.
    EXPECT_TRUE(SignaturesEqual(b, a, ComparisonMethod::Standard, LightAlternative::SkipMessage));
    // Under "All" the separator, status and Received lines tell the copies apart.
    app.settings.compareHeaders = NameSelection::All;
    EXPECT_NE(Prepare(gen::RenderMessage(BaseMessage()), app).signature[headerSum],
              Prepare(gen::RenderMessage(copy), app).signature[headerSum]);
}

TEST(Signature, LineEndsOfTheStoreDoNotMatter) {
    // Thunderbird writes POP3 downloads with bare LF and copies with CR LF: the same message
    // must give the same signature both ways, folded headers and text parts included.
    CTavixTApp app;
    UseDefaultHeaderList(app);
    gen::MboxMessage m = gen::TextMessage("A <a@example.org>", "B <b@example.org>", "a subject that is\n folded",
                                          "Sat, 12 Dec 2026 10:00:00 +0100", "lf@example.org",
                                          "Line one\nLine two\n\nFrom the third line on.\n");
    // The bare-LF and POP3-style renderings are each compared with the CR LF rendering of the same
    // message, folded subject included.
    for (const auto ends : {gen::LineEnds::Lf, gen::LineEnds::Pop3}) {
        EXPECT_EQ(Prepare(gen::RenderMessage(m, ends), app).signature,
                  Prepare(gen::RenderMessage(m, gen::LineEnds::Crlf), app).signature);
    }
    // A CR LF store keeps exactly the checksums of its own bytes.
    const std::string stored = Stored("Subject: s\nContent-Type: text/plain\n\nHello\n");
    // Here the single-part body keeps its final CR LF, unlike parts closed by a boundary.
    EXPECT_EQ(Prepare(stored, app).signature[plainTextSum], Crc("Hello\r\n"));
    // Other changes still count.
    gen::MboxMessage changed = m;
    changed.body = "Line one\nLine 2\n\nFrom the third line on.\n";
    const STR_MESSAGE original = Prepare(gen::RenderMessage(m, gen::LineEnds::Crlf), app);
    EXPECT_NE(original.signature[plainTextSum], 0u);
    // The changed body is rendered with LF and the original with CR LF, so the change must survive
    // line-end normalization.
    EXPECT_NE(Prepare(gen::RenderMessage(changed, gen::LineEnds::Lf), app).signature, original.signature);
}

TEST(Signature, AnyComparedChangeChangesTheSignature) {
    CTavixTApp app;
    UseDefaultHeaderList(app);
    const STR_MESSAGE base = Prepare(gen::RenderMessage(BaseMessage()), app);
    struct Change {
        const char* what;
        std::function<void(gen::MboxMessage&)> apply;
        SignatureWord word;
    };
    auto setHeader = [](const std::string& header, const std::string& value) {
        return [header, value](gen::MboxMessage& m) {
            for (auto& [name, v] : m.headers)
                if (name == header) v = value;
        };
    };
    auto replaceInBody = [](const std::string& from, const std::string& to) {
        // The searched text must occur in the body; if find returned npos, replace would throw
        // std::out_of_range.
        return [from, to](gen::MboxMessage& m) { m.body.replace(m.body.find(from), from.size(), to); };
    };
    // Each change touches one compared item and names the word it must change. The attachment
    // change edits one byte of the content by swapping its base64 text in the body.
    const Change changes[] = {
        {"From", setHeader("From", "Ann <ann@example.net>"), headerSum},
        {"Subject", setHeader("Subject", "Quarterly report!"), headerSum},
        {"To", setHeader("To", "Bob <bob@example.com>"), headerSum},
        {"Date", setHeader("Date", "Sat, 12 Dec 2026 09:00:01 +0100"), headerSum},
        {"text part", replaceInBody("attached.", "attached!"), plainTextSum},
        {"attachment byte", replaceInBody(gen::Base64("%PDF-1.4 numbers"), gen::Base64("%PDF-1.4 numberz")), attachmentSum},
    };
    for (const auto& c : changes) {
        gen::MboxMessage m = BaseMessage();
        c.apply(m);
        const STR_MESSAGE changed = Prepare(gen::RenderMessage(m), app);
        EXPECT_NE(changed.signature[c.word], base.signature[c.word]) << c.what;
        EXPECT_FALSE(SignaturesEqual(changed, base, ComparisonMethod::Standard, LightAlternative::SkipMessage)) << c.what;
    }
}

TEST(Signature, LightRules) {
    // Builds a message carrying only the fields used by light comparison; to, cc, bcc and date are
    // the same in every message.
    auto make = [](std::string id, int64_t size, std::string from, std::string subject = "S") {
        STR_MESSAGE m;
        m.messageId = std::move(id);
        m.size = size;
        m.from = std::move(from);
        m.subject = std::move(subject);
        m.to = "t";
        m.cc = "c";
        m.bcc = "b";
        m.dateText = "Sat, 12 Dec 2026 10:00:00 +0100";
        return m;
    };
    struct Case {
        const char* what;
        STR_MESSAGE candidate;
        STR_MESSAGE original;
        int alternative;
        bool equal;
    };
    // When both messages have an id, ids alone decide, ignoring case, size and sender. A candidate
    // without an id matches only with alternative value 1, by equal size and header fields
    // compared without regard to case, even when the original has an id. An original without an id
    // never matches a candidate that has one.
    const Case cases[] = {
        {"ids equal ignoring case", make("ABC.123", 1, "x"), make("abc.123", 2, "y"), 0, true},
        {"ids differ", make("abc.123", 1, "x"), make("abc.124", 1, "x"), 1, false},
        {"original without id never equals a candidate with one", make("a", 1, "x"), make("", 1, "x"), 1, false},
        {"no id, alternative off", make("", 1, "x"), make("", 1, "x"), 0, false},
        {"no id, alternative on, same size and headers", make("", 1, "Ann"), make("", 1, "ANN"), 1, true},
        {"no id, original with id still compared by headers", make("", 1, "x"), make("has-id", 1, "x"), 1, true},
        {"no id, size differs", make("", 1, "x"), make("", 2, "x"), 1, false},
        {"no id, subject differs", make("", 1, "x", "S"), make("", 1, "x", "T"), 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LightEqual(c.candidate, c.original, static_cast<LightAlternative>(c.alternative)), c.equal) << c.what;
        // Light comparison through SignaturesEqual must give the same answer as LightEqual.
        EXPECT_EQ(SignaturesEqual(c.candidate, c.original, ComparisonMethod::Light, static_cast<LightAlternative>(c.alternative)), c.equal) << c.what;
    }
    // Standard ignores identifiers and compares the five words.
    STR_MESSAGE a = make("a", 1, "x");
    STR_MESSAGE b = make("b", 2, "y");
    // a and b differ in id, size and sender, yet both have all-zero signatures, so Standard finds
    // them equal until one word differs.
    EXPECT_TRUE(SignaturesEqual(a, b, ComparisonMethod::Standard, LightAlternative::SkipMessage));
    b.signature[messagePartSum] = 1;
    EXPECT_FALSE(SignaturesEqual(a, b, ComparisonMethod::Standard, LightAlternative::SkipMessage));
}

TEST(Signature, NormalizeHeaderText) {
    // Q words turn "_" into a space and =XX into raw bytes, which are kept as UTF-8, and B words
    // are base64-decoded. Lower-case q, an unterminated word and invalid base64 stay as written.
    // In a text with a "?Q?" word, a B word is left encoded.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"=?ISO-8859-1?Q?Caf=C3=A9_au_lait?= ok", "Café au lait ok"},  // the named charset is not used
        {"=?utf-8?B?w6TDtg==?=", "äö"},
        {"=?x?Q?a?= and =?x?B?w6Q=?=", "a and =?x?B?w6Q=?="},  // Q words only when "?Q?" is present
        {"=?x?q?a?=", "=?x?q?a?="},
        {"broken =?x?Q?no end", "broken =?x?Q?no end"},
        {"=?x?B?!!!?=", "=?x?B?!!!?="},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        NormalizeHeaderText(text);
        EXPECT_EQ(text, out) << in;
    }
    // Text is cut to 250 units, so 300 characters become 250.
    std::string longText(300, 's');
    NormalizeHeaderText(longText);
    EXPECT_EQ(longText, std::string(250, 's'));
    // Characters outside the basic plane count as two units and are never split.
    std::string wide;
    // 126 four-byte characters make 252 units, two over the 250 limit; dropping whole characters
    // leaves 125, which is 250 units and 500 bytes.
    for (int i = 0; i < 126; ++i) wide += "\xF0\x9F\x98\x80";
    NormalizeHeaderText(wide);
    EXPECT_EQ(wide.size(), 125u * 4);
}

TEST(Signature, MakeSafeFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"a:b?.pdf", "ab.pdf"},
        {"???", "No Name"},
        {"", "No Name"},
        {"x\\/:*?!\"'<>|y", "xy"},
        {"name with spaces.txt  \t", "name with spaces.txt"},
        {"Grüße (1).pdf", "Grüße (1).pdf"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeSafeFileName(in, 250), out) << in;
    EXPECT_EQ(MakeSafeFileName("abcdef", 3), "abc");
    EXPECT_EQ(MakeSafeFileName(std::string(300, 'n')), std::string(250, 'n'));
}

// Joins folder, safe name and extension, accepting the folder with or without a trailing slash and
// the extension with zero, one or two leading dots. If the file exists, the name moves on to the
// next free suffix, _1 then _2. Only the path is chosen; no file is created.
TEST(Signature, MakeUniqueFilePath) {
    testsupport::TempDir dir;
    const std::string folder = dir.str() + "/";
    EXPECT_EQ(MakeUniqueFilePath(folder, "a:b", ".tmp"), dir.str() + "/ab.tmp");
    testsupport::WriteFile(dir / "ab.tmp", "x");
    EXPECT_EQ(MakeUniqueFilePath(dir.str(), "ab", "tmp"), dir.str() + "/ab_1.tmp");
    testsupport::WriteFile(dir / "ab_1.tmp", "x");
    EXPECT_EQ(MakeUniqueFilePath(dir.str(), "ab", "..tmp"), dir.str() + "/ab_2.tmp");
    EXPECT_FALSE(std::filesystem::exists(dir / "ab_2.tmp"));
}

}  // namespace
