// tavixt-cli signature FILE [--json]: every live message of a mailfolder prepared as a
// scan prepares it, with its signature under the current comparison settings.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "compare/Signature.h"
#include "scan/ScanDriver.h"
#include "scan/MessagePreparation.h"
#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "mailstore/MailfolderReader.h"
#include "platform/FileIo.h"

namespace {

struct SignatureOptions {
    std::string file;
    bool json = false;
};

// Formats one signature word as eight upper-case hex digits with leading zeros, e.g. 0x1A2B gives
// "00001A2B"; the ninth char holds the terminating NUL.
std::string Hex8(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

int RunSignature(const CliContext& ctx, const SignatureOptions& opt) {
    // The comparison settings and lists as a scan would use them; nothing is written.
    CTavixTApp app;
    SettingsStore store;
    InspectStorage(app, store, ctx.dataDir);
    LoadSettingsAndLists(app, store);
    // The summary path is the mailfolder path with ".msf" appended, e.g. "Inbox" gives
    // "Inbox.msf".
    STR_MAILFOLDER node = app.MakeMailfolderNode(opt.file + ".msf", -1, "");
    MessageArray messages;
    // A negative result means the mailfolder could not be read; it is reported like the open
    // failure below.
    if (ReadMailfolder(app.recordIds, node, messages) < 0) {
        std::cerr << "tavixt-cli: cannot open the mailfolder file \"" << opt.file << "\"\n";
        return kExitUsage;
    }
    // The messages' bytes are read through this separate handle, which stays open for the whole
    // loop and is closed after it.
    CFile file;
    if (!file.Open(opt.file, CFile::Mode::Read)) {
        std::cerr << "tavixt-cli: cannot open the mailfolder file \"" << opt.file << "\"\n";
        return kExitUsage;
    }
    const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
    nlohmann::json list = nlohmann::json::array();
    int prepared = 0;
    int failed = 0;
    // Deleted messages are skipped and counted neither as prepared nor as failed.
    for (auto& m : messages) {
        if (m.deleted) continue;
        std::string error;
        // Prepares m in place, filling its signature and fields; on failure error receives the
        // reason.
        const bool ok = PrepareStoredMessage(file, options, m, nullptr, false, &error);
        ok ? ++prepared : ++failed;
        if (opt.json) {
            nlohmann::json words = nlohmann::json::array();
            for (uint32_t w : m.signature) words.push_back(Hex8(w));
            // A failed message still gets an entry, with whatever signature it holds plus an
            // "error" field.
            nlohmann::json entry = {{"offset", m.offset},
                                    {"signature", words},
                                    {"messageId", m.messageId},
                                    {"from", m.from},
                                    {"subject", m.subject}};
            if (!ok) entry["error"] = error;
            list.push_back(entry);
            continue;
        }
        std::cout << "offset " << m.offset;
        if (!ok) {
            std::cout << "  failed: " << error << "\n";
            continue;
        }
        std::cout << "  signature";
        for (uint32_t w : m.signature) std::cout << ' ' << Hex8(w);
        std::cout << "\n  From: " << m.from << "\n  Subject: " << m.subject << "\n";
    }
    file.Close();
    if (opt.json) {
        // The replace handler substitutes invalid UTF-8 in headers instead of letting dump throw.
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::cout << prepared << (prepared == 1 ? " message" : " messages") << " prepared, " << failed << " failed in "
                  << opt.file << "\n";
    }
    // The exit code is kExitOk even when some messages failed; failures show only in the counts or
    // the error fields.
    return kExitOk;
}

CommandRegistration registration(30, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new SignatureOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("signature", "Prepare every live message of a mailfolder file and print its signature");
    sub->add_option("FILE", opt->file, "The mailfolder (mbox) file")->required();
    sub->add_flag("--json", opt->json, "Print a JSON array of objects");
    sub->callback([opt, &ctx] { ctx.exitCode = RunSignature(ctx, *opt); });
});

}  // namespace
