// The detail of a signature is what fed its words: recomputing each word from the detail alone
// gives the word, and asking for the detail never changes the words.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compare/Crc32.h"
#include "compare/MimeMessage.h"
#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"

namespace {

// Every stored message of the fixture mailfolders, as bytes.
std::vector<std::string> StoredMessages() {
    // Reads three fixture mailfolders. For each, ReadMailfolder lists the messages through the
    // folder's .msf summary, and each record's offset and size cut that message out of the
    // folder's raw bytes. A fresh CTavixTApp is made per folder, so its recordIds start anew.
    std::vector<std::string> out;
    for (const char* file : {"thunderbird/real-pop3-profile/Mail/127.0.0.1/Inbox", "actions/Inbox.orig",
                             "thunderbird/real-pop3-profile/Mail/127.0.0.1/Inbox.sbd/Projects"}) {
        const std::string path = testsupport::Fixture(file).string();
        const std::string bytes = testsupport::ReadFile(path);
        CTavixTApp app;
        MessageArray records;
        ReadMailfolder(app.recordIds, app.MakeMailfolderNode(path + ".msf", -1, ""), records);
        for (const auto& m : records) out.push_back(bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)));
    }
    return out;
}

// The five words rebuilt from the detail alone.
std::array<uint32_t, 5> WordsFrom(const STR_SIGNATURE_DETAIL& d) {
    // Mirrors how the words are built. Compared header values are joined with CR LF and their CRC
    // passed through AbsoluteCrc. A counted plain or HTML part overwrites its word, so the last
    // counted one wins. Every other counted part adds its checksum, wrapping modulo 2^32. A part
    // with a negative word feeds no word.
    std::array<uint32_t, 5> w{};
    std::string headers;
    for (const auto& f : d.fields)
        if (f.compared) headers += f.value + "\r\n";
    // An empty value still adds "\r\n", so headers stays empty only when no field was compared,
    // and the header word then stays 0.
    if (!headers.empty()) w[headerSum] = AbsoluteCrc(CCrc32Static::TextCrc32(headers));
    for (const auto& p : d.parts) {
        if (!p.counted) continue;
        if (p.word == plainTextSum || p.word == htmlTextSum) w[static_cast<size_t>(p.word)] = p.checksum;
        else if (p.word >= 0) w[static_cast<size_t>(p.word)] += p.checksum;
    }
    return w;
}

}  // namespace

// Runs all 4 × 4 × 2 = 32 combinations of header selection, attachment selection and trimming over
// every fixture message. Each run checks that asking for the detail leaves the words alone, and
// that the detail alone rebuilds them, for embedded messages too.
TEST(SignatureDetail, RebuildsTheWordsOfRealMessagesUnderEverySelection) {
    const auto messages = StoredMessages();
    // At least 20 messages, so the combinations meet varied real structures.
    ASSERT_GE(messages.size(), 20u);
    CTavixTApp app;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
    app.attachmentNames = {"report.pdf", "notes.txt"};
    // Counts attachment parts over all runs, so the test fails if the fixtures never exercise the
    // attachment word.
    int attachments = 0;
    for (int headers = 0; headers < 4; ++headers)
        for (int attach = 0; attach < 4; ++attach)
            for (int trim = 0; trim < 2; ++trim) {
                app.settings.compareHeaders = static_cast<NameSelection>(headers);
                app.settings.compareAttachments = static_cast<NameSelection>(attach);
                // Both trim flags follow trim together, giving only off/off and on/on.
                app.settings.trimTextLeading = app.settings.trimTextTrailing = trim;
                for (const auto& bytes : messages) {
                    CMimeMessage mime;
                    ASSERT_TRUE(mime.Parse(bytes));
                    STR_MESSAGE plain, detailed;
                    STR_SIGNATURE_DETAIL detail;
                    ASSERT_TRUE(ComputeSignature(mime, SignatureOptionsOf(app), plain));
                    // The same message and options, once without and once with a detail sink; the
                    // two signatures must match.
                    ASSERT_TRUE(ComputeSignature(mime, SignatureOptionsOf(app), detailed, nullptr, &detail));
                    EXPECT_EQ(plain.signature, detailed.signature) << "the detail sink changed the words";
                    EXPECT_EQ(detail.words, plain.signature);
                    EXPECT_EQ(WordsFrom(detail), plain.signature) << "the detail is not what fed the words:\n" << bytes;
                    for (const auto& f : detail.fields)
                        EXPECT_EQ(f.compared, headers != 0 && NameSelected(static_cast<NameSelection>(headers), app.headerNames, f.name)) << f.name;
                    for (const auto& p : detail.parts) {
                        attachments += p.word == attachmentSum;
                        if (p.embeddedIndex < 0) continue;
                        // embeddedIndex indexes detail.embedded; a negative index means the part
                        // holds no embedded message.
                        const STR_SIGNATURE_DETAIL& inner = detail.embedded[static_cast<size_t>(p.embeddedIndex)];
                        EXPECT_TRUE(inner.parsed);
                        EXPECT_EQ(WordsFrom(inner), inner.words);
                        EXPECT_TRUE(inner.embedded.empty()) << "one level down only";
                    }
                }
            }
    EXPECT_GT(attachments, 0) << "the fixtures hold attachments";
}

