// tavixt-cli tree / check / uncheck / prioritize: the mailfolder tree and its check states,
// kept in Stats.xml and MailfoldersPrioritized.lst as the GUI keeps them.
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CliState.h"
#include "frontend/RunLists.h"
#include "storage/DataFiles.h"
#include "thunderbird/Profiles.h"

namespace {
// Any kind other than KIND_ACCOUNT or KIND_SUBFOLDERS, unknown codes included, is reported as
// "mailfolder".
const char* KindName(int32_t kind) {
    switch (kind) {
        case KIND_ACCOUNT: return "account";
        case KIND_SUBFOLDERS: return "subfolders";
        default: return "mailfolder";
    }
}

// Filled by CLI11 while the command line is parsed; overrides holds the values of the profile
// option and goes to LoadCliState unchanged.
struct TreeOptions {
    bool json = false;
    std::vector<std::string> overrides;
};

// Lists app.mailfolderTable in table order after LoadCliState has filled it. No CMailfolderTree is
// built, because nothing is checked or found here; a failed load ends with kExitUsage and prints
// nothing on stdout.
void RunTree(CliContext& ctx, const TreeOptions& o) {
    CTavixTApp app;
    if (!LoadCliState(ctx, o.overrides, app)) {
        ctx.exitCode = kExitUsage;
        return;
    }
    if (o.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& node : app.mailfolderTable)
            list.push_back({{"id", node.id},
                            {"kind", KindName(node.kind)},
                            {"path", node.path},
                            {"displayName", node.displayName},
                            {"accountName", node.accountName},
                            {"checked", node.checked},
                            {"readOnly", node.readOnly != 0}});
        // The arguments are an indent of 2, ensure_ascii false so non-ASCII names stay as UTF-8,
        // and error_handler_t::replace, so invalid UTF-8 in a path or name becomes U+FFFD instead
        // of making dump throw.
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        // Only checked == 1 prints "[x]"; any other value prints "[ ]". A readOnly of 0 adds
        // nothing, kReadOnlySummaryLeaves adds the summary-file note, and any other nonzero value
        // adds the outside-the-mail-folder note.
        for (const auto& node : app.mailfolderTable)
            std::cout << KindName(node.kind) << "\t" << (node.checked == 1 ? "[x]" : "[ ]") << "\t" << node.path
                      << (node.readOnly == 0                        ? ""
                          : node.readOnly == kReadOnlySummaryLeaves ? "\t(read-only: its summary file leaves the profile's mail folder)"
                                                                    : "\t(read-only: outside the profile's mail folder)") << "\n";
        // The text output ends with the same summary of checked mailfolders that check and uncheck
        // print.
        std::cout << CheckedMailfoldersText(app) << "\n";
    }
    ctx.exitCode = kExitOk;
}

// The tree item a command-line path names: as given, or made absolute, with or without a
// final "/"; else the mailfolder that is the same file (a path through a link).
int FindItem(const CTavixTApp& app, const CMailfolderTree& tree, const std::string& given) {
    // The error_code overload of std::filesystem::absolute does not throw. lexically_normal then
    // drops "." and ".." segments by text alone, without touching the disk.
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(given, ec).lexically_normal().string();
    // When absolute fails, the second pass of the loop repeats the given text.
    if (ec) absolute = given;
    // The path as typed is tried before its absolute form, so a tree path that is stored relative
    // still matches.
    for (const std::string& base : {given, absolute}) {
        std::string bare = base;
        while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
        // For "Mail/Inbox//" the candidates are "Mail/Inbox//", "Mail/Inbox" and "Mail/Inbox/".
        // The size > 1 test keeps "/" from being stripped to an empty string.
        for (const std::string& candidate : {base, bare, bare + "/"}) {
            const int item = tree.FindItemByPath(candidate);
            if (item >= 0) return item;
        }
    }
    // Last resort, for a path that reaches a mailfolder through a link: FindMailfolderByFile looks
    // it up by its absolute form.
    STR_MAILFOLDER node;
    if (FindMailfolderByFile(app, absolute, node)) return tree.FindItemByNodeId(node.id);
    // -1 tells RunCheck that the path is not in the tree.
    return -1;
}

struct CheckOptions {
    std::vector<std::string> paths;
    bool all = false;
    bool none = false;
    std::vector<std::string> overrides;
};

