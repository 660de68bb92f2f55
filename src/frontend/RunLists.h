#pragma once
// The list files of the data folder and the two lists a run keeps in them: the profile
// collection (Profiles.lst) and the prioritized mailfolders (MailfoldersPrioritized.lst).
// Both front ends read and save them the same way.
#include <string>
#include <vector>

#include "core/TavixTApp.h"

// Whole lines, UTF-8, exact repeats skipped. False (list untouched) when the file is missing.
bool ReadListFile(const std::string& path, std::vector<std::string>& list);
// One non-empty entry per line with CR LF, replaced atomically.
bool WriteListFile(const std::vector<std::string>& list, const std::string& path);
// The profile collection as a run starts with it: Profiles.lst of app.dataFolder, then the
// default profiles folders, then the command-line profile (app.settings).
void LoadProfileCollection(CTavixTApp& app);
// "MailfoldersPrioritized.lst" of app.dataFolder.
void LoadPrioritizedList(CTavixTApp& app);
// End of a run: Profiles.lst and MailfoldersPrioritized.lst.
bool SaveRunLists(const CTavixTApp& app);
