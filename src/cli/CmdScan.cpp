// tavixt-cli scan: the main job. Scans the checked mailfolders with the stored settings,
// exactly as the main window does, and prints the log texts and the summary.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "cli/CliState.h"
#include "cli/Commands.h"
#include "frontend/ScanServices.h"
#include "scan/ScanDriver.h"
#include "core/ScanThrottle.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "storage/AppState.h"

#include "storage/SettingsStore.h"
#include "thunderbird/ProcessControl.h"

namespace {

// Set by SIGINT and SIGTERM during a scan; the scan asks for it between mailfolders and
// messages. The handler does nothing else: the scan stops where that is safe.
std::atomic<bool> gStopRequested{false};

// Runs a duplicate scan of the checked mailfolders from the command line. RunScan loads the stored
// state and profiles. It lets --all or --check replace the checks, and lets --method, --action,
// --destination and --speed override settings for this run. It refuses when nothing is checked or
// when PreScanCheck objects, and it asks before a wipe or transfer unless --yes is given. During
// the scan, CStopSignals routes SIGINT and SIGTERM to gStopRequested, which CCliObserver hands to
// the driver through StopRequested. Results go to stdout as log blocks and a list of originals, or
// as one JSON object.
extern "C" void RequestStopFromSignal(int) { gStopRequested.store(true); }

// Installs the handlers for the time of a scan and puts the former ones back.
class CStopSignals {
public:
    // The flag is cleared first, so a stop requested in an earlier scan of the same process does
    // not end this one at once. SA_RESTART makes reads and writes interrupted by the signal
    // restart instead of failing. The former actions are saved for the destructor.
    CStopSignals() {
        gStopRequested.store(false);
        struct sigaction action{};
        action.sa_handler = RequestStopFromSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &formerInt);
        sigaction(SIGTERM, &action, &formerTerm);
    }
    // Runs when RunScan returns, on every path after the scan started, and puts back whatever
    // handled SIGINT and SIGTERM before.
    ~CStopSignals() {
        sigaction(SIGINT, &formerInt, nullptr);
        sigaction(SIGTERM, &formerTerm, nullptr);
    }
    // Copying is deleted because a copy would restore the saved handlers a second time.
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

private:
    struct sigaction formerInt{};
    struct sigaction formerTerm{};
};

// Exit code of a run stopped by a signal that changed nothing (128 + SIGINT, as shells report it).
constexpr int kExitStoppedUnchanged = 130;

// The registration binds each field to one scan option. Empty strings and a speed of -1 mean the
// option was not given.
struct ScanOptions {
    std::vector<std::string> profiles;
    std::vector<std::string> check;
    bool all = false;
    std::string method;
    std::string action;
    std::string destination;
    bool yes = false;
    bool json = false;
    bool quiet = false;
    bool progress = false;
    int speed = -1;  // -1: the stored ScanningSpeed
};

// Progress on stderr while reading and comparing (a terminal only); the throttle pauses.
class CCliObserver : public IScanObserver {
public:
    // The throttle comes from the same speed the run uses, so --speed also changes how Throttle
    // pauses.
    CCliObserver(bool showProgress, int scanningSpeed) : showProgress(showProgress), throttle(DeriveScanThrottle(scanningSpeed)) {}

