#pragma once
// Message signatures and the equality of two messages under the Standard and Light
// comparison methods; the file-name helpers that go with attachment names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"
#include "compare/SignatureOptions.h"
#include "core/SettingCodes.h"

class CMimeMessage;
class IScanObserver;

// Header values are kept to this many UTF-16 units.
constexpr size_t kHeaderTextLimit = 250;

// True when some entry equals name ignoring ASCII case; an empty name is never listed.
bool NameInList(const std::vector<std::string>& list, std::string_view name);
// Whether a name takes part under a selection (OnlyListed and AllExceptListed consult the list).
bool NameSelected(NameSelection mode, const std::vector<std::string>& list, std::string_view name);

// Decodes RFC 2047 encoded words that survived the MIME layer ("?Q?" words when the text
// holds one, else "?B?" words; the bytes read as UTF-8) and cuts the text to 250 UTF-16 units.
void NormalizeHeaderText(std::string& text);

// One top-level header field as the header checksum saw it.
struct STR_SIGNATURE_FIELD {
    std::string name;
    std::string value;      // as it entered the checksummed text (line ends read as CR LF)
    bool compared = false;  // selected by CompareHeaders and the header list
};

// What one leaf body part gave to the signature.
struct STR_SIGNATURE_PART {
    int word = -1;             // the SignatureWord it fed or would feed; -1: none
    std::string contentType;   // the part's Content-Type text as written
    std::string name;          // the "name" parameter (attachments)
    std::string safeName;      // the name matched against the attachment list
    uint64_t size = 0;         // bytes checksummed: text after trimming, decoded attachment, embedded message
    uint32_t checksum = 0;     // the value assigned to (text) or added to (attachment, embedded) the word
    bool counted = false;      // its value is in the word
    std::string note;          // why it is not counted
    int embeddedIndex = -1;    // embedded messages: index into STR_SIGNATURE_DETAIL::embedded
};

// Everything that fed the five words, in the order ComputeSignature met it. For an embedded
// message the same detail is kept one level down (its own words included); those inner
// words are information only: the outer word is the checksum of the embedded bytes.
struct STR_SIGNATURE_DETAIL {
    std::vector<STR_SIGNATURE_FIELD> fields;  // every top-level field, compared or not
    std::vector<STR_SIGNATURE_PART> parts;    // every leaf part
    std::vector<STR_SIGNATURE_DETAIL> embedded;
    std::array<uint32_t, 5> words{};          // the words computed (inner ones for embedded messages)
    bool parsed = true;                       // embedded messages: false when the bytes could not be parsed
};

// Fills the five signature words of message from the parsed message with the comparison
// options. Attachment checksums are streamed from
// the decoded content in 4,096-byte blocks, pumping and throttling through the
// observer after each block. False when the walk over the body parts failed.
// With detail, also reports what fed each word (same computation, nothing else changes).
bool ComputeSignature(const CMimeMessage& mime, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message,
                      IScanObserver* observer = nullptr, STR_SIGNATURE_DETAIL* detail = nullptr);

// The Light rule: a candidate with an identifier equals an original with the same
// identifier (ASCII case ignored); one without is compared by size and six header values
// under CompareSizesAndHeaders, and equals nothing under SkipMessage.
bool LightEqual(const STR_MESSAGE& candidate, const STR_MESSAGE& original, LightAlternative alternative);
// Standard: all five signature words equal. Light: LightEqual.
bool SignaturesEqual(const STR_MESSAGE& candidate, const STR_MESSAGE& original, ComparisonMethod method,
                     LightAlternative alternative);

// Keeps letters, digits and everything else except \ / : * ? ! " ' < > |, removes
// trailing white space, cuts to limit UTF-16 units; "No Name" when nothing is left.
std::string MakeSafeFileName(std::string_view name, size_t limit = 250);
// folder/name.extension with a safe name, or name_1, name_2, ... while that path
// exists. Creates neither folder nor file.
std::string MakeUniqueFilePath(std::string_view folder, std::string_view name, std::string_view extension);

// Cuts UTF-8 text to at most limit UTF-16 units without splitting a character.
std::string CutToUtf16Units(std::string_view text, size_t limit);

// The whole preparation of one message for a scan, from the bytes stored at its offset:
// checks that they begin with a separator line, parses them (only the header block when
// headersOnly), refuses a message whose status marks it deleted, replaces dateText,
// from, subject, to, cc and bcc by the parsed values, fills messageId and date where
// still empty or 0, normalises from, subject and to, and sets headersReady; unless
// headersOnly it computes the signature and sets signatureReady. On failure the record
// is left unchanged and error (when given) says why. With detail (and not headersOnly) the
// signature's detail is reported too.
bool PrepareMessageFromBytes(std::string_view bytes, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& message,
                             IScanObserver* observer, bool headersOnly, std::string* error = nullptr,
                             STR_SIGNATURE_DETAIL* detail = nullptr);
