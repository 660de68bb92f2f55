// Arbitrary bytes as the stored message after its separator line: parse, header values,
// signature under settings chosen by the first byte, and the header-text helpers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compare/MimeMessage.h"
#include "compare/Signature.h"
#include "core/TavixTApp.h"

// libFuzzer calls this once before the first input, so the MIME setup is done once for the process
// rather than once per input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureMimeInitialized();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The app is built once and kept for the whole run; only its settings are rewritten for each
    // input, so every setting a run uses comes from that input's first byte.
    static CTavixTApp* app = [] {
        auto* a = new CTavixTApp;
        a->headerNames = {"From", "Subject", "To", "CC", "Date"};
        a->attachmentNames = {"No Name", "a.pdf"};
        return a;
    }();
    // Each bit field of the first byte picks one setting. For example, 0x5B (binary 01011011)
    // gives header selection 3, attachment selection 2, leading trim on, trailing trim off and
    // headers-only on; empty input gives 0 for all.
    const unsigned char mode = size > 0 ? data[0] : 0;
    app->settings.compareHeaders = static_cast<NameSelection>(mode & 3);
    app->settings.compareAttachments = static_cast<NameSelection>((mode >> 2) & 3);
    app->settings.trimTextLeading = (mode >> 4) & 1;
    app->settings.trimTextTrailing = (mode >> 5) & 1;
    const bool headersOnly = (mode >> 6) & 1;

    const std::string input(reinterpret_cast<const char*>(data), size);
    // The fixed separator line puts the whole input, first byte included, where a stored message's
    // text begins.
    const std::string bytes = "From - Sat Dec 12 10:00:00 2026\r\n" + input;
    STR_MESSAGE message;
    std::string error;
    PrepareMessageFromBytes(bytes, SignatureOptionsOf(*app), message, nullptr, headersOnly, &error);

    // This works on a copy, so MakeSafeFileName below still gets the raw input.
    std::string text = input;
    NormalizeHeaderText(text);
    MakeSafeFileName(input, 250);
    return 0;
}