    // Only the Activity pane's text is kept for the progress line, but texts for other panes still
    // count as a call to Draw.
    void StatusText(int pane, const std::string& text) override {
        if (pane == pane::Activity) status = text;
        Draw();
    }
    // The percent is an integer: 3 of 8 done gives 300 / 8 = 37. A total of zero or less shows 0
    // instead of dividing by zero.
    void Progress(int64_t done, int64_t total) override {
        percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
        Draw();
    }
    void Throttle() override { ThrottleIfBusy(throttle); }
    // The driver reads this between mailfolders and messages. Apart from the reset in
    // CStopSignals, the signal handler is the only writer.
    bool StopRequested() const override { return gStopRequested.load(); }
    // Refusals and warnings of the driver are said on stderr, never swallowed.
    void Notice(const std::string& text) override {
        // The progress line is cleared first so the notice starts on a clean line. drawn then
        // becomes false, so the next Finish leaves the notice's line alone. Only the first notice
        // is kept, and RunScan uses it for the exit code.
        Finish();
        std::cerr << text << "\n";
        if (notice.empty()) notice = text;
        drawn = false;
    }
    // A drawn progress line is erased only on a terminal; on a file or pipe the printed lines
    // stay.
    void Finish() {
        if (showProgress && drawn && terminal) std::fprintf(stderr, "\r\033[K");
    }

private:
    void Draw() {
        if (!showProgress) return;
        ++calls;
        // Only every 64th call draws, plus any call at 100 percent. For example, calls 1 to 63 at
        // 40 percent draw nothing, and call 64 draws.
        if (calls % 64 != 0 && percent != 100) return;  // a terminal line costs more than a message
        std::string line = status.substr(0, 70);
        if (terminal) {
            std::fprintf(stderr, "\r\033[K%3d%% %s", percent, line.c_str());
        } else {
            // A log file or a pipe gets one plain line per percent, not a redrawn line.
            if (percent == lastPrinted) return;
            lastPrinted = percent;
            std::fprintf(stderr, "%3d%% %s\n", percent, line.c_str());
        }
        std::fflush(stderr);
        drawn = true;
    }

public:
    // Holds the first notice of the scan. When StartScan fails, RunScan tests whether it starts
    // with "Thunderbird".
    std::string notice;

private:
    bool showProgress;
    ScanThrottle throttle;
    std::string status;
    int percent = 0;
    uint64_t calls = 0;
    bool drawn = false;
    // Decided once per observer. Draw and Finish use it to choose between redrawing one line with
    // a carriage return and printing whole lines.
    bool terminal = isatty(STDERR_FILENO) != 0;
    // Because -1 matches no percent, the first draw on a non-terminal prints, even at 0 percent.
    int lastPrinted = -1;
};

// Builds one result record for the JSON output, with the header texts unfolded. When original is
// set the record carries duplicateCount; otherwise it carries originalId, the id of the original
// it belongs to.
nlohmann::json RecordJson(const STR_MESSAGE& m, bool original) {
    nlohmann::json j = {{"id", m.id},
                        {"mailfolder", m.mailfolder->path},
                        {"account", m.mailfolder->accountName},
                        {"offset", m.offset},
                        {"size", m.size},
                        {"messageId", m.messageId},
                        {"from", UnfoldHeaderValue(m.from)},
                        {"subject", UnfoldHeaderValue(m.subject)},
                        {"dateText", UnfoldHeaderValue(m.dateText)},
                        {"deleted", m.deleted != 0}};
    if (original) j["duplicateCount"] = m.duplicateCount;
    else j["originalId"] = m.originalId;
    return j;
}

