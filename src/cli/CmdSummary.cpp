// tavixt-cli summary FILE.msf [--json]: the records the summary reader makes from a
// Thunderbird summary file, each checked against the mailfolder file beside it: whether a
// separator line starts at its offset, and whether the message there is the one it names.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/MailfolderNode.h"
#include "mailstore/MorkParser.h"
#include "mailstore/StoredMessage.h"
#include "mailstore/SummaryReader.h"
#include "platform/FileIo.h"

namespace {

struct SummaryOptions {
    std::string file;
    bool json = false;
};

int RunSummary(const SummaryOptions& options) {
    // Only the records' numbers are needed, not an application's state.
    CRecordIds ids;
    // A name that MakeMailfolderNode recognises already yields a mailfolder node, with its own
    // path and summaryPath.
    STR_MAILFOLDER node = MakeMailfolderNode(ids, options.file, -1, "");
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
    if (ReadSummary(ids, node, records) < 0) {
        std::cerr << "tavixt-cli: cannot read the summary file " << options.file << "\n";
        return kExitUsage;
    }

    // The checks a scan makes before it uses a row.
    CFile mailfolder;
    // A mailfolder that cannot be opened does not stop the listing; every separator and match
    // check then reads false.
    const bool mailfolderOpen = mailfolder.Open(node.path, CFile::Mode::Read);
    // These are char vectors rather than vector<bool>, one entry per record in record order, and
    // they are indexed alongside records below.
    std::vector<char> separators, matches;
    for (const auto& m : records) {
        separators.push_back(mailfolderOpen && SeparatorStartsAt(mailfolder, m.offset));
        // ConfirmSummaryRecord works on a copy, so the listed values stay as the summary reader
        // produced them.
        STR_MESSAGE checked = m;
        matches.push_back(mailfolderOpen && ConfirmSummaryRecord(mailfolder, checked, nullptr));
    }
    mailfolder.Close();

    if (options.json) {
        nlohmann::json array = nlohmann::json::array();
        for (size_t i = 0; i < records.size(); ++i) {
            const STR_MESSAGE& m = records[i];
            array.push_back({{"messageKey", m.messageKey},
                             {"offset", m.offset},
                             {"size", m.size},
                             {"date", m.date},
                             {"messageId", m.messageId},
                             {"from", m.from},
                             {"subject", m.subject},
                             {"separatorAtOffset", separators[i] != 0},
                             {"namesItsMessage", matches[i] != 0}});
        }
        std::cout << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }

    std::cout << "Summary file: " << node.summaryPath << "\n"
              << "Mailfolder:   " << node.path << "\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const STR_MESSAGE& m = records[i];
        char numbers[200];
        // The date is printed as eight hex digits, and the fixed buffer truncates the line if the
        // key is very long.
        std::snprintf(numbers, sizeof numbers, "key %-6s offset %-10lld size %-8lld date %08X separator %-3s matches %-3s",
                      m.messageKey.c_str(), static_cast<long long>(m.offset), static_cast<long long>(m.size),
                      static_cast<unsigned>(m.date), separators[i] ? "yes" : "no", matches[i] ? "yes" : "no");
        std::cout << numbers << " <" << m.messageId << "> " << m.from << " | " << m.subject << "\n";
    }
    std::cout << records.size() << (records.size() == 1 ? " record" : " records");
    // ConfirmSummaryRecords also gets a copy, and why receives the reason when it rejects the
    // records.
    MessageArray checked = records;
    std::string why;
    // Staleness is checked first; the per-record confirmation is reported only for a summary that
    // is not stale.
    if (IsSummaryStale(node.summaryPath, node.path))
        std::cout << "; the summary is stale or unusable: the mailfolder file would be read instead";
    else if (!ConfirmSummaryRecords(node.path, checked, 0, &why))
        std::cout << "; the summary matches the mailfolder file's size, but " << why
                  << ": the mailfolder file would be read instead";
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
