/*
 * Writes a small generated mailfolder and checks what tavixt-cli signature prints for it, as JSON
 * and as text. Folder() gives a message, a copy that differs only in status and Message-ID, a
 * deleted copy and an unrelated message, so equal signatures show which parts leave the signature
 * unchanged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "generators/MboxWriter.h"

namespace {

std::vector<gen::MboxMessage> Folder() {
    gen::MboxMessage a = gen::TextMessage("Ann <ann@example.org>", "bob@example.org", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
                                          "Sat, 12 Dec 2026 09:00:00 +0100", "a@example.org", "Hello");
    gen::MboxMessage copy = a;
    copy.status = "0005";
    // headers[4] holds the Message-ID; the test reads it back as the copy's messageId without
    // angle brackets.
    copy.headers[4].second = "<copy@example.org>";
    gen::MboxMessage deleted = a;
    // Status 0009 marks the message deleted, so the command skips it and lists three.
    deleted.status = "0009";
    gen::MboxMessage other = gen::TextMessage("Cy <cy@example.org>", "bob@example.org", "Other",
                                              "Sat, 12 Dec 2026 10:00:00 +0100", "c@example.org", "Bye");
    return {a, copy, deleted, other};
}

TEST(SignatureCli, JsonGivesEqualSignaturesForEqualContent) {
    testsupport::TempDir dir;
    const auto file = dir / "Inbox";
    testsupport::WriteFile(file, gen::RenderMailfolder(Folder()));
    const auto result = testsupport::RunCli({"signature", file.string(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto list = nlohmann::json::parse(result.out);
    ASSERT_EQ(list.size(), 3u);  // the deleted message is not live
    EXPECT_EQ(list[0]["offset"], 0);
    // The encoded-word subject comes back decoded to UTF-8.
    EXPECT_EQ(list[0]["subject"], "Grüße");
    EXPECT_EQ(list[0]["from"], "Ann <ann@example.org>");
    EXPECT_EQ(list[1]["messageId"], "copy@example.org");
    // The copy's equal signature shows status and Message-ID do not enter it; the unrelated
    // message must differ.
    EXPECT_EQ(list[0]["signature"], list[1]["signature"]);
    EXPECT_NE(list[0]["signature"], list[2]["signature"]);
    ASSERT_EQ(list[0]["signature"].size(), 5u);
    // A signature is five words of eight characters each.
    for (const auto& word : list[0]["signature"]) EXPECT_EQ(word.get<std::string>().size(), 8u);
    EXPECT_FALSE(list[0].contains("error"));
}

TEST(SignatureCli, TextOutputAndFailures) {
    testsupport::TempDir dir;
    const auto file = dir / "Inbox";
    testsupport::WriteFile(file, gen::RenderMailfolder(Folder()));
    auto result = testsupport::RunCli({"signature", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("offset 0  signature "), std::string::npos);
    EXPECT_NE(result.out.find("Subject: Other"), std::string::npos);
    // The text output ends with a count of prepared and failed messages.
    EXPECT_NE(result.out.find("3 messages prepared, 0 failed"), std::string::npos);

    // A missing file fails the whole command with exit 2 and names the path.
    result = testsupport::RunCli({"signature", (dir / "missing").string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("missing"), std::string::npos);
}

TEST(SignatureCli, LinesBeforeTheFirstSeparatorFailThatMessage) {
    testsupport::TempDir dir;
    const auto file = dir / "Inbox";
    // A line before the first separator makes the first entry carry an error mentioning the
    // separator, while the command itself still exits 0.
    testsupport::WriteFile(file, "stray line\r\n" + gen::RenderMailfolder(Folder()));
    const auto result = testsupport::RunCli({"signature", file.string(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto list = nlohmann::json::parse(result.out);
    ASSERT_GE(list.size(), 1u);
    EXPECT_NE(list[0]["error"].get<std::string>().find("separator"), std::string::npos);
}

}  // namespace
