/*
 * Tests the settings dialog's own rules: the window title of each category, which category opens,
 * the pages of a category, Apply enabling and the button texts. It also checks the Reset, Load and
 * Apply rules of the General, Schedule and Misc pages. FileStore points a SettingsStore at a
 * Tavix.ini inside a temporary folder, so the values ApplyMiscPage writes can be read back.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "frontend/SettingsRules.h"
#include "storage/SettingsStore.h"

namespace {
SettingsStore FileStore(const testsupport::TempDir& dir) {
    SettingsStore store;
    store.inFile = 1;
    store.settingsFilePath = (dir / "Tavix.ini").string();
    return store;
}
}  // namespace

TEST(SettingsDialogRules, CategoriesTitlesAndStartingCategory) {
    // Categories 0 to 4 have their own titles. Any other index, such as 5, gives the bare
    // "Settings".
    EXPECT_EQ(SettingsWindowTitle(0), "Settings - Comparison Criteria");
    EXPECT_EQ(SettingsWindowTitle(1), "Settings - Originals Detection Rules");
    EXPECT_EQ(SettingsWindowTitle(2), "Settings - Filters");
    EXPECT_EQ(SettingsWindowTitle(3), "Settings - Scan on Schedule");
    EXPECT_EQ(SettingsWindowTitle(4), "Settings - Misc");
    EXPECT_EQ(SettingsWindowTitle(5), "Settings");

    struct Case { int requested, stored, shown; };
    // The Settings menu passes 0-4 for the categories and 6 for "Category...".
    for (const Case& c : {Case{0, 3, 0}, Case{4, 1, 4}, Case{6, 3, 3}, Case{-1, 2, 2}, Case{5, 4, 4},
                          Case{6, 9, 0}, Case{6, -2, 0}})
        EXPECT_EQ(ResolveStartingCategory(c.requested, c.stored), c.shown) << c.requested << " " << c.stored;

    EXPECT_EQ(PagesOfCategory(0), (std::vector<SettingsPageId>{SettingsPageId::General, SettingsPageId::Headers,
                                                                SettingsPageId::Attachments}));
    EXPECT_EQ(PagesOfCategory(3), std::vector<SettingsPageId>{SettingsPageId::Schedule});
    EXPECT_TRUE(PagesOfCategory(7).empty());
    // Apply is enabled when any of the flags is set.
    EXPECT_FALSE(ApplyEnabled({false, false, false}));
    EXPECT_TRUE(ApplyEnabled({false, true, false}));

    const auto& buttons = SettingsDialogButtons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_STREQ(buttons[0].text, "&Apply");
    EXPECT_STREQ(buttons[0].tooltip, "Apply commited changes for this category");
    EXPECT_STREQ(buttons[1].tooltip, "");
    EXPECT_STREQ(buttons[3].tooltip, "Do not apply commited changes and close Settings dialog");
}

TEST(SettingsPageRules, ResetValues) {
    EXPECT_EQ(ResetGeneralPage(), (STR_GENERAL_PAGE{0, 0, LightAlternative::SkipMessage}));
    EXPECT_EQ(ResetSchedulePage(), STR_SCHEDULE_PAGE{});
    const STR_MISC_PAGE misc = ResetMiscPage();
    // ScanningSpeedText maps the reset scanning speed to the "Snail" label.
    EXPECT_EQ(misc, (STR_MISC_PAGE{1, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(ScanningSpeedText(misc.scanningSpeed), "Snail");
}

TEST(SettingsPageRules, MiscMailfoldersAccountsCoupling) {
    CAppSettings settings;
    settings.crossScope = CrossScopeOf(false, true);  // stored as CrossMailfolders 0, CrossAccounts 1
    // Accounts loads cleared although it was stored as 1, because Mailfolders is off.
    STR_MISC_PAGE page = LoadMiscPage(settings);
    EXPECT_EQ(page.crossAccounts, 0);
    EXPECT_FALSE(AccountsEnabled(page));

    ToggleCrossMailfolders(page);  // on: Accounts enabled, its check as it was (cleared)
    EXPECT_EQ(page.crossMailfolders, 1);
    EXPECT_TRUE(AccountsEnabled(page));
    EXPECT_EQ(page.crossAccounts, 0);
    page.crossAccounts = 1;
    ToggleCrossMailfolders(page);  // off: Accounts cleared
    EXPECT_EQ(page.crossMailfolders, 0);
    EXPECT_EQ(page.crossAccounts, 0);
    EXPECT_FALSE(AccountsEnabled(page));

    settings.crossScope = CrossScopeOf(true, true);
    settings.scanningSpeed = 9;  // outside the slider
    // A stored speed of 9 lies past the slider, so it is loaded as 4.
    page = LoadMiscPage(settings);
    EXPECT_EQ(page.crossAccounts, 1);
    EXPECT_EQ(page.scanningSpeed, 4);
}

TEST(SettingsPageRules, MiscApplyStoresValuesAndDerivesThrottle) {
    testsupport::TempDir dir;
    SettingsStore store = FileStore(dir);
    CTavixTApp app;
    STR_MISC_PAGE page = ResetMiscPage();
    // Reset leaves Mailfolders on, so one toggle turns it off and clears Accounts.
    ToggleCrossMailfolders(page);  // Mailfolders off
    page.scanningSpeed = 0;
    ASSERT_TRUE(ApplyMiscPage(page, app, store));
    // ReadInt's default of -1 would show through if a key had not been written.
    EXPECT_EQ(store.ReadInt("Comparison", "CrossMailfolders", -1), 0);
    EXPECT_EQ(store.ReadInt("Comparison", "CrossAccounts", -1), 0);
    EXPECT_EQ(store.ReadInt("Performance", "ScanningSpeed", -1), 0);
    EXPECT_EQ(store.ReadInt("Performance", "UseMorkFiles", -1), 0);
    // Apply also sets the app's throttle from the new speed, and speed 2 would derive a different
    // value.
    EXPECT_EQ(app.scanThrottle, DeriveScanThrottle(0));
    EXPECT_NE(app.scanThrottle, DeriveScanThrottle(2));
}