// Asks on stderr and reads one line from stdin. With no terminal on stdin, or at end of input, the
// answer is no. Only y, Y, yes, YES and Yes count as yes.
bool Confirm(const std::string& question) {
    if (!isatty(STDIN_FILENO)) return false;
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// Returns the process exit code. Every refusal before the scan returns kExitUsage or
// kExitThunderbirdRuns without touching any mail file.
int RunScan(const CliContext& ctx, const ScanOptions& opt) {
    CTavixTApp app;
    SettingsStore store;
    SetUpStorage(app, store, ctx.dataDir);
    LoadApplicationState(app, store);
    if (!LoadCliState(ctx, opt.profiles, app)) return kExitUsage;

    // Mailfolders chosen for this run only.
    if (opt.all || !opt.check.empty()) {
        // The stored checks are cleared in this app's table only. --all then checks every
        // KIND_MAILFOLDER node, and each --check adds one more.
        for (auto& node : app.mailfolderTable) node.checked = 0;
        for (auto& node : app.mailfolderTable)
            if (opt.all && node.kind == KIND_MAILFOLDER) node.checked = 1;
        for (const auto& wanted : opt.check) {
            std::error_code ec;
            // Paths are made absolute and normalized before the lookup, so "Mail/../Mail/Inbox"
            // relative to the current folder finds the same node as its full path.
            const std::string path = std::filesystem::absolute(wanted, ec).lexically_normal().string();
            const int index = app.IndexOfMailfolder(path);
            // A path that names a node other than a mailfolder is refused, just like an unknown
            // path.
            if (index < 0 || app.mailfolderTable[static_cast<size_t>(index)].kind != KIND_MAILFOLDER) {
                std::cerr << "tavixt-cli: not a mailfolder of the tree: \"" << wanted << "\"\n";
                return kExitUsage;
            }
            app.mailfolderTable[static_cast<size_t>(index)].checked = 1;
        }
    }

    // A speed of -1 keeps the stored value. The throttle is derived again either way, after any
    // override.
    if (opt.speed >= 0) app.settings.scanningSpeed = opt.speed;
    app.scanThrottle = DeriveScanThrottle(app.settings.scanningSpeed);
    // --progress forces the progress line. Otherwise it shows only when stderr is a terminal and
    // neither --quiet nor --json was given.
    CCliObserver observer(opt.progress || (!opt.quiet && !opt.json && isatty(STDERR_FILENO)), app.settings.scanningSpeed);
    // The callback gets each log block as the scan produces it. In JSON mode the blocks are
    // dropped, so stdout carries only the JSON object.
    CScanServices services = MakeScanServices(app, [&](const std::string& block) {
        if (!opt.json) {
            // The progress line is cleared before printing so a block does not start right after
            // the percent.
            observer.Finish();
            // As the log gets it: the block, then the line end that leaves one blank line.
            std::cout << block << "\r\n" << std::flush;
        }
    });

    CScanDriver driver(app, observer, services);
    // An empty --method or --action leaves the driver's own value. CLI11's IsMember check lets
    // only these words through.
    if (opt.method == "standard") driver.comparisonMethod = ComparisonMethod::Standard;
    else if (opt.method == "light") driver.comparisonMethod = ComparisonMethod::Light;
    if (opt.action == "wipe") driver.actionOnDuplicates = ScanAction::Wipe;
    else if (opt.action == "transfer") driver.actionOnDuplicates = ScanAction::Transfer;
    else if (opt.action == "display") driver.actionOnDuplicates = ScanAction::Display;
    if (!opt.destination.empty()) {
        std::error_code ec;
        // Made absolute and normalized the same way as the --check paths.
        driver.fullPathDestination = std::filesystem::absolute(opt.destination, ec).lexically_normal().string();
    }

    // Nothing to scan: what to type, instead of the window's advice about its menus.
    if (app.CountCheckedMailfolders() == 0) {
        std::cerr << "No mailfolder is checked.\n";
        if (app.mailfolderTable.empty())
            std::cerr << "No Thunderbird profile folder was found: add one with tavixt-cli profiles --add DIR\n";
        std::cerr << "Check mailfolders with tavixt-cli check --all (or check PATH...), or choose them for this run with "
                     "tavixt-cli scan --all or --check PATH.\n";
        return kExitUsage;
    }
    // An empty string means no objection. A refusal that begins with "Thunderbird" maps to
    // kExitThunderbirdRuns and any other to kExitUsage; rfind at position 0 is a prefix test.
    const std::string refusal = driver.PreScanCheck();
    if (!refusal.empty()) {
        std::cerr << refusal << "\n";
        return refusal.rfind("Thunderbird", 0) == 0 ? kExitThunderbirdRuns : kExitUsage;
    }
    // Wipe and transfer change mail files, so they need --yes or a yes typed on a terminal.
    // Display never asks.
    if (driver.Action() != ScanAction::Display && !opt.yes) {
        const std::string what = driver.Action() == ScanAction::Wipe
                                     ? "This scan wipes every duplicate it finds (Thunderbird will treat them as deleted)."
                                     : "This scan moves every duplicate it finds to \"" + driver.fullPathDestination + "\".";
        // Tested here as well as in Confirm, so a non-interactive run gets a message that names
        // --yes instead of "Nothing was changed".
        if (!isatty(STDIN_FILENO)) {
            std::cerr << what << "\nRefused: confirm with --yes when no terminal can be asked.\n";
            return kExitUsage;
        }
        if (!Confirm(what + " Continue?")) {
            std::cerr << "Nothing was changed.\n";
            return kExitUsage;
        }
    }

    // Installed only after any question was answered, so Ctrl-C at the prompt still goes to the
    // former handler. From here on, a signal only sets the flag.
    CStopSignals stopSignals;
    // On failure the first notice decides the code: one starting with "Thunderbird" gives
    // kExitThunderbirdRuns, anything else gives kExitUsage.
    if (!driver.StartScan()) return observer.notice.rfind("Thunderbird", 0) == 0 ? kExitThunderbirdRuns : kExitUsage;
    // Clears the last progress line before any results are printed.
    observer.Finish();

    if (!opt.json) {
        // The results lists: every original with the duplicates found of it.
        if (!driver.originals.empty()) std::cout << "\nOriginals and their duplicates:\n";
        auto where = [](const STR_MESSAGE& m) {
            return m.mailfolder->accountName + " / " + m.mailfolder->displayName + " @" + std::to_string(m.offset);
        };
        // The duplicates of each original, in the order they were found.
        std::unordered_map<int32_t, std::vector<size_t>> duplicatesOf;
        for (size_t i = 0; i < driver.duplicates.size(); ++i) duplicatesOf[driver.duplicates[i].originalId].push_back(i);
        for (const auto& o : driver.originals) {
            std::cout << "  " << where(o) << "  \"" << UnfoldHeaderValue(o.subject) << "\"  " << UnfoldHeaderValue(o.from) << "  "
                      << UnfoldHeaderValue(o.dateText) << "\n";
            const auto found = duplicatesOf.find(o.id);
            if (found == duplicatesOf.end()) continue;
            for (size_t i : found->second) {
                const STR_MESSAGE& d = driver.duplicates[i];
                // A duplicate whose deleted flag is set after the scan is shown as wiped.
                std::cout << "      duplicate: " << where(d) << (d.deleted ? "  (wiped)" : "") << "\n";
            }
        }
    }
    if (opt.json) {
        // Written as one document would be dumped (keys in order, two-space indent), but a
        // record at a time: a store of a million messages can have a hundred thousand results.
        auto dump = [](const nlohmann::json& j, size_t indent) {
            std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            const std::string lineStart = "\n" + std::string(indent, ' ');
            for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + lineStart.size()))
                text.replace(at, 1, lineStart);
            return text;
        };
        // Prints one array member of the top object, one item at a time. item(i) builds only the
        // i-th record, so the whole list is never held as JSON. An empty list prints as [], and
        // every list ends with a comma because summary is always the last key.
        auto list = [&](const char* key, size_t count, const std::function<nlohmann::json(size_t)>& item) {
            std::cout << "  \"" << key << "\": ";
            if (count == 0) {
                std::cout << "[],\n";
                return;
            }
            std::cout << "[\n";
            for (size_t i = 0; i < count; ++i) std::cout << "    " << dump(item(i), 4) << (i + 1 < count ? ",\n" : "\n");
            std::cout << "  ],\n";
        };
        auto value = [&](const char* key, const nlohmann::json& j, bool last = false) {
            std::cout << "  \"" << key << "\": " << dump(j, 2) << (last ? "\n" : ",\n");
        };
        // Indexed by an outcome's result. A value outside 0 to 3 prints as "unknown".
        static const char* const results[] = {"done", "in destination", "not changed", "partly done"};
        std::cout << "{\n";
        // Keys are written in alphabetical order, the same order nlohmann::json's default object
        // would dump them in.
        value("action", driver.Action() == ScanAction::Wipe       ? "wipe"
                        : driver.Action() == ScanAction::Transfer ? "transfer"
                                                                  : "display");
        value("compared", driver.totalCompared);
        list("duplicates", driver.duplicates.size(), [&](size_t i) { return RecordJson(driver.duplicates[i], false); });
        value("method", driver.comparisonMethod == ComparisonMethod::Light ? "light" : "standard");
        value("notChanged", driver.NotChangedCount());
        list("originals", driver.originals.size(), [&](size_t i) { return RecordJson(driver.originals[i], true); });
        // What the action did with each duplicate it went through.
        list("outcomes", driver.actionOutcomes.size(), [&](size_t i) {
            const STR_ACTION_OUTCOME& o = driver.actionOutcomes[i];
            return nlohmann::json{{"id", o.messageId},
                                  {"result", o.result >= 0 && o.result <= 3 ? results[o.result] : "unknown"},
                                  {"reason", o.reason}};
        });
        value("partlyDone", driver.PartlyDoneCount());
        // The only call with last set, so the object closes without a trailing comma.
        value("summary", driver.lastSummary, true);
        std::cout << "}\n";
    }
    // Stopped by a signal: 4 when a mail file was changed before the stop (partly done),
    // 130 when nothing was.
    if (driver.Stopped() || gStopRequested.load()) {
        bool changed = false;
        for (const STR_ACTION_OUTCOME& o : driver.actionOutcomes)
            changed = changed || o.result == ACTION_DONE || o.result == ACTION_PARTLY_DONE;
        std::cerr << (changed ? "tavixt-cli: stopped; the action had changed mail files before the stop (partly done).\n"
                              : "tavixt-cli: stopped; no mail file was changed.\n");
        if (changed) {
            std::string text = driver.ActionFailureText();
            // Turns each CRLF into LF by erasing the carriage return and searching again from the
            // same place: "a\r\nb\r\n" becomes "a\nb\n".
            for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
            std::cerr << text;
        }
        return changed ? kExitPartly : kExitStoppedUnchanged;
    }
    // Whatever the action did not finish is said on stderr too, and in the exit code.
    if (driver.NotChangedCount() + driver.PartlyDoneCount() > 0) {
        std::string text = driver.ActionFailureText();
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
        std::cerr << "tavixt-cli: partly done:\n" << text;
        return kExitPartly;
    }
    return kExitOk;
}

