#pragma once
// Generated mail for benchmarks: a mix of plain text, multipart/alternative and messages with
// a base64 attachment, with CR LF and POP3 line ends, and a store of many mailfolders with a
// share of duplicates spread over them.
#include <cstdint>
#include <string>
#include <vector>

#include "generators/MboxWriter.h"

namespace gen {

// Words in lines of about 70 characters; seed advances.
std::string FillerText(uint32_t& seed, size_t length);
// Message number i of the mix (60% text, 20% multipart/alternative, 20% with attachment).
// Dated within one hour; with realShape dated over ten years and with ids as long as real
// ones, as in a real mailbox. With realSize as well, its parts are as long as those of a real
// POP3 Inbox (some 21 KB a message on average, against some 7 KB).
MboxMessage BenchMessage(size_t i, uint32_t& seed, bool realShape = false, bool realSize = false);
LineEnds BenchLineEnds(size_t i);

struct BenchStoreInfo {
    std::vector<std::string> mailfolders;  // files written, in order
    size_t messages = 0;
    size_t duplicates = 0;  // copies of earlier messages placed in the store
    uint64_t bytes = 0;
};

// Message number i at its smallest: the usual headers and a one-line body (some 300 bytes).
MboxMessage TinyBenchMessage(size_t i);

// Writes `messages` messages into `mailfolders` mailfolder files below folder (in two
// "accounts"), one in duplicateEvery messages being a copy of an earlier one (another
// separator date, Received header and line ends). With summaries, each mailfolder gets a
// fresh ".msf" file beside it. With tiny, every message is a TinyBenchMessage; with
// realShape, the messages are shaped like real ones (BenchMessage) and the summaries like
// Thunderbird's (MorkWriterOptions::realShape); with realSize too, as long as real ones.
bool WriteBenchStore(const std::string& folder, size_t messages, size_t mailfolders, size_t duplicateEvery,
                     bool summaries, BenchStoreInfo* info, bool tiny = false, bool realShape = false,
                     bool realSize = false);

}  // namespace gen
