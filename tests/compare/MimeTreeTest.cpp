// CMimeMessage hands GMime the bytes after the separator line and lists the leaf parts.
// Whatever way it has GMime read them, every leaf part must come out as GMime's own reading
// of the bytes as one message gives it: the same kind, Content-Type, name and content.
#include <gtest/gtest.h>
#include <gmime/gmime.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "compare/MimeMessage.h"
#include "core/TavixTApp.h"
#include "generators/BenchStore.h"
#include "mailstore/MailfolderReader.h"

using testsupport::Crlf;

namespace {

// What the fingerprint can see of one leaf part.
struct STR_LEAF {
    int media = -1;           // MimeMediaClass
    std::string contentType;  // the first Content-Type field
    std::string name;         // the "name" parameter
    std::string content;      // decoded content; an embedded message written out

    // All four fields take part, so the decoded content must match byte for byte.
    bool operator==(const STR_LEAF&) const = default;
};

// Used by gtest on a mismatch. Content is shown only by its size, which keeps binary or large
// content out of the output.
std::ostream& operator<<(std::ostream& out, const STR_LEAF& leaf) {
    return out << leaf.media << " [" << leaf.contentType << "] name=" << leaf.name << " content "
               << leaf.content.size() << " bytes";
}

// Records what the comparison looks at for one part. A failed read is flagged but the leaf is
// still returned.
STR_LEAF LeafOf(const CMimePart& part) {
    STR_LEAF leaf;
    leaf.media = static_cast<int>(part.MediaClass());
    leaf.contentType = part.ContentTypeText();
    leaf.name = part.Name();
    EXPECT_TRUE(part.ReadContent(leaf.content));
    return leaf;
}

// Our parser's leaves, in the order LeafParts gives them.
std::vector<STR_LEAF> LeavesOf(const CMimeMessage& mime) {
    std::vector<STR_LEAF> out;
    for (const CMimePart& part : mime.LeafParts()) {
        out.push_back(LeafOf(part));
    }
    return out;
}

// The same walk over GMime's reading of the bytes (separator line removed) as a message.
bool LeavesAsMessage(const std::string& bytes, std::vector<STR_LEAF>& out) {
    // Only a first line starting with "From " is dropped. If that line has no LF, nothing is left
    // to parse.
    std::string_view body = bytes;
    if (body.substr(0, 5) == "From ") {
        const size_t eol = body.find('\n');
        body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
    }
    // GMime must be initialised before any stream or parser is made.
    EnsureMimeInitialized();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(body.data(), body.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The whole body is read as one message, with no special handling of separators or awkward
    // header blocks. This is the reference reading the other parser must match.
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (!message) {
        g_object_unref(stream);
        return false;
    }
    // An explicit stack is used instead of recursion. Children are pushed last to first, so they
    // pop in document order, the order LeafParts uses.
    std::vector<GMimeObject*> pending;
    if (GMimeObject* root = g_mime_message_get_mime_part(message)) pending.push_back(root);
    while (!pending.empty()) {
        GMimeObject* object = pending.back();
        pending.pop_back();
        // Multiparts are only containers, so just their children are visited. A message/rfc822
        // part is not a multipart, so it becomes one leaf here, as it does in CMimeMessage.
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multi = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multi) - 1; i >= 0; --i) pending.push_back(g_mime_multipart_get_part(multi, i));
            continue;
        }
        // Wrapping the GMime object in CMimePart reads both sides through the same accessors, so
        // any difference comes from how the tree was built.
        out.push_back(LeafOf(CMimePart(object)));
    }
    g_object_unref(message);
    g_object_unref(stream);  // the parts' contents are windows onto its bytes
    return true;
}

void ExpectSameAsMessage(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<STR_LEAF> expected;
    const bool asMessage = LeavesAsMessage(bytes, expected);
    CMimeMessage mime;
    // Both readings must agree on whether the bytes parse at all. Leaves are compared only when
    // GMime built a message.
    ASSERT_EQ(mime.ParseInPlace(bytes), asMessage);
    if (asMessage) {
        EXPECT_EQ(LeavesOf(mime), expected);
    }
}

const std::string kSeparator = "From - Sat Dec 12 10:00:00 2026\r\n";

