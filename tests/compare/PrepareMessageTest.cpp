/*
 * Tests PrepareMessageFromBytes, which takes one message's bytes, starting with the separator
 * line, and fills a STR_MESSAGE. It fills in decoded header values, the message identifier and
 * date, and a checksum signature built with options from SignatureOptionsOf. The cases cover
 * headers-only runs that leave the signature alone and values already set that must be kept. They
 * also cover deleted messages, bytes that are refused or fail to parse, damaged and deeply nested
 * input, and a large attachment whose progress calls reach an IScanObserver. headersReady and
 * signatureReady record which parts were filled.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compare/Crc32.h"
#include "core/DateParse.h"
#include "compare/Signature.h"
#include "core/ScanObserver.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"

using testsupport::Crlf;

namespace {

const std::string kSeparator = "From - Sat Dec 12 10:00:00 2026\r\n";

// Counts the progress calls made while the large attachment is checksummed.
struct CountingObserver : IScanObserver {
    int pumps = 0;
    int throttles = 0;
    void Pump() override { ++pumps; }
    void Throttle() override { ++throttles; }
};

// A message carrying every header the preparer reads. The deleted-message test varies the status
// value.
std::string Sample(const std::string& status = "0001") {
    return kSeparator + Crlf("X-Mozilla-Status: " + status +
                             "\n"
                             "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\n"
                             "To: a@example.org,\n b@example.org\n"
                             "CC: c@example.org\n"
                             "BCC: d@example.org\n"
                             "Subject: =?UTF-8?B?w4Rwcmls?=\n"
                             "Date: Sat, 12 Dec 2026 09:30:00 +0100\n"
                             "Message-ID: <id-1@example.org>\n"
                             "\n"
                             "Hello\n");
}

TEST(PrepareMessage, FillsHeaderValuesAndSignature) {
    CTavixTApp app;
    STR_MESSAGE m;
    // A stale value that preparing must replace.
    m.from = "stale";
    std::string error;
    ASSERT_TRUE(PrepareMessageFromBytes(Sample(), SignatureOptionsOf(app), m, nullptr, false, &error)) << error;
    EXPECT_EQ(m.from, "Jürgen <j@example.org>");
    EXPECT_EQ(m.subject, "Äpril");
    // The folded To value keeps its folding, with CR LF line ends.
    EXPECT_EQ(m.to, "a@example.org,\r\n b@example.org");
    EXPECT_EQ(m.cc, "c@example.org");
    EXPECT_EQ(m.bcc, "d@example.org");
    EXPECT_EQ(m.dateText, "Sat, 12 Dec 2026 09:30:00 +0100");
    // The angle brackets around the identifier are removed.
    EXPECT_EQ(m.messageId, "id-1@example.org");
    // The numeric date is whatever ParseMessageDate gives for the stored date text.
    EXPECT_EQ(m.date, static_cast<uint32_t>(ParseMessageDate(m.dateText)));
    EXPECT_EQ(m.headersReady, 1);
    EXPECT_EQ(m.signatureReady, 1);
    // The plain-text checksum covers the body including its line end.
    EXPECT_EQ(m.signature[plainTextSum], CCrc32Static::TextCrc32("Hello\r\n"));
}

TEST(PrepareMessage, KeepsIdentifierAndDateAlreadyKnown) {
    CTavixTApp app;
    STR_MESSAGE m;
    // Values already present are kept, so an identifier and date from a summary are not replaced
    // by the header's.
    m.messageId = "from-summary";
    m.date = 12345;
    ASSERT_TRUE(PrepareMessageFromBytes(Sample(), SignatureOptionsOf(app), m, nullptr, false));
    EXPECT_EQ(m.messageId, "from-summary");
    EXPECT_EQ(m.date, 12345u);
}

TEST(PrepareMessage, FoldedOrAngledIdentifier) {
    CTavixTApp app;
    // Folded identifiers are unfolded and both of the doubled angle brackets are removed. A
    // message with no Message-ID gets an empty identifier.
    const std::pair<std::string, std::string> cases[] = {
        {"Message-ID:\n <<folded@x>>\n", "folded@x"},
        {"Message-Id: plain@x\n", "plain@x"},
        {"Subject: none\n", ""},
    };
    for (const auto& [header, id] : cases) {
        STR_MESSAGE m;
        ASSERT_TRUE(PrepareMessageFromBytes(kSeparator + Crlf(header + "\nbody\n"), SignatureOptionsOf(app), m, nullptr, false));
        EXPECT_EQ(m.messageId, id) << header;
    }
}

TEST(PrepareMessage, HeadersOnlyLeavesTheSignatureAlone) {
    CTavixTApp app;
    STR_MESSAGE m;
    // These values must come back untouched when only headers are prepared.
    m.signature = {1, 2, 3, 4, 5};
    ASSERT_TRUE(PrepareMessageFromBytes(Sample(), SignatureOptionsOf(app), m, nullptr, true));
    EXPECT_EQ(m.headersReady, 1);
    EXPECT_EQ(m.signatureReady, 0);
    EXPECT_EQ(m.signature, (std::array<uint32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m.subject, "Äpril");
}

TEST(PrepareMessage, DeletedStatusFailsAndLeavesTheRecord) {
    struct Case {
        std::string status;
        bool deleted;
    };
    // Read as hex, each deleted status has the 0x0008 bit set (0009, 000B, 000C, 0019), and none
    // of the others does. Non-hex zzzz and the short value 1 are not treated as deleted.
    const Case cases[] = {{"0008", true},  {"0009", true},  {"000B", true},  {"000C", true},  {"0019", true},
                          {"0001", false}, {"0000", false}, {"0010", false}, {"zzzz", false}, {"1", false}};
    CTavixTApp app;
    for (const auto& c : cases) {
        for (bool headersOnly : {false, true}) {
            STR_MESSAGE m;
            m.id = 7;
            const STR_MESSAGE before = m;
            std::string error;
            const bool ok = PrepareMessageFromBytes(Sample(c.status), SignatureOptionsOf(app), m, nullptr, headersOnly, &error);
            EXPECT_EQ(ok, !c.deleted) << c.status;
            if (c.deleted) {
                // A deleted message fails in both modes, leaves every field exactly as it was, and
                // gives an error that mentions deletion.
                EXPECT_EQ(m, before) << c.status;
                EXPECT_NE(error.find("deleted"), std::string::npos);
            }
        }
    }
}

TEST(PrepareMessage, RefusesBytesWithoutSeparatorLine) {
    CTavixTApp app;
    // Bytes must begin with the exact separator form. Each case is refused: no bytes, no
    // separator, another sender in the line, extra text after the year, or a blank line before it.
    // headersReady stays 0 and the error names the separator.
    const std::string cases[] = {
        "",
        Crlf("Subject: no separator\n\nbody\n"),
        "From someone@example.org Sat Dec 12 10:00:00 2026\r\nSubject: x\r\n\r\nbody\r\n",
        "From - Sat Dec 12 10:00:00 2026 extra\r\nSubject: x\r\n\r\n",
        "\r\nFrom - Sat Dec 12 10:00:00 2026\r\nSubject: x\r\n\r\n",
    };
    for (const auto& bytes : cases) {
        STR_MESSAGE m;
        std::string error;
        EXPECT_FALSE(PrepareMessageFromBytes(bytes, SignatureOptionsOf(app), m, nullptr, false, &error)) << bytes;
        EXPECT_NE(error.find("separator"), std::string::npos);
        EXPECT_EQ(m.headersReady, 0);
    }
}

TEST(PrepareMessage, ParseFailureIsReported) {
    CTavixTApp app;
    STR_MESSAGE m;
    std::string error;
    // The separator alone gives nothing to parse, so preparing fails with a parse error and no
    // signature.
    EXPECT_FALSE(PrepareMessageFromBytes(kSeparator, SignatureOptionsOf(app), m, nullptr, false, &error));
    EXPECT_NE(error.find("parsed"), std::string::npos);
    EXPECT_EQ(m.signatureReady, 0);
}

// Literal with embedded NUL bytes. sizeof minus one keeps them and drops only the terminating NUL.
const char kEightBit[] = "Subject: \xFF\xFE\0x\nFrom: \x80\x81\n\nbody \0\xC3\x28 end\n";

// Damaged and hostile input: never a crash; whatever parses gets a signature.
TEST(PrepareMessage, BadInputNeverCrashes) {
    std::string nested;
    // A thousand multiparts, each opening the next, closed again from the innermost out.
    for (int i = 0; i < 1000; ++i) nested += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" + std::to_string(i) + "\n";
    nested += "Content-Type: text/plain\n\ndeep\n";
    for (int i = 999; i >= 0; --i) nested += "--b" + std::to_string(i) + "--\n";
    const std::pair<const char*, std::string> cases[] = {
        {"truncated multipart", "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\npartial te"},
        {"missing boundary", "Content-Type: multipart/mixed\n\n--b\nContent-Type: text/plain\n\nx\n--b--\n"},
        {"invalid base64", "Content-Type: application/pdf; name=x.pdf\nContent-Transfer-Encoding: base64\n\n!!!@@@###$$$\n====\nQUJD*\n"},
        {"invalid quoted-printable", "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n=ZZ=4=\n=\n"},
        {"8-bit and NUL bytes", std::string(kEightBit, sizeof kEightBit - 1)},
        {"unknown encoding", "Content-Type: text/plain\nContent-Transfer-Encoding: x-unknown\n\nbody\n"},
        {"1,000 nested parts", nested},
        {"boundary never closed", "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n--b\n"},
        {"headers only, no blank line", "Subject: x\nFrom: y"},
    };
    CTavixTApp app;
    app.settings.compareHeaders = NameSelection::All;
    for (const auto& [what, body] : cases) {
        STR_MESSAGE m;
        std::string error;
        const bool ok = PrepareMessageFromBytes(kSeparator + Crlf(body), SignatureOptionsOf(app), m, nullptr, false, &error);
        // Success and a ready signature must go together for every damaged input. Failing is
        // allowed; a half-filled success is not.
        EXPECT_EQ(ok, m.signatureReady == 1) << what << ": " << error;
    }
}

TEST(PrepareMessage, NestedPartsAreAllFound) {
    std::string nested;
    for (int i = 0; i < 1000; ++i)
        nested += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" + std::to_string(i) + "\n";
    nested += "Content-Type: text/plain\n\ndeep";
    // Each closing boundary brings its own leading line end, so the innermost content is exactly
    // "deep", with no trailing CR LF.
    for (int i = 999; i >= 0; --i) nested += "\n--b" + std::to_string(i) + "--";
    CTavixTApp app;
    STR_MESSAGE m;
    ASSERT_TRUE(PrepareMessageFromBytes(kSeparator + Crlf(nested + "\n"), SignatureOptionsOf(app), m, nullptr, false));
    EXPECT_EQ(m.signature[plainTextSum], CCrc32Static::TextCrc32("deep"));
}

// 50 MB attachment: checksummed block by block from the decoded content.
TEST(PrepareMessage, LargeAttachmentIsStreamedInBlocks) {
    // 50 MiB, that is 52,428,800 bytes.
    const size_t size = 50u * 1024 * 1024;
    std::string payload(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        // A fixed seed and a multiply-add step give the same bytes on every run. Each step keeps
        // only its top byte.
        x = x * 1103515245u + 12345u;
        payload[i] = static_cast<char>(x >> 24);
    }
    // The expected checksum is taken from the raw payload, before it is encoded.
    const uint32_t expected = AbsoluteCrc(CCrc32Static::TextCrc32(payload));
    std::string bytes = kSeparator + Crlf("Subject: big\nContent-Type: application/octet-stream; name=\"big.bin\"\n"
                                          "Content-Transfer-Encoding: base64\n\n");
    bytes += gen::Base64(payload);
    // The raw payload is freed before parsing, so only the encoded copy stays in memory.
    payload.clear();
    payload.shrink_to_fit();
    bytes += "\r\n\r\n";
    CTavixTApp app;
    CountingObserver observer;
    STR_MESSAGE m;
    ASSERT_TRUE(PrepareMessageFromBytes(bytes, SignatureOptionsOf(app), m, &observer, false));
    EXPECT_EQ(m.signature[attachmentSum], expected);
    // At least one progress call per 4096-byte block: 52,428,800 / 4096 = 12,800. Every Pump is
    // matched by a Throttle.
    EXPECT_GE(observer.pumps, static_cast<int>(size / 4096));
    EXPECT_EQ(observer.pumps, observer.throttles);
}

}  // namespace
