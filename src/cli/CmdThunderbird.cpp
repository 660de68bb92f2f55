// tavixt-cli thunderbird: whether Thunderbird runs, with its executable and profile;
// --close runs the Thunderbird guard once.
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CliState.h"
#include "thunderbird/ProcessControl.h"

namespace {
struct ThunderbirdOptions {
    bool close = false;
    bool json = false;
    // Filled from repeated --pid options; when it is empty, every Thunderbird process of this user
    // is considered.
    std::vector<int> pids;
};

void Run(CliContext& ctx, const ThunderbirdOptions& o) {
    ProcessSelector select;
    if (!o.pids.empty()) {
        // The selector captures its own copy of the ids, so it does not refer to the options
        // object.
        const std::vector<int> pids = o.pids;
        select = [pids](const STR_PROCESS& p) { return std::find(pids.begin(), pids.end(), p.pid) != pids.end(); };
    }
    int otherUsers = 0;
    // otherUsers receives the number of Thunderbird processes of other users that were left out of
    // the result.
    const auto processes = FindThunderbirdProcesses(select, &otherUsers);
    if (o.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& p : processes)
            list.push_back({{"pid", p.pid},
                            {"user", UserName(p.uid)},
                            {"executable", p.executablePath},
                            {"profile", p.profile}});
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else if (processes.empty()) {
        std::cout << "Thunderbird is not running.\n";
    } else {
        for (const auto& p : processes)
            std::cout << "Thunderbird runs: pid " << p.pid << ", user " << UserName(p.uid) << ", executable "
                      << p.executablePath << ", profile " << (p.profile.empty() ? "(none)" : p.profile) << "\n";
    }
    if (otherUsers > 0) {
        // Said on stderr with --json, so that the output stays one JSON document.
        (o.json ? std::cerr : std::cout)
            << "Ignored " << otherUsers << " Thunderbird process" << (otherUsers == 1 ? "" : "es")
            << " of other users (only " << UserName(CurrentUserId()) << "'s own count).\n";
    }
    if (o.close) {
        // Closing is asked only when a process was found, with the same selector as the listing;
        // the count is printed only in text mode.
        const int asked = processes.empty() ? 0 : CloseThunderbirdWindows(select);
        if (!o.json) std::cout << "Asked " << asked << " Thunderbird process" << (asked == 1 ? "" : "es") << " to close.\n";
        // With --close the exit code is always kExitOk, whether or not Thunderbird was running.
        ctx.exitCode = kExitOk;
        return;
    }
    // kExitThunderbirdRuns is returned whenever at least one matching process was found.
    ctx.exitCode = processes.empty() ? kExitOk : kExitThunderbirdRuns;
}

CommandRegistration reg(60, [](CLI::App& app, CliContext& ctx) {
    // The shared_ptr is kept alive by the callback's capture for as long as the subcommand exists.
    auto options = std::make_shared<ThunderbirdOptions>();
    auto* sub = app.add_subcommand("thunderbird", "Tell whether this user's Thunderbird runs (exit code 3 when it does), with its executable and profile");
    sub->add_flag("--close", options->close, "Ask this user's Thunderbird to close (the guard, run once)");
    sub->add_flag("--json", options->json, "Print a JSON array of the Thunderbird processes");
    sub->add_option("--pid", options->pids, "Only the Thunderbird process with this id (repeatable)");
    sub->callback([&ctx, options] { Run(ctx, *options); });
});
}  // namespace