// Serves both check (check true) and uncheck (check false). It changes the tree, saves every check
// state to Stats.xml and prints the summary of checked mailfolders.
void RunCheck(CliContext& ctx, const CheckOptions& o, bool check) {
    const bool everything = o.all || o.none;
    // Exactly one of paths or a flag must be given. Both, neither, and --all together with --none
    // are all refused; uncheck has no --none, so its message leaves that flag out.
    if (everything == !o.paths.empty() || (o.all && o.none)) {
        std::cerr << "tavixt-cli: give mailfolder paths, or --all" << (check ? " or --none" : "") << "\n";
        ctx.exitCode = kExitUsage;
        return;
    }
    CTavixTApp app;
    CMailfolderTree tree(app);
    if (!LoadCliState(ctx, o.overrides, app, &tree)) {
        ctx.exitCode = kExitUsage;
        return;
    }
    if (everything) {
        // With uncheck, --all clears everything. With check, --none clears and --all checks
        // everything.
        const bool checkAll = check ? o.all : false;
        if (checkAll) tree.CheckAll();
        else tree.ClearAll();
    } else {
        // Every path is resolved before any check state changes, so one unknown path leaves the
        // tree and Stats.xml as they were.
        std::vector<int> items;
        for (const auto& path : o.paths) {
            const int item = FindItem(app, tree, path);
            if (item < 0) {
                std::cerr << "tavixt-cli: not in the mailfolder tree: " << path << "\n";
                ctx.exitCode = kExitUsage;
                return;
            }
            items.push_back(item);
        }
        for (int item : items) tree.SetNodeCheck(item, check, true);
    }
    // The file name is appended straight to dataFolder, so dataFolder is expected to end with a
    // separator.
    const std::string stats = app.dataFolder + "Stats.xml";
    // A write failure returns kExitFailure, not kExitUsage, because the input itself was valid.
    if (!SaveCheckStates(app.mailfolderTable, stats)) {
        std::cerr << "tavixt-cli: cannot write " << stats << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    std::cout << CheckedMailfoldersText(app) << "\n";
    ctx.exitCode = kExitOk;
}

// Appends the checked mailfolders to the prioritized list, rewrites MailfoldersPrioritized.lst and
// prints only the entries past the list's former size. When nothing was added the file is still
// rewritten and nothing is printed.
void RunPrioritize(CliContext& ctx, const std::vector<std::string>& overrides) {
    CTavixTApp app;
    CMailfolderTree tree(app);
    if (!LoadCliState(ctx, overrides, app, &tree)) {
        ctx.exitCode = kExitUsage;
        return;
    }
    const size_t before = app.prioritizedMailfolders.size();
    tree.PrioritizeChecked();
    const std::string list = app.dataFolder + "MailfoldersPrioritized.lst";
    if (!WriteListFile(app.prioritizedMailfolders, list)) {
        std::cerr << "tavixt-cli: cannot write " << list << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    for (size_t i = before; i < app.prioritizedMailfolders.size(); ++i)
        std::cout << app.prioritizedMailfolders[i] << "\n";
    ctx.exitCode = kExitOk;
}

// The options live in a shared_ptr held by the callback, so they outlive this setup lambda. ctx is
// captured by reference and must live until CLI11 runs the callback, which sets ctx.exitCode. The
// number 51 is the position in --help.
CommandRegistration treeReg(51, [](CLI::App& app, CliContext& ctx) {
    auto options = std::make_shared<TreeOptions>();
    auto* sub = app.add_subcommand("tree", "Print the accounts, sub-folder directories and mailfolders with their check states");
    sub->add_flag("--json", options->json, "Print a JSON array");
    AddProfileOption(sub, options->overrides);
    sub->callback([&ctx, options] { RunTree(ctx, *options); });
});

CommandRegistration checkReg(52, [](CLI::App& app, CliContext& ctx) {
    auto options = std::make_shared<CheckOptions>();
    auto* sub = app.add_subcommand("check", "Check mailfolders (or accounts, sub-folder directories) in the tree; saved in Stats.xml");
    sub->add_option("paths", options->paths, "Paths as the tree command prints them");
    sub->add_flag("--all", options->all, "Check All");
    sub->add_flag("--none", options->none, "Clear All");
    AddProfileOption(sub, options->overrides);
    sub->callback([&ctx, options] { RunCheck(ctx, *options, true); });
});

// Has no --none flag, so RunCheck's rejection of --all together with --none can only arise for
// check.
CommandRegistration uncheckReg(53, [](CLI::App& app, CliContext& ctx) {
    auto options = std::make_shared<CheckOptions>();
    auto* sub = app.add_subcommand("uncheck", "Uncheck items of the tree; saved in Stats.xml");
    sub->add_option("paths", options->paths, "Paths as the tree command prints them");
    sub->add_flag("--all", options->all, "Clear All");
    AddProfileOption(sub, options->overrides);
    sub->callback([&ctx, options] { RunCheck(ctx, *options, false); });
});

// Takes no paths: PrioritizeChecked works from the check states saved by earlier check commands.
CommandRegistration prioritizeReg(54, [](CLI::App& app, CliContext& ctx) {
    auto overrides = std::make_shared<std::vector<std::string>>();
    auto* sub = app.add_subcommand("prioritize", "Prioritize Checked: add the checked mailfolders to MailfoldersPrioritized.lst");
    AddProfileOption(sub, *overrides);
    sub->callback([&ctx, overrides] { RunPrioritize(ctx, *overrides); });
});
}  // namespace
