// tavixt-cli signature FILE [--json]: every live message of a mailfolder prepared as a
// scan prepares it, with its signature under the current comparison settings.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"

namespace {

struct SignatureOptions {
    std::string file;
    bool json = false;
};

// The comparison settings in effect when no settings have been saved: the header list
// the program starts with when Headers.lst is missing.
void ApplyComparisonDefaults(CTavixTApp& app) {
    app.settings.compareHeaders = SELECT_ONLY;
    app.headerNames = {"From", "Subject", "To", "CC", "Date"};
}

bool ReadMessageBytes(std::ifstream& in, const STR_MESSAGE& m, std::string& bytes, std::string& error) {
    if (m.offset < 0 || m.size <= 0) {
        error = "the message has no bytes";
        return false;
    }
    in.clear();
    in.seekg(m.offset);
    bytes.assign(static_cast<size_t>(m.size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(m.size))) {
        error = "the message's bytes cannot be read";
        return false;
    }
    return true;
}

std::string Hex8(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

int RunSignature(const SignatureOptions& opt) {
    CTavixTApp app;
    ApplyComparisonDefaults(app);
    STR_MAILFOLDER node = app.MakeMailfolderNode(opt.file + ".msf", -1, "");
    MessageArray messages;
    if (ReadMailfolder(app, node, messages) < 0) {
        std::cerr << "tavixt-cli: cannot open the mailfolder file \"" << opt.file << "\"\n";
        return kExitUsage;
    }
    std::ifstream in(opt.file, std::ios::binary);
    if (!in) {
        std::cerr << "tavixt-cli: cannot open the mailfolder file \"" << opt.file << "\"\n";
        return kExitUsage;
    }
    nlohmann::json list = nlohmann::json::array();
    int prepared = 0;
    int failed = 0;
    std::string bytes;
    for (auto& m : messages) {
        if (m.deleted) continue;
        std::string error;
        const bool ok = ReadMessageBytes(in, m, bytes, error) &&
                        PrepareMessageFromBytes(bytes, app, m, nullptr, false, &error);
        ok ? ++prepared : ++failed;
        if (opt.json) {
            nlohmann::json words = nlohmann::json::array();
            for (uint32_t w : m.signature) words.push_back(Hex8(w));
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
    if (opt.json) {
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::cout << prepared << (prepared == 1 ? " message" : " messages") << " prepared, " << failed << " failed in "
                  << opt.file << "\n";
    }
    return kExitOk;
}

CommandRegistration registration(30, [](CLI::App& app, CliContext& ctx) {
    auto* opt = new SignatureOptions;  // lives for the whole run
    auto* sub = app.add_subcommand("signature", "Prepare every live message of a mailfolder file and print its signature");
    sub->add_option("FILE", opt->file, "The mailfolder (mbox) file")->required();
    sub->add_flag("--json", opt->json, "Print a JSON array of objects");
    sub->callback([opt, &ctx] { ctx.exitCode = RunSignature(*opt); });
});

}  // namespace
