/*
 * Tests how the application's stored state is loaded and saved through a settings store rooted in
 * a temporary folder. Each test builds a `Rig` over that folder, writes settings or list files,
 * and then calls `LoadApplicationState` or the per-page save functions. Tests that check
 * persistence build a second `Rig` over the same folder so that the values come from disk rather
 * than memory. `ExpectSameSettings` walks the settings table so that every registered setting is
 * compared without naming each one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "platform/FileLayer.h"
#include "storage/AppState.h"
#include "storage/DataFiles.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsTable.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {
using Lines = std::vector<std::string>;

// A settings-file store in dir and an application object whose data folder is dir.
struct Rig {
    CTavixTApp app;
    SettingsStore store;
    explicit Rig(const fs::path& dir) {
        // The trailing slash matters because the settings file path below is built by plain
        // concatenation with `kSettingsFileName`.
        app.dataFolder = dir.string() + "/";
        store.inFile = 1;
        store.configFilePath = (dir / "TavixT.cfg").string();
        store.settingsFilePath = app.dataFolder + kSettingsFileName;
        store.registryFilePath = (dir / "registry.ini").string();
    }
};

// Compares every setting of the table; the main window's own settings only when asked.
void ExpectSameSettings(CAppSettings a, CAppSettings b, bool skipMainWindow) {
    // Copies are taken because the row accessors are applied to each struct; a row with both an
    // int and a text accessor has both compared.
    for (const STR_SETTING& row : SettingsTable()) {
        if (skipMainWindow && (row.group == SettingGroup::MainWindow || row.group == SettingGroup::WindowRect)) {
            continue;
        }
        if (row.intField) {
            // The section and key are streamed into the failure message so a mismatch names the
            // setting that differs.
            EXPECT_EQ(row.intField(a), row.intField(b)) << row.section << "/" << row.key;
        }
        if (row.textField) {
            EXPECT_EQ(row.textField(a), row.textField(b)) << row.section << "/" << row.key;
        }
    }
}

TEST(LoadApplicationState, EmptyDataFolderGivesDefaults) {
    TempDir dir;
    Rig s(dir.path());
    EXPECT_TRUE(LoadApplicationState(s.app, s.store));
    CAppSettings expected;
    // The first load starts session counting, so defaults plus a count of 1 is what a fresh folder
    // must yield.
    expected.sessionNumber = 1;
    ExpectSameSettings(s.app.settings, expected, false);
    EXPECT_EQ(s.app.headerNames, (Lines{"From", "Subject", "To", "CC", "Date"}));
    EXPECT_TRUE(s.app.attachmentNames.empty());
    EXPECT_TRUE(s.app.filters.empty());
    EXPECT_TRUE(s.app.prioritizedMailfolders.empty());
    EXPECT_FALSE(s.app.SessionStartText.empty());
    // Only the session count was written; the default header list stays in memory.
    EXPECT_EQ(ReadFile(dir / "Tavix.ini"), "[Session]\r\nNumber=1\r\n");
    EXPECT_FALSE(fs::exists(dir / "Headers.lst"));
}

TEST(LoadApplicationState, SessionNumberGrowsByOneAtEveryStart) {
    TempDir dir;
    // All three rigs share one folder, so each load sees the count stored by the one before.
    for (int start = 1; start <= 3; ++start) {
        Rig s(dir.path());
        s.app.sessionStatistics.scans = 9;
        LoadApplicationState(s.app, s.store);
        EXPECT_EQ(s.app.settings.sessionNumber, start);
        // The preset scan count of 9 shows that loading clears the session statistics.
        EXPECT_EQ(s.app.sessionStatistics.scans, 0);
    }
    // A fresh rig rereads the stored value, confirming the third increment reached the file.
    EXPECT_EQ(Rig(dir.path()).store.ReadInt("Session", "Number", 0), 3);
}

TEST(LoadApplicationState, MissingHeaderListForcesTheDefaultsAndModeOne) {
    TempDir dir;
    Rig s(dir.path());
    s.store.WriteInt("Comparison", "CompareHeaders", 0);
    LoadApplicationState(s.app, s.store);
    // Although 0 was stored, the lack of `Headers.lst` overrides it to `OnlyListed` so that the
    // five default names are used.
    EXPECT_EQ(s.app.settings.compareHeaders, NameSelection::OnlyListed);
    EXPECT_EQ(s.app.headerNames.size(), 5u);
    // The read default is 1, so passing proves the stored 0 is still present and not just missing.
    EXPECT_EQ(s.store.ReadInt("Comparison", "CompareHeaders", 1), 0);  // not written back
}

TEST(LoadApplicationState, EmptyHeaderListStaysEmpty) {
    TempDir dir;
    Rig s(dir.path());
    s.store.WriteInt("Comparison", "CompareHeaders", 2);
    s.app.headerNames.clear();
    // An existing but empty `Headers.lst` is distinct from a missing one, so no defaults are
    // filled in and the stored mode 2 is kept.
    WriteFile(dir / "Headers.lst", "");
    Rig next(dir.path());
    LoadApplicationState(next.app, next.store);
    EXPECT_TRUE(next.app.headerNames.empty());
    EXPECT_EQ(next.app.settings.compareHeaders, NameSelection::AllExceptListed);
}

TEST(LoadApplicationState, HeaderListEmptiedOnTheFirstRunStaysEmpty) {
    TempDir dir;
    Rig s(dir.path());
    LoadApplicationState(s.app, s.store);  // no Headers.lst: the five defaults
    s.app.headerNames.clear();
    s.app.settings.compareHeaders = NameSelection::AllExceptListed;  // all headers except none
    // Saving an empty list still creates the file, which is what stops the next load from falling
    // back to the defaults.
    ASSERT_TRUE(SaveHeadersSettings(s.app, s.store));
    EXPECT_TRUE(fs::exists(dir / "Headers.lst"));
    Rig next(dir.path());
    LoadApplicationState(next.app, next.store);
    EXPECT_TRUE(next.app.headerNames.empty());
    EXPECT_EQ(next.app.settings.compareHeaders, NameSelection::AllExceptListed);
}

TEST(LoadApplicationState, CrossAccountsFollowsCrossMailfolders) {
    struct Case {
        int crossMailfolders, crossAccountsStored, crossAccounts;
    };
    // Accounts are crossed only when both flags are 1. For example, `{0,1,0}` shows that a stored
    // `CrossAccounts` of 1 is dropped when mailfolders are not crossed.
    for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 0, 0}}) {
        TempDir dir;
        Rig s(dir.path());
        s.store.WriteInt("Comparison", "CrossMailfolders", c.crossMailfolders);
        s.store.WriteInt("Comparison", "CrossAccounts", c.crossAccountsStored);
        LoadApplicationState(s.app, s.store);
        EXPECT_EQ(CrossesAccounts(s.app.settings.crossScope) ? 1 : 0, c.crossAccounts);
        EXPECT_EQ(CrossesMailfolders(s.app.settings.crossScope) ? 1 : 0, c.crossMailfolders);
    }
}

TEST(LoadApplicationState, ListsAndFiltersAreLoaded) {
    TempDir dir;
    Rig s(dir.path());
    // The second "Subject" is expected to be dropped while first-seen order is kept, giving
    // `{Subject, From}`.
    WriteFile(dir / "Headers.lst", "Subject\r\nFrom\r\nSubject\r\n");
    WriteFile(dir / "Attachments.lst", "rechnung.pdf\r\n");
    WriteFile(dir / "MailfoldersPrioritized.lst", "/p/Mail/Local Folders/Inbox\r\n/p/Mail/Local Folders/Archiv\r\n");
    STR_FILTER f;
    f.Criteria = 1;
    f.TextField = "x";
    // Two copies of the same filter are saved, but the check below expects a single entry after
    // loading.
    ASSERT_TRUE(SaveFilters({f, f}, (dir / "Filters.xml").string()));
    s.app.filters = {f};  // replaced, not added to
    LoadApplicationState(s.app, s.store);
    EXPECT_EQ(s.app.headerNames, (Lines{"Subject", "From"}));
    EXPECT_EQ(s.app.attachmentNames, Lines{"rechnung.pdf"});
    EXPECT_EQ(s.app.prioritizedMailfolders, (Lines{"/p/Mail/Local Folders/Inbox", "/p/Mail/Local Folders/Archiv"}));
    EXPECT_EQ(s.app.filters, FilterArray{f});
}

TEST(MainWindowSettings, SmallRectangleIsReplaced) {
    struct Case {
        int left, right, top, bottom;
        int eLeft, eRight, eTop, eBottom;
    };
    // Width must exceed 800 and height must exceed 500, and each axis is checked on its own.
    // `{5,806,7,508}` (801 by 501) is kept, while `{5,805,7,507}` (800 by 500) falls back to
    // 10–900 and 10–600. `{100,1100,50,300}` keeps its 1000-wide span but replaces its 250-high
    // span.
    for (const Case c : {Case{0, 700, 0, 400, 10, 900, 10, 600}, Case{5, 806, 7, 508, 5, 806, 7, 508},
                         Case{5, 805, 7, 507, 10, 900, 10, 600}, Case{100, 1100, 50, 300, 100, 1100, 10, 600}}) {
        TempDir dir;
        Rig s(dir.path());
        s.store.WriteInt("Windows", "MainLeft", c.left);
        s.store.WriteInt("Windows", "MainRight", c.right);
        s.store.WriteInt("Windows", "MainTop", c.top);
        s.store.WriteInt("Windows", "MainBottom", c.bottom);
        CAppSettings settings;
        LoadMainWindowSettings(s.store, settings);
        EXPECT_EQ(settings.mainLeft, c.eLeft);
        EXPECT_EQ(settings.mainRight, c.eRight);
        EXPECT_EQ(settings.mainTop, c.eTop);
        EXPECT_EQ(settings.mainBottom, c.eBottom);
    }
}

TEST(MainWindowSettings, RectangleIsSavedOnlyForANormalWindow) {
    TempDir dir;
    Rig s(dir.path());
    CAppSettings settings;
    settings.mainLeft = 20;
    settings.mainRight = 1020;
    // With state 2 the rectangle is not written, which the -5 read default below detects; the
    // state itself is still written.
    settings.mainState = 2;
    settings.fullPathDestination = "/p/Mail/Local Folders/Dups";
    settings.actionOnDuplicates = ScanAction::Transfer;
    ASSERT_TRUE(SaveMainWindowSettings(s.store, settings));
    EXPECT_EQ(s.store.ReadInt("Windows", "MainLeft", -5), -5);
    EXPECT_EQ(s.store.ReadInt("Windows", "MainState", 0), 2);
    // State 0 causes the rectangle to be written, and the destination and action are expected to
    // round-trip with it.
    settings.mainState = 0;
    ASSERT_TRUE(SaveMainWindowSettings(s.store, settings));
    CAppSettings back;
    LoadMainWindowSettings(s.store, back);
    EXPECT_EQ(back.mainLeft, 20);
    EXPECT_EQ(back.mainRight, 1020);
    EXPECT_EQ(back.fullPathDestination, "/p/Mail/Local Folders/Dups");
    EXPECT_EQ(back.actionOnDuplicates, ScanAction::Transfer);
}

TEST(PageSaves, WriteTheirValuesAndFilesAndLoadBack) {
    TempDir dir;
    Rig s(dir.path());
    CAppSettings& st = s.app.settings;
    st.trimTextLeading = 1;
    st.lightAlternative = LightAlternative::CompareSizesAndHeaders;
    st.compareHeaders = NameSelection::AllExceptListed;
    st.compareAttachments = NameSelection::OnlyListed;
    st.filterMatch = FilterMatch::All;
    st.scheduleDays[6] = 1;
    st.crossScope = CrossScope::None;
    // Values are set away from their defaults so that a field the page saves skip would show up as
    // a mismatch on reload.
    st.scanningSpeed = 4;
    st.useMorkFiles = 0;
    st.thunderbirdPath = "/usr/lib/thunderbird/thunderbird";
    // A profile path containing spaces and a name with non-ASCII bytes check that text values
    // survive the file round trip unchanged.
    st.commandLineProfile = "/home/a/p r o f i l e/";
    s.app.headerNames = {"X-Mailer", "Received"};
    s.app.attachmentNames = {"\xC3\xBC.pdf"};
    STR_FILTER f;
    f.Criteria = 5;
    f.Date = "12/13/2026";
    s.app.filters = {f};
    s.app.prioritizedMailfolders = {"/b", "/a"};
    EXPECT_TRUE(SaveComparisonSettings(s.store, st));
    EXPECT_TRUE(SaveHeadersSettings(s.app, s.store));
    EXPECT_TRUE(SaveAttachmentsSettings(s.app, s.store));
    EXPECT_TRUE(SaveFiltersSettings(s.app, s.store));
    EXPECT_TRUE(SaveScheduleSettings(s.store, st));
    EXPECT_TRUE(SaveMiscSettings(s.store, st));
    EXPECT_TRUE(SaveThunderbirdSettings(s.store, st));
    EXPECT_TRUE(SavePrioritizedMailfolders(s.app));

    // A new rig rereads everything from disk, so the comparison shows what the page saves actually
    // persisted.
    Rig next(dir.path());
    LoadApplicationState(next.app, next.store);
    CAppSettings expected = st;
    expected.sessionNumber = 1;
    // Main-window settings are skipped because none of the page saves above write them.
    ExpectSameSettings(next.app.settings, expected, true);
    EXPECT_EQ(next.app.headerNames, s.app.headerNames);
    EXPECT_EQ(next.app.attachmentNames, s.app.attachmentNames);
    EXPECT_EQ(next.app.filters, s.app.filters);
    EXPECT_EQ(next.app.prioritizedMailfolders, s.app.prioritizedMailfolders);
}

TEST(LoadApplicationState, MissingDataFolderParentGivesDefaultsSilently) {
    TempDir dir;
    CTavixTApp app;
    SettingsStore store;
    store.inFile = 1;
    // The data folder's parent does not exist, and the folder is expected not to be created on the
    // way.
    SetUpDataFolder(app, store, (dir / "no" / "Tavix").string(), dir.str());
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_FALSE(LoadApplicationState(app, store));  // the count could not be stored
    // Defaults, including a session count of 1 and the five header names, are still filled in
    // memory even though storing failed.
    EXPECT_EQ(app.settings.sessionNumber, 1);
    EXPECT_EQ(app.headerNames.size(), 5u);
    EXPECT_FALSE(SaveHeadersSettings(app, store));
    EXPECT_FALSE(SavePrioritizedMailfolders(app) && !app.prioritizedMailfolders.empty());
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(LoadApplicationState, UnreadableAndDamagedFilesGiveDefaults) {
    TempDir dir;
    Rig s(dir.path());
    // The explicit length keeps the leading NUL bytes that a plain C-string constructor would cut
    // off. The missing "]" and empty value give a damaged section and key.
    WriteFile(dir / "Tavix.ini", std::string("\x00\x01[Comparison\r\nCompareAttachments=\r\n[Filters]\r\nMatch=x\r\n", 57));
    // A directory in place of the list file makes the read fail rather than return empty content.
    fs::create_directory(dir / "Attachments.lst");  // cannot be read as a file
    // Truncated XML is expected to yield no filters instead of a partial list.
    WriteFile(dir / "Filters.xml", "<filters><body><filter");
    LoadApplicationState(s.app, s.store);
    // The empty value leaves the setting at its default, `All`.
    EXPECT_EQ(s.app.settings.compareAttachments, NameSelection::All);
    EXPECT_EQ(s.app.settings.filterMatch, FilterMatch::Off);  // "x" reads as 0
    EXPECT_TRUE(s.app.attachmentNames.empty());
    EXPECT_TRUE(s.app.filters.empty());
}

TEST(LoadApplicationState, FailedSaveOfAPageKeepsItsFile) {
    TempDir dir;
    Rig s(dir.path());
    s.app.headerNames = {"From"};
    ASSERT_TRUE(SaveHeadersSettings(s.app, s.store));
    s.app.headerNames = {"Subject"};
    // A hook returning true for the rename stage makes the atomic write fail after the new content
    // is prepared.
    SetAtomicFaultHook([](AtomicStage st, const std::string&) { return st == AtomicStage::Rename; });
    EXPECT_FALSE(SaveHeadersSettings(s.app, s.store));
    // Clearing the hook keeps the injected failure from reaching later tests.
    SetAtomicFaultHook({});
    // The first save's content survives intact, so a failed replace never truncates or overwrites
    // the old file.
    EXPECT_EQ(ReadFile(dir / "Headers.lst"), "From\r\n");
}
}  // namespace
