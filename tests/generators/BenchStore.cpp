/*
 * Generates deterministic benchmark mail. This covers filler text, message number i of a mixed
 * text, multipart and attachment set, and whole stores of mbox files with duplicates and optional
 * summaries. Each message gets its own linear congruential seed derived from its number, so the
 * same arguments always give the same bytes. WriteBenchStore opens every mailfolder file first and
 * writes message i to file i modulo the count. It then closes all files and, when asked, indexes
 * each finished file to write its summary, so the summaries depend on the mbox bytes being
 * complete.
 */
#include "generators/BenchStore.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "generators/MorkWriter.h"

namespace gen {

// Adds words until the text reaches length, so the result can overrun it by one word and its
// separator. The column counts each word plus one, and a line break replaces the space once the
// column passes 70.
std::string FillerText(uint32_t& seed, size_t length) {
    static const char* words[] = {"invoice", "meeting", "report", "the", "and", "schedule", "budget", "quarter",
                                  "please", "review", "attached", "thanks", "regards", "tomorrow", "project"};
    std::string out;
    size_t column = 0;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        // The word comes from the seed's upper bits, and 15 is the number of words in the table.
        const char* w = words[(seed >> 16) % 15];
        out += w;
        column += std::char_traits<char>::length(w) + 1;
        if (column > 70) {
            out += "\n";
            column = 0;
        } else {
            out += " ";
        }
    }
    return out;
}

namespace {

// A date of the ten years from 2017 on, a different minute for every message.
std::string SpreadDate(size_t i) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // i times 7919, modulo the minutes in ten 365-day years, gives a minute offset that is turned
    // into seconds. For example, i = 1 lands 7919 minutes after the start.
    const std::time_t t = 1483228800 + static_cast<std::time_t>((i * 7919u) % (10u * 365u * 24u * 60u)) * 60;
    std::tm tm{};
    // gmtime_r breaks the time down as UTC, so the text does not depend on the local time zone.
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:00 +0100", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return text;
}

}  // namespace

MboxMessage BenchMessage(size_t i, uint32_t& seed, bool realShape, bool realSize) {
    const std::string n = std::to_string(i);
    const std::string from = "Sender " + n + " <s" + n + "@example.org>";
    // Without realShape the minute is 10 plus i modulo 50, so dates repeat every 50 messages.
    const std::string date =
        realShape ? SpreadDate(i) : "Sat, 12 Dec 2026 10:" + std::to_string(10 + i % 50) + ":00 +0100";
    // Real ids are long: a time stamp, a random part and the sender's host.
    char longId[96];
    // Both hex parts are computed from i alone, and the decimal number n at the end keeps the ids
    // distinct.
    std::snprintf(longId, sizeof longId, "%08zx.%016llx.%s@mail.example.org", i * 2654435761u % 0xFFFFFFFFu,
                  static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ULL, n.c_str());
    const std::string id = realShape ? std::string(longId) : "m" + n + "@example.org";
    MboxMessage m;
    // i modulo 5 picks the kind: 0 to 2 give plain text, 3 gives multipart/alternative, and 4
    // gives an attachment. For example, message 8 is multipart because 8 % 5 = 3.
    switch (i % 5) {
        case 0:
        case 1:
        case 2:
            // The body length runs from 800 to 3799 characters; for example, i = 2 gives 800 + 74
            // = 874.
            m = TextMessage(from, "team@example.org", "Subject " + n, date, id,
                            FillerText(seed, 800 + (i * 37) % 3000));
            break;
        case 3: {
            m = TextMessage(from, "team@example.org", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_" + n + "?=", date,
                            id, "");
            // Index 6 is the Content-Type header in TextMessage's order. It must be replaced
            // before the Received header is inserted at the front and shifts every index.
            m.headers[6].second = "multipart/alternative; boundary=\"alt" + n + "\"";
            // Real mail of this kind is mostly newsletters with a long HTML part.
            const std::string text = FillerText(seed, realSize ? 6000 : 1500);
            m.body = "--alt" + n + "\nContent-Type: text/plain; charset=UTF-8\n\n" + text + "\n--alt" + n +
                     "\nContent-Type: text/html; charset=UTF-8\n\n<html><body><p>" + text + "</p></body></html>\n--alt" + n +
                     "--";
            break;
        }
        default: {
            // The size is 2000 plus i*7919 modulo 110000 or 30000. For example, i = 4 gives 2000 +
            // 31676 = 33676 bytes with realSize and 2000 + 1676 = 3676 without.
            std::string bytes(2000 + (i * 7919) % (realSize ? 110000 : 30000), '\0');
            for (auto& c : bytes) {
                seed = seed * 1103515245u + 12345u;
                // Each generator step supplies one byte from its top bits, so the attachment is
                // arbitrary binary that base64 has to encode.
                c = static_cast<char>(seed >> 24);
            }
            m = AttachmentMessage(from, "team@example.org", "Files " + n, date, id,
                                  FillerText(seed, 600), "file" + n + ".pdf", bytes);
            break;
        }
    }
    // Inserted last so that headers[0] is Received; WriteBenchStore rewrites that index for
    // copies.
    m.headers.insert(m.headers.begin(), {"Received", "from mx.example.org by mail.example.org; " + date});
    return m;
}

