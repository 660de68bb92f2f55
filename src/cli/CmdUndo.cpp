// tavixt-cli undo [--list]: gives the last scan's wiped messages their former status back
// and takes away the copies its transfers made; --list shows the recorded scans.
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "frontend/UndoText.h"
#include "cli/CliState.h"
#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/ProcessControl.h"

namespace {

// profiles holds the profile-option values and goes to LoadCliState as the overrides.
struct UndoOptions {
    bool list = false;
    bool json = false;
    std::vector<std::string> profiles;
};

// Skips records with no transfers and no Wipe entries. The skip test counts Wipe entries, not
// counts.wiped, so a record whose entries restored nothing is still shown. Always returns kExitOk.
int List(const std::vector<STR_UNDO_RECORD>& records, bool json) {
    nlohmann::json out = nlohmann::json::array();
    bool any = false;
    for (const auto& r : records) {
        const STR_UNDO_COUNTS counts = CountsOf(r);
        const int64_t copies = counts.transferred;
        const int64_t wipes = counts.wiped;
        if (copies == 0 && r.CountOf(UndoEntryType::Wipe) == 0) continue;
        any = true;
        if (json) {
            out.push_back({{"id", r.id},
                           {"kind", r.kind},
                           {"start", r.startTime},
                           {"end", r.endTime},
                           {"wiped", wipes},
                           {"transferred", copies},
                           {"mailfolders", r.Mailfolders()},
                           {"undone", r.undoneTime != 0}});
            continue;
        }
        // A startTime of 0 prints "(time unknown)" and an empty kind prints "scan"; the record's
        // mailfolders follow, one per indented line.
        std::cout << r.id << "  " << (r.startTime ? UndoTimeText(r.startTime) : std::string("(time unknown)")) << "  "
                  << (r.kind.empty() ? "scan" : r.kind) << "  " << wipes << " wiped, " << copies << " transferred";
        if (r.undoneTime != 0) std::cout << "  (undone " << UndoTimeText(r.undoneTime) << ")";
        std::cout << "\n";
        for (const auto& path : r.Mailfolders()) std::cout << "    " << path << "\n";
    }
    // JSON output is always an array, "[]" when nothing qualifies. Only the text form prints the
    // explicit nothing-recorded line.
    if (json) std::cout << out.dump(2) << "\n";
    else if (!any) std::cout << "No wipes or transfers are recorded.\n";
    return kExitOk;
}

// Undoes the last undoable record in the journal. The order matters: read the journal, answer
// --list, refuse while Thunderbird runs, pick the record, load the profiles, then undo. The return
// value becomes the process exit code.
int RunUndo(const CliContext& ctx, const UndoOptions& opt) {
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    const std::string journal = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    int64_t skipped = 0;
    // Lines that fail their check are counted in skipped rather than failing the read; only an
    // unreadable journal stops here.
    if (!ReadUndoRecords(journal, records, &skipped)) {
        std::cerr << "Cannot read the undo journal " << journal << "\n";
        return kExitUsage;
    }
    if (skipped > 0)
        std::cerr << "tavixt-cli: warning: " << skipped << (skipped == 1 ? " line" : " lines")
                  << " of the undo journal failed their check and were skipped\n";
    // --list returns before the Thunderbird check, so listing works while Thunderbird is open.
    if (opt.list) return List(records, opt.json);

    if (IsThunderbirdRunning()) {
        std::cerr << "Thunderbird is still closing down. Give it a few more seconds before proceeding.\n";
        return kExitThunderbirdRuns;
    }
    // An empty id means no record is left to undo. This is checked before LoadCliState, so
    // profiles are not loaded for nothing.
    const std::string id = LastUndoableRecord(records);
    if (id.empty()) {
        std::cerr << "Nothing to undo.\n";
        return kExitUsage;
    }
    // Undo changes only the mailfolders of the registered profiles that a wipe may change.
    if (!LoadCliState(ctx, opt.profiles, app, nullptr)) return kExitUsage;
    // The lambda lets UndoRecord ask again whether Thunderbird is running while it works, not only
    // at the start.
    const STR_UNDO_OUTCOME o = UndoRecord(app, id, [] { return IsThunderbirdRunning(); });
    if (!o.found) {
        std::cerr << "Nothing to undo.\n";
        return kExitUsage;
    }
    // A non-empty refusal is reported as a refused request (kExitUsage), with the reason as
    // UndoRecord gave it.
    if (!o.refusal.empty()) {
        std::cerr << "tavixt-cli: " << o.refusal << "\n";
        return kExitUsage;
    }
    if (opt.json) {
        std::cout << nlohmann::json{{"id", o.recordId},
                                    {"restored", o.restored},
                                    {"neverWiped", o.neverWiped},
                                    {"left", o.left},
                                    {"copiesRemoved", o.CopiesRemoved()},
                                    {"copiesCutAway", o.copiesCutAway},
                                    {"copiesWipedInPlace", o.copiesWipedInPlace},
                                    {"copiesAlreadyGone", o.copiesAlreadyGone},
                                    {"copiesLeft", o.copiesLeft},
                                    {"changedMailfolders", o.changedMailfolders},
                                    {"notes", o.notes}}
                         .dump(2)
                  << "\n";
    } else {
        std::cout << UndoOutcomeText(o);
    }
    // Written to stderr in both output modes, so the JSON on stdout stays parseable.
    if (o.outsideTree > 0)
        std::cerr << "tavixt-cli: " << o.outsideTree
                  << " recorded changes lie in mailfolders that are not in the registered profiles; if they were "
                     "scanned with --profile DIR, undo them with the same --profile DIR\n";
    // Anything short of Complete() returns kExitPartly (4), telling a script that some of the undo
    // was done.
    return o.Complete() ? kExitOk : kExitPartly;
}

// Unlike the tree commands, the callback sets ctx.exitCode from RunUndo's return value.
CommandRegistration registration(6, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new UndoOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("undo", "Undo the wipes and transfers of the last scan that changed mail files");
    sub->add_flag("--list", opt->list, "Show the recorded scans instead: when, how many messages, which mailfolders");
    sub->add_flag("--json", opt->json, "Print JSON instead of text");
    AddProfileOption(sub, opt->profiles);
    sub->callback([opt, &ctx] { ctx.exitCode = RunUndo(ctx, *opt); });
});

}  // namespace
