#pragma once
// The run of the desktop program: start-up, the main window, shutdown.
#include <map>
#include <string>
#include <vector>

#include "thunderbird/ProcessControl.h"
#include "ui/CommandLineOptions.h"

int RunTavixT(int argc, char** argv);

class CTavixTApp;
class SettingsStore;
// The start-up after the single-instance check: storage, session count, settings and lists,
// the Thunderbird check (notice and closing), the profile collection. False when the session
// count could not be stored (the program still runs).
// select limits which Thunderbird processes count (all of them when empty).
bool StartUpApplication(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride,
                        const ProcessSelector& select = {});
// The shutdown after the main window closed: the two lists saved, Thunderbird started again
// when it was closed at start-up.
void ShutDownApplication(CTavixTApp& app);
