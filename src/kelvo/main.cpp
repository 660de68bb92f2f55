// kelvo, the server tool: started by the main window as `kelvo /import:thunderbird <Profiles.lst>`
// (or with --profile DIR), it finds duplicates in the IMAP accounts of those profiles.
#include <QApplication>

#include <iostream>

#include "frontend/ServerToolRules.h"
#include "kelvo/FormServer.h"
#include "ui/UiLook.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const STR_SERVER_TOOL_START start = ParseServerToolArguments(arguments);
    if (start.help || !start.error.empty()) {
        if (!start.error.empty()) std::cerr << "kelvo: " << start.error << "\n";
        std::cerr << ServerToolUsage();
        return start.help ? 0 : 2;
    }
    InitUiResources();
    SetUpApplicationLook();
    QApplication::setDesktopFileName(QStringLiteral("kelvo"));
    FormServer window(start.profiles, start.dataDir);
    window.show();
    return QApplication::exec();
}
