#include "UiTestSupport.h"

#include <QDir>
#include <filesystem>
#include <fstream>

#include "frontend/FrontendState.h"
#include "generators/BenchStore.h"
#include "generators/DemoProfile.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/TavixTGui.h"

namespace uitest {

void IsolateEnvironment(const std::string& dir) {
    const std::string home = dir + "/home";
    const std::string runtime = dir + "/runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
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

std::string MakeBenchProfileWithData(const std::string& root, size_t messages, size_t mailfolders) {
    const std::string profile = root + "/bench.default";
    std::filesystem::create_directories(profile + "/Mail");
    gen::BenchStoreInfo info;
    gen::WriteBenchStore(profile + "/Mail", messages, mailfolders, 10, false, &info);
    std::ofstream prefs(profile + "/prefs.js");
    prefs << "user_pref(\"mail.accountmanager.accounts\", \"account1,account2\");\n"
             "user_pref(\"mail.account.account1.server\", \"server1\");\n"
             "user_pref(\"mail.account.account2.server\", \"server2\");\n"
             "user_pref(\"mail.server.server1.directory\", \"" << profile << "/Mail/Local Folders\");\n"
             "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
             "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
             "user_pref(\"mail.server.server1.type\", \"none\");\n"
             "user_pref(\"mail.server.server2.directory\", \"" << profile << "/Mail/pop.bench.invalid\");\n"
             "user_pref(\"mail.server.server2.hostname\", \"pop.bench.invalid\");\n"
             "user_pref(\"mail.server.server2.name\", \"bench@bench.invalid\");\n"
             "user_pref(\"mail.server.server2.type\", \"pop3\");\n";
    prefs.close();
    CheckEverything(root + "/data", profile + "/");
    return profile + "/";
}

Program::Program(const std::string& dataDir) {
    SetUpApplicationLook();
    StartUpApplication(app, store, dataDir, NoThunderbird());
    window = std::make_unique<FormMain>(app, store);
}

Program::~Program() {
    if (window) {
        window->close();
        window.reset();
    }
}

InfoBoxRecorder::InfoBoxRecorder(bool answer) {
    SetInfoBoxHook([this, answer](const STR_INFO_BOX& box, const STR_INFO_REQUEST& request) {
        boxes.push_back(box);
        requests.push_back(request);
        return answer;
    });
}

InfoBoxRecorder::~InfoBoxRecorder() { SetInfoBoxHook({}); }

QString CliPath() { return QStringLiteral(TAVIX_CLI_PATH); }
QString GuiPath() { return QStringLiteral(TAVIX_GUI_PATH); }

}  // namespace uitest
