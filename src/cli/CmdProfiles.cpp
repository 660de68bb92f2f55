// tavixt-cli profiles: lists the profile collection; --add and --remove change it and save Profiles.lst.
#include <iostream>
#include <memory>

#include "cli/CliState.h"
#include "frontend/RunLists.h"
#include "thunderbird/Profiles.h"

namespace {
// Shows and edits the collection of profile folders. Run loads the collection into a CTavixTApp
// and applies --add first, using CliFolderPath's form of the argument. It then applies --remove,
// trying the argument as written and then in CliFolderPath's form. Either failure ends with
// kExitUsage before anything is saved. Profiles.lst in the data folder is written only when
// something changed, and a failed write gives kExitFailure. Run then prints every entry, followed
// by each --profile folder that is not already listed.
struct ProfilesOptions {
    std::string add;
    std::string remove;
    std::vector<std::string> overrides;
};

void Run(CliContext& ctx, const ProfilesOptions& o) {
    CTavixTApp app;
    LoadCliProfiles(ctx, app);
    bool changed = false;
    if (!o.add.empty()) {
        std::string message;
        const std::string folder = CliFolderPath(o.add);
        if (!AddProfileFolder(app.profiles, folder, message)) {
            std::cerr << message << "\n" << folder << "\n";
            ctx.exitCode = kExitUsage;
            return;
        }
        changed = true;
    }
    if (!o.remove.empty()) {
        // The entry as listed, or the folder the argument names.
        if (!RemoveProfileFolder(app.profiles, o.remove) && !RemoveProfileFolder(app.profiles, CliFolderPath(o.remove))) {
            std::cerr << "tavixt-cli: not in the Profiles-collection: " << o.remove << "\n";
            ctx.exitCode = kExitUsage;
            return;
        }
        changed = true;
    }
    if (changed && !SaveProfiles(app.profiles, app.dataFolder + "Profiles.lst", WriteListFile)) {
        std::cerr << "tavixt-cli: cannot write " << app.dataFolder << "Profiles.lst\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    for (const auto& entry : app.profiles) std::cout << entry << "\n";
    // A --profile folder already in the collection is not printed a second time; the comparison
    // uses CliFolderPath's form.
    for (const auto& folder : o.overrides) {
        const std::string path = CliFolderPath(folder);
        bool known = false;
        for (const auto& entry : app.profiles) known = known || entry == path;
        if (!known) std::cout << path << "\n";
    }
    // Nothing listed is said, with what to do about it (on stderr: the list stays empty).
    if (app.profiles.empty() && o.overrides.empty())
        std::cerr << "No Thunderbird profile folder was found (none in Profiles.lst, none in the default places).\n"
                     "Add one with: tavixt-cli profiles --add DIR   (the folder that holds prefs.js)\n";
    ctx.exitCode = kExitOk;
}

CommandRegistration reg(50, [](CLI::App& app, CliContext& ctx) {
    // The callback holds a copy of this shared_ptr, which keeps the options alive after the
    // registering lambda returns.
    auto options = std::make_shared<ProfilesOptions>();
    auto* sub = app.add_subcommand("profiles", "List the Thunderbird profile folders; add or remove one (saved in Profiles.lst)");
    sub->add_option("--add", options->add, "Add a profile folder (it must hold prefs.js)")->type_name("DIR");
    sub->add_option("--remove", options->remove, "Remove a profile folder")->type_name("DIR");
    AddProfileOption(sub, options->overrides);
    sub->callback([&ctx, options] { Run(ctx, *options); });
});
}  // namespace
