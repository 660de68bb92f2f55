/*
 * Checks SettingsStore, the settings table, and the loading and saving of setting groups. The
 * store keeps settings either in a settings file (inFile) or in a registry file under a config
 * folder, and BothVariants runs the shared tests for each. Each table row gives a setting's
 * section, key, type, default, range and, for most, an accessor into CAppSettings. The tests check
 * that values round-trip and that integers outside a range read as the default. They also check
 * that the two crossing keys fold into one CrossScope and that ChooseStorage follows the
 * configuration file only for administrators.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "platform/FileLayer.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsTable.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {
// A store of either variant whose files live in a temporary folder.
SettingsStore MakeStore(const TempDir& dir, bool inFile) {
    // The registry path lies two folders below the temporary folder, and neither folder exists
    // until the first registry write creates them.
    SettingsStore store;
    store.inFile = inFile ? 1 : 0;
    store.configFilePath = (dir / "TavixT.cfg").string();
    store.settingsFilePath = (dir / "Tavix.ini").string();
    store.registryFilePath = (dir / "config" / "Tavix" / "registry.ini").string();
    return store;
}

// The parameter is the inFile flag: true tests the settings file, false the registry file.
class BothVariants : public testing::TestWithParam<bool> {};

// A value for each setting that differs from its default.
std::string SampleText(const STR_SETTING& s) {
    // Appending section and key, then 300 'p's, makes each setting's text long and different from
    // every other's.
    return std::string("/home/us\xC3\xA9r/") + s.section + "/" + s.key + std::string(300, 'p');
}
// Inside the setting's range (a value outside reads as the default).
int SampleInt(const STR_SETTING& s, size_t i) {
    // The candidate is the default plus 7, then plus or minus 3·i by parity: i = 4 gives default +
    // 19, i = 5 gives default − 8. It is computed in long long so a default near an int limit
    // cannot overflow. If the candidate falls outside the range, the value is default ± 1 instead.
    const long long wide = static_cast<long long>(s.intDefault) + 7 + static_cast<long long>(i) * (i % 2 ? -3 : 3);
    if (wide >= s.intMin && wide <= s.intMax) return static_cast<int>(wide);
    return s.intDefault < s.intMax ? s.intDefault + 1 : s.intDefault - 1;
}

TEST_P(BothVariants, EveryKeyOfTheTableRoundTrips) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, GetParam());
    const auto table = SettingsTable();
    for (const STR_SETTING& s : table) {
        if (s.type == SettingType::Int) {
            // Before any write, every setting reads as its table default.
            EXPECT_EQ(ReadSettingInt(store, s.section, s.key), s.intDefault) << s.key;
        } else {
            EXPECT_EQ(ReadSettingText(store, s.section, s.key), s.textDefault) << s.key;
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        const STR_SETTING& s = table[i];
        if (s.type == SettingType::Int) {
            // Writes go through the store's plain WriteInt and WriteString, while reads go through
            // ReadSettingInt and ReadSettingText, which apply the table.
            ASSERT_TRUE(store.WriteInt(s.section, s.key, SampleInt(s, i)));
        } else {
            ASSERT_TRUE(store.WriteString(s.section, s.key, SampleText(s)));
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        const STR_SETTING& s = table[i];
        if (s.type == SettingType::Int) {
            EXPECT_EQ(ReadSettingInt(store, s.section, s.key), SampleInt(s, i)) << s.key;
        } else {
            EXPECT_EQ(ReadSettingText(store, s.section, s.key), SampleText(s)) << s.key;
        }
    }
}

TEST_P(BothVariants, LongAndOddTextsAreNeverCut) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, GetParam());
    for (const std::string& text : {std::string(260, 'd'), std::string(70000, 'e'), std::string(" lead and trail "),
                                    std::string("\"quoted\""), std::string("semi;colon=equals[brackets]")}) {
        ASSERT_TRUE(store.WriteString("Settings", "FullPathDestination", text));
        EXPECT_EQ(store.ReadString("Settings", "FullPathDestination", "default"), text);
    }
}

TEST_P(BothVariants, NegativeAndExtremeIntegersRoundTrip) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, GetParam());
    // INT_MIN is written as -2147483647 - 1 because 2147483648 is not an int literal, so negating
    // it would not give an int.
    for (int v : {0, -1, 2147483647, -2147483647 - 1}) {
        ASSERT_TRUE(store.WriteInt("GUI", "SplitterLeft", v));
        EXPECT_EQ(store.ReadInt("GUI", "SplitterLeft", 180), v);
    }
}

TEST_P(BothVariants, MalformedFileReadsWhatItCanAndDefaultsTheRest) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, GetParam());
    // This picks the file the variant reads from: the settings file or the registry file.
    const std::string path = GetParam() ? store.settingsFilePath : store.registryFilePath;
    // An explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. The file mixes garbage with one valid section.
    WriteFile(path, std::string("\x00\xFF[garbage\n[Comparison]\nCompareAttachments=2\n=\n[[\nnoise", 52));
    EXPECT_EQ(store.ReadInt("Comparison", "CompareAttachments", 3), 2);
    // A key that is absent reads as the caller's default, not as zero.
    EXPECT_EQ(store.ReadInt("Comparison", "CompareHeaders", 1), 1);
    EXPECT_EQ(store.ReadString("Apps", "Thunderbird", "dflt"), "dflt");
}

TEST_P(BothVariants, ValuesOutsideTheRangeReadAsTheDefault) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, GetParam());
    int bounded = 0;
    for (const STR_SETTING& s : SettingsTable()) {
        if (s.type != SettingType::Int) continue;
        SCOPED_TRACE(std::string(s.section) + "/" + s.key);
        // Both ends are values of the setting.
        for (int inside : {s.intMin, s.intMax}) {
            ASSERT_TRUE(store.WriteInt(s.section, s.key, inside));
            EXPECT_EQ(ReadSettingInt(store, s.section, s.key), inside);
        }
        std::vector<int> outside;
        // Each neighbour is added only when computing it cannot overflow. INT_MAX is added only
        // when the range ends well below it. A row with the full range gets no outside value and
        // is not counted.
        if (s.intMin > INT_MIN) outside.push_back(s.intMin - 1);
        if (s.intMax < INT_MAX) outside.push_back(s.intMax + 1);
        if (s.intMax < INT_MAX - 1000) outside.push_back(INT_MAX);
        if (!outside.empty()) ++bounded;
        for (int value : outside) {
            ASSERT_TRUE(store.WriteInt(s.section, s.key, value));
            EXPECT_EQ(ReadSettingInt(store, s.section, s.key), s.intDefault) << value;
            // Read as text, an out-of-range value also shows the default in decimal.
            EXPECT_EQ(ReadSettingAsText(store, s), std::to_string(s.intDefault)) << value;
            if (s.intField) {
                CAppSettings loaded;
                // The field is first set away from the default, so a pass shows that LoadSetting
                // wrote the default rather than leaving a fresh one.
                s.intField(loaded) = s.intDefault == 0 ? 1 : 0;  // so that the load shows
                LoadSetting(store, s, loaded);
                EXPECT_EQ(s.intField(loaded), s.intDefault) << value;
            }
        }
    }
    EXPECT_EQ(bounded, 44);  // every integer setting but the three storage flags (1, or anything else)
}

INSTANTIATE_TEST_SUITE_P(Variants, BothVariants, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             // The parameter becomes the suffix of each test name.
                             return std::string(info.param ? "SettingsFile" : "Registry");
                         });

TEST(SettingsFileVariant, UnreadableIntegerTextReadsZeroAndMissingReadsDefault) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    // The settings file reads the leading signed digits after blanks, giving 0 for "abc" and -4
    // for " -4x". Only a missing key uses the default.
    WriteFile(store.settingsFilePath, "[Performance]\r\nScanningSpeed=abc\r\nUseMorkFiles= -4x\r\n");
    EXPECT_EQ(store.ReadInt("Performance", "ScanningSpeed", 2), 0);
    EXPECT_EQ(store.ReadInt("Performance", "UseMorkFiles", 1), -4);
    EXPECT_EQ(store.ReadInt("Performance", "Missing", 17), 17);
}

TEST(SettingsFileVariant, EmptyStoredTextStaysEmpty) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    ASSERT_TRUE(store.WriteString("Apps", "Thunderbird", ""));
    EXPECT_EQ(store.ReadString("Apps", "Thunderbird", "dflt"), "");
}

TEST(RegistryVariant, NonNumbersAndEmptyTextsGiveTheDefault) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, false);
    // The registry variant needs a whole number, or it uses the default, and it also treats empty
    // stored text as missing. The settings file instead keeps empty text empty.
    WriteFile(store.registryFilePath, "[Performance]\r\nScanningSpeed=abc\r\n[Apps]\r\nThunderbird=\r\n");
    EXPECT_EQ(store.ReadInt("Performance", "ScanningSpeed", 2), 2);
    EXPECT_EQ(store.ReadString("Apps", "Thunderbird", "dflt"), "dflt");
}

TEST(RegistryVariant, WritesCreateTheConfigFolder) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, false);
    ASSERT_TRUE(store.WriteInt("Session", "Number", 4));
    // The registry file is created inside config/Tavix, which did not exist, and the settings file
    // stays absent.
    EXPECT_EQ(ReadFile(store.registryFilePath), "[Session]\r\nNumber=4\r\n");
    EXPECT_FALSE(std::filesystem::exists(store.settingsFilePath));
}

TEST(SettingsFileVariant, ReadsTheConfigurationFileUntilTheSettingsFileIsKnown) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    // With no settings file path, reads fall back to the configuration file, writes fail, and the
    // configuration file keeps its bytes.
    store.settingsFilePath.clear();
    WriteFile(store.configFilePath, "[Storage]\r\nAllUsers=1\r\n");
    EXPECT_EQ(store.ReadInt("Storage", "AllUsers", 0), 1);
    EXPECT_FALSE(store.WriteInt("Session", "Number", 1));  // nowhere to write yet
    EXPECT_EQ(ReadFile(store.configFilePath), "[Storage]\r\nAllUsers=1\r\n");
}

TEST(SettingsStore, FailedWriteKeepsThePreviousSettingsFile) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    ASSERT_TRUE(store.WriteInt("Comparison", "CrossAccounts", 0));
    const std::string before = ReadFile(store.settingsFilePath);
    // Both writes fail at the Write stage, so the file and the value read from it keep the earlier
    // 0.
    SetAtomicFaultHook([](AtomicStage s, const std::string&) { return s == AtomicStage::Write; });
    EXPECT_FALSE(store.WriteInt("Comparison", "CrossAccounts", 1));
    EXPECT_FALSE(store.WriteString("Apps", "Thunderbird", std::string(10000, 't')));
    SetAtomicFaultHook({});
    EXPECT_EQ(ReadFile(store.settingsFilePath), before);
    EXPECT_EQ(store.ReadInt("Comparison", "CrossAccounts", 1), 0);
}

TEST(SettingsStore, WriteIntoMissingFolderFailsQuietly) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    // Two folder levels are missing, so the write fails and the read returns the default.
    store.settingsFilePath = (dir / "no" / "such" / "Tavix.ini").string();
    EXPECT_FALSE(store.WriteInt("Session", "Number", 1));
    EXPECT_EQ(store.ReadInt("Session", "Number", 0), 0);
}

struct ChooseCase {
    const char* name;
    bool admin;
    const char* config;  // nullptr: no configuration file
    int inFile, allUsers, portable;
};

class ChooseStorageCases : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseStorageCases, AdministratorsFollowTheConfigurationFile) {
    const ChooseCase& c = GetParam();
    TempDir dir;
    if (c.config) WriteFile(dir / "TavixT.cfg", c.config);
    SettingsStore store;
    // ChooseStorage always places the configuration file in the given folder. It reads the Storage
    // flags from that file only for administrators.
    store.ChooseStorage(dir.str(), c.admin);
    EXPECT_EQ(store.configFilePath, (dir / "TavixT.cfg").string());
    EXPECT_EQ(store.inFile, c.inFile);
    EXPECT_EQ(store.allUsers, c.allUsers);
    EXPECT_EQ(store.portableConfigFiles, c.portable);
    EXPECT_NE(store.registryFilePath.find("/Tavix/registry.ini"), std::string::npos);
    if (c.allUsers == 1) {
        // With allUsers, the registry file is at a fixed system path rather than under the user's
        // config folder.
        EXPECT_EQ(store.registryFilePath, "/etc/xdg/Tavix/registry.ini");
    }
}

// Summary of the cases. An administrator without a configuration file gets the settings file. A
// non-administrator ignores the file and gets the per-user registry. Names in the file match
// ignoring case. "yes" is not a whole number, so every flag stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseStorageCases,
    testing::Values(ChooseCase{"AdminWithoutConfig", true, nullptr, 1, 0, 0},
                    ChooseCase{"NonAdminIgnoresConfig", false, "[Storage]\nSettingsInFile=1\nAllUsers=1\n", 0, 0, 0},
                    ChooseCase{"AdminRegistry", true, "[storage]\nsettingsinfile=0\n", 0, 0, 0},
                    ChooseCase{"AdminAllUsersPortable", true,
                               "[Storage]\nSettingsInFile=1\nAllUsers=1\nPortableConfigFiles=1\n", 1, 1, 1},
                    ChooseCase{"AdminUnreadableConfig", true, "[Storage]\nSettingsInFile=yes\n", 0, 0, 0}),
    [](const testing::TestParamInfo<ChooseCase>& info) { return std::string(info.param.name); });

TEST(SettingsStore, RegistryStandInFollowsXdgConfigHome) {
    TempDir dir;
    // XDG_CONFIG_HOME is unset right after ChooseStorage, so the path must already be fixed by
    // then.
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    SettingsStore store;
    store.ChooseStorage(dir.str(), false);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(store.registryFilePath, (dir / "Tavix" / "registry.ini").string());
    // Where the settings are, with and without the kind (Session/Information labels it itself).
    EXPECT_EQ(store.Location(), "registry " + store.registryFilePath);
    // Location adds the kind before the path, while LocationPath gives the path alone. Both follow
    // inFile, which is changed below.
    EXPECT_EQ(store.LocationPath(), store.registryFilePath);
    store.inFile = 1;
    store.settingsFilePath = (dir / "Tavix.ini").string();
    EXPECT_EQ(store.Location(), "settings file " + store.settingsFilePath);
    EXPECT_EQ(store.LocationPath(), store.settingsFilePath);
}

struct IntTextCase {
    const char* text;
    int profile;     // the settings file's reading
    bool whole;      // accepted as a whole number
    int wholeValue;
};

// ParseProfileInt reads a leading signed number, clamps it to the int range, and gives 0 when
// there are no digits. ParseWholeInt accepts only a whole number with an optional sign and
// surrounding blanks, and it rejects values outside the int range.
TEST(SettingsStore, IntegerTextParsing) {
    const IntTextCase cases[] = {
        {"12", 12, true, 12},          {" -7", -7, true, -7},      {"+3", 3, true, 3},
        {"abc", 0, false, 0},          {"5x", 5, false, 0},        {"", 0, false, 0},
        {"-", 0, false, 0},            {"99999999999", 2147483647, false, 0},
        {"-99999999999", -2147483647 - 1, false, 0},               {" 42 ", 42, true, 42},
    };
    for (const IntTextCase& c : cases) {
        EXPECT_EQ(SettingsStore::ParseProfileInt(c.text), c.profile) << c.text;
        // The output starts at -123 and is checked only when the text is accepted.
        int v = -123;
        EXPECT_EQ(SettingsStore::ParseWholeInt(c.text, v), c.whole) << c.text;
        if (c.whole) {
            EXPECT_EQ(v, c.wholeValue) << c.text;
        }
    }
}

TEST(SettingsTable, KeysAreUniqueAndFoundIgnoringCase) {
    std::set<std::string> seen;
    for (const STR_SETTING& s : SettingsTable()) {
        std::string id = std::string(s.section) + "/" + s.key;
        // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
        for (char& c : id) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(id).second) << id;
        // The lower-case names must find this exact row, so lookups ignore case and no earlier row
        // shadows a later one.
        EXPECT_EQ(FindSetting(id.substr(0, id.find('/')), id.substr(id.find('/') + 1)), &s);
    }
    // The table holds 50 settings, each with a distinct section and key.
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(FindSetting("Comparison", "NoSuchKey"), nullptr);
}

TEST(SettingsTable, RangesOfTheSettings) {
    struct Range {
        const char* section;
        const char* key;
        int min, max;
    };
    const Range ranges[] = {
        {"Settings", "ComparisonMethod", 0, 1},      {"Settings", "ActionOnDuplicates", 0, 2},
        {"Performance", "ScanningSpeed", 0, 4},      {"Performance", "UseMorkFiles", 0, 1},
        {"Comparison", "CompareHeaders", 0, 3},      {"Comparison", "CompareAttachments", 0, 3},
        {"Comparison", "TrimTextLeading", 0, 1},     {"Comparison", "LightAlternative", 0, 1},
        {"Comparison", "CrossMailfolders", 0, 1},    {"Comparison", "CrossAccounts", 0, 1},
        {"Filters", "Match", 0, 2},                  {"Schedule", "Sunday", 0, 1},
        {"Misc", "DisplayExtraWarnings", 0, 1},      {"Notifications", "ShowScanSummary", 0, 1},
        {"Settings", "LastCategory", 0, 4},          {"Duplicates", "SortKey", 0, 5},
        {"Originals", "SortOrder", 0, 1},            {"Windows", "MainState", 0, 2},
        {"Windows", "MainView", 0, 1},               {"View", "ShowMainMenu", 0, 1},
        {"Session", "Number", 0, INT_MAX},
    };
    for (const Range& r : ranges) {
        const STR_SETTING* s = FindSetting(r.section, r.key);
        ASSERT_NE(s, nullptr) << r.key;
        EXPECT_EQ(s->intMin, r.min) << r.section << "/" << r.key;
        EXPECT_EQ(s->intMax, r.max) << r.section << "/" << r.key;
        // The range text reads "min to max", for example "0 to 4".
        EXPECT_EQ(SettingRangeText(*s), std::to_string(r.min) + " to " + std::to_string(r.max));
    }
    for (const STR_SETTING& s : SettingsTable()) {
        if (s.type != SettingType::Int) continue;
        EXPECT_LE(s.intMin, s.intDefault) << s.section << "/" << s.key;
        EXPECT_GE(s.intMax, s.intDefault) << s.section << "/" << s.key;
        // Every integer default lies inside its own range and is accepted.
        EXPECT_TRUE(SettingAccepts(s, s.intDefault));
    }
    // Pixel values may be negative where screens place them so, never absurd.
    const STR_SETTING* left = FindSetting("Windows", "MainLeft");
    EXPECT_TRUE(SettingAccepts(*left, -1920));
    EXPECT_FALSE(SettingAccepts(*left, INT_MIN));
    // Column widths reject negative values, unlike window positions.
    EXPECT_FALSE(SettingAccepts(*FindSetting("ColumnWidths", "From"), -1));
}

TEST(SettingsTable, MemoryDefaultsEqualTheTable) {
    CAppSettings fresh;
    for (const STR_SETTING& s : SettingsTable()) {
        if (s.group == SettingGroup::Storage) {
            // Storage rows have no field in CAppSettings. They live only in the store.
            EXPECT_EQ(s.intField, nullptr);
            continue;
        }
        if (s.type == SettingType::Int) {
            ASSERT_NE(s.intField, nullptr) << s.key;
            EXPECT_EQ(s.intField(fresh), s.intDefault) << s.section << "/" << s.key;
        } else {
            ASSERT_NE(s.textField, nullptr) << s.key;
            EXPECT_EQ(s.textField(fresh), s.textDefault) << s.section << "/" << s.key;
        }
    }
}

// The two crossing keys are one scope in memory on purpose (CrossingKeysShareOneScope).
bool CrossingKey(const STR_SETTING& s) {
    // Both crossing keys map to one CrossScope field, so tests that need one field per row skip
    // them.
    return std::string_view(s.section) == "Comparison" &&
           (std::string_view(s.key) == "CrossMailfolders" || std::string_view(s.key) == "CrossAccounts");
}

TEST(SettingsTable, EachSettingHasItsOwnField) {
    // Writing a distinct value through every field and reading them all back shows that no
    // two rows share a field.
    CAppSettings settings;
    // Distinct values from 1000 upward: if two rows shared a field, the later write would replace
    // the earlier value, and that row's check would fail.
    int next = 1000;
    for (const STR_SETTING& s : SettingsTable())
        if (s.intField && !CrossingKey(s)) s.intField(settings) = next++;
    next = 1000;
    for (const STR_SETTING& s : SettingsTable())
        if (s.intField && !CrossingKey(s)) {
            EXPECT_EQ(s.intField(settings), next++) << s.section << "/" << s.key;
        }
}

TEST(SettingsTable, CrossingKeysShareOneScope) {
    // The four stored combinations give three scopes: accounts are crossed only where
    // mailfolders are, and saving writes the scope back as the two keys.
    const struct {
        int mailfolders, accounts;
        CrossScope scope;
        int accountsSaved;
    } cases[] = {{1, 1, CrossScope::MailfoldersAndAccounts, 1},
                 {1, 0, CrossScope::Mailfolders, 0},
                 {0, 1, CrossScope::None, 0},
                 {0, 0, CrossScope::None, 0}};
    // Accounts stored as crossed while mailfolders are not gives None, and saving that writes
    // accounts back as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mailfolders) + std::to_string(c.accounts));
        TempDir dir;
        SettingsStore store = MakeStore(dir, true);
        ASSERT_TRUE(store.WriteInt("Comparison", "CrossMailfolders", c.mailfolders));
        ASSERT_TRUE(store.WriteInt("Comparison", "CrossAccounts", c.accounts));
        CAppSettings settings;
        // Loading and saving go through the MiscPage group, which holds both crossing keys.
        LoadSettingsGroup(store, SettingGroup::MiscPage, settings);
        EXPECT_EQ(settings.crossScope, c.scope);
        ASSERT_TRUE(SaveSettingsGroup(store, SettingGroup::MiscPage, settings));
        EXPECT_EQ(store.ReadInt("Comparison", "CrossMailfolders", -1), c.mailfolders);
        EXPECT_EQ(store.ReadInt("Comparison", "CrossAccounts", -1), c.accountsSaved);
    }
}

TEST(SettingsTable, GroupsSaveTogether) {
    TempDir dir;
    SettingsStore store = MakeStore(dir, true);
    CAppSettings settings;
    settings.scheduleDays = {1, 0, 1, 0, 1, 0, 1};
    settings.windowsStartup = 1;
    // Saving a group writes all its keys in one call, in the order the expected file shows.
    ASSERT_TRUE(SaveSettingsGroup(store, SettingGroup::SchedulePage, settings));
    EXPECT_EQ(ReadFile(store.settingsFilePath),
              "[Schedule]\r\nWindowsStartup=1\r\nMonday=1\r\nTuesday=0\r\nWednesday=1\r\nThursday=0\r\n"
              "Friday=1\r\nSaturday=0\r\nSunday=1\r\n");
    CAppSettings loaded;
    LoadSettingsGroup(store, SettingGroup::SchedulePage, loaded);
    EXPECT_EQ(loaded.scheduleDays, settings.scheduleDays);
    EXPECT_EQ(loaded.windowsStartup, 1);
}
}  // namespace
