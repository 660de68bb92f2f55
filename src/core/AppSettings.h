#pragma once
// Settings the application keeps in memory between reads of the settings store.
// Defaults equal the defaults of the settings table (storage/SettingsTable).
#include <array>
#include <string>

#include "core/SettingCodes.h"

struct CAppSettings {
    // Comparison
    int trimTextLeading = 0;
    int trimTextTrailing = 0;
    LightAlternative lightAlternative = LightAlternative::SkipMessage;
    NameSelection compareHeaders = NameSelection::OnlyListed;
    NameSelection compareAttachments = NameSelection::All;
    CrossScope crossScope = CrossScope::MailfoldersAndAccounts;  // stored as two keys
    // Filters
    FilterMatch filterMatch = FilterMatch::Off;
    // Misc / notifications / performance
    int displayExtraWarnings = 1;
    int playSound = 0;
    int showScanSummary = 0;
    int scanningSpeed = 2;
    int useMorkFiles = 1;
    // Main window
    ComparisonMethod comparisonMethod = ComparisonMethod::Standard;
    ScanAction actionOnDuplicates = ScanAction::Display;
    std::string fullPathDestination;
    // Thunderbird
    std::string thunderbirdPath;
    std::string commandLineProfile;
    // Session
    int sessionNumber = 0;  // Session/Number after this start was counted
    // Schedule
    int windowsStartup = 0;
    std::array<int, 7> scheduleDays{};  // Monday first
    // Settings dialog
    int lastCategory = 0;
    // Results lists
    // The widths and splitterTop suit the lists' DejaVu Sans 13 px: at the first start the
    // Originals list shows five rows and the Date column a whole date.
    int columnAccount = 95;
    int columnMailfolder = 95;
    int columnFrom = 160;
    int columnSubject = 160;
    int columnTo = 130;
    int columnDate = 200;
    int duplicatesSortKey = 0;
    int duplicatesSortOrder = 0;
    int originalsSortKey = 0;
    int originalsSortOrder = 0;
    // Main window
    int splitterLeft = 180;
    int splitterTop = 250;
    int mainLeft = 10;
    int mainRight = 900;
    int mainTop = 10;
    int mainBottom = 600;
    int mainState = 0;  // 0 normal, 1 minimised, 2 maximised
    int mainView = 1;   // 0 log view, 1 results view
    int showMainMenu = 1;
};
