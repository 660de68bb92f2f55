// tavixt-cli server accounts|scan|undo: the server tool on the command line. Duplicates in the
// IMAP accounts of the profiles, moved to the Trash on the server (or flagged deleted).
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CliState.h"
#include "cli/Commands.h"
#include "compare/Signature.h"
#include "core/ScanThrottle.h"
#include "core/TavixTApp.h"
#include "scan/ServerScan.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/Profiles.h"

namespace {

// Drives the IMAP server scan from the command line through three subcommands that share one
// ServerOptions. accounts only lists what LoadAccounts finds. scan opens a ServerRun and builds a
// CServerScan whose connector asks for passwords and accepts the given fingerprints. It then
// scans, reports per-account sign-in problems, and after confirmation lets Act move or mark the
// duplicates. undo gives CServerScan::Undo the same journal path in the data folder that scan
// sets. Output is plain lines or one JSON object.
struct ServerOptions {
    std::vector<std::string> profiles;
    std::vector<std::string> accounts;
    std::vector<std::string> folders;
    std::vector<std::string> fingerprints;
    std::string passwordFile;
    std::string method;
    std::string action = "display";
    bool noSummaries = false;
    bool allowPlain = false;
    bool yes = false;
    bool json = false;
    bool progress = false;
};

// Shows the Activity pane's text as one redrawn stderr line of at most 100 characters when show is
// set. The other IScanObserver calls keep the base class's behaviour.
class CServerObserver : public IScanObserver {
public:
    explicit CServerObserver(bool show) : show(show) {}
    void StatusText(int pane, const std::string& text) override {
        if (show && pane == pane::Activity) std::cerr << "\r\x1b[K" << text.substr(0, 100) << std::flush;
    }
    // Clears the progress line. It is called once the scan returns, before any output.
    void Finish() {
        if (show) std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    bool show;
};

// The password from the file's first line, or asked on the terminal without echo.
bool ReadPassword(const ServerOptions& o, const STR_IMAP_ACCOUNT& account, std::string& password) {
    // The file is read in binary mode, so a CRLF line keeps its "\r", which is stripped below. An
    // unreadable file or an empty first line gives false.
    if (!o.passwordFile.empty()) {
        std::ifstream in(o.passwordFile, std::ios::binary);
        if (!in || !std::getline(in, password)) return false;
        if (!password.empty() && password.back() == '\r') password.pop_back();
        return !password.empty();
    }
    // Without a file the password must be typed, and that needs a terminal on stdin.
    if (!isatty(STDIN_FILENO)) return false;
    std::cerr << "Password for " << AccountLabel(account) << ": " << std::flush;
    termios saved{};
    // Echo is off only for the read, and the saved settings are put back right after, even when
    // getline fails. The newline is printed because the typed Enter was not echoed.
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
    return read && !password.empty();
}

bool Confirm(const std::string& question) {
    // Only y, Y and yes count as yes. No terminal on stdin, or end of input, means no.
    if (!isatty(STDIN_FILENO)) return false;
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

// The accounts of the profiles: those given with --profile only, else the stored collection.
std::vector<STR_IMAP_ACCOUNT> LoadAccounts(const CliContext& ctx, const ServerOptions& o, CTavixTApp& app, bool& ok) {
    // ok turns false only for a --profile folder that does not exist. An empty result with ok
    // still true means no account was found or none matched --account.
    ok = true;
    std::vector<std::string> profiles;
    if (o.profiles.empty()) {
        LoadCliProfiles(ctx, app);
        profiles = app.profiles;
    } else {
        for (const auto& folder : o.profiles) {
            if (!DirectoryExists(folder)) {
                std::cerr << "tavixt-cli: profile folder not found: " << folder << "\n";
                ok = false;
                return {};
            }
            profiles.push_back(CliFolderPath(folder));
        }
    }
    std::vector<STR_IMAP_ACCOUNT> all = FindImapAccounts(profiles);
    if (o.accounts.empty()) return all;
    std::vector<STR_IMAP_ACCOUNT> chosen;
    // The result keeps the order of FindImapAccounts, not the order of --account. An account
    // matches by name, server key or user@host. break adds it once even when several --account
    // values match it. Values that match nothing are dropped without a message.
    for (const auto& a : all)
        for (const auto& wanted : o.accounts)
            if (wanted == a.name || wanted == a.serverKey || wanted == a.user + "@" + a.host) {
                chosen.push_back(a);
                break;
            }
    return chosen;
}

nlohmann::json AccountJson(const STR_IMAP_ACCOUNT& a) {
    return {{"name", a.name},       {"server", a.serverKey},  {"host", a.host},
            {"port", a.port},       {"user", a.user},         {"socketType", a.socketType},
            {"authMethod", a.authMethod}, {"profile", a.profileFolder}, {"offlineFolder", a.offlineFolder},
            {"trash", a.trashFolderName}, {"supported", a.refusal.empty()}, {"refusal", a.refusal}};
}

nlohmann::json MessageJson(const CServerScan& scan, const STR_MESSAGE& m) {
    // s is null when a record has no server message; account and folder are then empty and uid and
    // uidValidity are 0. duplicateCount appears only when above 0, and originalId only when not 0.
    const STR_SERVER_MESSAGE* s = scan.MessageOfRecord(m.id);
    nlohmann::json j = {{"id", m.id},
                        {"account", s ? scan.Accounts()[static_cast<size_t>(s->account)].name : ""},
                        {"folder", s ? s->folder : ""},
                        {"uid", s ? s->uid : 0},
                        {"uidValidity", s ? s->uidValidity : 0},
                        {"messageId", std::string(m.messageId)},
                        {"size", m.size},
                        {"subject", std::string(m.subject)},
                        {"from", std::string(m.from)},
                        {"date", std::string(m.dateText)}};
    if (m.duplicateCount > 0) j["duplicateCount"] = m.duplicateCount;
    if (m.originalId != 0) j["originalId"] = m.originalId;
    return j;
}

nlohmann::json OutcomesJson(const CServerScan& scan, const std::vector<STR_SERVER_OUTCOME>& outcomes) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& o : outcomes)
        list.push_back({{"id", o.recordId},
                        {"account", o.account >= 0 ? scan.Accounts()[static_cast<size_t>(o.account)].name : ""},
                        {"folder", o.folder},
                        {"uid", o.uid},
                        {"done", ServerOutcomeDone(o.outcome)},
                        {"outcome", static_cast<int>(o.outcome)},
                        {"text", ServerOutcomeText(o.outcome)}});
    return list;
}

// Counts of outcomes by their text, for the summary lines.
std::string OutcomeLines(const std::vector<STR_SERVER_OUTCOME>& outcomes) {
    // A std::map, so the lines come out sorted by text. Outcomes with texts B, A, B give "1
    // messages: A" and then "2 messages: B".
    std::map<std::string, int64_t> counts;
    for (const auto& o : outcomes) counts[ServerOutcomeText(o.outcome)] += 1;
    std::string text;
    for (const auto& [what, count] : counts) text += std::to_string(count) + " messages: " + what + "\n";
    return text;
}

STR_SERVER_CONNECTOR ConnectorOf(const ServerOptions& o) {
    STR_SERVER_CONNECTOR c;
    // The lambda captures o by reference, so the options must outlive the connector. The
    // registration's heap options meet this.
    c.password = [&o](const STR_IMAP_ACCOUNT& a, std::string& password) { return ReadPassword(o, a, password); };
    c.acceptedFingerprints = o.fingerprints;
    c.allowPlain = o.allowPlain;
    return c;
}

// Fills out["accounts"] with every account of the scan plus its sign-in result, and for a failed
// sign-in the problem text and any certificate fingerprint. accountReports is indexed like
// Accounts(). Returns kExitOk when at least one account signed in, and kExitUsage when none did or
// there are none.
int AccountsExit(const CServerScan& scan, nlohmann::json& out) {
    auto& list = out["accounts"] = nlohmann::json::array();
    bool any = false;
    for (size_t i = 0; i < scan.Accounts().size(); ++i) {
        nlohmann::json j = AccountJson(scan.Accounts()[i]);
        const auto& r = scan.accountReports[i];
        j["signedIn"] = r.status == ImapStatus::Ok;
        if (r.status != ImapStatus::Ok) {
            j["problem"] = r.text;
            if (!r.fingerprint.empty()) j["fingerprint"] = r.fingerprint;
        }
        any = any || r.status == ImapStatus::Ok;
        list.push_back(j);
    }
    return any ? kExitOk : kExitUsage;
}

// Lists accounts without connecting: "supported" only means the refusal text is empty. Returns
// kExitOk even when no account is found, after saying so.
int RunAccounts(const CliContext& ctx, const ServerOptions& o) {
    CTavixTApp app;
    bool ok = true;
    const auto accounts = LoadAccounts(ctx, o, app, ok);
    if (!ok) return kExitUsage;
    if (o.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& a : accounts) list.push_back(AccountJson(a));
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (const auto& a : accounts) {
            std::cout << AccountLabel(a) << "\t"
                      << (a.socketType == 3 ? "TLS" : a.socketType == 0 ? "plain" : "STARTTLS") << "\t"
                      << (a.refusal.empty() ? "supported" : "not supported: " + a.refusal) << "\n";
        }
        if (accounts.empty()) std::cout << "No IMAP accounts in the profiles.\n";
    }
    return kExitOk;
}

