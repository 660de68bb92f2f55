#pragma once
// Texts of the main window that follow from the product constants alone.
#include <string>
#include <string_view>

// The product name; a build that is not a final release appends " [BETA <version>]".
std::string MainWindowTitle(std::string_view productName, std::string_view version, std::string_view releaseMarker);

// The about box's second line: "Version: <version> * 64-Bit Edition * Final Release" (or
// "BETA Release" when the marker is not "Final", compared ignoring case).
std::string AboutVersionText(std::string_view version, std::string_view releaseMarker);
