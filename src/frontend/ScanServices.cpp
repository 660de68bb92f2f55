/*
 * Builds the callbacks the scan driver uses for the log, the session statistics and the
 * Thunderbird process test, each bound to the given application.
 */
#include "frontend/ScanServices.h"

#include "storage/AppState.h"
#include "storage/Log.h"
#include "storage/SessionInformation.h"
#include "thunderbird/ProcessControl.h"

CScanServices MakeScanServices(CTavixTApp& app, std::function<void(const std::string&)> beforeAppend) {
    CScanServices services;
    const std::string logPath = LogFilePath(app);
    // logPath is copied into the lambda, so the log file is fixed when the services are made.
    services.appendLog = [logPath, beforeAppend](const std::string& block) {
        if (beforeAppend) beforeAppend(block);
        return AppendLog(logPath, block);
    };
    // app is captured by reference and must outlive the services. For example, (1, 0, 0) counts
    // only a start, while (0, 0, 0) counts an end with zero totals.
    services.addStatistics = [&app](int64_t scans, int64_t compared, int64_t dups) {
        if (scans) CountScanStarted(app.sessionStatistics);
        if (compared || dups || !scans) CountScanEnded(app.sessionStatistics, compared, dups);
    };
    services.isThunderbirdRunning = [] { return IsThunderbirdRunning(); };
    return services;
}
