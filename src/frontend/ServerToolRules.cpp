/*
 * Turns the server tool's command-line arguments into the profile folders it works on, and
 * supplies its usage text and action names. Arguments are read left to right, and the first bad
 * one sets error and ends parsing. Folders from a given Profiles.lst are appended after any
 * --profile folders, once every argument has been read.
 */
#include "frontend/ServerToolRules.h"

#include "core/Text.h"
#include "frontend/RunLists.h"
#include "thunderbird/Profiles.h"

namespace {
constexpr std::string_view kImport = "/import:thunderbird";

// Trims the text, then strips one pair of enclosing double quotes. A lone quote or a
// single-character text stays as it is.
std::string Unquoted(std::string text) {
    text = TrimWhite(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}
}  // namespace

STR_SERVER_TOOL_START ParseServerToolArguments(const std::vector<std::string>& arguments) {
    STR_SERVER_TOOL_START start;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument = TrimWhite(arguments[i]);
        // next takes the following argument as the value and advances i, so the loop skips that
        // argument. The value is not trimmed, and a missing value sets error.
        auto next = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                start.error = argument + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (argument == "--help" || argument == "-h") {
            start.help = true;
        } else if (StartsWithNoCase(argument, kImport)) {
            // The path may follow the switch in the same argument: /import:thunderbird"a b.lst"
            // gives a b.lst. An empty remainder takes the next argument instead.
            std::string path = Unquoted(argument.substr(kImport.size()));
            if (path.empty() && !next(path)) return start;
            // Unquoted runs again because a value taken by next was neither trimmed nor unquoted.
            start.profilesList = Unquoted(path);
        } else if (argument == "--profile") {
            std::string folder;
            if (!next(folder)) return start;
            // Only --profile folders are checked to exist; listed and discovered folders are not
            // checked.
            if (!DirectoryExists(folder)) {
                start.error = "profile folder not found: " + folder;
                return start;
            }
            start.profiles.push_back(WithOneTrailingSlash(folder));
        } else if (argument == "--data-dir") {
            if (!next(start.dataDir)) return start;
        } else {
            start.error = "unknown argument: " + argument;
            return start;
        }
    }
    if (!start.profilesList.empty()) {
        // The list is written when the main window closes: on a first run it may not exist
        // yet, and the profiles are then found where Thunderbird keeps them.
        std::vector<std::string> listed;
        ReadListFile(start.profilesList, listed);
        ProfilesCollection profiles;
        // The command-line profile is passed as empty, so only listed and default folders are
        // collected. Empty entries are skipped below.
        DiscoverProfiles(profiles, listed, DefaultProfilesFolders(), "");
        for (const auto& folder : profiles)
            if (!folder.empty()) start.profiles.push_back(WithOneTrailingSlash(folder));
    }
    return start;
}

std::string ServerToolUsage() {
    return "Usage: kelvo [/import:thunderbird PROFILES.LST] [--profile DIR]... [--data-dir DIR]\n"
           "Finds duplicate messages in the IMAP accounts of the Thunderbird profiles and moves them\n"
           "to the Trash on the server (or marks them deleted).\n";
}

const std::vector<std::string>& ServerActionNames() {
    static const std::vector<std::string> names = {"Display only", "Move to Trash", "Mark as deleted"};
    return names;
}
