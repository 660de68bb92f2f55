#pragma once
// Texts of the main window that follow from the product constants alone.
#include <string>
#include <string_view>

// The product name; a build that is not a final release appends " [BETA <version>]".
std::string MainWindowTitle(std::string_view productName, std::string_view version, std::string_view releaseMarker);
