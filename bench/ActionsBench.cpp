// Wipes 1,000 messages and transfers 1,000 others on a generated mailfolder, and prints the
// time and the bytes read and written per operation (as counted by the file layer).
// Usage: bench_actions [folder]   (default: a new folder under the temporary folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/Transfer.h"
#include "actions/Wipe.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "platform/FileIo.h"

namespace {

// Wipes use the even records and transfers the odd ones, 2*i and 2*i+1 for i below kOperations, so
// kMessages must be at least twice kOperations or the loops index past the end of store.records.
constexpr int kMessages = 2000;
constexpr int kOperations = 1000;

// bytes is the whole mailfolder as written to disk; each record's offset and size point into it.
struct Store {
    std::string bytes;
    MessageArray records;
};

// One message in five (i % 5 == 0) gets an attachment. Body length varies as 20 + (i*37) % 200
// lines: i = 1 gives 57 lines, i = 6 gives 242. The attachment is 4096 + (i*13) % 9000 bytes,
// since % binds tighter than +; i = 5 gives 4161.
Store MakeStore(CTavixTApp& app, const STR_MAILFOLDER& node) {
    Store store;
    for (int i = 0; i < kMessages; ++i) {
        const std::string id = "bench" + std::to_string(i) + "@example.org";
        std::string text;
        for (int k = 0; k < 20 + (i * 37) % 200; ++k) text += "Line " + std::to_string(k) + " of message " + id + ".\n";
        gen::MboxMessage m =
            i % 5 == 0 ? gen::AttachmentMessage("Alice <alice@example.org>", "Bob <bob@example.org>",
                                                "Report " + std::to_string(i), "Sat, 12 Dec 2026 10:00:00 +0100", id,
                                                text, "report.bin", std::string(4096 + i * 13 % 9000, 'x'))
                       : gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>",
                                          "Note " + std::to_string(i), "Sat, 12 Dec 2026 10:00:00 +0100", id, text);
        const std::string one = gen::RenderMessage(m, gen::LineEnds::Crlf);
        STR_MESSAGE r;
        StartMessageRecord(app.recordIds, r);
        r.mailfolder = node;
        // The offset is taken before the message is appended at the end of the loop, so it is
        // where this message starts; swapping the two steps would shift every record by one
        // message.
        r.offset = static_cast<int64_t>(store.bytes.size());
        r.size = static_cast<int64_t>(one.size());
        // find returns npos when the header is absent, which becomes -1 here.
        r.statusOffset = static_cast<int64_t>(one.find("X-Mozilla-Status: "));
        store.records.push_back(r);
        store.bytes += one;
    }
    return store;
}

// Every per-operation figure is divided by kOperations, not by ok, so failed operations still
// count in the averages.
void Report(const char* what, std::chrono::steady_clock::duration elapsed, const STR_FILE_COUNTERS& c, int ok,
            int64_t messageBytes) {
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    std::printf("%-10s %5d ok of %d   total %8.1f ms   %7.1f us/op   read %8.1f B/op   written %8.1f B/op"
                "   syncs %.2f/op   (mean message %.0f B)\n",
                what, ok, kOperations, ms, ms * 1000.0 / kOperations,
                static_cast<double>(c.bytesRead) / kOperations, static_cast<double>(c.bytesWritten) / kOperations,
                static_cast<double>(c.syncCalls) / kOperations, static_cast<double>(messageBytes) / kOperations);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Without an argument the folder name carries the process id, so runs at the same time do not
    // share files.
    const fs::path root = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() / ("tavix-bench-actions-" + std::to_string(::getpid()));
    fs::create_directories(root);
    CTavixTApp app;
    STR_MAILFOLDER inbox = app.MakeMailfolderNode((root / "Inbox.msf").string(), -1, "Local Folders");
    STR_MAILFOLDER archive = app.MakeMailfolderNode((root / "Archive.msf").string(), -1, "Local Folders");
    app.mailfolderTable = {inbox, archive};
    const Store store = MakeStore(app, inbox);
    // Exit code 2 marks a setup failure, apart from 1 for failed operations.
    if (!gen::WriteWholeFile(inbox.path, store.bytes)) {
        std::fprintf(stderr, "cannot write %s\n", inbox.path.c_str());
        return 2;
    }
    // The app gets its own copy of the records, so the references taken from store.records below
    // stay valid whatever the actions do to the app's table.
    app.messageTable = store.records;
    std::printf("mailfolder %s: %d messages, %zu bytes\n", inbox.path.c_str(), kMessages, store.bytes.size());

    // Wipes: the even messages.
    ResetFileCounters();
    int wiped = 0;
    int64_t wipedBytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOperations; ++i) {
        const STR_MESSAGE& m = store.records[static_cast<size_t>(2 * i)];
        // The size is added before the call, so the mean counts failed operations too.
        wipedBytes += m.size;
        if (Succeeded(WipeMessage(app, m))) ++wiped;
    }
    // The counters hold all file traffic since the reset, that is, every wipe in the loop.
    Report("wipe", std::chrono::steady_clock::now() - start, FileCounters(), wiped, wipedBytes);

    // Transfers: the odd messages, into a destination that does not exist yet.
    ResetFileCounters();
    int moved = 0;
    int64_t movedBytes = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOperations; ++i) {
        const STR_MESSAGE& m = store.records[static_cast<size_t>(2 * i + 1)];
        movedBytes += m.size;
        if (Succeeded(TransferMessage(app, m, archive))) ++moved;
    }
    Report("transfer", std::chrono::steady_clock::now() - start, FileCounters(), moved, movedBytes);
    std::printf("destination %s: %lld bytes\n", archive.path.c_str(), static_cast<long long>(FileSizeOf(archive.path)));

    // Only the generated temporary folder is removed; a folder named on the command line is kept.
    if (argc <= 1) fs::remove_all(root);
    // Exit 0 only when all wipes and all transfers succeeded.
    return wiped == kOperations && moved == kOperations ? 0 : 1;
}
