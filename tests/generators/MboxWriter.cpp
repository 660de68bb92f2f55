/*
 * Renders generator messages into mbox bytes. RenderMessage writes the separator, status and
 * header lines, the quoted body and a closing blank line, with line ends chosen by LineEnds.
 * RenderMailfolder concatenates such messages. TextMessage and AttachmentMessage fill the header
 * list in a fixed order that callers may index into, and Base64 encodes attachment bytes into
 * wrapped lines. WriteWholeFile stores a finished buffer.
 */
#include "generators/MboxWriter.h"

#include <filesystem>
#include <fstream>

namespace gen {

namespace {
void AddLine(std::string& out, const std::string& line, const char* end) {
    out += line;
    out += end;
}
}  // namespace

std::string RenderMessage(const MboxMessage& m, LineEnds ends) {
    // eol ends header and body lines, and edge ends the separator and the final blank line. Pop3
    // thus gives LF inside and CR LF at both edges, Lf gives LF throughout, and Crlf gives CR LF
    // throughout.
    const char* eol = ends == LineEnds::Crlf ? "\r\n" : "\n";
    const char* edge = ends == LineEnds::Lf ? "\n" : "\r\n";
    std::string out;
    AddLine(out, "From - " + m.separatorDate, edge);
    for (const auto& [name, value] : m.mozillaHeaders) AddLine(out, name + ": " + value, eol);
    if (!m.status.empty()) {
        // Status2 is written only together with Status, always with a fixed value.
        AddLine(out, "X-Mozilla-Status: " + m.status, eol);
        AddLine(out, "X-Mozilla-Status2: 00000000", eol);
    }
    for (const auto& [name, value] : m.headers) AddLine(out, name + ": " + value, eol);
    AddLine(out, "", eol);
    size_t start = 0;
    // The <= lets a body that ends in '\n' reach its empty tail, which the npos branch then drops.
    // An empty body writes no line at all.
    while (start <= m.body.size()) {
        size_t end = m.body.find('\n', start);
        std::string line = m.body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // mboxrd quoting: "From " after any number of ">" gets one more ">".
        size_t k = 0;
        while (k < line.size() && line[k] == '>') ++k;
        // Counting the leading '>' first turns '>From ' into '>>From ', so a reader can remove
        // exactly one level to get the line back.
        if (line.compare(k, 5, "From ") == 0) line.insert(line.begin(), '>');
        if (end == std::string::npos) {
            // The part after the last '\n' is written only when non-empty, so 'a\nb' and 'a\nb\n'
            // both give two lines.
            if (!line.empty()) AddLine(out, line, eol);
            break;
        }
        AddLine(out, line, eol);
        start = end + 1;
    }
    // This blank line separates the message from the next separator line.
    AddLine(out, "", edge);
    return out;
}

std::string RenderMailfolder(const std::vector<MboxMessage>& messages, LineEnds ends) {
    std::string out;
    for (const auto& m : messages) out += RenderMessage(m, ends);
    return out;
}

MboxMessage TextMessage(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& date, const std::string& messageId, const std::string& body) {
    MboxMessage m;
    m.headers = {{"From", from},
                 {"To", to},
                 {"Subject", subject},
                 {"Date", date},
                 {"Message-ID", "<" + messageId + ">"},
                 {"MIME-Version", "1.0"},
                 {"Content-Type", "text/plain; charset=UTF-8"},
                 {"Content-Transfer-Encoding", "8bit"}};
    m.body = body;
    return m;
}

MboxMessage AttachmentMessage(const std::string& from, const std::string& to, const std::string& subject,
                              const std::string& date, const std::string& messageId, const std::string& text,
                              const std::string& fileName, const std::string& attachmentBytes) {
    MboxMessage m;
    // The boundary is built from the lengths of the id and the subject. For example, a 10-byte id
    // and a 7-byte subject give the suffix 79197.
    const std::string boundary = "------------tavix" + std::to_string(messageId.size() * 7919 + subject.size());
    m.headers = {{"From", from},
                 {"To", to},
                 {"Subject", subject},
                 {"Date", date},
                 {"Message-ID", "<" + messageId + ">"},
                 {"MIME-Version", "1.0"},
                 {"Content-Type", "multipart/mixed; boundary=\"" + boundary + "\""}};
    std::string body = "This is a multi-part message in MIME format.\n";
    body += "--" + boundary + "\n";
    body += "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 7bit\n\n";
    body += text + "\n\n";
    body += "--" + boundary + "\n";
    body += "Content-Type: application/octet-stream; name=\"" + fileName + "\"\n";
    body += "Content-Disposition: attachment; filename=\"" + fileName + "\"\n";
    body += "Content-Transfer-Encoding: base64\n\n";
    // The base64 text has no trailing line break, so the closing boundary starts with one.
    body += Base64(attachmentBytes);
    body += "\n--" + boundary + "--";
    m.body = body;
    return m;
}

std::string Base64(const std::string& bytes, size_t lineLength) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    // put inserts a '\n' only before a character once a line already holds lineLength characters.
    // No line therefore ends in a break, and a lineLength of 0 gives one unbroken line.
    auto put = [&](char c) {
        if (lineLength && column == lineLength) {
            out.push_back('\n');
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    size_t i = 0;
    // The condition i + 2 < size takes whole groups of three only; one or two leftover bytes go to
    // the padded tail. For example, 4 bytes give one full group, then two characters and '=='.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        put(table[(v >> 18) & 63]);
        put(table[(v >> 12) & 63]);
        put(table[(v >> 6) & 63]);
        put(table[v & 63]);
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        put(table[(v >> 18) & 63]);
        put(table[(v >> 12) & 63]);
        // With two leftover bytes the third character carries data, so only one '=' pads.
        put(i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // Parent folders are created first; if that fails, the stream does not open and false is
    // returned.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is checked after close, so a failed final flush also counts as failure.
    return static_cast<bool>(out);
}

}  // namespace gen
