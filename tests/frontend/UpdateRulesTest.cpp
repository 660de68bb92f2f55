/*
 * Tests the update-check rules. These read the version and change text from a PAD document,
 * compare dotted version strings, and decide whether a download holds a newer release. They also
 * build the message box for each outcome. Pad makes a minimal PAD document, so the cases differ
 * only in the version and the change text.
 */
#include <gtest/gtest.h>

#include "frontend/UpdateRules.h"

namespace {
// A Program_Change_Info stands before Program_Version as well as after it, and the cases expect
// the one after the version to be read.
std::string Pad(const std::string& version, const std::string& change = "Faster scans.") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>\n<MASTER_PAD_VERSION_INFO/>\n"
           "<Program_Info>\n<Program_Name>Tavix</Program_Name>\n<Program_Change_Info>before the version</Program_Change_Info>\n"
           "<Program_Version>" + version + "</Program_Version>\n<Program_Release_Month>12</Program_Release_Month>\n"
           "<Program_Change_Info>" + change + "</Program_Change_Info>\n</Program_Info>\n</XML_DIZ_INFO>\n";
}
}  // namespace

TEST(UpdateRules, ReadsVersionAndTheChangeTextAfterIt) {
    struct Case { std::string document; bool ok; const char* version; const char* change; };
    // The version is trimmed, and an empty change text is accepted. An empty version fails, and a
    // change text that only precedes the version is not taken. Another root element, an HTML page,
    // binary junk and empty input all fail.
    for (const Case& c : {Case{Pad(" 1.2.0.0 "), true, "1.2.0.0", "Faster scans."},
                          Case{Pad("2.0", ""), true, "2.0", ""},
                          Case{Pad(""), false, "", ""},
                          Case{"<XML_DIZ_INFO><Program_Info><Program_Change_Info>x</Program_Change_Info>"
                               "<Program_Version>1.1</Program_Version></Program_Info></XML_DIZ_INFO>",
                               true, "1.1", ""},
                          Case{"<Other><Program_Info><Program_Version>9.9</Program_Version></Program_Info></Other>",
                               false, "", ""},
                          Case{"<html><body>Not found</body></html>", false, "", ""},
                          Case{"\x01\x02 garbage <<<", false, "", ""},
                          Case{"", false, "", ""}}) {
        // A fresh info for each case shows that a failing read leaves version and change text
        // empty.
        STR_PAD_INFO info;
        EXPECT_EQ(ReadPadDocument(c.document, info), c.ok) << c.document;
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.changeInfo, c.change);
    }
}

TEST(UpdateRules, VersionsCompareNumberByNumber) {
    struct Case { const char* a; const char* b; int order; };
    for (const Case& c : {Case{"1.10.0.0", "1.9.0.0", 1}, Case{"1.9.0.0", "1.10.0.0", -1},
                          Case{"1.7.3.0", "1.7.1.2", 1}, Case{"1.8", "1.7.1.2", 1}, Case{"2.0.0.0", "1.7.1.2", 1},
                          Case{"1.0", "1.0.0.0", 0}, Case{" 1.0.0.0 ", "1.0.0.0", 0}, Case{"1.0.0.1", "1.0.0.0", 1},
                          Case{"10.0", "9.99.99.99", 1}, Case{"1.2b", "1.2", 0}, Case{"abc", "0.0", 0},
                          Case{"99999999999999999999999.1", "1.0", 1}})
        EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateRules, DecisionAndTheThreeBoxes) {
    struct Case { bool downloaded; std::string document; UpdateResult result; };
    // Newer needs a successful download, a readable document and a greater version; an equal or
    // older version gives NotNewer. A failed download, a non-numeric version such as beta, or an
    // unreadable document give NoInformation.
    for (const Case& c : {Case{true, Pad("1.0.0.1"), UpdateResult::Newer},
                          Case{true, Pad("1.0.0.0"), UpdateResult::NotNewer},
                          Case{true, Pad("0.9.9.9"), UpdateResult::NotNewer},
                          Case{false, Pad("9.0"), UpdateResult::NoInformation},
                          Case{true, Pad("beta"), UpdateResult::NoInformation},
                          Case{true, "garbage", UpdateResult::NoInformation}}) {
        STR_PAD_INFO info;
        EXPECT_EQ(DecideUpdate(c.downloaded, c.document, "1.0.0.0", info), c.result) << c.document;
    }

    STR_PAD_INFO info{"1.10.0.0", "New filters."};
    // Newer gives a two-button box. The change text sits under a heading that names the new
    // version, and the first button links to the download address.
    STR_INFO_REQUEST box = UpdateResultBox(UpdateResult::Newer, info, "1.9.0.0", "Tavix", "https://tavix.example/p.zip");
    EXPECT_EQ(box.caption, "Tavix");
    EXPECT_EQ(box.text, "New release is available now!");
    EXPECT_EQ(box.extraText, "New Features (Version 1.10.0.0):\r\n\r\nNew filters.");
    EXPECT_TRUE(box.twoButtons);
    EXPECT_EQ(box.button1Text, "&Download");
    EXPECT_EQ(box.button2Text, "&Cancel");
    EXPECT_EQ(box.button1Link, "https://tavix.example/p.zip");

    // NotNewer shows both builds and an icon, with a single Close button that has no link.
    box = UpdateResultBox(UpdateResult::NotNewer, {"1.0.0.0", ""}, "1.0.0.0", "Tavix", "u");
    EXPECT_EQ(box.text,
              "There are no new updates available.\r\n\r\nYou have build: 1.0.0.0\r\nLatest build: 1.0.0.0"
              "\r\n\r\nYou have the latest build of Tavix.");
    EXPECT_TRUE(box.iconGiven);
    EXPECT_FALSE(box.twoButtons);
    EXPECT_EQ(box.button1Text, "&Close");
    EXPECT_TRUE(box.button1Link.empty());

    box = UpdateResultBox(UpdateResult::NoInformation, {}, "1.0.0.0", "Tavix", "u");
    EXPECT_EQ(box.text, "There is no information available regarding the new release.\r\n\r\n"
                        "Please check again at some other time.");
    EXPECT_EQ(box.button1Text, "&Close");
    // Unlike NotNewer, the no-information box carries no icon.
    EXPECT_FALSE(box.iconGiven);
}