// What a scan and an undo both start from: the data folder's settings and the accounts asked for.
struct ServerRun {
    CTavixTApp app;
    SettingsStore store;
    std::vector<STR_IMAP_ACCOUNT> accounts;
};

// Settings and lists are loaded before the accounts, and RunServerScan reads the stored comparison
// method from them. Returns false only when a --profile folder is missing.
bool OpenServerRun(const CliContext& ctx, const ServerOptions& o, ServerRun& run) {
    SetUpStorage(run.app, run.store, ctx.dataDir);
    LoadSettingsAndLists(run.app, run.store);
    bool ok = true;
    run.accounts = LoadAccounts(ctx, o, run.app, ok);
    return ok;
}

// Counts the outcomes whose ServerOutcomeDone is true; an empty list gives 0.
int64_t CountDone(const std::vector<STR_SERVER_OUTCOME>& outcomes) {
    int64_t done = 0;
    for (const auto& oc : outcomes) done += ServerOutcomeDone(oc.outcome) ? 1 : 0;
    return done;
}

// Exit codes: kExitUsage for bad options, no accounts, no sign-in or a declined question.
// kExitFailure when the scan failed although some account signed in. kExitPartly when any account
// failed or any outcome was not done. Otherwise kExitOk.
int RunServerScan(const CliContext& ctx, const ServerOptions& o) {
    ServerRun run;
    if (!OpenServerRun(ctx, o, run)) return kExitUsage;
    if (run.accounts.empty()) {
        std::cerr << "tavixt-cli: no IMAP account to scan\n";
        return kExitUsage;
    }
    ServerAction action = ServerAction::Display;
    // --action is checked here rather than by CLI11, so a wrong word is reported only after the
    // accounts were loaded.
    if (o.action == "move") action = ServerAction::MoveToTrash;
    else if (o.action == "mark") action = ServerAction::MarkDeleted;
    else if (o.action != "display") {
        std::cerr << "tavixt-cli: --action must be display, move or mark\n";
        return kExitUsage;
    }
    // An empty --method keeps the stored comparison method.
    ComparisonMethod method = run.app.settings.comparisonMethod;
    if (o.method == "light") method = ComparisonMethod::Light;
    else if (o.method == "standard") method = ComparisonMethod::Standard;
    else if (!o.method.empty()) {
        std::cerr << "tavixt-cli: --method must be standard or light\n";
        return kExitUsage;
    }
    // Progress shows with --progress, or when stderr is a terminal and --json was not given.
    CServerObserver observer(o.progress || (!o.json && isatty(STDERR_FILENO)));
    CServerScan scan(run.app, observer, run.accounts, ConnectorOf(o));
    scan.method = method;
    scan.useSummaries = !o.noSummaries;
    scan.onlyFolders = o.folders;
    scan.journalPath = ServerJournalPath(run.app.dataFolder);
    const bool scanned = scan.Scan();
    observer.Finish();
    nlohmann::json out;
    // Also builds the accounts part of the JSON output, which is printed only at the end.
    int exitCode = AccountsExit(scan, out);
    for (size_t i = 0; i < scan.Accounts().size(); ++i)
        if (scan.accountReports[i].status != ImapStatus::Ok)
            std::cerr << AccountLabel(scan.Accounts()[i]) << ": " << scan.accountReports[i].text << "\n";
    // If some account signed in but the scan still failed, the result is kExitFailure. If no
    // account signed in, it stays kExitUsage as AccountsExit returned.
    if (!scanned) return exitCode == kExitOk ? kExitFailure : exitCode;
    // Some accounts scanned, others not: part of what was asked was done.
    for (const auto& report : scan.accountReports)
        if (report.status != ImapStatus::Ok) exitCode = kExitPartly;

    std::vector<STR_SERVER_OUTCOME> outcomes;
    // With display or no duplicates, nothing is asked and outcomes stays empty, so done equals its
    // size of 0 and the run is not marked partial here.
    if (action != ServerAction::Display && !scan.duplicates.empty()) {
        const std::string what = action == ServerAction::MoveToTrash ? "Move" : "Mark";
        // --yes skips the question. Otherwise Confirm needs a terminal, so a non-interactive run
        // without --yes changes nothing and returns kExitUsage.
        if (!o.yes && !Confirm(what + " " + std::to_string(scan.duplicates.size()) + " duplicated messages on the server?")) {
            std::cerr << "tavixt-cli: nothing changed (give --yes to act without asking)\n";
            return kExitUsage;
        }
        outcomes = scan.Act(action);
    }
    const int64_t done = CountDone(outcomes);
    // One outcome not done is enough: 5 outcomes with 4 done gives kExitPartly.
    if (done < static_cast<int64_t>(outcomes.size())) exitCode = kExitPartly;

    if (o.json) {
        auto& folders = out["folders"] = nlohmann::json::array();
        for (const auto& f : scan.folderReports)
            folders.push_back({{"account", scan.Accounts()[static_cast<size_t>(f.account)].name},
                               {"folder", f.folder},
                               {"uidValidity", f.uidValidity},
                               {"messages", f.messages},
                               {"compared", f.compared},
                               {"duplicates", f.duplicates},
                               {"source", f.source},
                               {"problem", f.problem}});
        auto& originals = out["originals"] = nlohmann::json::array();
        for (const auto& m : scan.originals) originals.push_back(MessageJson(scan, m));
        auto& duplicates = out["duplicates"] = nlohmann::json::array();
        for (const auto& m : scan.duplicates) duplicates.push_back(MessageJson(scan, m));
        out["outcomes"] = OutcomesJson(scan, outcomes);
        // notChanged is the number of outcomes minus those done. With display, both changed and
        // notChanged are 0.
        out["summary"] = {{"method", method == ComparisonMethod::Light ? "light" : "standard"},
                          {"compared", scan.totalCompared},
                          {"originals", scan.originals.size()},
                          {"duplicates", scan.duplicates.size()},
                          {"changed", done},
                          {"notChanged", static_cast<int64_t>(outcomes.size()) - done}};
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (const auto& f : scan.folderReports)
            std::cout << scan.Accounts()[static_cast<size_t>(f.account)].name << "/" << f.folder << ": " << f.messages
                      << " messages, " << f.duplicates << " duplicates"
                      << (f.source.empty() ? "" : " (from " + f.source + ")")
                      << (f.problem.empty() ? "" : " - " + f.problem) << "\n";
        std::cout << "Compared: " << scan.totalCompared << " messages; duplicates: " << scan.duplicates.size() << "\n";
        for (const auto& d : scan.duplicates) {
            const STR_SERVER_MESSAGE* s = scan.MessageOfRecord(d.id);
            // A duplicate with no server message prints an empty folder and UID 0.
            std::cout << "  " << (s ? s->folder : "") << " UID " << (s ? s->uid : 0) << "\t" << std::string(d.subject) << "\n";
        }
        std::cout << OutcomeLines(outcomes);
    }
    // On a partial run the outcome counts also go to stderr, next to the sign-in problems printed
    // earlier.
    if (exitCode == kExitPartly) std::cerr << OutcomeLines(outcomes);
    return exitCode;
}

