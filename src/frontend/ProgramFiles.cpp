/*
 * Joins the executable or data folder with fixed file names; each folder must already end with a
 * separator, because none is inserted.
 */
#include "frontend/ProgramFiles.h"

#include "frontend/ProductAddresses.h"

std::string ServerToolPath(const std::string& executableFolder) { return executableFolder + "kelvo"; }

std::vector<std::string> ServerToolArguments(const std::string& dataFolder) {
    return {"/import:thunderbird", dataFolder + "Profiles.lst"};
}

std::string HelpFilePath(const std::string& executableFolder) { return executableFolder + kUserGuideFileName; }
