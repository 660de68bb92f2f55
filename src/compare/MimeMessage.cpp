#include "compare/MimeMessage.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/Text.h"

void EnsureMimeInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

namespace {


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decoded header text: encoded words replaced by their decoded text, folding kept.
std::string Text(std::string_view bytes) { return IsAscii(bytes) ? std::string(bytes) : Utf8FromBytes(bytes); }

std::string DecodeFieldValue(std::string_view raw) {
    if (raw.find("=?") == std::string_view::npos || raw.find('\0') != std::string_view::npos) return Text(raw);
    const std::string text(raw);
    char* decoded = g_mime_utils_header_decode_text(nullptr, text.c_str());
    if (!decoded) return Utf8FromBytes(raw);
    std::string out = Utf8FromBytes(decoded);
    g_free(decoded);
    return out;
}

// The bytes of a memory stream window without copying them (the parser keeps part
// contents as windows onto the message bytes).
bool MemoryWindow(GMimeStream* stream, std::string_view& window) {
    if (!GMIME_IS_STREAM_MEM(stream)) return false;
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!array) return false;
    const gint64 length = static_cast<gint64>(array->len);
    gint64 start = stream->bound_start;
    gint64 end = stream->bound_end < 0 ? length : stream->bound_end;
    if (start < 0 || start > length || end > length || end < start) return false;
    window = std::string_view(reinterpret_cast<const char*>(array->data) + start, static_cast<size_t>(end - start));
    return true;
}

// Undoes the transfer encoding of a part's content and hands it on in blocks of at
// most blockSize bytes (0: in as few blocks as possible).
bool StreamPartContent(GMimePart* part, const std::function<bool(std::string_view)>& sink, size_t blockSize) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper) return true;
    GMimeStream* raw = g_mime_data_wrapper_get_stream(wrapper);
    if (!raw) return true;
    GMimeFilter* decoder = nullptr;
    switch (g_mime_data_wrapper_get_encoding(wrapper)) {
        case GMIME_CONTENT_ENCODING_BASE64:
        case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        case GMIME_CONTENT_ENCODING_UUENCODE:
            decoder = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(wrapper), FALSE);
            break;
        default: break;
    }
    const size_t limit = blockSize == 0 ? static_cast<size_t>(-1) : blockSize;
    bool more = true;
    auto deliver = [&](const char* data, size_t length) {
        // The decoder may hand out more than one block at once: pass it on block by block.
        while (more && length > 0) {
            const size_t n = length < limit ? length : limit;
            more = sink(std::string_view(data, n));
            data += n;
            length -= n;
        }
    };
    auto feed = [&](const char* data, size_t length) {
        if (!decoder) {
            deliver(data, length);
            return;
        }
        char* out = nullptr;
        size_t outLength = 0;
        size_t outPrespace = 0;
        // The basic decoders only read their input.
        g_mime_filter_filter(decoder, const_cast<char*>(data), length, 0, &out, &outLength, &outPrespace);
        deliver(out, outLength);
    };
    bool ok = true;
    std::string_view window;
    if (MemoryWindow(raw, window)) {
        const size_t chunk = blockSize == 0 ? window.size() : blockSize;
        for (size_t at = 0; more && at < window.size(); at += chunk)
            feed(window.data() + at, std::min(chunk, window.size() - at));
    } else {
        char buffer[4096];
        if (g_mime_stream_reset(raw) == -1) ok = false;
        while (ok && more) {
            const ssize_t n = g_mime_stream_read(raw, buffer, sizeof buffer);
            if (n < 0) ok = false;
            if (n <= 0) break;
            feed(buffer, static_cast<size_t>(n));
        }
    }
    if (ok && more && decoder) {
        char* out = nullptr;
        size_t outLength = 0;
        size_t outPrespace = 0;
        g_mime_filter_complete(decoder, nullptr, 0, 0, &out, &outLength, &outPrespace);
        deliver(out, outLength);
    }
    if (decoder) g_object_unref(decoder);
    return ok;
}

