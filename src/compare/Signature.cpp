/*
 * Turns the bytes of one mailfolder message into a message record and compares such records.
 * PrepareMessageFromBytes checks that the bytes start with a separator line, parses them with
 * CMimeMessage (header block only, or whole message), rejects messages marked deleted and fills
 * the record's header texts. For a full parse, ComputeSignatureWalk then reduces the selected
 * header fields, text parts, compared attachments and embedded messages to checksum words, and can
 * report every step in a detail record. Encoded-word decoding, CR LF unification and trimming keep
 * equal messages from differing by form, and SignaturesEqual and LightEqual decide whether two
 * prepared records match.
 */
#include "compare/Signature.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "compare/Crc32.h"
#include "core/DateParse.h"
#include "compare/MimeMessage.h"
#include "core/ScanObserver.h"
#include "core/Text.h"
#include "core/MboxFormat.h"

namespace {


// Value of a hexadecimal digit in either case; -1 for any other character, so callers test for >=
// 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Value 0..63 in the standard base64 alphabet; -1 for anything else, the '=' padding included.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Q decoding: '_' becomes a space and "=XY" with two hex digits becomes that byte; an '=' without
// two hex digits after it is copied as is, so "a_b=3D=" gives "a b==".
std::string DecodeQ(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Takes 6 bits per digit and emits a byte whenever 8 are held; fewer than 8 bits left at the end
// are dropped. Example "QQ==": 16, then 16<<6|16 = 1040 with 12 bits, emit 1040>>4 = 65 ('A').
// After the first '=' only '=' may follow; any non-alphabet digit makes the decode fail.
bool DecodeB(std::string_view text, std::string& out) {
    out.clear();
    uint32_t bits = 0;
    int count = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        const int d = Base64Digit(text[i]);
        if (d < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(d);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    for (; i < text.size(); ++i)
        if (text[i] != '=') return false;
    return true;
}

// Replaces every well-formed encoded word whose encoding letter is `letter`.
std::string DecodeEncodedWords(std::string_view text, char letter) {
    // Looks for "=?charset?L?payload?=" with a non-empty charset and no blanks in charset or
    // payload. The charset is not used: the decoded bytes go through Utf8FromBytes.
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find("=?", pos);
        if (start == std::string_view::npos) break;
        const size_t q1 = text.find('?', start + 2);
        bool done = false;
        if (q1 != std::string_view::npos && q1 > start + 2 && q1 + 2 < text.size() && text[q1 + 1] == letter &&
            text[q1 + 2] == '?') {
            const std::string_view charset = text.substr(start + 2, q1 - start - 2);
            const size_t q3 = text.find('?', q1 + 3);
            if (q3 != std::string_view::npos && q3 + 1 < text.size() && text[q3 + 1] == '=' &&
                charset.find_first_of(" \t\r\n") == std::string_view::npos) {
                const std::string_view payload = text.substr(q1 + 3, q3 - q1 - 3);
                if (payload.find_first_of(" \t\r\n") == std::string_view::npos) {
                    std::string bytes;
                    bool ok = true;
                    if (letter == 'Q') bytes = DecodeQ(payload);
                    else ok = DecodeB(payload, bytes);
                    if (ok) {
                        out.append(text.substr(pos, start - pos));
                        out += Utf8FromBytes(bytes);
                        pos = q3 + 2;
                        done = true;
                    }
                }
            }
        }
        // An unusable "=?" is copied and the search resumes just after it, so a well-formed word
        // later in the text is still found.
        if (!done) {
            out.append(text.substr(pos, start + 2 - pos));
            pos = start + 2;
        }
    }
    out.append(text.substr(pos));
    return out;
}

// Characters removed from attachment names before they are compared or used as file names.
bool IsSafeNameDrop(char c) {
    switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '!': case '"': case '\'': case '<': case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// Text up to the first line feed without one trailing CR; the whole input when there is no line
// feed.
std::string FirstLine(std::string_view bytes) {
    const size_t eol = bytes.find('\n');
    std::string_view line = bytes.substr(0, eol == std::string_view::npos ? bytes.size() : eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

// Empty when the message has no such field.
std::string FieldText(const CMimeMessage& mime, std::string_view name) {
    std::string value;
    if (!mime.FieldValue(name, value)) return {};
    // Field values are UTF-8 already (CMimeMessage decodes them so): read as AnsiToUtf8 reads
    // them, only a NUL byte ends them early.
    if (const size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

// The characters that C isspace accepts in the C locale.
bool IsCWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The content as UTF-8 text (bytes that are not UTF-8 read as Windows-1252), trimmed as
// asked; a view into content or into storage.
std::string_view TrimmedText(std::string_view content, std::string& storage, bool leading, bool trailing) {
    std::string_view text = content;
    // ASCII or valid UTF-8 is used as it is; only other bytes are read as Windows-1252, so
    // trimming sees the converted text.
    if (!IsAscii(content) && !IsValidUtf8(content)) {
        storage = Cp1252ToUtf8(content);
        text = storage;
    }
    if (leading)
        while (!text.empty() && IsCWhite(text.front())) text.remove_prefix(1);
    if (trailing)
        while (!text.empty() && IsCWhite(text.back())) text.remove_suffix(1);
    return text;
}

// Text with bare LF line ends read as CR LF: Thunderbird stores the same message with CR LF
// (copies, imports) or with bare LF (POP3 downloads), and that must not make two copies of
// one message differ. A view into text, or into storage when something was added.
std::string_view LineEndsAsCrlf(std::string_view text, std::string& storage) {
    // Any line feed not preceded by CR, one at position 0 included, means conversion is needed;
    // otherwise the input view is returned untouched.
    bool bare = false;
    for (size_t i = text.find('\n'); i != std::string_view::npos && !bare; i = text.find('\n', i + 1))
        bare = i == 0 || text[i - 1] != '\r';
    if (!bare) return text;
    storage.clear();
    storage.reserve(text.size() + text.size() / 32 + 16);
    // Copied a line at a time: each bare line feed starts the next piece, after its CR.
    size_t from = 0;
    // For a bare line feed at i, text[from, i) and a CR are appended and from becomes i, so the LF
    // opens the next piece: "a\nb" gives "a" "\r" then "\nb", that is "a\r\nb".
    for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        if (i != 0 && text[i - 1] == '\r') continue;
        storage.append(text.substr(from, i - from));
        storage.push_back('\r');
        from = i;
    }
    storage.append(text.substr(from));
    return storage;
}

}  // namespace

// Counts UTF-16 units by UTF-8 lead byte: F0–F4 is four bytes and two units, other bytes from E0
// up three bytes, C2–DF two bytes, anything else one byte; a sequence that would run past the end
// counts as one byte. It stops before a character that would pass the limit, so no sequence is
// split: "ab" plus a four-byte emoji with limit 3 gives "ab".
std::string CutToUtf16Units(std::string_view text, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        size_t width = 1;
        if (c >= 0xF0 && c <= 0xF4) { length = 4; width = 2; }
        else if (c >= 0xE0) length = 3;
        else if (c >= 0xC2 && c < 0xE0) length = 2;
        if (i + length > text.size()) length = 1;
        if (units + width > limit) break;
        units += width;
        i += length;
    }
    return std::string(text.substr(0, i));
}

// An empty name never matches, even with an empty list entry.
bool NameInList(const std::vector<std::string>& list, std::string_view name) {
    if (name.empty()) return false;
    for (const auto& entry : list)
        if (EqualsNoCase(entry, name)) return true;
    return false;
}

// Modes other than None, OnlyListed and AllExceptListed select every name.
bool NameSelected(NameSelection mode, const std::vector<std::string>& list, std::string_view name) {
    if (mode == NameSelection::None) return false;
    if (mode == NameSelection::OnlyListed) return NameInList(list, name);
    if (mode == NameSelection::AllExceptListed) return !NameInList(list, name);
    return true;
}

void NormalizeHeaderText(std::string& text) {
    // Only one encoding letter is decoded per text: Q when "?Q?" occurs anywhere, else B;
    // lowercase "?q?" or "?b?" is left encoded.
    if (text.find("?Q?") != std::string::npos) text = DecodeEncodedWords(text, 'Q');
    else if (text.find("?B?") != std::string::npos) text = DecodeEncodedWords(text, 'B');
    // A text of no more bytes than the limit has no more UTF-16 units either.
    if (text.size() > kHeaderTextLimit) text = CutToUtf16Units(text, kHeaderTextLimit);
}

namespace {

// The one signature computation. A detail sink only watches: the words come out the same
// with or without it. Embedded messages are detailed one level down only.
bool ComputeSignatureWalk(const CMimeMessage& mime, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message,
                          IScanObserver* observer, STR_SIGNATURE_DETAIL* detail, int depth) {
    // The words and the detail start empty, so nothing from an earlier computation on this record
    // survives.
    auto& words = message.signature;
    words = {};
    if (detail) *detail = STR_SIGNATURE_DETAIL{};

    // Fields are walked even when headers are not compared, so that the detail can list each field
    // with its selected flag.
    if (options.compareHeaders != NameSelection::None || detail) {
        std::string text;
        std::string fieldUnified;
        for (const auto& field : mime.HeaderFields()) {
            if (field.name.empty()) continue;
            bool selected = options.compareHeaders != NameSelection::None;
            if (options.compareHeaders == NameSelection::OnlyListed && !NameInList(options.headerNames, field.name)) selected = false;
            if (options.compareHeaders == NameSelection::AllExceptListed && NameInList(options.headerNames, field.name)) selected = false;
            if (detail)
                detail->fields.push_back({field.name, std::string(LineEndsAsCrlf(field.value, fieldUnified)), selected});
            if (!selected) continue;
            // Each selected value ends with CR LF, so a selected empty field still makes the text
            // non-empty and still yields a header word.
            text += field.value;
            text += "\r\n";
        }
        std::string unified;
        // One checksum covers all selected fields in their order; with none selected the header
        // word keeps its reset value.
        if (!text.empty()) words[headerSum] = AbsoluteCrc(CCrc32Static::TextCrc32(LineEndsAsCrlf(text, unified)));
    }

    std::string content;
    std::string converted;
    std::string unified;
    // The text part whose value each text word holds now (detail only).
    int lastText[5] = {-1, -1, -1, -1, -1};
    for (const CMimePart& part : mime.LeafParts()) {
        const MimeMediaClass media = part.MediaClass();
        STR_SIGNATURE_PART info;
        if (detail) info.contentType = part.ContentTypeText();
        // Text parts set their word by assignment, so the last text part of each kind decides it;
        // "text/html" anywhere in the lowercased Content-Type chooses the HTML word, anything else
        // the plain word.
        if (media == MimeMediaClass::Text) {
            const std::string type = ToLowerAscii(part.ContentTypeText());
            std::string_view view;
            // A text part that cannot be read fails the whole signature rather than leaving a word
            // out.
            if (!part.ContentView(content, view)) return false;
            const std::string_view text = TrimmedText(LineEndsAsCrlf(view, unified), converted,
                                                      options.trimTextLeading, options.trimTextTrailing);
            const uint32_t crc = CCrc32Static::TextCrc32(text);
            const int word = type.find("text/html") != std::string::npos ? htmlTextSum : plainTextSum;
            words[word] = crc;
            if (detail) {
                // The earlier part of the same kind stays listed but is marked as no longer
                // counted.
                if (lastText[word] >= 0) {
                    STR_SIGNATURE_PART& earlier = detail->parts[static_cast<size_t>(lastText[word])];
                    earlier.counted = false;
                    earlier.note = "replaced by a later text part of the same kind";
                }
                info.word = word;
                info.size = text.size();
                info.checksum = crc;
                info.counted = true;
                lastText[word] = static_cast<int>(detail->parts.size());
                detail->parts.push_back(std::move(info));
            }
            continue;
        }
        const std::string name = part.Name();
        if (!name.empty()) {
            if (detail) {
                info.word = attachmentSum;
                info.name = name;
                info.safeName = MakeSafeFileName(name, kHeaderTextLimit);
            }
            if (options.compareAttachments == NameSelection::None) {
                if (detail) {
                    info.note = "attachments are not compared";
                    detail->parts.push_back(std::move(info));
                }
                continue;
            }
            const std::string safe = MakeSafeFileName(name, kHeaderTextLimit);
            // Selection is matched against the safe name, so listed names compare with the names
            // as saved to files.
            if (!NameSelected(options.compareAttachments, options.attachmentNames, safe)) {
                if (detail) {
                    info.note = "not a compared attachment";
                    detail->parts.push_back(std::move(info));
                }
                continue;
            }
            // Streamed from the decoded content: no temporary file, flat memory.
            uint32_t crc = 0;
            uint64_t length = 0;
            // Blocks of 4096 bytes keep memory flat; the observer is pumped and throttled once per
            // block.
            const bool ok = part.StreamContent([&](std::string_view block) {
                crc = CCrc32Static::Update(crc, block);
                length += block.size();
                if (observer) {
                    observer->Pump();
                    observer->Throttle();
                }
                return true;
            }, 4096);
            if (!ok) return false;
            // Attachment checksums are added, so their order in the message does not change the
            // word; empty content adds nothing.
            if (length > 0) words[attachmentSum] += AbsoluteCrc(crc);
            if (detail) {
                info.size = length;
                info.checksum = length > 0 ? AbsoluteCrc(crc) : 0;
                info.counted = length > 0;
                if (length == 0) info.note = "empty content adds nothing";
                detail->parts.push_back(std::move(info));
            }
            continue;
        }
        if (media == MimeMediaClass::Message) {
            if (!part.ReadContent(content)) return false;
            const uint32_t crc = AbsoluteCrc(CCrc32Static::TextCrc32(Utf8FromBytes(LineEndsAsCrlf(content, unified))));
            words[messagePartSum] += crc;
            if (detail) {
                info.word = messagePartSum;
                info.size = content.size();
                info.checksum = crc;
                info.counted = true;
                // Only at depth 0 is the embedded message parsed and walked, into a scratch record
                // so the outer words are untouched; a failed parse or walk is recorded as not
                // parsed and does not fail the outer message.
                if (depth == 0) {
                    STR_SIGNATURE_DETAIL inner;
                    CMimeMessage embedded;
                    STR_MESSAGE scratch;
                    inner.parsed = embedded.Parse(content) &&
                                   ComputeSignatureWalk(embedded, options, scratch, observer, &inner, depth + 1);
                    inner.words = scratch.signature;
                    info.embeddedIndex = static_cast<int>(detail->embedded.size());
                    detail->embedded.push_back(std::move(inner));
                }
                detail->parts.push_back(std::move(info));
            }
            continue;
        }
        if (detail) {
            info.note = "neither text, attachment nor embedded message";
            detail->parts.push_back(std::move(info));
        }
    }
    if (detail) detail->words = words;
    return true;
}

}  // namespace

// Public entry: the walk starts at depth 0, so embedded messages get their own detail.
bool ComputeSignature(const CMimeMessage& mime, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message,
                      IScanObserver* observer, STR_SIGNATURE_DETAIL* detail) {
    return ComputeSignatureWalk(mime, options, message, observer, detail, 0);
}

// A candidate with a Message-Id is decided by it alone, ASCII case ignored, so an original without
// one never matches it. Without one, only CompareSizesAndHeaders compares the size and six header
// texts; any other alternative gives false.
bool LightEqual(const STR_MESSAGE& candidate, const STR_MESSAGE& original, LightAlternative alternative) {
    if (!candidate.messageId.empty()) return EqualsNoCase(candidate.messageId, original.messageId);
    if (alternative != LightAlternative::CompareSizesAndHeaders) return false;
    return candidate.size == original.size && EqualsNoCase(candidate.from, original.from) &&
           EqualsNoCase(candidate.subject, original.subject) && EqualsNoCase(candidate.to, original.to) &&
           EqualsNoCase(candidate.cc, original.cc) && EqualsNoCase(candidate.bcc, original.bcc) &&
           EqualsNoCase(candidate.dateText, original.dateText);
}

// Any method but Light compares the whole signature, every word alike.
bool SignaturesEqual(const STR_MESSAGE& candidate, const STR_MESSAGE& original, ComparisonMethod method,
                     LightAlternative alternative) {
    if (method == ComparisonMethod::Light) return LightEqual(candidate, original, alternative);
    return candidate.signature == original.signature;
}

// Drops the IsSafeNameDrop characters, trims the end with TrimRight and cuts to the limit: "a/b:
// c?.txt " gives "ab c.txt". A name left empty becomes "No Name".
std::string MakeSafeFileName(std::string_view name, size_t limit) {
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (!IsSafeNameDrop(c)) out.push_back(c);
    out = TrimRight(out);
    out = CutToUtf16Units(out, limit);
    if (out.empty()) out = "No Name";
    return out;
}

// Trailing slashes leave the folder and leading dots the extension, then name, name_1, name_2 …
// are tried until a path does not exist: with out/a.txt present, ("out/", "a", ".txt") gives
// out/a_1.txt. An error from exists counts as not existing.
std::string MakeUniqueFilePath(std::string_view folder, std::string_view name, std::string_view extension) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    const std::string safe = MakeSafeFileName(name, kHeaderTextLimit);
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    std::string suffix;
    if (!extension.empty()) {
        suffix.reserve(extension.size() + 1);
        suffix.push_back('.');
        suffix.append(extension);
    }
    const std::string base = std::string(folder) + "/";
    std::string path = base + safe + suffix;
    std::error_code ec;
    for (unsigned counter = 1; std::filesystem::exists(path, ec); ++counter)
        path = base + safe + "_" + std::to_string(counter) + suffix;
    return path;
}

// A full preparation works on a copy of the record and moves it into message only when the
// signature succeeds, so a failure leaves message as it was.
bool PrepareMessageFromBytes(std::string_view bytes, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message,
                             IScanObserver* observer, bool headersOnly, std::string* error,
                             STR_SIGNATURE_DETAIL* detail) {
    auto fail = [error](const char* reason) {
        if (error) *error = reason;
        return false;
    };
    // A stale offset must never fingerprint the wrong bytes.
    if (!IsSeparatorLine(FirstLine(bytes))) return fail("the bytes at the message's offset do not begin with a separator line");
    CMimeMessage mime;
    std::string parseError;
    // The fields a header-only preparation reads; the rest of the header block is skipped.
    static const std::vector<std::string_view> kPreparedFields = {"X-Mozilla-Status", "Date", "From", "Subject",
                                                                  "To", "CC", "BCC", "Message-Id"};
    // ParseInPlace keeps no copy; the bytes outlive mime, which ends with this call.
    const bool parsed =
        headersOnly ? mime.ParseHeaders(bytes, kPreparedFields, &parseError) : mime.ParseInPlace(bytes, &parseError);
    if (!parsed) {
        if (error) *error = "the message cannot be parsed: " + parseError;
        return false;
    }
    std::string status;
    // An empty status field does not mark the message deleted.
    if (mime.FieldValue("X-Mozilla-Status", status) && !status.empty() && StatusMeansDeleted(status))
        return fail("the message is marked deleted");

    // Nothing can fail after the parse for headersOnly: the record is filled in place then
    // (a copy of a record is a dozen allocations).
    auto normalized = [](std::string text) {
        NormalizeHeaderText(text);
        return text;
    };
    auto fill = [&](STR_MESSAGE& record) {
        record.dateText = FieldText(mime, "Date");
        record.from = normalized(FieldText(mime, "From"));
        record.subject = normalized(FieldText(mime, "Subject"));
        record.to = normalized(FieldText(mime, "To"));
        record.cc = FieldText(mime, "CC");
        record.bcc = FieldText(mime, "BCC");
        // A Message-ID or date already in the record is kept; these are read from the message only
        // when empty or zero.
        if (record.messageId.empty()) {
            // Trimmed first: a folded Message-ID field starts with its line break.
            std::string_view id;
            const std::string value = TrimWhite(FieldText(mime, "Message-Id"));
            id = value;
            while (!id.empty() && id.front() == '<') id.remove_prefix(1);
            while (!id.empty() && id.back() == '>') id.remove_suffix(1);
            record.messageId = std::string(id);
        }
        // The parsed date is narrowed to 32 bits.
        if (record.date == 0) record.date = static_cast<uint32_t>(ParseMessageDate(record.dateText));
        record.headersReady = 1;
    };
    if (headersOnly) {
        fill(message);
        return true;
    }
    STR_MESSAGE record = message;
    fill(record);
    if (!ComputeSignature(mime, options, record, observer, detail)) return fail("the signature cannot be computed");
    record.signatureReady = 1;
    message = std::move(record);
    return true;
}