// One multipart message with five parts, with attachments limited to kept.bin, checks the per-part
// notes. The earlier plain part gives way, the listed attachment counts, the other does not, and
// the embedded message gets its own detail.
TEST(SignatureDetail, TextPartsEmbeddedMessagesAndSkippedAttachments) {
    CTavixTApp app;
    app.settings.compareAttachments = NameSelection::OnlyListed;
    app.attachmentNames = {"kept.bin"};
    const std::string bytes = testsupport::Crlf(
        "From - Sat Dec 12 10:00:00 2026\n"
        "Subject: s\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n"
        "--XX\nContent-Type: text/plain\n\nfirst\n"
        "--XX\nContent-Type: text/plain\n\nsecond\n"
        "--XX\nContent-Type: application/octet-stream; name=\"kept.bin\"\n\nabc\n"
        "--XX\nContent-Type: application/octet-stream; name=\"sk:ipped.bin\"\n\nabc\n"
        "--XX\nContent-Type: message/rfc822\n\nSubject: inner\nContent-Type: text/html\n\n<p>x</p>\n"
        "--XX--\n");
    CMimeMessage mime;
    ASSERT_TRUE(mime.Parse(bytes));
    STR_MESSAGE m;
    STR_SIGNATURE_DETAIL d;
    ASSERT_TRUE(ComputeSignature(mime, SignatureOptionsOf(app), m, nullptr, &d));
    ASSERT_EQ(d.parts.size(), 5u);
    EXPECT_FALSE(d.parts[0].counted);
    EXPECT_EQ(d.parts[0].note, "replaced by a later text part of the same kind");
    EXPECT_TRUE(d.parts[1].counted);
    // The counted plain part's checksum is the plain word itself, because text parts overwrite
    // their word rather than add to it.
    EXPECT_EQ(d.parts[1].checksum, m.signature[plainTextSum]);
    EXPECT_EQ(d.parts[2].safeName, "kept.bin");
    EXPECT_TRUE(d.parts[2].counted);
    // The reported safe name has the colon removed; that name is not in the list, so the part is
    // skipped.
    EXPECT_EQ(d.parts[3].safeName, "skipped.bin");
    EXPECT_FALSE(d.parts[3].counted);
    EXPECT_EQ(d.parts[3].note, "not a compared attachment");
    EXPECT_EQ(d.parts[4].word, messagePartSum);
    ASSERT_EQ(d.parts[4].embeddedIndex, 0);
    const STR_SIGNATURE_DETAIL& inner = d.embedded[0];
    ASSERT_FALSE(inner.parts.empty());
    EXPECT_EQ(inner.parts[0].word, htmlTextSum);
    // The inner HTML part fills the embedded message's own HTML word. The outer word stays 0
    // because the embedded message feeds only messagePartSum.
    EXPECT_NE(inner.words[htmlTextSum], 0u);
    EXPECT_EQ(m.signature[htmlTextSum], 0u) << "the inner HTML part does not feed the outer HTML word";
}
