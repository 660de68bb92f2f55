#include "frontend/MainWindowTexts.h"

std::string MainWindowTitle(std::string_view productName, std::string_view version, std::string_view releaseMarker) {
    std::string title(productName);
    if (releaseMarker != "Final") title += " [BETA " + std::string(version) + "]";
    return title;
}
