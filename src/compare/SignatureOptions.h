#pragma once
// What the signature takes from the settings: which header fields and attachments take part
// and whether text parts are trimmed. Filled from the application's settings and lists in
// one place (SignatureOptionsOf); a scan fills it once and hands it to every preparation.
#include <string>
#include <vector>

#include "core/SettingCodes.h"

class CTavixTApp;

struct STR_SIGNATURE_OPTIONS {
    NameSelection compareHeaders = NameSelection::OnlyListed;
    NameSelection compareAttachments = NameSelection::All;
    bool trimTextLeading = false;
    bool trimTextTrailing = false;
    std::vector<std::string> headerNames;      // the header list (Headers.lst)
    std::vector<std::string> attachmentNames;  // the attachment list (Attachments.lst)
};

STR_SIGNATURE_OPTIONS SignatureOptionsOf(const CTavixTApp& app);