bool SerializeObject(GMimeObject* object, std::string& out) {
    GMimeStream* mem = g_mime_stream_mem_new();
    const ssize_t n = g_mime_object_write_to_stream(object, nullptr, mem);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    if (n >= 0 && array) out.assign(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(mem);
    return n >= 0;
}

// Whether the first line is a header field (a name of visible ASCII and a colon) or the
// blank line that ends an empty header block. GMime then builds the same tree of parts
// whether it reads the bytes as a part or as a message; as a message it also turns the
// message's own fields (addresses, dates) into objects that nothing here reads, which
// costs about a fifth of a scan. Other first lines (a second separator line, stray text)
// are taken differently by the two, so such bytes are still read as a message.
bool StartsWithFieldOrBlankLine(std::string_view bytes) {
    if (bytes.substr(0, 1) == "\n" || bytes.substr(0, 2) == "\r\n") return true;
    size_t i = 0;
    while (i < bytes.size() && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':') ++i;
    return i > 0 && i < bytes.size() && bytes[i] == ':';
}

// The header block of bytes (which starts with a header field) cut down to its Content-*
// fields, as they are written, then the rest of the bytes from the blank line that ends the
// block on. Only those fields make the part what it is; the others, turned into objects,
// cost about a fifth of a scan. False when the block is not plain (no blank line ends it,
// or a field name holds a byte outside ASCII); out is then to be ignored.
bool ContentFieldsAndBody(std::string_view bytes, std::string& out) {
    size_t pos = 0;
    bool keep = false;  // the field whose lines are being passed
    out.clear();
    while (true) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) return false;  // no blank line ends the block
        ++end;
        const std::string_view line = bytes.substr(pos, end - pos);
        if (line == "\n" || line == "\r\n") break;
        if (!IsBlank(line.front())) {
            // A field's first line: its name is what stands before the colon, blanks after it
            // allowed; a line without a valid name is not a field (and is dropped by GMime).
            keep = false;
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = line.substr(0, colon);
                while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
                bool valid = !name.empty();
                for (const char c : name) {
                    if (static_cast<unsigned char>(c) >= 0x80) return false;
                    if (static_cast<unsigned char>(c) <= ' ' || c == 127) valid = false;
                }
                keep = valid && name.size() >= 8 && EqualsNoCase(name.substr(0, 8), "Content-");
            }
        }
        if (keep) out.append(line);
        pos = end;
    }
    out.append(bytes.substr(pos));
    return true;
}

// One parser and one memory stream per thread, handed from message to message: a new
// parser costs a few kilobytes of buffers and both are objects whose making and tearing
// down cost as much as parsing a short message. A message parsed while another lives on
// the same thread (an embedded one) makes its own.
class CParserCache {
public:
    ~CParserCache() { Drop(); }
    bool Take(GMimeParser*& parser, GMimeStream*& stream) {
        if (!cachedParser) return false;
        parser = cachedParser;
        stream = cachedStream;
        cachedParser = nullptr;
        cachedStream = nullptr;
        return true;
    }
    // Keeps them when the stream is held by nobody but the parser and the caller (the
    // message and its parts are gone), else lets them go.
    void Give(GMimeParser* parser, GMimeStream* stream) {
        if (cachedParser || !parser || !stream || G_OBJECT(stream)->ref_count != 2 ||
            G_OBJECT(parser)->ref_count != 1) {
            if (parser) g_object_unref(parser);
            if (stream) g_object_unref(stream);
            return;
        }
        cachedParser = parser;
        cachedStream = stream;
    }

private:
    void Drop() {
        if (cachedParser) g_object_unref(cachedParser);
        if (cachedStream) g_object_unref(cachedStream);
        cachedParser = nullptr;
        cachedStream = nullptr;
    }
    GMimeParser* cachedParser = nullptr;
    GMimeStream* cachedStream = nullptr;
};

thread_local CParserCache parserCache;

}  // namespace

// ---- CMimePart ----

MimeMediaClass CMimePart::MediaClass() const {
    const char* header = g_mime_object_get_header(object, "Content-Type");
    if (!header) return MimeMediaClass::Text;
    std::string_view type(header);
    while (!type.empty() && (IsBlank(type.front()) || type.front() == '\r' || type.front() == '\n'))
        type.remove_prefix(1);
    const size_t end = type.find_first_of("/; \t\r\n");
    if (end != std::string_view::npos) type = type.substr(0, end);
    if (EqualsNoCase(type, "text")) return MimeMediaClass::Text;
    if (EqualsNoCase(type, "message")) return MimeMediaClass::Message;
    return MimeMediaClass::Other;
}

