#include <clocale>
#include <iostream>
#include <string>

#include "cli/CliApp.h"

namespace {
// The first word of the command line that is neither an option nor the value of --data-dir,
// when no subcommand has that name; empty otherwise.
std::string UnknownSubcommand(CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--data-dir") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] == '-') continue;
        for (const CLI::App* sub : app.get_subcommands({}))
            if (sub->check_name(word)) return {};
        return word;
    }
    return {};
}
}  // namespace

int main(int argc, char** argv) {
    // Dates in the log and the output follow the user's locale, as in the desktop program;
    // numbers and everything else stay in the C locale.
    std::setlocale(LC_TIME, "");
    CLI::App app;
    CliContext ctx;
    SetUpCliApp(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A mistyped subcommand is named as such, not reported as a missing one.
        const std::string unknown = UnknownSubcommand(app, argc, argv);
        if (!unknown.empty()) {
            std::cerr << "tavixt-cli: unknown subcommand \"" << unknown << "\" (tavixt-cli --help lists them)\n";
            return kExitUsage;
        }
        app.exit(e);
        return kExitUsage;
    }
    return ctx.exitCode;
}
