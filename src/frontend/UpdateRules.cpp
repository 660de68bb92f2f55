/*
 * Decides whether a downloaded PAD document announces a newer release than the running one, and
 * builds the box that reports it. DecideUpdate reads the document with ReadPadDocument and
 * requires its version to parse with ReadVersionNumbers. It then ranks that version against the
 * running one with CompareVersions, which reads both texts through ReadVersionNumbers.
 * UpdateResultBox turns the result and the same STR_PAD_INFO into the box's texts and buttons.
 */
#include "frontend/UpdateRules.h"

#include <algorithm>
#include <limits>
#include <pugixml.hpp>

#include "core/Text.h"

bool ReadPadDocument(std::string_view bytes, STR_PAD_INFO& info) {
    // Cleared first, so a failed read never leaves fields from an earlier call.
    info = {};
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) return false;
    // pugixml gives an empty node for a missing child, so any missing step in the path ends with
    // an empty version and a false result.
    const pugi::xml_node programInfo = document.child("XML_DIZ_INFO").child("Program_Info");
    const pugi::xml_node version = programInfo.child("Program_Version");
    info.version = TrimWhite(version.child_value());
    if (info.version.empty()) return false;
    // Only a Program_Change_Info that comes after Program_Version counts; one before it gives an
    // empty text.
    info.changeInfo = TrimWhite(version.next_sibling("Program_Change_Info").child_value());
    return true;
}

bool ReadVersionNumbers(std::string_view text, std::vector<unsigned long long>& numbers) {
    numbers.clear();
    const std::string trimmed = TrimWhite(text);
    if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9') return false;
    // Digits stop adding once a value reaches this bound, so a long run of digits saturates
    // instead of wrapping.
    constexpr unsigned long long kLimit = std::numeric_limits<unsigned long long>::max() / 10 - 9;
    size_t at = 0;
    // Each pass takes the text up to the next dot: "1.10.0" gives 1, 10, 0; "2.5beta" gives 2, 5;
    // a trailing dot as in "1." adds a final 0.
    while (at <= trimmed.size()) {
        const size_t dot = trimmed.find('.', at);
        const std::string_view part =
            std::string_view(trimmed).substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        unsigned long long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            if (value < kLimit) value = value * 10 + static_cast<unsigned>(c - '0');
        }
        numbers.push_back(value);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return true;
}

int CompareVersions(std::string_view a, std::string_view b) {
    std::vector<unsigned long long> left, right;
    ReadVersionNumbers(a, left);
    ReadVersionNumbers(b, right);
    const size_t count = std::max(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        const unsigned long long x = i < left.size() ? left[i] : 0;
        const unsigned long long y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

UpdateResult DecideUpdate(bool downloaded, std::string_view document, std::string_view runningVersion,
                          STR_PAD_INFO& info) {
    info = {};
    std::vector<unsigned long long> numbers;
    // A document whose version does not begin with a digit counts as no information, even though
    // info then holds that version text.
    if (!downloaded || !ReadPadDocument(document, info) || !ReadVersionNumbers(info.version, numbers))
        return UpdateResult::NoInformation;
    return CompareVersions(info.version, runningVersion) > 0 ? UpdateResult::Newer : UpdateResult::NotNewer;
}

STR_INFO_REQUEST UpdateResultBox(UpdateResult result, const STR_PAD_INFO& info, std::string_view runningVersion,
                             std::string_view productName, std::string_view packageAddress) {
    STR_INFO_REQUEST box;
    box.caption = std::string(productName);
    switch (result) {
        case UpdateResult::NoInformation:
            box.text = "There is no information available regarding the new release.\r\n\r\n"
                       "Please check again at some other time.";
            box.button1Text = "&Close";
            break;
        case UpdateResult::NotNewer:
            // Lines are separated by "\r\n"; only this case sets iconGiven.
            box.text = "There are no new updates available.\r\n\r\nYou have build: " + TrimWhite(runningVersion) +
                       "\r\nLatest build: " + info.version + "\r\n\r\nYou have the latest build of " +
                       std::string(productName) + ".";
            box.button1Text = "&Close";
            box.iconGiven = true;
            break;
        case UpdateResult::Newer:
            box.text = "New release is available now!";
            box.extraText = "New Features (Version " + info.version + "):\r\n\r\n" + info.changeInfo;
            box.button1Text = "&Download";
            box.button2Text = "&Cancel";
            // The Download button carries the package address as its link.
            box.button1Link = std::string(packageAddress);
            box.twoButtons = true;
            break;
    }
    return box;
}
