/*
 * Tests CMimeMessage and CMimePart on mailbox bytes that begin with a separator line. The tests
 * cover the header field list, lookup by field name, and the leaf parts of a MIME tree with their
 * media class, Content-Type, name and decoded content. They also cover reading content in blocks
 * and writing it to a file. Parse reads a whole message, while ParseHeaders reads only the header
 * block and leaves no body. Leaf parts come from LeafParts and are read through ReadContent,
 * StreamContent or StoreContentToFile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "compare/MimeMessage.h"
#include "generators/MboxWriter.h"

using testsupport::Crlf;

namespace {

// Separator line in the form Parse accepts. Its own text is listed as the first header field.
const std::string kSeparator = "From - Sat Dec 12 10:00:00 2026\r\n";

// Reads a part's whole decoded content. A failed read is flagged by the EXPECT, but the test goes
// on with whatever was read.
std::string Content(const CMimePart& part) {
    std::string out;
    EXPECT_TRUE(part.ReadContent(out));
    return out;
}

TEST(MimeMessage, HeaderFieldsInOrderWithSeparatorFoldingAndEncodedWords) {
    const std::string bytes = kSeparator + Crlf(
        "X-Mozilla-Status: 0001\n"
        "Received: one\n"
        "Received: two\n"
        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n"
        "  =?UTF-8?B?w6TDtg==?= and\n"
        "\tmore\n"
        "To:\t  plain\n"
        "Empty:\n"
        "\n"
        "Not: a header\n");
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(bytes));
    const auto& f = mime.HeaderFields();
    // Seven fields: the separator line counts as one, split at its first colon, while the line
    // after the blank line is body and not a field.
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0].name, "From - Sat Dec 12 10");
    EXPECT_EQ(f[0].value, "00:00 2026");
    EXPECT_EQ(f[1].name, "X-Mozilla-Status");
    EXPECT_EQ(f[2].value, "one");
    EXPECT_EQ(f[3].value, "two");
    // Adjacent encoded words lose the white space between them; other folding stays.
    EXPECT_EQ(f[4].value, "Grüßeäö and\r\n\tmore");
    // Blanks and tabs after the colon are dropped from the value.
    EXPECT_EQ(f[5].value, "plain");
    EXPECT_EQ(f[6].name, "Empty");
    EXPECT_EQ(f[6].value, "");

    std::string value;
    // Lookup ignores the case of the name and, with two Received fields, returns the first. A name
    // that appears only in the body is not found.
    EXPECT_TRUE(mime.FieldValue("received", value));
    EXPECT_EQ(value, "one");
    EXPECT_FALSE(mime.FieldValue("Not", value));
}

TEST(MimeMessage, LfOnlyHeaderBlock) {
    CMimeMessage mime;
    ASSERT_TRUE(mime.ParseHeaders("From - Sat Dec 12 10:00:00 2026\nSubject: a\n b\nFrom: x\n\nbody\n"));
    ASSERT_EQ(mime.HeaderFields().size(), 3u);
    // With LF-only line ends, the folded value keeps its bare LF and gains no CR.
    EXPECT_EQ(mime.HeaderFields()[1].value, "a\n b");
    // ParseHeaders stops at the blank line, so no body is held even though one follows.
    EXPECT_FALSE(mime.HasBody());
}

TEST(MimeMessage, LeafPartsInDocumentOrder) {
    const std::string bytes = kSeparator + Crlf(
        "Content-Type: multipart/mixed; boundary=\"outer\"\n"
        "\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\n"
        "\n"
        "--inner\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n"
        "caf=C3=A9 =\n"
        "soft\n"
        "--inner\n"
        "Content-Type: Text/HTML; charset=\"utf-8\"\n"
        "\n"
        "<p>hi</p>\n"
        "--inner--\n"
        "--outer\n"
        "Content-Type: application/pdf; name=\"report.pdf\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "aGVsbG8gd29ybGQ=\n"
        "--outer\n"
        "Content-Type: message/rfc822\n"
        "\n"
        "Subject: inner\n"
        "Content-Type: multipart/mixed; boundary=\"deep\"\n"
        "\n"
        "--deep\n"
        "Content-Type: text/plain\n"
        "\n"
        "hidden\n"
        "--deep--\n"
        "--outer\n"
        "\n"
        "no content type\n"
        "--outer--\n");
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(bytes));
    const auto parts = mime.LeafParts();
    // Five leaves in document order: the two alternatives, the PDF, the embedded message and the
    // part without Content-Type. Multipart containers are never leaves.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].MediaClass(), MimeMediaClass::Text);
    // Quoted-printable is decoded, and its soft line break joins the two lines into one.
    EXPECT_EQ(Content(parts[0]), "café soft");
    EXPECT_EQ(parts[1].MediaClass(), MimeMediaClass::Text);
    // The media class is found without regard to case, but ContentTypeText returns the field text
    // unchanged, quotes included.
    EXPECT_EQ(parts[1].ContentTypeText(), "Text/HTML; charset=\"utf-8\"");
    EXPECT_EQ(parts[2].MediaClass(), MimeMediaClass::Other);
    EXPECT_EQ(parts[2].Name(), "report.pdf");
    EXPECT_EQ(Content(parts[2]), "hello world");
    // An embedded message is one leaf; its own parts are not listed.
    EXPECT_EQ(parts[3].MediaClass(), MimeMediaClass::Message);
    EXPECT_NE(Content(parts[3]).find("hidden"), std::string::npos);
    EXPECT_EQ(parts[4].MediaClass(), MimeMediaClass::Text);
    // A part with no Content-Type still counts as Text, and its type text is empty.
    EXPECT_EQ(parts[4].ContentTypeText(), "");
    EXPECT_EQ(Content(parts[4]), "no content type");
}

TEST(MimeMessage, SinglePartMessageIsItsOwnLeaf) {
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(kSeparator + Crlf("Subject: x\n\nbody\n")));
    const auto parts = mime.LeafParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].MediaClass(), MimeMediaClass::Text);
    // A single-part body runs to the end of the bytes, so its trailing CR LF stays. In a
    // multipart, the line end before a boundary is not part of the content.
    EXPECT_EQ(Content(parts[0]), "body\r\n");
}

TEST(MimeMessage, StreamsContentInBlocks) {
    std::string payload(10000, 'x');
    // Multiplying the index by 7 and truncating to char gives varied byte values, so a decoding or
    // joining error would change the result.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    const std::string bytes = kSeparator + Crlf("Content-Type: application/octet-stream; name=a.bin\n"
                                                "Content-Transfer-Encoding: base64\n\n") +
                              Crlf(gen::Base64(payload) + "\n");
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(bytes));
    const auto parts = mime.LeafParts();
    ASSERT_EQ(parts.size(), 1u);
    std::string joined;
    size_t blocks = 0;
    size_t largest = 0;
    // The callback returns true to keep the stream going. It gathers every block and tracks the
    // largest one.
    ASSERT_TRUE(parts[0].StreamContent([&](std::string_view block) {
        joined.append(block);
        ++blocks;
        largest = std::max(largest, block.size());
        return true;
    }));
    EXPECT_EQ(joined, payload);
    // Blocks are at most 4096 bytes, so 10000 decoded bytes need at least three of them.
    EXPECT_LE(largest, 4096u);
    EXPECT_GE(blocks, 3u);
}

TEST(MimeMessage, StoreContentToFile) {
    testsupport::TempDir dir;
    const std::string bytes = kSeparator + Crlf("Content-Type: multipart/mixed; boundary=b\n\n"
                                                "--b\nContent-Type: application/x-a; name=a\n\nAAA\n"
                                                "--b\nContent-Type: application/x-b; name=b\n\n\n"
                                                "--b--\n");
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(bytes));
    const auto parts = mime.LeafParts();
    ASSERT_EQ(parts.size(), 2u);
    // The file holds just the decoded content, with no line end from before the boundary.
    ASSERT_TRUE(parts[0].StoreContentToFile((dir / "a").string()));
    EXPECT_EQ(testsupport::ReadFile(dir / "a"), "AAA");
    // Empty content: success, and no file.
    ASSERT_TRUE(parts[1].StoreContentToFile((dir / "b").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
}

TEST(MimeMessage, RejectsWhatHasNoHeader) {
    CMimeMessage mime;
    std::string error;
    // Empty input fails and fills in an error. The separator line alone fails too and leaves no
    // header fields behind.
    EXPECT_FALSE(mime.Parse("", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(mime.Parse(kSeparator, &error));
    EXPECT_TRUE(mime.HeaderFields().empty());
}

}  // namespace
