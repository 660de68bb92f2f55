// tavixt-cli explain MAILFOLDER:OFFSET MAILFOLDER:OFFSET: why a scan with the stored settings
// takes two messages for duplicates, or not, with what fed each signature word side by side.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CliState.h"
#include "cli/Commands.h"
#include "platform/FileIo.h"
#include "core/TavixTApp.h"
#include "frontend/ExplanationText.h"
#include "scan/Explain.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"

namespace {

// Filled by CLI11 when the explain subcommand is parsed, then read by RunExplain.
struct ExplainOptions {
    std::vector<std::string> profiles;
    std::string first;
    std::string second;
    std::string method;
    bool json = false;
};

// MAILFOLDER:OFFSET, split at the last colon (paths may hold colons).
bool ParseRef(const std::string& text, STR_STORED_MESSAGE_REF& ref) {
    // The path must be non-empty and digits must follow the last colon. "/m/Inbox:1234" gives path
    // "/m/Inbox" and offset 1234, while ":5" and "/m/Inbox:" fail.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    const std::string number = text.substr(colon + 1);
    // Only decimal digits are allowed, so signs and spaces that strtoll would accept are refused.
    for (char c : number)
        if (c < '0' || c > '9') return false;
    // errno is cleared first so that an ERANGE from a number too big for long long, such as twenty
    // nines, can be told apart.
    errno = 0;
    char* end = nullptr;
    const long long offset = std::strtoll(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    std::error_code ec;
    // Made absolute and normalised, as CliFolderPath does for folders; if that fails, the text
    // before the colon is used as given.
    ref.path = std::filesystem::absolute(text.substr(0, colon), ec).lexically_normal().string();
    if (ec) ref.path = text.substr(0, colon);
    ref.offset = offset;
    return true;
}

const char* SelectionName(NameSelection mode) {
    switch (mode) {
        case NameSelection::None: return "none";
        case NameSelection::OnlyListed: return "only";
        case NameSelection::AllExceptListed: return "all except";
        // Any other value is printed as "all".
        default: return "all";
    }
}

// One message side as JSON; the record fields and the signature appear only when the side was
// prepared.
nlohmann::json SideJson(const STR_EXPLAIN_SIDE& side, const char* label, bool light) {
    nlohmann::json j = {{"label", label},
                        {"mailfolder", side.ref.path},
                        {"offset", side.ref.offset},
                        {"inTree", side.inTree},
                        {"accountKnown", side.accountKnown},
                        {"account", side.accountKnown ? nlohmann::json(side.accountName) : nlohmann::json(nullptr)},
                        {"checked", side.checked},
                        {"fromSummary", side.fromSummary},
                        {"scanOrder", side.scanOrder},
                        {"found", side.found},
                        {"prepared", side.prepared},
                        {"passesFilters", side.passesFilters},
                        {"compared", side.compared},
                        {"notComparedReason", side.notComparedReason}};
    if (side.prepared) {
        const STR_MESSAGE& m = side.record;
        j["size"] = m.size;
        j["messageId"] = m.messageId;
        j["from"] = m.from;
        j["subject"] = m.subject;
        j["to"] = m.to;
        j["cc"] = m.cc;
        j["bcc"] = m.bcc;
        j["dateText"] = m.dateText;
        // Standard prints the record's own signature. Light prints the detail words only once
        // detailReady is set, and otherwise leaves the key out.
        const auto& words = !light ? m.signature : side.detail.words;
        if (!light || side.detailReady) {
            nlohmann::json list = nlohmann::json::array();
            for (uint32_t w : words) {
                char hex[9];
                // Eight uppercase hex digits per word, so 255 gives "000000FF"; the ninth byte
                // holds the terminating null.
                std::snprintf(hex, sizeof hex, "%08X", w);
                list.push_back(hex);
            }
            j["signature"] = list;
        }
    }
    return j;
}

void PrintJson(const STR_EXPLANATION& e) {
    const auto& s = e.settings;
    nlohmann::json out;
    out["verdict"] = ExplainVerdictText(e.verdict);
    out["reason"] = e.reason;
    const bool light = s.method == ComparisonMethod::Light;
    out["method"] = light ? "light" : "standard";
    out["settings"] = {{"compareHeaders", SelectionName(s.compareHeaders)},
                       {"headerNames", s.headerNames},
                       {"compareAttachments", SelectionName(s.compareAttachments)},
                       {"attachmentNames", s.attachmentNames},
                       {"trimTextLeading", s.trimTextLeading == 1},
                       {"trimTextTrailing", s.trimTextTrailing == 1},
                       {"crossMailfolders", CrossesMailfolders(s.crossScope)},
                       {"crossAccounts", CrossesAccounts(s.crossScope)},
                       {"lightAlternative", static_cast<int>(s.lightAlternative)},  // the stored number
                       {"filterMatch", static_cast<int>(s.filterMatch)},  // the stored number
                       {"filters", s.filters}};
    out["messages"] = {SideJson(e.sides[0], "A", light), SideJson(e.sides[1], "B", light)};
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : e.rows)
        rows.push_back({{"section", row.section},
                        {"label", row.label},
                        {"a", row.presentA ? nlohmann::json(row.a) : nlohmann::json(nullptr)},
                        {"b", row.presentB ? nlohmann::json(row.b) : nlohmann::json(nullptr)},
                        {"equal", row.equal},
                        {"counts", row.counts},
                        {"note", row.note}});
    out["rows"] = rows;
    // Indented by two, with non-ASCII kept as is and invalid UTF-8 replaced instead of making dump
    // throw.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

int RunExplain(const CliContext& ctx, const ExplainOptions& opt) {
    STR_STORED_MESSAGE_REF a, b;
    // Pairs of references, so each ParseRef writes straight into a or b.
    for (const auto& [text, ref] : {std::pair<const std::string&, STR_STORED_MESSAGE_REF&>{opt.first, a},
                                    std::pair<const std::string&, STR_STORED_MESSAGE_REF&>{opt.second, b}}) {
        if (!ParseRef(text, ref)) {
            std::cerr << "tavixt-cli: expected MAILFOLDER:OFFSET with a decimal offset, got \"" << text << "\"\n";
            return kExitUsage;
        }
    }
    // A named file that is missing or cannot be read is a refused request, not an explanation.
    for (const STR_STORED_MESSAGE_REF* ref : {&a, &b}) {
        // Each file is opened only as a check and closed at once; a negative handle means it could
        // not be opened.
        const intptr_t handle = OpenRegularFileForReading(ref->path);
        if (handle < 0) {
            std::cerr << "tavixt-cli: cannot read the mailfolder " << ref->path << "\n";
            return kExitUsage;
        }
        CloseFileHandle(handle);
    }
    // The stored settings, lists and tree as a scan would use them; nothing is written.
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    LoadSettingsAndLists(app, store);
    // LoadCliState keeps the data folder InspectStorage already set and fills it only when it is
    // empty.
    if (!LoadCliState(ctx, opt.profiles, app)) return kExitUsage;
    // The stored method is the default. --method, restricted by IsMember to these two names,
    // overrides it.
    ComparisonMethod method = app.settings.comparisonMethod;
    if (opt.method == "standard") method = ComparisonMethod::Standard;
    else if (opt.method == "light") method = ComparisonMethod::Light;

    const STR_EXPLANATION e = ExplainPair(app, a, b, method);
    if (opt.json) PrintJson(e);
    else std::cout << ExplanationText(e);
    // A finished explanation exits OK whether or not the pair are duplicates.
    return kExitOk;
}

// Registered during static initialisation; the number sets this setup's position among the
// subcommands.
CommandRegistration registration(35, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new ExplainOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("explain", "Explain why two messages are duplicates under the stored settings, or not");
    AddProfileOption(sub, opt->profiles);
    // One folder per --profile, so that the two messages after it stay positional.
    sub->get_option("--profile")->allow_extra_args(false);
    sub->add_option("FIRST", opt->first, "The first message: MAILFOLDER:OFFSET (offset of its separator line)")->required();
    sub->add_option("SECOND", opt->second, "The second message: MAILFOLDER:OFFSET")->required();
    sub->add_option("--method", opt->method, "Comparison method for this explanation")
        ->check(CLI::IsMember({"standard", "light"}));
    sub->add_flag("--json", opt->json, "Print one JSON object");
    // Runs after parsing and stores the command's exit code in ctx.exitCode.
    sub->callback([opt, &ctx] { ctx.exitCode = RunExplain(ctx, *opt); });
});

}  // namespace
