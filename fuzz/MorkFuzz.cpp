// libFuzzer target: any bytes through the Mork parser and the summary reader must give a
// result (records or a refusal), never a crash, a leak or undefined behaviour.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/TavixTApp.h"
#include "mailstore/MorkParser.h"
#include "mailstore/SummaryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CTavixTApp app;
    MorkTextParser parser(0x80);
    if (parser.LoadText(bytes)) {
        MessageArray out;
        STR_MAILFOLDER node;
        const int count = CollectSummaryRecords(app.recordIds, parser, node, out);
        if (count < 0 || static_cast<size_t>(count) != out.size()) std::abort();
        uint64_t folderSize = 0;
        SummaryFolderSize(parser, folderSize);
        for (const auto& [id, name] : parser.ColumnNames()) (void)parser.ValueText(id);
    }
    // Now and then the whole way through a file, as a scan worker reads it.
    if (size % 16 == 0) {
        static const std::string dir = "/tmp/tavix-fuzz-mork-" + std::to_string(getpid());
        static const bool made = (std::system(("mkdir -p " + dir).c_str()) == 0);
        if (made) {
            const std::string summary = dir + "/Inbox.msf";
            {
                std::ofstream file(summary, std::ios::binary | std::ios::trunc);
                file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            STR_MAILFOLDER node = app.MakeMailfolderNode(summary, -1, "Fuzz");
            MessageArray out;
            const int count = ReadSummary(app.recordIds, node, out);
            if (count < -1 || (count >= 0 && static_cast<size_t>(count) != out.size())) std::abort();
            (void)IsSummaryStale(summary, node.path);
        }
    }
    return 0;
}
