// Any bytes as a settings file, a Stats.xml and a Filters.xml: nothing crashes, and a
// value written into the settings text is the value read back from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/DataFiles.h"
#include "storage/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string value;
    IniFindValue(bytes, "Comparison", "CrossAccounts", value);
    std::string text = bytes;
    const std::string wanted = size % 2 ? " padded \"value\" " : std::to_string(size);
    if (!IniSetValue(text, "comparison", "crossaccounts", wanted)) std::abort();
    if (!IniFindValue(text, "Comparison", "CrossAccounts", value) || value != wanted) std::abort();

    MailfolderArray table(2);
    table[0].kind = table[1].kind = KIND_MAILFOLDER;
    table[0].path = "/m/A";
    table[1].path = "/m/B";
    LoadCheckStatesFromText(table, bytes);
    for (const STR_MAILFOLDER& node : table)
        if (node.checked != 0 && node.checked != 1) std::abort();

    FilterArray filters;
    LoadFiltersFromText(bytes, filters);
    return 0;
}
