#include "ui/TavixTGui.h"

#include <QApplication>

#include "Version.h"
#include "core/TavixTApp.h"
#include "frontend/RunLists.h"
#include "frontend/OptionTable.h"
#include "frontend/ThunderbirdNotice.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/ProcessControl.h"
#include "ui/CommandLineOptions.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/SingleInstance.h"
#include "ui/ThunderbirdWindows.h"
#include "ui/UiLook.h"

bool StartUpApplication(CTavixTApp& app, SettingsStore& store, const std::string& dataDirOverride,
                        const ProcessSelector& select) {
    SetUpStorage(app, store, dataDirOverride);
    const bool counted = LoadApplicationState(app, store);
    app.scanThrottle = DeriveScanThrottle(app.settings.scanningSpeed);
    // Thunderbird: the notice (no owner window yet) and the closing of its windows.
    CheckThunderbirdAtStart(
        app,
        [] {
            const STR_THUNDERBIRD_NOTICE n = ThunderbirdNotice(TAVIX_PRODUCT_NAME);
            STR_INFO_REQUEST request;
            request.caption = n.caption;
            request.text = n.text;
            request.extraText = n.extraText;
            request.button1Text = n.button1;
            ShowInfoBox(request, nullptr);
        },
        [&store](const CTavixTApp& a) { SaveThunderbirdSettings(store, a.settings); }, select,
        [&select] { CloseThunderbirdWindowsOnDesktop(select); });
    LoadProfileCollection(app);
    return counted;
}

void ShutDownApplication(CTavixTApp& app) {
    SaveRunLists(app);
    if (app.ThunderbirdClosedAtStart) StartThunderbird(app);
}

int RunTavixT(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    TakeCommandLineOptions(arguments);
    const OptionTable& options = CommandLineOptions();

    // A second instance raises the first and ends; it reads and writes no setting.
    CSingleInstance instance;
    if (!instance.Acquire()) return 1;

    SetUpApplicationLook();
    CTavixTApp app;
    SettingsStore store;
    StartUpApplication(app, store, DataDirOption(options));

    int result = 0;
    {
        FormMain window(app, store);
        QObject::connect(&instance, &CSingleInstance::raiseRequested, &window, [&window] { RaiseAndActivate(&window); });
        window.show();
        result = QApplication::exec();
    }
    ShutDownApplication(app);
    return result;
}
