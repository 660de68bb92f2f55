// Damaged settings files and XML documents, made by cutting and flipping bytes of good
// ones: loading never crashes, and a value just written is always the one read back.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "storage/DataFiles.h"
#include "storage/IniFile.h"

using testsupport::Crlf;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
std::string Damage(std::string text, std::mt19937& rng) {
    const char alphabet[] = "[]=;\"' \t\r\n\x00\xEF\xBB\xBF<>/&Kk";
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const size_t at = rng() % text.size();
        switch (rng() % 4) {
            case 0: text.resize(at); break;
            case 1: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 2: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            default: text.erase(at, 1 + rng() % 8); break;
        }
    }
    return text;
}

TEST(DamagedInput, SettingsTextAlwaysTakesTheNewValue) {
    const std::string good = Crlf(
        "\xEF\xBB\xBF; settings\n[Comparison]\nCrossAccounts=0\nCompareHeaders = 2\n\n[Settings]\n"
        "FullPathDestination=\"  /a b  \"\n[comparison]\nCrossAccounts=1\n");
    std::mt19937 rng(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string text = Damage(good, rng);
        std::string value;
        IniFindValue(text, "Comparison", "CrossAccounts", value);
        const std::string wanted = round % 2 ? " padded " : std::to_string(round);
        ASSERT_TRUE(IniSetValue(text, "comparison", "crossaccounts", wanted));
        ASSERT_TRUE(IniFindValue(text, "Comparison", "CrossAccounts", value)) << text;
        ASSERT_EQ(value, wanted) << text;
    }
}

TEST(DamagedInput, XmlDocumentsLoadWithoutCrashing) {
    STR_FILTER f;
    f.Criteria = 2;
    f.TextField = "a&b\"c<d>";
    const std::string filters = FiltersDocument({f, f, f});
    MailfolderArray table(2);
    table[0].kind = table[1].kind = KIND_MAILFOLDER;
    table[0].path = "/m/A";
    table[1].path = "/m/\xC3\xA9";
    table[0].checked = 1;
    const std::string stats = CheckStatesDocument(table);
    TempDir dir;
    const std::string path = (dir / "doc.xml").string();
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        WriteFile(path, Damage(round % 2 ? filters : stats, rng));
        FilterArray loaded;
        LoadFilters(path, loaded);
        EXPECT_LE(loaded.size(), 3u);
        MailfolderArray copy = table;
        LoadCheckStates(copy, path);
        for (const STR_MAILFOLDER& n : copy) EXPECT_TRUE(n.checked == 0 || n.checked == 1);
    }
}
}  // namespace
