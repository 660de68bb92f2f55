#pragma once
// Mailfolders for the wipe and transfer tests: written with the generator, with the
// records a mailfolder reader would make for them (offset, size, statusOffset).
#include <filesystem>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"

namespace actionstest {

struct Mailfolder {
    std::string path;
    std::string bytes;  // the file as written
    STR_MAILFOLDER node;
    MessageArray messages;
};

// n small text messages, each one different (subject, body length, id).
std::vector<gen::MboxMessage> SampleMessages(int n, const std::string& tag = "m");

// Writes the messages as one mailfolder file and makes the records. Node and message ids
// come from app, and the node and records are added to its tables.
Mailfolder WriteMailfolder(CTavixTApp& app, const std::filesystem::path& path,
                           const std::vector<gen::MboxMessage>& messages,
                           gen::LineEnds ends = gen::LineEnds::Crlf, const std::string& prefix = "");

// A node for a destination mailfolder (the file itself is not written), added to app's table.
STR_MAILFOLDER AddNode(CTavixTApp& app, const std::filesystem::path& path);

// The first line of a Mork summary file, as Thunderbird writes it: only such a file is
// removed as a summary.
inline const std::string kMorkSummaryText = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> // (f=iso-8859-1)\n";

// Byte positions where two strings of the same length differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b);

}  // namespace actionstest