// Undo works from the journal in the data folder, and no progress is shown. An empty outcome list
// means there was nothing to take back and gives kExitUsage. Otherwise any outcome not done gives
// kExitPartly.
int RunServerUndo(const CliContext& ctx, const ServerOptions& o) {
    ServerRun run;
    if (!OpenServerRun(ctx, o, run)) return kExitUsage;
    CServerObserver observer(false);
    CServerScan scan(run.app, observer, run.accounts, ConnectorOf(o));
    scan.journalPath = ServerJournalPath(run.app.dataFolder);
    const auto outcomes = scan.Undo();
    if (outcomes.empty()) {
        std::cerr << "Nothing to undo on the server.\n";
        return kExitUsage;
    }
    const int64_t done = CountDone(outcomes);
    if (o.json) {
        nlohmann::json out;
        // Called only to fill the accounts part of the JSON; its exit code is not used for undo.
        AccountsExit(scan, out);
        out["outcomes"] = OutcomesJson(scan, outcomes);
        out["summary"] = {{"restored", done}, {"notRestored", static_cast<int64_t>(outcomes.size()) - done}};
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::cout << OutcomeLines(outcomes);
    }
    return done == static_cast<int64_t>(outcomes.size()) ? kExitOk : kExitPartly;
}

// Shared by accounts, scan and undo. The values are matched against each account in LoadAccounts.
void AddAccountOption(CLI::App* sub, std::vector<std::string>& accounts) {
    sub->add_option("--account", accounts, "Only this account (its name in Thunderbird or its server key, such as server1; repeatable)")
        ->type_name("NAME");
}

