/*
 * Checks the INI helpers. IniFindValue looks a key up in text, IniSetValue edits text in place,
 * and IniWriteValue and IniReadValue apply the two to a file. Lookup and setting are tested
 * through named case tables, and a round-trip test checks that every value set reads back whole. A
 * refusal test checks that text is left unchanged for names or values the line form cannot hold,
 * and fault-hook tests check that a failed file write keeps the previous file without leaving a
 * temporary one.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FileLayer.h"
#include "storage/IniFile.h"

using testsupport::Crlf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
// Each case gives the text to search, the names to look up, whether the key should be found, and
// the value expected if it is.
struct FindCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    bool found;
    std::string value;
};

class IniFind : public testing::TestWithParam<FindCase> {};

TEST_P(IniFind, LooksUpLikePrivateProfileFunctions) {
    const FindCase& c = GetParam();
    std::string value = "untouched";
    EXPECT_EQ(IniFindValue(c.text, c.section, c.key, value), c.found);
    // The value is checked only on a hit. On a miss the test does not care whether the output was
    // changed.
    if (c.found) {
        EXPECT_EQ(value, c.value);
    }
}

// Summary of the cases. Names match ignoring case and the blanks around them. A value is trimmed,
// and then one matching pair of double or single quotes is removed, keeping the blanks inside; an
// unmatched quote stays. Only the first '=' splits the line. The first matching section is the
// only one searched, and its first key wins, so "FirstSectionWins" finds nothing. Lines before any
// section, lines starting with ';', and malformed lines are all skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFind,
    testing::Values(
        FindCase{"Plain", "[A]\r\nKey=5\r\n", "A", "Key", true, "5"},
        FindCase{"NamesIgnoreCase", "[comparison]\r\ncrossaccounts=0\r\n", "Comparison", "CrossAccounts", true, "0"},
        FindCase{"BareLineFeeds", "[A]\nK=v\n", "A", "K", true, "v"},
        FindCase{"NoFinalLineEnd", "[A]\nK=v", "A", "K", true, "v"},
        FindCase{"BlanksAroundNameAndValue", "[ A ]\n  K  =  v w  \n", "A", "K", true, "v w"},
        FindCase{"QuotesRemoved", "[A]\nK=\"  spaced  \"\n", "A", "K", true, "  spaced  "},
        FindCase{"SingleQuotesRemoved", "[A]\nK='x'\n", "A", "K", true, "x"},
        FindCase{"UnmatchedQuoteKept", "[A]\nK=\"x\n", "A", "K", true, "\"x"},
        FindCase{"EqualsInValue", "[A]\nK=a=b\n", "A", "K", true, "a=b"},
        FindCase{"EmptyValue", "[A]\nK=\n", "A", "K", true, ""},
        FindCase{"FirstKeyWins", "[A]\nK=1\nK=2\n", "A", "K", true, "1"},
        FindCase{"FirstSectionWins", "[A]\nX=1\n[B]\nK=2\n[A]\nK=3\n", "A", "K", false, ""},
        FindCase{"OtherSection", "[B]\nK=1\n", "A", "K", false, ""},
        FindCase{"KeyBeforeAnySection", "K=1\n[A]\n", "A", "K", false, ""},
        FindCase{"CommentIgnored", "[A]\n;K=1\nK=2\n", "A", "K", true, "2"},
        FindCase{"ByteOrderMark", "\xEF\xBB\xBF[A]\nK=1\n", "A", "K", true, "1"},
        FindCase{"Utf8Value", "[A]\nK=/home/j\xC3\xBCrgen/Mail\n", "A", "K", true, "/home/j\xC3\xBCrgen/Mail"},
        FindCase{"GarbageLines", "\x01\x02 junk\n[A\n[A]\nnoequals\n=nokey\nK=ok\n", "A", "K", true, "ok"},
        FindCase{"EmptyText", "", "A", "K", false, ""}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// Each case gives the text before, the setting to store, and the exact text expected after.
struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

class IniSet : public testing::TestWithParam<SetCase> {};

TEST_P(IniSet, ReplacesTheLineOrAddsIt) {
    const SetCase& c = GetParam();
    std::string text = c.before;
    ASSERT_TRUE(IniSetValue(text, c.section, c.key, c.value));
    EXPECT_EQ(text, c.after);
}

// Summary of the cases. A replaced line keeps the section's spelling and the other lines, and
// drops the blanks around '='. A new key goes after the section's last key, ahead of a blank line
// before the next section. A new section is appended at the end. A last line with no line end, or
// with CR alone, is first completed to CR LF. Bare LF is kept on replace. Values with edge blanks
// or outer quotes are wrapped in quotes, so a read strips only the added pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSet,
    testing::Values(
        SetCase{"NewFile", "", "A", "K", "1", "[A]\r\nK=1\r\n"},
        SetCase{"ReplaceKeepsSpellingAndRest", "; note\r\n[a]\r\nk = 1\r\nOther=2\r\n", "A", "K", "9",
                "; note\r\n[a]\r\nk=9\r\nOther=2\r\n"},
        SetCase{"AddToSectionBeforeNext", "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n", "A", "K", "v",
                "[A]\r\nX=1\r\nK=v\r\n\r\n[B]\r\nY=2\r\n"},
        SetCase{"AddSectionAfterTextWithoutLineEnd", "[B]\r\nY=2", "A", "K", "v", "[B]\r\nY=2\r\n[A]\r\nK=v\r\n"},
        SetCase{"AddKeyToLastLineWithoutLineEnd", "[A]\r\nY=2", "A", "K", "v", "[A]\r\nY=2\r\nK=v\r\n"},
        SetCase{"LastLineEndsInCarriageReturnAlone", "[A]\r\nY=2\r", "A", "K", "v", "[A]\r\nY=2\r\nK=v\r\n"},
        SetCase{"NewSectionAfterCarriageReturnAlone", "[B]\r", "A", "K", "v", "[B]\r\n[A]\r\nK=v\r\n"},
        SetCase{"BareLineFeedsKept", "[A]\nX=1\n", "A", "X", "2", "[A]\nX=2\n"},
        SetCase{"EdgeBlanksQuoted", "", "A", "K", " x ", "[A]\r\nK=\" x \"\r\n"},
        SetCase{"QuotedLookingValueQuoted", "", "A", "K", "\"q\"", "[A]\r\nK=\"\"q\"\"\r\n"}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST(IniSetValue, EveryStoredValueReadsBackWhole) {
    const std::string long5000(5000, 'x');
    // The values cover everything a read could alter: edge blanks and a tab, outer quotes of both
    // kinds, '=' and ';' inside, non-ASCII bytes, and 5000 bytes.
    for (const std::string& value : {std::string(""), std::string(" lead"), std::string("trail\t"),
                                    std::string("\"both\""), std::string("'single'"), std::string("a=b;c"),
                                    std::string("\xC3\xA9\xE2\x82\xAC"), long5000}) {
        std::string text = "[S]\r\nOther=1\r\n";
        ASSERT_TRUE(IniSetValue(text, "S", "K", value));
        std::string back;
        // Lower-case names must find what mixed-case names stored.
        ASSERT_TRUE(IniFindValue(text, "s", "k", back));
        EXPECT_EQ(back, value);
    }
}

TEST(IniSetValue, RefusesWhatTheFormCannotHold) {
    std::string text = "[A]\r\nK=1\r\n";
    const std::string before = text;
    // Refused inputs are a value with a line break, a key containing '=', a section containing
    // ']', and an empty key. Each returns false, and the text stays byte for byte the same.
    EXPECT_FALSE(IniSetValue(text, "A", "K", "two\r\nlines"));
    EXPECT_FALSE(IniSetValue(text, "A", "K=", "1"));
    EXPECT_FALSE(IniSetValue(text, "A]", "K", "1"));
    EXPECT_FALSE(IniSetValue(text, "A", "", "1"));
    EXPECT_EQ(text, before);
}

TEST(IniFile, WriteCreatesTheFileAndKeepsOtherValues) {
    TempDir dir;
    const std::string path = (dir / "x.ini").string();
    ASSERT_TRUE(IniWriteValue(path, "A", "One", "1"));
    ASSERT_TRUE(IniWriteValue(path, "B", "Two", "2"));
    // "a"/"one" matches [A] One ignoring case, so it replaces that value, keeping the first
    // spelling, instead of adding a second section.
    ASSERT_TRUE(IniWriteValue(path, "a", "one", "3"));
    EXPECT_EQ(ReadFile(path), "[A]\r\nOne=3\r\n[B]\r\nTwo=2\r\n");
    std::string v;
    // A missing file reads as not found.
    EXPECT_FALSE(IniReadValue((dir / "missing.ini").string(), "A", "One", v));
}

TEST(IniFile, FailedWriteLeavesThePreviousFile) {
    TempDir dir;
    const std::string path = (dir / "x.ini").string();
    WriteFile(path, Crlf("[A]\nOne=1\n"));
    for (AtomicStage stage : {AtomicStage::Create, AtomicStage::Write, AtomicStage::Flush, AtomicStage::Rename}) {
        // Each stage fails in turn, and the hook is cleared before the file is read back.
        SetAtomicFaultHook([stage](AtomicStage s, const std::string&) { return s == stage; });
        EXPECT_FALSE(IniWriteValue(path, "A", "One", "2"));
        SetAtomicFaultHook({});
        EXPECT_EQ(ReadFile(path), Crlf("[A]\nOne=1\n"));
    }
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}
}  // namespace