std::string CMimePart::ContentTypeText() const {
    const char* header = g_mime_object_get_header(object, "Content-Type");
    return header ? AnsiToUtf8(header) : std::string();
}

std::string CMimePart::Name() const {
    if (!g_mime_object_get_header(object, "Content-Type")) return {};
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type) return {};
    const char* name = g_mime_content_type_get_parameter(type, "name");
    if (!name) return {};
    std::string_view text(name);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return AnsiToUtf8(text);
}

bool CMimePart::StreamContent(const std::function<bool(std::string_view)>& sink, size_t blockSize) const {
    if (GMIME_IS_PART(object)) return StreamPartContent(GMIME_PART(object), sink, blockSize);
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner) return true;
        std::string bytes;
        if (!SerializeObject(GMIME_OBJECT(inner), bytes)) return false;
        for (size_t at = 0; at < bytes.size(); at += blockSize)
            if (!sink(std::string_view(bytes).substr(at, blockSize))) break;
        return true;
    }
    return true;
}

bool CMimePart::ReadContent(std::string& out) const {
    out.clear();
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner ? SerializeObject(GMIME_OBJECT(inner), out) : true;
    }
    return StreamContent([&out](std::string_view block) {
        out.append(block);
        return true;
    }, 0);
}

bool CMimePart::ContentView(std::string& storage, std::string_view& view) const {
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
        if (!wrapper) {
            view = std::string_view();
            return true;
        }
        switch (g_mime_data_wrapper_get_encoding(wrapper)) {
            case GMIME_CONTENT_ENCODING_BASE64:
            case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
            case GMIME_CONTENT_ENCODING_UUENCODE:
                break;
            default: {
                GMimeStream* raw = g_mime_data_wrapper_get_stream(wrapper);
                if (!raw) {
                    view = std::string_view();
                    return true;
                }
                if (MemoryWindow(raw, view)) return true;
            }
        }
    }
    if (!ReadContent(storage)) return false;
    view = storage;
    return true;
}

bool CMimePart::StoreContentToFile(const std::string& path) const {
    FILE* file = nullptr;
    bool ok = true;
    const bool read = StreamContent([&](std::string_view block) {
        if (!file) {
            file = std::fopen(path.c_str(), "wb");
            if (!file) {
                ok = false;
                return false;
            }
        }
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            ok = false;
            return false;
        }
        return true;
    });
    if (file && std::fclose(file) != 0) ok = false;
    return read && ok;
}

// ---- CMimeMessage ----

struct CMimeMessage::ByteView {
    GByteArray array;  // points into the caller's bytes; never grown, never freed by GMime
};

CMimeMessage::CMimeMessage() { EnsureMimeInitialized(); }

CMimeMessage::~CMimeMessage() { Reset(); }

void CMimeMessage::Reset() {
    // The GMime objects go first: they may still point into the owned copy.
    fields.clear();
    if (root) g_object_unref(root);
    if (parser || stream) parserCache.Give(parser, stream);
    root = nullptr;
    parser = nullptr;
    stream = nullptr;
    delete view;
    view = nullptr;
}

