#pragma once
// What both front ends (the desktop program and the command-line tool) do the same way
// around the core: list files of the data folder, the profile collection at start-up, the
// check states of the tree, and the services the scan driver asks for.
#include <string>
#include <vector>

#include "core/TavixTApp.h"
#include "scan/ScanDriver.h"
#include "thunderbird/MailfolderTree.h"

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
// Hooks the tree's check-state saving and loading to the data folder's Stats.xml.
void ConnectCheckStates(CMailfolderTree& tree, const std::string& dataFolder);
// The scan driver's services: the log file of app's data folder, the session statistics,
// the Thunderbird process test. beforeAppend (may be empty) sees every block appended.
CScanServices MakeScanServices(CTavixTApp& app, std::function<void(const std::string&)> beforeAppend = {});
