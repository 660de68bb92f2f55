#pragma once
// The MIME layer: one message parsed by GMime 3, seen as top-level header fields in
// order and as a list of leaf body parts. The separator line of the mailfolder is read
// as a header field like any other.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeParser GMimeParser;
typedef struct _GMimeStream GMimeStream;

// Initialises GMime once per process; safe to call from any thread, any number of times.
void EnsureMimeInitialized();

struct MimeField {
    std::string name;   // text before the first colon, as written
    std::string value;  // after the colon, leading blanks removed, folding kept, encoded words decoded (UTF-8)
};

enum class MimeMediaClass { Text, Message, Other };

// A leaf body part. A handle only: valid while the CMimeMessage that gave it lives.
class CMimePart {
public:
    explicit CMimePart(GMimeObject* object) : object(object) {}

    MimeMediaClass MediaClass() const;
    // The value of the part's Content-Type field; empty when absent.
    std::string ContentTypeText() const;
    // The "name" parameter of the Content-Type, one pair of surrounding quotes removed.
    std::string Name() const;
    // The content with its transfer encoding undone, in blocks of at most blockSize bytes
    // (0: no limit). The sink returns false to stop early. False when the content could
    // not be read.
    bool StreamContent(const std::function<bool(std::string_view block)>& sink, size_t blockSize = 4096) const;
    // The whole decoded content in memory (text parts, embedded messages).
    bool ReadContent(std::string& out) const;
    // The same, as a view: onto the message bytes when the content is stored without
    // transfer encoding, else onto storage. Valid while storage and the message live.
    bool ContentView(std::string& storage, std::string_view& view) const;
    // Writes the content to a new file (created or truncated); writes nothing and reports
    // success when the content is empty.
    bool StoreContentToFile(const std::string& path) const;

private:
    GMimeObject* object;
};

class CMimeMessage {
public:
    CMimeMessage();
    ~CMimeMessage();
    CMimeMessage(const CMimeMessage&) = delete;
    CMimeMessage& operator=(const CMimeMessage&) = delete;

    // Parses one message (header fields and body tree) from a copy of the bytes. False,
    // with a reason, when the parser rejects them.
    bool Parse(std::string_view bytes, std::string* error = nullptr);
    // The same without the copy: the bytes must outlive this object.
    bool ParseInPlace(std::string_view bytes, std::string* error = nullptr);
    // Reads only the top-level header block; the body is not looked at.
    bool ParseHeaders(std::string_view bytes, std::string* error = nullptr);
    // The same, keeping only the fields with these names (ASCII case ignored): the others
    // are neither decoded nor stored.
    bool ParseHeaders(std::string_view bytes, const std::vector<std::string_view>& only, std::string* error = nullptr);

    const std::vector<MimeField>& HeaderFields() const { return fields; }
    // Value of the first top-level field whose name equals `name` ignoring ASCII case;
    // false when there is none.
    bool FieldValue(std::string_view name, std::string& value) const;
    // Leaf parts in document order, depth first; a multipart is replaced by its children,
    // any other part (message/* included) is listed and not descended into.
    std::vector<CMimePart> LeafParts() const;
    bool HasBody() const { return root != nullptr; }

private:
    void Reset();
    bool ParseBody(std::string_view bytes, std::string* error);
    void ReadHeaderBlock(std::string_view bytes, const std::vector<std::string_view>* only = nullptr);

    std::vector<MimeField> fields;
    std::string owned;
    std::string cutDown;  // what GMime reads when it is not the bytes themselves
    struct ByteView;
    ByteView* view = nullptr;
    GMimeStream* stream = nullptr;
    GMimeParser* parser = nullptr;
    GMimeObject* root = nullptr;
};