MboxMessage TinyBenchMessage(size_t i) {
    const std::string n = std::to_string(i);
    return TextMessage("Sender " + n + " <s" + n + "@example.org>", "team@example.org", "Subject " + n,
                       "Sat, 12 Dec 2026 10:" + std::to_string(10 + i % 50) + ":00 +0100", "m" + n + "@example.org",
                       "Note " + n);
}

// Odd-numbered messages get CR LF everywhere and even-numbered ones get POP3 line ends, so every
// store mixes both shapes.
LineEnds BenchLineEnds(size_t i) { return i % 2 ? LineEnds::Crlf : LineEnds::Pop3; }

bool WriteBenchStore(const std::string& folder, size_t messages, size_t mailfolders, size_t duplicateEvery,
                     bool summaries, BenchStoreInfo* info, bool tiny, bool realShape, bool realSize) {
    BenchStoreInfo result;
    // All files stay open for the whole run, because consecutive messages go to different files.
    std::vector<std::ofstream> files;
    for (size_t f = 0; f < mailfolders; ++f) {
        // Odd folder numbers go under the POP3 account directory and even ones under Local
        // Folders.
        const std::string account = f % 2 ? "pop.bench.invalid" : "Local Folders";
        const std::string path = folder + "/" + account + "/Folder" + std::to_string(f);
        std::error_code ec;
        std::filesystem::create_directories(folder + "/" + account, ec);
        result.mailfolders.push_back(path);
        files.emplace_back(path, std::ios::binary | std::ios::trunc);
        // A file that cannot be opened ends the run with false before any message is written.
        if (!files.back()) return false;
    }
    uint32_t seed = 42;
    size_t made = 0;
    for (size_t i = 0; i < messages; ++i) {
        MboxMessage m;
        size_t number = made;
        // One message in every duplicateEvery is a copy, once at least one original exists; with
        // duplicateEvery 4, messages 3, 7 and 11 are copies.
        if (duplicateEvery > 0 && i % duplicateEvery == duplicateEvery - 1 && made > 0) {
            // A copy of an earlier message: the same content, stored another day.
            uint32_t copySeed = 1000003u * static_cast<uint32_t>((i * 2654435761u) % made) + 7u;
            // The copy rebuilds original number `number` with the seed that original was given
            // (1000003 × number + 7), so its body matches byte for byte.
            number = (i * 2654435761u) % made;
            m = tiny ? TinyBenchMessage(number) : BenchMessage(number, copySeed, realShape, realSize);
            m.separatorDate = "Sun Dec 13 09:00:00 2026";
            // Only the separator date and the Received header differ from the original, besides
            // line ends chosen by i. Tiny messages have no Received header to change.
            if (!tiny) m.headers[0].second = "from relay.example.org by mail.example.org; Sun, 13 Dec 2026 09:00:00 +0100";
            ++result.duplicates;
        } else {
            uint32_t messageSeed = 1000003u * static_cast<uint32_t>(made) + 7u;
            m = tiny ? TinyBenchMessage(made) : BenchMessage(made, messageSeed, realShape, realSize);
            // made counts originals only, so copies do not shift the numbering of later originals.
            ++made;
        }
        const std::string bytes = RenderMessage(m, BenchLineEnds(i));
        // Message i goes to file i modulo mailfolders, so originals and copies spread over the
        // files in turn.
        files[i % mailfolders].write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        result.bytes += bytes.size();
    }
    (void)seed;
    // Closing and checking each stream catches write failures before any summary reads the files
    // back.
    for (auto& f : files) {
        f.close();
        if (!f) return false;
    }
    MorkWriterOptions shape;
    shape.realShape = realShape;
    // Summaries are written only after every file is closed, because each one indexes its finished
    // file.
    if (summaries)
        for (const auto& path : result.mailfolders)
            if (!WriteSummaryForMailfolder(path, "", shape)) return false;
    result.messages = messages;
    // info is filled only on success; on failure it keeps whatever it held.
    if (info) *info = result;
    return true;
}

}  // namespace gen
