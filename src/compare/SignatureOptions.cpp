/*
 * Copies the application's comparison settings and its header and attachment name lists into one
 * options value.
 */
#include "compare/SignatureOptions.h"

#include "core/TavixTApp.h"

STR_SIGNATURE_OPTIONS SignatureOptionsOf(const CTavixTApp& app) {
    STR_SIGNATURE_OPTIONS options;
    options.compareHeaders = app.settings.compareHeaders;
    options.compareAttachments = app.settings.compareAttachments;
    // The trim settings are integers: only a stored 1 turns trimming on, and any other value
    // leaves it off.
    options.trimTextLeading = app.settings.trimTextLeading == 1;
    options.trimTextTrailing = app.settings.trimTextTrailing == 1;
    options.headerNames = app.headerNames;
    options.attachmentNames = app.attachmentNames;
    return options;
}
