/*
 * Test scaffolding shared by the window tests: environment variables are pointed into a temporary
 * folder, Thunderbird profiles are written to disk and then made known to a data folder through
 * two command-line runs, and the program's start-up plus main window is built on such a folder. A
 * test calls IsolateEnvironment first, then builds a profile, then creates Program on root/data.
 * InfoBoxRecorder installs a process-wide hook for information boxes for its lifetime, so no box
 * waits for a user.
 */
#include "UiTestSupport.h"

#include <QDir>
#include <filesystem>
#include <fstream>

#include "generators/BenchStore.h"
#include "generators/DemoProfile.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/TavixTGui.h"
#include "ui/UiLook.h"

namespace uitest {

void IsolateEnvironment(const std::string& dir) {
    const std::string home = dir + "/home";
    const std::string runtime = dir + "/runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // Owner-only access (0700), as the XDG base directory rules require of a runtime folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    qputenv("TAVIX_NO_SOUND", "1");
    // Stand-in Thunderbirds of other tests on this machine are none of these windows' business.
    FormMain::SetThunderbirdSelector(NoThunderbird());
}

ProcessSelector NoThunderbird() {
    return [](const STR_PROCESS&) { return false; };
}

// The profile must be added before "check --all" so the check covers its mailfolders.
static void CheckEverything(const std::string& dataDir, const std::string& profile) {
    testsupport::RunCli({"--data-dir", dataDir, "profiles", "--add", profile});
    testsupport::RunCli({"--data-dir", dataDir, "check", "--all"});
}

std::string MakeDemoWithData(const std::string& root) {
    gen::DemoProfileInfo info;
    gen::WriteDemoProfile(root, &info);
    CheckEverything(root + "/data", info.profileDir);
    return info.profileDir;
}

namespace {

struct PrefsAccount {
    std::string host;  // the account's folder below Mail/
    std::string name;
    std::string type;
};

// prefs.js of a profile with these accounts, each keeping its mailfolders in Mail/<host>.
void WritePrefs(const std::string& profile, const std::vector<PrefsAccount>& accounts) {
    std::ofstream prefs(profile + "/prefs.js");
    std::string list;
    // Accounts are numbered from 1: two accounts give "account1,account2", and account i is tied
    // to server i.
    for (size_t i = 1; i <= accounts.size(); ++i) list += (i > 1 ? ",account" : "account") + std::to_string(i);
    prefs << "user_pref(\"mail.accountmanager.accounts\", \"" << list << "\");\n";
    for (size_t i = 1; i <= accounts.size(); ++i) {
        const PrefsAccount& a = accounts[i - 1];
        const std::string account = "mail.account.account" + std::to_string(i);
        const std::string server = "mail.server.server" + std::to_string(i);
        prefs << "user_pref(\"" << account << ".server\", \"server" << i << "\");\n";
        // Absolute directory profile/Mail/host, so each account's mailfolders live in a folder
        // named after its host.
        prefs << "user_pref(\"" << server << ".directory\", \"" << profile << "/Mail/" << a.host << "\");\n"
              << "user_pref(\"" << server << ".hostname\", \"" << a.host << "\");\n"
              << "user_pref(\"" << server << ".name\", \"" << a.name << "\");\n"
              << "user_pref(\"" << server << ".type\", \"" << a.type << "\");\n";
    }
}

}  // namespace

std::string MakeBenchProfileWithData(const std::string& root, size_t messages, size_t mailfolders) {
    const std::string profile = root + "/bench.default";
    std::filesystem::create_directories(profile + "/Mail");
    gen::BenchStoreInfo info;
    gen::WriteBenchStore(profile + "/Mail", messages, mailfolders, 10, false, &info);
    WritePrefs(profile, {{"Local Folders", "Local Folders", "none"}, {"pop.bench.invalid", "bench@bench.invalid", "pop3"}});
    // The trailing slash is passed to the data folder and returned, so callers compare against the
    // same spelling.
    CheckEverything(root + "/data", profile + "/");
    return profile + "/";
}

// The same path that MakeLocalFoldersProfileWithData creates, so a test can fill it first.
std::string LocalFoldersProfileMail(const std::string& root) { return root + "/local.default/Mail"; }

std::string MakeLocalFoldersProfileWithData(const std::string& root) {
    const std::string profile = root + "/local.default";
    // create_directories keeps anything a test already put in Local Folders.
    std::filesystem::create_directories(profile + "/Mail/Local Folders");
    WritePrefs(profile, {{"Local Folders", "Local Folders", "none"}});
    CheckEverything(root + "/data", profile + "/");
    return profile + "/";
}

// StartUpApplication runs before the window exists, since FormMain takes the started app and
// store.
Program::Program(const std::string& dataDir) {
    SetUpApplicationLook();
    StartUpApplication(app, store, dataDir, NoThunderbird());
    window = std::make_unique<FormMain>(app, store);
}

Program::~Program() {
    // The window is closed and destroyed while app and store are still alive.
    if (window) {
        window->close();
        window.reset();
    }
}

InfoBoxRecorder::InfoBoxRecorder(bool answer) {
    SetInfoBoxHook([this, answer](const STR_INFO_BOX& box, const STR_INFO_REQUEST& request) {
        boxes.push_back(box);
        requests.push_back(request);
        // Every box gets the same answer given at construction.
        return answer;
    });
}

InfoBoxRecorder::~InfoBoxRecorder() { SetInfoBoxHook({}); }

// Both paths come from the string-literal macros TAVIX_CLI_PATH and TAVIX_GUI_PATH.
QString CliPath() { return QStringLiteral(TAVIX_CLI_PATH); }
QString GuiPath() { return QStringLiteral(TAVIX_GUI_PATH); }

}  // namespace uitest
