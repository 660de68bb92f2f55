// tavixt-cli undo [--list]: gives the last scan's wiped messages their former status back
// and takes away the copies its transfers made; --list shows the recorded scans.
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "frontend/UndoText.h"
#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/ProcessControl.h"

namespace {

struct UndoOptions {
    bool list = false;
    bool json = false;
};

std::string LocalTimeText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

// Wipes that are the second half of a transfer count as transferred, not as wiped.
// A message counts once, however many entries it has.
int64_t PlainWipes(const STR_UNDO_RECORD& r) {
    using Place = std::tuple<uint64_t, uint64_t, int64_t>;
    std::set<Place> moved, wiped;
    for (const auto& c : r.entries)
        if (c.type == UndoEntryType::Copy) moved.insert({c.sourceIdentity.device, c.sourceIdentity.inode, c.sourceOffset});
    for (const auto& w : r.entries) {
        const Place place{w.identity.device, w.identity.inode, w.offset};
        if (w.type == UndoEntryType::Wipe && moved.count(place) == 0) wiped.insert(place);
    }
    return static_cast<int64_t>(wiped.size());
}

int List(const std::vector<STR_UNDO_RECORD>& records, bool json) {
    nlohmann::json out = nlohmann::json::array();
    bool any = false;
    for (const auto& r : records) {
        const int64_t copies = r.CountOf(UndoEntryType::Copy);
        const int64_t wipes = PlainWipes(r);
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
        std::cout << r.id << "  " << (r.startTime ? LocalTimeText(r.startTime) : std::string("(time unknown)")) << "  "
                  << (r.kind.empty() ? "scan" : r.kind) << "  " << wipes << " wiped, " << copies << " transferred";
        if (r.undoneTime != 0) std::cout << "  (undone " << LocalTimeText(r.undoneTime) << ")";
        std::cout << "\n";
        for (const auto& path : r.Mailfolders()) std::cout << "    " << path << "\n";
    }
    if (json) std::cout << out.dump(2) << "\n";
    else if (!any) std::cout << "No wipes or transfers are recorded.\n";
    return kExitOk;
}

int RunUndo(const CliContext& ctx, const UndoOptions& opt) {
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    const std::string journal = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    if (!ReadUndoRecords(journal, records)) {
        std::cerr << "Cannot read the undo journal " << journal << "\n";
        return kExitUsage;
    }
    if (opt.list) return List(records, opt.json);

    if (IsThunderbirdRunning()) {
        std::cerr << "Thunderbird is still closing down. Give it a few more seconds before proceeding.\n";
        return kExitThunderbirdRuns;
    }
    const std::string id = LastUndoableRecord(records);
    if (id.empty()) {
        std::cerr << "Nothing to undo.\n";
        return kExitUsage;
    }
    const STR_UNDO_OUTCOME o = UndoRecord(journal, id);
    if (!o.found) {
        std::cerr << "Nothing to undo.\n";
        return kExitUsage;
    }
    if (opt.json) {
        std::cout << nlohmann::json{{"id", o.recordId},
                                    {"restored", o.restored},
                                    {"neverWiped", o.neverWiped},
                                    {"left", o.left},
                                    {"copiesRemoved", o.copiesRemoved},
                                    {"copiesLeft", o.copiesLeft},
                                    {"changedMailfolders", o.changedMailfolders},
                                    {"notes", o.notes}}
                         .dump(2)
                  << "\n";
    } else {
        std::cout << UndoOutcomeText(o);
    }
    return o.Complete() ? kExitOk : kExitPartly;
}

CommandRegistration registration(6, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new UndoOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("undo", "Undo the wipes and transfers of the last scan that changed mail files");
    sub->add_flag("--list", opt->list, "Show the recorded scans instead: when, how many messages, which mailfolders");
    sub->add_flag("--json", opt->json, "Print JSON instead of text");
    sub->callback([opt, &ctx] { ctx.exitCode = RunUndo(ctx, *opt); });
});

}  // namespace
