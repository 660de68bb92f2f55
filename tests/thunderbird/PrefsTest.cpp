/*
 * Checks the prefs.js reader at three levels: ParsePrefLine on single lines, PrefTable::Lookup on
 * a table built by ParsePrefLines, and ReadPrefsFile on a fixture profile and on files written
 * into a TempDir. The line cases pin down a strict line format. The lookup cases show how a prefix
 * and a suffix are joined and matched. The file cases cover line ends, raw bytes, long lines and
 * paths that give no readable file.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "thunderbird/Prefs.h"

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Prefs, LineRecognition) {
    // One input line, whether the parser should accept it and, when it does, the expected name and
    // value; name and value are checked only for recognised lines.
    struct Case {
        const char* line;
        bool recognised;
        const char* name;
        const char* value;
    };
    // The rejected cases set the required shape: the line starts at column zero with user_pref(",
    // has exactly ", " between name and value, ends in ); and has a non-empty name. Numbers and
    // booleans come back as their text, so 2 gives "2".
    const Case cases[] = {
        {R"(user_pref("mail.server.server1.type", "pop3");)", true, "mail.server.server1.type", "pop3"},
        {R"(user_pref("mail.server.server1.type","pop3");)", false, "", ""},  // no space after the comma
        {R"(user_pref("mail.account.lastKey", 2);)", true, "mail.account.lastKey", "2"},
        {R"(user_pref("a.bool", false);)", true, "a.bool", "false"},
        {R"(  user_pref("indented", "x");)", false, "", ""},
        {R"(user_pref("no.end", "x"))", false, "", ""},
        {R"(pref("other", "x");)", false, "", ""},
        {R"(// user_pref("comment", "x");)", false, "", ""},
        {R"(user_pref("", "x");)", false, "", ""},  // empty name
        // Only the first ", " separates; the rest of the value comes back whole.
        {R"(user_pref("mail.identity.id1.fullName", "Doe, John");)", true, "mail.identity.id1.fullName", "Doe, John"},
        // No unescaping: an escaped quote at the end is lost with the quotes, backslashes stay doubled.
        {R"(user_pref("p", "C:\\Mail\"");)", true, "p", R"(C:\\Mail\)"},
        {R"(user_pref("json", "{\"a\":\"b\"}");)", true, "json", R"({\"a\":\"b\"})"},
        {R"(user_pref("x", "");)", true, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Both outputs start as "unchanged", so a recognised line is seen to overwrite them; for
        // rejected lines nothing is claimed about their contents.
        std::string name = "unchanged", value = "unchanged";
        EXPECT_EQ(ParsePrefLine(c.line, name, value), c.recognised);
        if (c.recognised) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Prefs, LookupJoinsPrefixAndSuffixIgnoringCaseFirstWins) {
    // Two definitions of one key that differ only in letter case, so Lookup has to choose between
    // them.
    const PrefTable table = ParsePrefLines({
        R"(user_pref("mail.accountmanager.accounts", "account1,account2");)",
        R"(user_pref("Mail.Server.Server1.Type", "pop3");)",
        R"(user_pref("mail.server.server1.type", "imap");)",
        R"(user_pref("solo", "alone");)",
    });
    EXPECT_EQ(table.Lookup("mail.accountmanager", "accounts"), "account1,account2");
    EXPECT_EQ(table.Lookup("mail.server.server1", "type"), "pop3");  // the first of two definitions
    EXPECT_EQ(table.Lookup("MAIL.SERVER.SERVER1", "TYPE"), "pop3");
    // An empty suffix looks up the prefix on its own with no dot added; "mail.accountmanager"
    // alone is no key, so it gives "", the same as a missing key.
    EXPECT_EQ(table.Lookup("solo", ""), "alone");
    EXPECT_EQ(table.Lookup("mail.accountmanager", ""), "");
    EXPECT_EQ(table.Lookup("missing", "key"), "");
}

TEST(Prefs, ReadsRealThunderbirdPrefs) {
    const PrefTable table = ReadPrefsFile(testsupport::Fixture("thunderbird/real-profile/prefs.js").string());
    ASSERT_FALSE(table.names.empty());
    // names and values are kept side by side, one value for each name.
    EXPECT_EQ(table.names.size(), table.values.size());
    EXPECT_EQ(table.Lookup("mail.accountmanager", "accounts"), "account1,account2");
    EXPECT_EQ(table.Lookup("mail.account.account2", "server"), "server2");
    EXPECT_EQ(table.Lookup("mail.server.server2", "type"), "none");
    EXPECT_EQ(table.Lookup("mail.server.server2", "hostname"), "Local Folders");
    EXPECT_EQ(table.Lookup("mail.server.server1", "type"), "pop3");
    EXPECT_EQ(table.Lookup("mail.server.server1", "hostname"), "pop.example.invalid");
    EXPECT_EQ(table.Lookup("mail.account.lastKey", ""), "2");
}

TEST(Prefs, WholeLinesUtf8AndLineEnds) {
    TempDir dir;
    const std::string longValue(3000, 'v');
    // Each key tests one thing: CRLF and LF ends, blanks after the semicolon, raw non-ASCII bytes,
    // a 3000-byte value and a last line with no line end.
    WriteFile(dir / "prefs.js",
              "user_pref(\"crlf\", \"one\");\r\n"
              "user_pref(\"lf\", \"two\");\n"
              "user_pref(\"trailing.blanks\", \"three\");   \t\r\n"
              "user_pref(\"utf8\", \"Caf\xC3\xA9\");\r\n"
              "user_pref(\"latin1\", \"Caf\xE9\");\r\n"
              "user_pref(\"long\", \"" + longValue + "\");\r\n"
              "user_pref(\"last\", \"no line end\");");
    const PrefTable table = ReadPrefsFile((dir / "prefs.js").string());
    EXPECT_EQ(table.Lookup("crlf", ""), "one");
    EXPECT_EQ(table.Lookup("lf", ""), "two");
    // A space and a tab after ); still give a match, although leading blanks make a line fail in
    // the line cases.
    EXPECT_EQ(table.Lookup("trailing.blanks", ""), "three");
    EXPECT_EQ(table.Lookup("utf8", ""), "Caf\xC3\xA9");
    EXPECT_EQ(table.Lookup("latin1", ""), "Caf\xE9");  // not UTF-8: the bytes as they stand
    EXPECT_EQ(table.Lookup("long", ""), longValue);         // a line is never cut into pieces
    EXPECT_EQ(table.Lookup("last", ""), "no line end");
}

TEST(Prefs, MissingOrEmptyFileGivesEmptyTable) {
    TempDir dir;
    // A missing path, an empty file and a directory all give an empty table, not an error.
    EXPECT_TRUE(ReadPrefsFile((dir / "missing.js").string()).names.empty());
    WriteFile(dir / "empty.js", "");
    EXPECT_TRUE(ReadPrefsFile((dir / "empty.js").string()).names.empty());
    EXPECT_TRUE(ReadPrefsFile(dir.str()).names.empty());  // a directory
}