TEST(MimeTree, AwkwardHeaderBlocksGiveTheSamePartsAsAMessage) {
    // A multipart body that one case places after address fields.
    const std::string multipart =
        "Content-Type: multipart/mixed; boundary=\"b\"\n"
        "\n"
        "--b\n"
        "Content-Type: text/plain\n"
        "\n"
        "text\n"
        "--b\n"
        "Content-Type: application/octet-stream; name=\"a.bin\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "QUJD\n"
        "--b--\n";
    // Each case is a header block that is easy to misread: separator-like lines, bad field names,
    // missing blank lines or line ends, repeated or folded Content-Type fields, and embedded
    // messages. In the eight-bit name, the literal is split after \xe9 because the following c is
    // a hex digit and would otherwise join the escape. The NUL case passes its length, 51, because
    // a plain char pointer would stop at the embedded NUL.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"plain message", kSeparator + Crlf("From: a@b\nSubject: s\nTo: c@d, e@f\nDate: Sat, 12 Dec 2026 10:00:00 +0100\n\nbody\n")},
        {"multipart after address fields", kSeparator + Crlf("From: a@b\nTo: x@y\n" + multipart)},
        {"second separator line", kSeparator + Crlf("From someone@example.com Sat Dec 12 10:00:00 2026\nSubject: s\n\nbody\n")},
        {"quoted separator line", kSeparator + Crlf(">From someone Sat Dec 12\nSubject: s\n\nbody\n")},
        {"text before any field", kSeparator + Crlf("just text\nSubject: s\n\nbody\n")},
        {"blank first line", kSeparator + Crlf("\nSubject: not a field\n\nbody\n")},
        {"bare LF blank first line", kSeparator + "\nbody\n"},
        {"field name with a blank before the colon", kSeparator + Crlf("Subject : s\nContent-Type: text/html\n\n<p>x</p>\n")},
        {"field name with a blank inside", kSeparator + Crlf("Sub ject: s\n\nbody\n")},
        {"colon first", kSeparator + Crlf(": s\n\nbody\n")},
        {"eight-bit field name", kSeparator + "Subj\xe9" "ct: s\r\n\r\nbody\r\n"},
        {"line without a colon among the fields", kSeparator + Crlf("Subject: s\nnot a field\nContent-Type: text/html\n\nbody\n")},
        {"no blank line before the body", kSeparator + Crlf("Subject: s\nContent-Type: text/html\n<p>x</p>\n")},
        {"fields only, no line end at the end", kSeparator + "Subject: s\r\nContent-Type: text/html"},
        {"field name only", kSeparator + "Subject"},
        {"nothing after the separator", kSeparator},
        {"two Content-Type fields", kSeparator + Crlf("Content-Type: text/html\nContent-Type: image/png; name=x.png\n\nbody\n")},
        {"folded Content-Type", kSeparator + Crlf("Content-Type: multipart/mixed;\n boundary=\"b\"\n\n--b\n\nin\n--b--\n")},
        {"embedded message", kSeparator + Crlf("Subject: outer\nContent-Type: message/rfc822\n\nFrom: in@x\nSubject: inner\n\ninner body\n")},
        {"embedded message that is encoded", kSeparator + Crlf("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogeA0KDQp5DQo=\n")},
        {"message type without a separator", Crlf("Subject: s\nContent-Type: text/plain; name=\"n.txt\"\n\nbody\n")},
        {"Content-Length field", kSeparator + Crlf("Content-Length: 2\nSubject: s\n\nbody that is longer\n")},
        {"Content-Type among many fields, folded", kSeparator + Crlf("Received: a\n\tb\nFrom: x\nContent-Type: text/html;\n charset=utf-8\nTo: y\n\n<p>x</p>\n")},
        {"blank before the colon", kSeparator + Crlf("Subject: s\nContent-Type : image/png; name=\"p.png\"\n\nPNG\n")},
        {"lower-case field names", kSeparator + Crlf("subject: s\ncontent-type: application/pdf; name=a.pdf\ncontent-transfer-encoding: BASE64\n\nQUJD\n")},
        {"continuation that looks like a field", kSeparator + Crlf("Subject: s\n Content-Type: text/html\n\n<p>x</p>\n")},
        {"field name with a tab inside", kSeparator + Crlf("Subject: s\nContent-\tType: text/html\n\n<p>x</p>\n")},
        {"control byte in a field name", kSeparator + "Subject: s\r\nContent-Type\x01: text/html\r\n\r\n<p>x</p>\r\n"},
        {"eight-bit byte in a later field name", kSeparator + "Subject: s\r\nX-\xe9: 1\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"},
        {"NUL in a field that is not Content-*", kSeparator + std::string("Subject: a\0b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n", 51)},
        {"Content-Type after a line that is no field", kSeparator + Crlf("Subject: s\nno field here\n folded on\nContent-Type: text/html\n\n<p>x</p>\n")},
        {"field name that only begins like Content-", kSeparator + Crlf("Content: x\nContent-: y\nContent-Typo: z\nContent-Type: text/html\n\n<p>x</p>\n")},
        {"lone CR inside the header block", kSeparator + "Subject: s\rContent-Type: text/html\r\n\r\n<p>x</p>\r\n"},
        {"embedded message with its own fields", kSeparator + Crlf("Subject: outer\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\nSubject: inner\nContent-Type: text/html\n\n<p>in</p>\n--b--\n")},
    };
    // SCOPED_TRACE in the helper tags any failure with the case name.
    for (const auto& c : cases) ExpectSameAsMessage(c.bytes, c.what);
}

TEST(MimeTree, StoredMessagesGiveTheSamePartsAsAMessage) {
    std::vector<std::string> files;
    // Stored mailbox fixtures give real message bytes for the comparison.
    for (const char* file : {"thunderbird/real-pop3-profile/Mail/127.0.0.1/Inbox", "actions/Inbox.orig",
                             "thunderbird/real-pop3-profile/Mail/127.0.0.1/Inbox.sbd/Projects",
                             "thunderbird-real/samples/Inbox.orig", "thunderbird-real/samples/Inbox.run7-after-ui-delete"})
        files.push_back(testsupport::Fixture(file).string());
    const testsupport::TempDir dir;
    // Bench stores are written in both shapes, and their mailfolders are added to the list so
    // generated messages are checked as well.
    for (const bool realShape : {false, true}) {
        gen::BenchStoreInfo info;
        ASSERT_TRUE(gen::WriteBenchStore((dir / (realShape ? "real" : "plain")).string(), 300, 2, 10, false, &info, false,
                                         realShape));
        files.insert(files.end(), info.mailfolders.begin(), info.mailfolders.end());
    }
    size_t messages = 0;
    for (const auto& path : files) {
        const std::string bytes = testsupport::ReadFile(path);
        CTavixTApp app;
        MessageArray records;
        // The message records come from reading the mailfolder. Each record's offset and size cut
        // that message's bytes out of the file.
        ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), records);
        for (const auto& m : records) {
            ExpectSameAsMessage(bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)),
                                path + " at " + std::to_string(m.offset));
            ++messages;
        }
    }
    // Guards against the loop silently checking few or no messages.
    EXPECT_GT(messages, 600u);
}

}  // namespace
