/*
 * Builds the window title and the about box's version line from the product name, the version and
 * the release marker.
 */
#include "frontend/MainWindowTexts.h"

#include "core/Text.h"

std::string MainWindowTitle(std::string_view productName, std::string_view version, std::string_view releaseMarker) {
    std::string title(productName);
    // Exact comparison: any marker other than "Final" appends the version.
    if (releaseMarker != "Final") title += " [BETA " + std::string(version) + "]";
    return title;
}

std::string AboutVersionText(std::string_view version, std::string_view releaseMarker) {
    // Case is ignored here, so "final" also counts as a final release.
    const bool final = EqualsNoCase(releaseMarker, "Final");
    return "Version: " + std::string(version) + " * 64-Bit Edition * " + (final ? "Final Release" : "BETA Release");
}
