// Any bytes as the undo journal and as a transfer journal: the readers give records or a
// refusal, never a crash, a leak or undefined behaviour, whatever a crash, a disk or a
// hostile hand left in the file. Only the readers run: nothing here acts on the paths a
// journal names.
//
// Each line of the undo journal ends in the CRC-32 of its text, so a mutated line would
// almost never get past its check. The input is therefore read twice: as it is, and with
// every line's check made right, which takes the mutations into the entry parser.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "actions/TransferJournal.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"

namespace {

std::string dataFolder;  // a folder of this process's own, ending in "/"

void RemoveDataFolder() {
    std::error_code ignored;
    if (!dataFolder.empty()) std::filesystem::remove_all(dataFolder, ignored);
}

bool IsCheck(std::string_view field) {
    if (field.size() != 8) return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Every line after the first ends in the check of its text: a last field of eight hex
// digits is taken for a check and replaced, otherwise one is added.
std::string WithChecksRepaired(std::string_view bytes) {
    std::string out;
    size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool whole = end != std::string_view::npos;
        if (!whole) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (!first) {
            const size_t space = line.rfind(' ');
            if (space != std::string_view::npos && IsCheck(line.substr(space + 1))) line = line.substr(0, space);
            char check[16];
            std::snprintf(check, sizeof check, " %08x",
                          static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(line.data()),
                                                      static_cast<uInt>(line.size()))));
            out.append(line).append(check);
        } else {
            out.append(line);
        }
        if (whole) out += '\n';
        first = false;
    }
    return out;
}

void ReadAsUndoJournal(std::string_view bytes) {
    const std::string path = UndoJournalPath(dataFolder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);

    std::vector<STR_UNDO_RECORD> records;
    if (ReadUndoRecords(path, records)) {
        // Undo finds a record by its id: one id, one record.
        std::set<std::string> ids;
        for (const STR_UNDO_RECORD& r : records) {
            if (!ids.insert(r.id).second) std::abort();
            (void)r.Mailfolders();
            (void)r.CountOf(UndoEntryType::Wipe);
        }
        (void)LastUndoableRecord(records);
    }
    // Whatever the reader may have left beside the journal goes with it.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavix-fuzz-journal-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    dataFolder = pattern + "/";
    std::atexit(RemoveDataFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ParseTransferJournalText(bytes);
    ReadAsUndoJournal(bytes);
    const std::string repaired = WithChecksRepaired(bytes);
    if (repaired != bytes) ReadAsUndoJournal(repaired);
    return 0;
}
