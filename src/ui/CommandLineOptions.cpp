/*
 * One function-local static holds this run's options: TakeCommandLineOptions replaces them whole,
 * and CommandLineOptions reads them.
 */
#include "ui/CommandLineOptions.h"

namespace {
OptionTable& Options() {
    static OptionTable options;
    return options;
}
}  // namespace

const OptionTable& CommandLineOptions() { return Options(); }

void TakeCommandLineOptions(const std::vector<std::string>& arguments) { Options() = ParseCommandLineOptions(arguments); }
