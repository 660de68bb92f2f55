/*
 * Collects the subcommand setups that CommandRegistration objects add during static
 * initialisation. SetUpCliApp then applies them to the root CLI11 app, after its global options,
 * sorted by their order number.
 */
#include "cli/CliApp.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Version.h"

namespace {
// A function-local static is built on first use, so registrations from other files' static objects
// can reach it whatever order the files are initialised in.
std::vector<std::pair<int, CommandSetup>>& Registry() {
    static std::vector<std::pair<int, CommandSetup>> registry;
    return registry;
}
}  // namespace

CommandRegistration::CommandRegistration(int order, CommandSetup setup) { Registry().emplace_back(order, setup); }

void SetUpCliApp(CLI::App& app, CliContext& ctx) {
    app.description("tavixt-cli " TAVIX_VERSION ": finds and removes duplicate messages in Thunderbird's local mail store");
    app.set_version_flag("--version", std::string(TAVIX_PRODUCT_NAME " " TAVIX_VERSION));
    app.add_option("--data-dir", ctx.dataDir, "Folder for Tavix's settings, lists and log (default: $XDG_DATA_HOME/Tavix)")
        ->type_name("DIR");
    app.fallthrough();
    app.require_subcommand(1);

    auto& registry = Registry();
    // Stable, so setups with equal order keep the order they were registered in.
    std::stable_sort(registry.begin(), registry.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : registry) entry.second(app, ctx);
}
