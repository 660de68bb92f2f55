#pragma once
// The data folder and the files in it: four list files (one entry per line, UTF-8,
// CR LF), "Stats.xml" (check states) and "Filters.xml" (the filter list). Files that are
// rewritten whole are replaced atomically (see platform/FileLayer.h, whose fault hook
// the tests use); the log grows by appends. Missing files are normal and never reported.
#include <string>
#include <string_view>
#include <vector>

#include "core/Filter.h"
#include "core/Records.h"

class CTavixTApp;
class SettingsStore;

// File names in the data folder.
inline constexpr const char* kSettingsFileName = "Tavix.ini";
inline constexpr const char* kLogFileName = "Tavix.log";
inline constexpr const char* kProfilesFileName = "Profiles.lst";
inline constexpr const char* kPrioritizedFileName = "MailfoldersPrioritized.lst";
inline constexpr const char* kHeadersFileName = "Headers.lst";
inline constexpr const char* kAttachmentsFileName = "Attachments.lst";
inline constexpr const char* kStatsFileName = "Stats.xml";
inline constexpr const char* kFiltersFileName = "Filters.xml";

// The per-user data folder: $XDG_DATA_HOME/Tavix/ (default ~/.local/share/Tavix/).
std::string DefaultDataFolder();
// The data folder the storage choice asks for: per user; with allUsers 1 the machine's
// shared folder (/var/lib/Tavix/), or the executable's folder when portableConfigFiles is 1.
std::string ChooseDataFolder(const SettingsStore& store, const std::string& executableFolder);
// Start-up step: the data folder is dataDirOverride when given (--data-dir), otherwise
// ChooseDataFolder. It is created when missing (one level only; a failure is not
// reported). Sets app.dataFolder and store.settingsFilePath; returns the folder
// (ending in "/").
std::string SetUpDataFolder(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride,
                            const std::string& executableFolder);
// The same without creating anything (for read-only inspection).
std::string DataFolderFor(const SettingsStore& store, const std::string& dataDirOverride,
                          const std::string& executableFolder);
// app.dataFolder + name.
std::string DataFilePath(const CTavixTApp& app, std::string_view name);

// Reads a list file or prefs.js: whole lines as UTF-8 text, their bytes unchanged (an entry
// that is not valid UTF-8, such as a path in another encoding, comes back byte for byte as
// it was written), trailing white space removed, empty lines skipped.
// When the file does not exist the list is left untouched and the result is false;
// otherwise the list is replaced (empty when the file cannot be read) and the result is true.
bool ReadTextLines(const std::string& path, bool skipDuplicates, bool lowerCase, std::vector<std::string>& lines);
// Writes a list file: each non-empty entry followed by CR LF. A list without entries
// empties an existing file and creates none. False when the file could not be written
// (the previous file is then unchanged).
bool WriteTextLines(const std::vector<std::string>& lines, const std::string& path);
// Appends text + suffix (UTF-8, no line-end translation), creating the file when missing.
// Bytes of the text that are not valid UTF-8 are written as Windows-1252 characters in
// UTF-8; valid UTF-8 around them is written unchanged.
// Empty text writes nothing and gives true. False when the file cannot be opened or the
// bytes cannot all be written (a partly written block is then cut off again).
bool AppendText(const std::string& path, std::string_view text, std::string_view suffix);

// Stats.xml: one "mailbox" element per mailfolder node of mailfolderTable, in table order.
bool SaveCheckStates(const MailfolderArray& mailfolderTable, const std::string& path);
bool SaveCheckStates(const CTavixTApp& app);
// Sets the checked flag of every node named in Stats.xml (1 when the stored value reads
// as 1, else 0; a missing or unreadable value gives 0). Nodes not named keep theirs.
// Returns the number of nodes changed from the file.
int LoadCheckStates(MailfolderArray& mailfolderTable, const std::string& path);
int LoadCheckStates(CTavixTApp& app);
// The same from the document's bytes.
int LoadCheckStatesFromText(MailfolderArray& mailfolderTable, std::string_view bytes);

// Filters.xml: one "filter" element per entry, in list order.
bool SaveFilters(const FilterArray& filters, const std::string& path);
// Appends the stored filters to the list, dropping entries equal to one already in it.
// An unreadable Criteria or ConjunctionOption reads as -1 (such a filter decides
// nothing), an unreadable MatchCase as 0. Returns the number of filters added.
int LoadFilters(const std::string& path, FilterArray& filters);
int LoadFiltersFromText(std::string_view bytes, FilterArray& filters);

// The document texts themselves (exact bytes), for the savers above and for tests.
std::string CheckStatesDocument(const MailfolderArray& mailfolderTable);
std::string FiltersDocument(const FilterArray& filters);