void CMimeMessage::ReadHeaderBlock(std::string_view bytes, const std::vector<std::string_view>* only) {
    fields.reserve(only ? only->size() : 32);  // header blocks of stored messages hold some 10 to 30 fields
    size_t pos = 0;
    const size_t n = bytes.size();
    while (pos < n) {
        size_t lineEnd = bytes.find('\n', pos);
        if (lineEnd == std::string_view::npos) lineEnd = n;
        std::string_view line = bytes.substr(pos, lineEnd - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;  // the blank line that ends the header block
        // A line that begins with white space continues the previous field; one before
        // any field has nothing to continue.
        if (IsBlank(line.front())) {
            pos = lineEnd + 1;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            pos = lineEnd + 1;  // not a field
            continue;
        }
        size_t valueStart = pos + colon + 1;
        while (valueStart < n && IsBlank(bytes[valueStart])) ++valueStart;
        // The field runs on over its continuation lines.
        size_t fieldEnd = lineEnd;  // position of the line break ending the field (or n)
        size_t next = lineEnd + 1;
        while (next < n && IsBlank(bytes[next])) {
            size_t e = bytes.find('\n', next);
            if (e == std::string_view::npos) e = n;
            fieldEnd = e;
            next = e + 1;
        }
        size_t valueEnd = fieldEnd;
        if (valueEnd < n && valueEnd > 0 && bytes[valueEnd - 1] == '\r') --valueEnd;
        if (valueEnd > n) valueEnd = n;
        if (valueStart > valueEnd) valueStart = valueEnd;
        const std::string_view name = line.substr(0, colon);
        // Lengths and first letters first: most fields of a header block are none of those asked for.
        if (only && std::none_of(only->begin(), only->end(), [&](std::string_view n) {
                return n.size() == name.size() && (n.empty() || AsciiLower(n[0]) == AsciiLower(name[0])) &&
                       EqualsNoCase(n, name);
            })) {
            pos = next;
            continue;
        }
        MimeField field;
        field.name = Text(name);
        field.value = DecodeFieldValue(bytes.substr(valueStart, valueEnd - valueStart));
        fields.push_back(std::move(field));
        pos = next;
    }
}

bool CMimeMessage::ParseHeaders(std::string_view bytes, std::string* error) {
    Reset();
    owned.clear();
    if (bytes.empty()) {
        if (error) *error = "the message is empty";
        return false;
    }
    ReadHeaderBlock(bytes);
    return true;
}

bool CMimeMessage::ParseHeaders(std::string_view bytes, const std::vector<std::string_view>& only, std::string* error) {
    Reset();
    owned.clear();
    if (bytes.empty()) {
        if (error) *error = "the message is empty";
        return false;
    }
    ReadHeaderBlock(bytes, &only);
    return true;
}

bool CMimeMessage::Parse(std::string_view bytes, std::string* error) {
    std::string copy(bytes);
    Reset();
    owned = std::move(copy);
    return ParseBody(owned, error);
}

bool CMimeMessage::ParseInPlace(std::string_view bytes, std::string* error) {
    Reset();
    return ParseBody(bytes, error);
}

bool CMimeMessage::ParseBody(std::string_view bytes, std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "the message is empty";
        return false;
    }
    ReadHeaderBlock(bytes);
    // GMime sees the message without the mailfolder's separator line.
    std::string_view body = bytes;
    if (body.substr(0, 5) == "From ") {
        const size_t eol = body.find('\n');
        body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
    }
    if (body.size() > G_MAXUINT) {
        if (error) *error = "the message is too large for the MIME parser";
        return false;
    }
    const bool asPart = StartsWithFieldOrBlankLine(body);
    if (asPart && ContentFieldsAndBody(body, cutDown)) body = cutDown;
    view = new ByteView;
    view->array.data = reinterpret_cast<guint8*>(const_cast<char*>(body.data()));
    view->array.len = static_cast<guint>(body.size());
    if (!parserCache.Take(parser, stream)) {
        stream = g_mime_stream_mem_new();
        parser = g_mime_parser_new();
        g_mime_parser_set_persist_stream(parser, TRUE);
    }
    // Points the stream at the bytes, from their start; the parser starts afresh on it.
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), &view->array);
    g_mime_parser_init_with_stream(parser, stream);
    if (asPart) {
        root = g_mime_parser_construct_part(parser, nullptr);
    } else if (GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr)) {
        root = g_mime_message_get_mime_part(message);
        if (root) g_object_ref(root);
        g_object_unref(message);
    }
    if (!root) {
        if (error) *error = "the MIME parser found no message header";
        Reset();
        owned.clear();
        return false;
    }
    return true;
}

bool CMimeMessage::FieldValue(std::string_view name, std::string& value) const {
    for (const auto& field : fields)
        if (field.name.size() == name.size() && (name.empty() || AsciiLower(field.name[0]) == AsciiLower(name[0])) &&
            EqualsNoCase(field.name, name)) {
            value = field.value;
            return true;
        }
    return false;
}

std::vector<CMimePart> CMimeMessage::LeafParts() const {
    std::vector<CMimePart> parts;
    if (!root) return parts;
    // Depth first without recursion, so deeply nested multiparts cannot exhaust the stack.
    std::vector<GMimeObject*> pending{root};
    while (!pending.empty()) {
        GMimeObject* object = pending.back();
        pending.pop_back();
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multi = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multi) - 1; i >= 0; --i) {
                GMimeObject* child = g_mime_multipart_get_part(multi, i);
                if (child) pending.push_back(child);
            }
        } else {
            parts.emplace_back(object);
        }
    }
    return parts;
}
