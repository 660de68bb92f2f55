// tavixt-cli log [--clear]: prints the scan log, or empties it.
#include <iostream>

#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/Log.h"
#include "storage/SettingsStore.h"

namespace {
// Registers the log subcommand. Its callback sets up storage for the data folder, finds the log's
// path through LogFilePath, and then either empties that file with --clear or writes its whole
// text to stdout. The result goes into ctx.exitCode, and only a failed clear gives kExitFailure.
CommandRegistration registration(81, [](CLI::App& app, CliContext& ctx) {
    auto* clear = new bool(false);  // lives for the whole run, like the parsed options
    auto* sub = app.add_subcommand("log", "Print the scan log (Tavix.log in the data folder)");
    sub->add_flag("--clear", *clear, "Empty the log instead (a missing log is not created)");
    sub->callback([&ctx, clear] {
        CTavixTApp tavix;
        SettingsStore store;
        InspectStorage(tavix, store, ctx.dataDir);
        const std::string path = LogFilePath(tavix);
        if (*clear) {
            if (!ClearLog(path)) {
                std::cerr << "Cannot empty the log " << path << "\n";
                ctx.exitCode = kExitFailure;
                return;
            }
            ctx.exitCode = kExitOk;
            return;
        }
        // Without --clear the log is not touched; its text goes to stdout exactly as ReadLogText
        // returns it.
        std::cout << ReadLogText(path);
        std::cout.flush();
        ctx.exitCode = kExitOk;
    });
});
}  // namespace
