// Seeds of fuzz_journal, written by the program's own writers: wipes and transfers of a
// scan record (undone afterwards), a wipe of a selection, and a transfer journal as a
// transfer leaves it before its source is wiped. Each line of the undo journal is also a
// seed of its own, and a few damaged copies follow (torn, bad check, CR LF, a path that
// leaves every profile). Usage: fuzz_journal_seeds FOLDER
// (legacy-undo-journal, beside them, holds wipes written before they were identified.)
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions/ActionOutcome.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"
#include "actions/Undo.h"
#include "actions/UndoJournal.h"
#include "actions/Wipe.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"

namespace fs = std::filesystem;

namespace {

std::string Message(int n) {
    const std::string id = std::to_string(n);
    return "From - Sat Dec 12 10:00:0" + id + " 2026\r\n"
           "X-Mozilla-Status: 0001\r\n"
           "X-Mozilla-Status2: 00000000\r\n"
           "Message-ID: <m" + id + "@example.org>\r\n"
           "From: Alice <alice@example.org>\r\n"
           "Subject: Message " + id + "\r\n"
           "\r\n"
           "Body " + id + "\r\n"
           "\r\n";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Fail(const char* what) {
    std::fprintf(stderr, "fuzz_journal_seeds: %s\n", what);
    return false;
}

bool WriteSeeds(const fs::path& work, const fs::path& out) {
    CTavixTApp app;
    app.dataFolder = (work / "data").string() + "/";
    fs::create_directories(work / "data");
    const std::string inbox = (work / "Inbox").string();
    WriteAll(inbox, Message(1) + Message(2) + Message(3) + Message(4));
    WriteAll(work / "Archive", Message(5));
    auto node = [&](const std::string& path) {
        app.mailfolderTable.push_back(app.MakeMailfolderNode(path + ".msf", -1, "Local Folders"));
        return app.mailfolderTable.back();
    };
    const STR_MAILFOLDER source = node(inbox);
    const STR_MAILFOLDER archive = node((work / "Archive").string());
    const STR_MAILFOLDER drafts = node((work / "Drafts").string());  // made by its first copy
    MessageArray m;
    if (ReadMailfolder(app.recordIds, source, m) != 4) return Fail("the mailfolder reads wrong");

    BeginUndoRecord(app, "scan");
    if (!Succeeded(TransferMessage(app, m[0], archive))) return Fail("transfer failed");
    const std::string transfer = ReadAll(TransferJournalPath(archive.path));
    if (!ParseTransferJournalText(transfer)) return Fail("the transfer journal does not read back");
    const size_t copied = transfer.rfind("copied\n");
    WriteAll(out / "transfer-copied", transfer);
    WriteAll(out / "transfer-appending", transfer.substr(0, copied));
    if (!Succeeded(WipeMessage(app, m[0])) || !Succeeded(WipeMessage(app, m[1]))) return Fail("wipe failed");
    if (!Succeeded(TransferMessage(app, m[2], drafts)) || !Succeeded(WipeMessage(app, m[2])))
        return Fail("transfer failed");
    EndUndoRecord(app);
    // Thunderbird appends to the archive: the copy there is no longer its tail, and undo
    // wipes it in place instead of cutting it away.
    std::ofstream(archive.path, std::ios::binary | std::ios::app) << Message(6);

    const std::string journal = UndoJournalPath(app.dataFolder);
    std::vector<STR_UNDO_RECORD> records;
    if (!ReadUndoRecords(journal, records)) return Fail("the undo journal does not read back");
    if (!UndoRecord(app, LastUndoableRecord(records)).found) return Fail("undo failed");
    if (!Succeeded(WipeMessage(app, m[3]))) return Fail("wipe failed");  // a record of its own
    if (!ReadUndoRecords(journal, records) || records.size() != 2) return Fail("the undo journal reads wrong");

    const std::string bytes = ReadAll(journal);
    WriteAll(out / "undo-journal", bytes);
    const size_t titleEnd = bytes.find('\n') + 1;
    const std::string title = bytes.substr(0, titleEnd);
    std::vector<std::string> lines;
    for (size_t start = titleEnd; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        lines.push_back(bytes.substr(start, end + 1 - start));
        start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        WriteAll(out / ("undo-line-" + std::to_string(i) + "-" + lines[i].substr(0, 1)), title + lines[i]);

    // Damaged as crashes, disks and other programs leave a journal.
    WriteAll(out / "damaged-torn-last-line", bytes.substr(0, bytes.size() - 5));
    std::string badCheck = bytes;
    badCheck[bytes.size() - 2] = badCheck[bytes.size() - 2] == '0' ? '1' : '0';
    WriteAll(out / "damaged-bad-check", badCheck);
    std::string crlf;
    for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteAll(out / "damaged-crlf", crlf);
    WriteAll(out / "damaged-no-title", bytes.substr(titleEnd));
    // A wipe whose path leaves every profile, with a valid check: written by the writer itself.
    STR_UNDO_ENTRY hostile = records.back().entries.front();
    hostile.path = "/etc/../tmp/elsewhere/Inbox";
    hostile.offset = -1;
    const std::string hostileJournal = (work / "hostile.jnl").string();
    if (!AppendUndoRecordStart(hostileJournal, hostile.recordId, 0, "scan") ||
        !AppendUndoEntry(hostileJournal, hostile))
        return Fail("the hostile journal could not be written");
    WriteAll(out / "hostile-path", ReadAll(hostileJournal));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_journal_seeds FOLDER\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "tavix-journal-seeds-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("no temporary folder") ? 0 : 1;
    const fs::path out = argv[1];
    fs::create_directories(out);
    const bool ok = WriteSeeds(pattern, out);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return ok ? 0 : 1;
}
