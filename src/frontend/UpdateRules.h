#pragma once
// The update check's rules: reading the update-information document (PAD XML), comparing
// versions, and the box that reports the result.
#include <string>
#include <string_view>
#include <vector>

#include "frontend/InfoBox.h"

struct STR_PAD_INFO {
    std::string version;     // XML_DIZ_INFO/Program_Info/Program_Version, trimmed
    std::string changeInfo;  // Program_Change_Info after it inside Program_Info
};
// False when the bytes are not such a document or its version is empty.
bool ReadPadDocument(std::string_view bytes, STR_PAD_INFO& info);

// A version text is dotted decimal numbers ("1.10.0.0"), white space around allowed; each
// part counts from its leading digits. False when the text does not begin with a digit.
bool ReadVersionNumbers(std::string_view text, std::vector<unsigned long long>& numbers);
// Number by number, missing parts counting as 0: -1 a older than b, 0 equal, 1 newer.
// Texts that are not versions compare as 0.0.0.0.
int CompareVersions(std::string_view a, std::string_view b);

enum class UpdateResult { NoInformation, NotNewer, Newer };
// The document as downloaded (downloaded false: the download failed) against the running
// version. A document without a readable version gives no information.
UpdateResult DecideUpdate(bool downloaded, std::string_view document, std::string_view runningVersion,
                          STR_PAD_INFO& info);

// The information box that reports the result; iconGiven asks for the up-to-date icon.
STR_INFO_REQUEST UpdateResultBox(UpdateResult result, const STR_PAD_INFO& info, std::string_view runningVersion,
                             std::string_view productName, std::string_view packageAddress);
