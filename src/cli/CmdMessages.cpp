// tavixt-cli messages FILE [--json]: the records the mailfolder reader makes.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"

namespace {

// Lists the records that ReadMailfolder produces for one mailfolder file, either as readable
// blocks or as one JSON array. RunMessages builds a node for FILE through the app, reads it using
// the app's record ids, and treats a negative count as a file that could not be opened, which
// gives kExitUsage. The registration binds FILE and --json to heap options, and the callback
// passes them to RunMessages and stores its result in ctx.exitCode.
struct MessagesOptions {
    std::string file;
    bool json = false;
};

int RunMessages(const MessagesOptions& opt) {
    CTavixTApp app;
    // The node is built from FILE with ".msf" appended.
    STR_MAILFOLDER node = app.MakeMailfolderNode(opt.file + ".msf", -1, "");
    MessageArray messages;
    const int count = ReadMailfolder(app.recordIds, node, messages);
    if (count < 0) {
        std::cerr << "tavixt-cli: cannot open the mailfolder file \"" << opt.file << "\"\n";
        return kExitUsage;
    }
    if (opt.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& m : messages)
            list.push_back({{"id", m.id},
                            {"offset", m.offset},
                            {"size", m.size},
                            {"statusOffset", m.statusOffset},
                            {"deleted", m.deleted != 0},
                            {"date", m.date},
                            {"messageId", m.messageId},
                            {"from", m.from},
                            {"subject", m.subject},
                            {"dateText", m.dateText}});
        // error_handler_t::replace puts a replacement character in place of invalid UTF-8 in
        // header texts instead of throwing.
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    for (const auto& m : messages) {
        std::cout << "id " << m.id << "  offset " << m.offset << "  size " << m.size << "  statusOffset "
                  << m.statusOffset << (m.deleted ? "  deleted" : "") << "  date " << m.date << "\n"
                  << "  Message-Id: " << m.messageId << "\n"
                  << "  From: " << m.from << "\n"
                  << "  Subject: " << m.subject << "\n"
                  << "  Date: " << m.dateText << "\n";
    }
    // Printed after the records even when there are none, as "0 messages in FILE"; exactly one
    // record gives the singular "message".
    std::cout << count << (count == 1 ? " message" : " messages") << " in " << opt.file << "\n";
    return kExitOk;
}

CommandRegistration registration(10, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new MessagesOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("messages", "List the messages of one mailfolder file as the mailfolder reader sees them");
    sub->add_option("FILE", opt->file, "The mailfolder (mbox) file")->required();
    sub->add_flag("--json", opt->json, "Print a JSON array of records");
    sub->callback([opt, &ctx] { ctx.exitCode = RunMessages(*opt); });
});

}  // namespace
