#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "Version.h"
#include "cli/Commands.h"

namespace {
std::vector<std::pair<int, CommandSetup>>& Registry() {
    static std::vector<std::pair<int, CommandSetup>> registry;
    return registry;
}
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

CommandRegistration::CommandRegistration(int order, CommandSetup setup) { Registry().emplace_back(order, setup); }

int main(int argc, char** argv) {
    CLI::App app{"tavixt-cli " TAVIX_VERSION ": finds and removes duplicate messages in Thunderbird's local mail store"};
    app.set_version_flag("--version", std::string(TAVIX_PRODUCT_NAME " " TAVIX_VERSION));
    CliContext ctx;
    app.add_option("--data-dir", ctx.dataDir, "Folder for Tavix's settings, lists and log (default: $XDG_DATA_HOME/Tavix)");
    app.fallthrough();
    app.require_subcommand(1);

    auto& registry = Registry();
    std::stable_sort(registry.begin(), registry.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : registry) entry.second(app, ctx);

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