CommandRegistration registration(5, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new ScanOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("scan", "Find duplicate messages in the checked mailfolders (the main job)");
    AddProfileOption(sub, opt->profiles);
    // Repeatable: CLI11 appends each --check value to the vector.
    sub->add_option("--check", opt->check, "Scan this mailfolder file in this run (repeatable; replaces the stored checks)")
        ->type_name("FILE");
    sub->add_flag("--all", opt->all, "Scan every mailfolder of the tree in this run");
    sub->add_option("--method", opt->method, "Comparison method for this run")->check(CLI::IsMember({"standard", "light"}));
    sub->add_option("--action", opt->action, "Action on duplicates for this run")
        ->check(CLI::IsMember({"display", "wipe", "transfer"}));
    sub->add_option("--destination", opt->destination, "Destination mailfolder file of the transfer action")
        ->type_name("FILE");
    sub->add_flag("--yes", opt->yes, "Change mail files without asking (wipe and transfer)");
    sub->footer("Exit codes: 0 done; 2 refused or bad input (also: another wipe or transfer runs in the profile);\n"
                "3 Thunderbird is running; 4 partly done: some duplicates were not wiped or transferred\n"
                "(how many and why on stderr and in the summary), or stopped after some were;\n"
                "130 stopped (SIGINT or SIGTERM) before anything was changed.");
    sub->add_flag("--json", opt->json, "Print one JSON object with the results instead of the log texts");
    sub->add_flag("--quiet", opt->quiet, "No progress line");
    sub->add_flag("--progress", opt->progress, "Progress line on stderr even when it is not a terminal");
    // Range(0, 4) rejects other values at parse time, so RunScan only ever sees -1 or a value from
    // 0 to 4.
    sub->add_option("--speed", opt->speed, "Scanning speed for this run, 0 (gentlest) to 4 (fastest)")
        ->check(CLI::Range(0, 4));
    // RunScan's result is stored in ctx.exitCode.
    sub->callback([opt, &ctx] { ctx.exitCode = RunScan(ctx, *opt); });
});

}  // namespace
