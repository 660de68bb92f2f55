#pragma once
// Helpers of the window tests: an isolated home and runtime folder, the demo profile with a
// data folder that knows it, the main window started as the program starts it, and a
// recorder of information boxes (so that no test ever blocks on a modal box).
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "frontend/InfoBox.h"
#include "storage/SettingsStore.h"
#include "thunderbird/ProcessControl.h"

class FormMain;

namespace uitest {

// Points HOME, XDG_* and the runtime folder into dir, so that neither the user's
// Thunderbird profiles nor settings are seen; no sound device is opened.
// Thunderbird processes are looked for only where a test says so (FormMain's selector).
void IsolateEnvironment(const std::string& dir);
// A process selector that takes no process.
ProcessSelector NoThunderbird();

// The demo profile below root, with root/data as the data folder: Profiles.lst names the
// profile and every mailfolder is checked. Returns the profile folder.
std::string MakeDemoWithData(const std::string& root);
// A Thunderbird profile below root with two accounts holding a generated store of
// `messages` messages in `mailfolders` files (one message in ten a copy), every mailfolder
// checked in root/data.
std::string MakeBenchProfileWithData(const std::string& root, size_t messages, size_t mailfolders);
// A Thunderbird profile below root with the one account Local Folders, whose mailfolders are
// what its folder holds (LocalFoldersProfileMail(root) + "/Local Folders", which may be filled
// before), every mailfolder checked in root/data. Returns the profile folder.
std::string MakeLocalFoldersProfileWithData(const std::string& root);
std::string LocalFoldersProfileMail(const std::string& root);

// The program's start-up and its main window, for the data folder given.
struct Program {
    CTavixTApp app;
    SettingsStore store;
    std::unique_ptr<FormMain> window;
    explicit Program(const std::string& dataDir);
    ~Program();
};

// Records every information box instead of showing it; answers with `answer`.
class InfoBoxRecorder {
public:
    explicit InfoBoxRecorder(bool answer = true);
    ~InfoBoxRecorder();
    std::vector<STR_INFO_BOX> boxes;
    std::vector<STR_INFO_REQUEST> requests;
};

QString CliPath();
QString GuiPath();

}  // namespace uitest
