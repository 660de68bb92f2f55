#pragma once
// The services the scan driver asks of a front end, made the same way by both.
#include <functional>
#include <string>

#include "core/TavixTApp.h"
#include "scan/ScanDriver.h"

// The scan driver's services: the log file of app's data folder, the session statistics,
// the Thunderbird process test. beforeAppend (may be empty) sees every block appended.
CScanServices MakeScanServices(CTavixTApp& app, std::function<void(const std::string&)> beforeAppend = {});
