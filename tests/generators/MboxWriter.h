#pragma once
// Writes messages the way Thunderbird stores them in mbox files, for the demo profile,
// tests and benchmark stores.
#include <string>
#include <utility>
#include <vector>

namespace gen {

struct MboxMessage {
    std::string separatorDate = "Sat Dec 12 10:00:00 2026";  // 24-character asctime form
    std::string status = "0001";                             // X-Mozilla-Status value; empty: no line
    // Lines Thunderbird puts before the original headers of a POP3 download.
    std::vector<std::pair<std::string, std::string>> mozillaHeaders;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;                                          // lines separated by "\n"
};

enum class LineEnds {
    Crlf,  // copies and imports: CR LF everywhere
    Lf,    // bare LF everywhere
    Pop3,  // POP3 downloads: CR LF on the separator and the final blank line only
};

// One message as stored: separator, status lines, headers, blank line, body with
// "From " lines quoted, and one blank line at the end.
std::string RenderMessage(const MboxMessage& message, LineEnds ends = LineEnds::Crlf);
std::string RenderMailfolder(const std::vector<MboxMessage>& messages, LineEnds ends = LineEnds::Crlf);

// A plain text message with the usual headers.
MboxMessage TextMessage(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& date, const std::string& messageId, const std::string& body);
// A multipart/mixed message with a text part and one base64 attachment.
MboxMessage AttachmentMessage(const std::string& from, const std::string& to, const std::string& subject,
                              const std::string& date, const std::string& messageId, const std::string& text,
                              const std::string& fileName, const std::string& attachmentBytes);

std::string Base64(const std::string& bytes, size_t lineLength = 76);

// Writes bytes to a file, creating parent folders; false on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace gen
