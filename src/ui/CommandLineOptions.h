#pragma once
// The desktop program's command-line options of this run ("WinStart" when it was started
// with the system), read once at start-up.
#include <string>
#include <vector>

#include "frontend/OptionTable.h"

const OptionTable& CommandLineOptions();
void TakeCommandLineOptions(const std::vector<std::string>& arguments);
