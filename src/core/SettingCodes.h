#pragma once
// The coded settings as the program uses them. The settings store keeps them as the numbers
// given here; storage/SettingsTable is the one place that turns a number into one of these
// values and back, so nothing else reads a coded setting as an int.

enum class ComparisonMethod { Standard = 0, Light = 1 };

// What a scan does with the duplicates it finds.
enum class ScanAction { Wipe = 0, Transfer = 1, Display = 2 };

// Which headers or attachments the signature takes, by the user's list of names.
enum class NameSelection { None = 0, OnlyListed = 1, AllExceptListed = 2, All = 3 };

// What Light does with a message that has no Message-ID: leave it out, or compare its size
// and six header values with those of each original.
enum class LightAlternative { SkipMessage = 0, CompareSizesAndHeaders = 1 };

// How the filters combine: not applied, any criterion, all criteria.
enum class FilterMatch { Off = 0, Any = 1, All = 2 };

// How far apart an original and its duplicate may lie. Accounts are crossed only where
// mailfolders are, so the two stored switches make three scopes, never four.
enum class CrossScope { None, Mailfolders, MailfoldersAndAccounts };

inline bool CrossesMailfolders(CrossScope scope) { return scope != CrossScope::None; }
inline bool CrossesAccounts(CrossScope scope) { return scope == CrossScope::MailfoldersAndAccounts; }
// The scope two switches (the stored keys, the settings page's check boxes) stand for.
inline CrossScope CrossScopeOf(bool mailfolders, bool accounts) {
    if (!mailfolders) return CrossScope::None;
    return accounts ? CrossScope::MailfoldersAndAccounts : CrossScope::Mailfolders;
}
