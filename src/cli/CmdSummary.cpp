// tavixt-cli summary FILE.msf [--json]: the records the summary reader makes from a
// Thunderbird summary file, each checked against the mailfolder file beside it.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "mailstore/MorkParser.h"
#include "mailstore/SummaryReader.h"

namespace {

struct SummaryOptions {
    std::string file;
    bool json = false;
};

int RunSummary(const SummaryOptions& options) {
    CTavixTApp app;
    STR_MAILFOLDER node = app.MakeMailfolderNode(options.file, -1, "");
    if (node.kind != KIND_MAILFOLDER) {
        // Any other name: the mailfolder is the same path without its extension.
        const size_t dot = options.file.rfind('.');
        const size_t slash = options.file.rfind('/');
        node.kind = KIND_MAILFOLDER;
        node.summaryPath = options.file;
        node.path = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                        ? options.file.substr(0, dot)
                        : options.file;
    }
    MessageArray records;
    if (ReadSummary(app, node, records) < 0) {
        std::cerr << "tavixt-cli: cannot read the summary file " << options.file << "\n";
        return kExitUsage;
    }

    if (options.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& m : records) {
            array.push_back({{"messageKey", m.messageKey},
                             {"offset", m.offset},
                             {"size", m.size},
                             {"date", m.date},
                             {"messageId", m.messageId},
                             {"from", m.from},
                             {"subject", m.subject},
                             {"separatorAtOffset", IsSeparatorAt(node.path, m.offset)}});
        }
        std::cout << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }

    std::cout << "Summary file: " << node.summaryPath << "\n"
              << "Mailfolder:   " << node.path << "\n";
    for (const auto& m : records) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "key %-6s offset %-10lld size %-8lld date %08X separator %-3s",
                      m.messageKey.c_str(), static_cast<long long>(m.offset), static_cast<long long>(m.size),
                      static_cast<unsigned>(m.date), IsSeparatorAt(node.path, m.offset) ? "yes" : "no");
        std::cout << numbers << " <" << m.messageId << "> " << m.from << " | " << m.subject << "\n";
    }
    std::cout << records.size() << (records.size() == 1 ? " record" : " records");
    if (IsSummaryStale(node.summaryPath, node.path))
        std::cout << "; the summary is stale or unusable: the mailfolder file would be read instead";
    else
        std::cout << "; the summary matches the mailfolder file's size";
    std::cout << "\n";
    return kExitOk;
}

CommandRegistration registration(60, [](CLI::App& app, CliContext& ctx) {
    auto options = std::make_shared<SummaryOptions>();
    auto* sub = app.add_subcommand("summary", "List the records read from a Thunderbird summary file (.msf)");
    sub->add_option("FILE", options->file, "The summary file")->required();
    sub->add_flag("--json", options->json, "Print a JSON array");
    sub->callback([&ctx, options] { ctx.exitCode = RunSummary(*options); });
});

}  // namespace