// The options that scan and undo share. Both subcommands bind to the same ServerOptions fields.
void AddConnectionOptions(CLI::App* sub, ServerOptions& o) {
    AddProfileOption(sub, o.profiles);
    AddAccountOption(sub, o.accounts);
    sub->add_option("--password-file", o.passwordFile,
                    "Read the password from the first line of FILE (otherwise it is asked on the terminal)")
        ->type_name("FILE");
    sub->add_option("--accept-fingerprint", o.fingerprints,
                    "Accept a server certificate that cannot be verified when its SHA-256 fingerprint is this (repeatable)")
        ->type_name("SHA256");
    sub->add_flag("--allow-plain", o.allowPlain, "Connect to accounts set up without any encryption (password sent in clear)");
    sub->add_flag("--json", o.json, "Print one JSON object");
}

CommandRegistration registration(90, [](CLI::App& app, CliContext& ctx) {
    auto* o = new ServerOptions;  // lives for the whole run, like the parsed options
    auto* sub = app.add_subcommand("server", "The server tool: duplicates in the IMAP accounts, moved to the Trash on the server");
    auto* accounts = sub->add_subcommand("accounts", "List the IMAP accounts of the profiles and whether the tool can sign in to them");
    AddProfileOption(accounts, o->profiles);
    AddAccountOption(accounts, o->accounts);
    accounts->add_flag("--json", o->json, "Print a JSON array");
    auto* scan = sub->add_subcommand("scan", "Find duplicates on the server and (with --action) move them to the Trash or mark them deleted");
    AddConnectionOptions(scan, *o);
    scan->add_option("--folder", o->folders, "Only this server folder (repeatable; default: every folder but the Trash)")
        ->type_name("NAME");
    scan->add_option("--method", o->method, "standard or light (default: the stored comparison method)")->type_name("METHOD");
    scan->add_option("--action", o->action, "display (default), move (to the Trash) or mark (flag as deleted)")->type_name("ACTION");
    scan->add_flag("--no-summaries", o->noSummaries, "Light: fetch the headers from the server even where a fresh offline summary exists");
    scan->add_flag("--yes", o->yes, "Act without asking");
    scan->add_flag("--progress", o->progress, "Print progress lines on stderr");
    auto* undo = sub->add_subcommand("undo", "Take back the last server action (moves back from the Trash, removes the deleted marks)");
    AddConnectionOptions(undo, *o);
    // Exactly one of accounts, scan and undo must be given, so only one callback runs with the
    // shared options.
    sub->require_subcommand(1);
    accounts->callback([&ctx, o] { ctx.exitCode = RunAccounts(ctx, *o); });
    scan->callback([&ctx, o] { ctx.exitCode = RunServerScan(ctx, *o); });
    undo->callback([&ctx, o] { ctx.exitCode = RunServerUndo(ctx, *o); });
});

}  // namespace
