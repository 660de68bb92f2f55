#pragma once
// The two plain records of the scan pipeline. Both are value types: copied whole
// into and out of arrays and handed between threads by copy, never by pointer. A message
// record names its mailfolder through a handle to a node that never changes once made, so
// records of one mailfolder can share it across threads.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CompactText.h"

constexpr int32_t KIND_ACCOUNT = 0;
constexpr int32_t KIND_SUBFOLDERS = 1;
constexpr int32_t KIND_MAILFOLDER = 2;

// Why a node is only read (STR_MAILFOLDER::readOnly).
constexpr int32_t kReadOnlyLeaves = 1;
constexpr int32_t kReadOnlySummaryLeaves = 2;

struct STR_MAILFOLDER {
    int32_t id = 0;
    int32_t kind = KIND_ACCOUNT;
    std::string path;         // mailfolder file, ".sbd" directory, or account directory ending in "/"
    std::string summaryPath;  // kind 2: path + ".msf"; otherwise the same as path
    int32_t accountId = 0;
    std::string accountName;
    int32_t messageCount = 0;  // -1 on a worker copy whose file could not be opened
    std::string displayName;
    int32_t checked = 0;  // non-zero counts as checked for the scan; -1 may come from a damaged Stats.xml
    int32_t parsed = 0;
    // Not 0: it is read, never written. kReadOnlyLeaves: the file or directory lies outside its
    // profile's mail folder (a link leads out of it); kReadOnlySummaryLeaves: its summary
    // file does.
    int32_t readOnly = 0;

    bool operator==(const STR_MAILFOLDER&) const = default;
};

// The mailfolder a message record belongs to. Every record of one mailfolder shares one
// copy of the node (a store of a million messages would otherwise hold a million copies of
// the same paths and names). The node it refers to never changes: a record that must name
// another node is given another one. Copying the handle copies the record's view of the
// node, so records stay values; two handles compare by the node's contents.
class CMailfolderRef {
public:
    CMailfolderRef() : node(Empty()) {}
    // A node of its own: for a single record. Records of one mailfolder share a handle.
    CMailfolderRef(const STR_MAILFOLDER& value) : node(std::make_shared<const STR_MAILFOLDER>(value)) {}
    const STR_MAILFOLDER* operator->() const noexcept { return node.get(); }
    const STR_MAILFOLDER& operator*() const noexcept { return *node; }
    operator const STR_MAILFOLDER&() const noexcept { return *node; }
    bool operator==(const CMailfolderRef& other) const { return node == other.node || *node == *other.node; }
    bool operator==(const STR_MAILFOLDER& value) const { return *node == value; }
    // Gives this record a node of its own, a copy of the one it had, to change in place; the
    // records that shared the old one keep it. The reference holds until the record is copied.
    STR_MAILFOLDER& Change() {
        auto own = std::make_shared<STR_MAILFOLDER>(*node);
        STR_MAILFOLDER& changed = *own;
        node = std::move(own);
        return changed;
    }

private:
    static const std::shared_ptr<const STR_MAILFOLDER>& Empty() {
        static const std::shared_ptr<const STR_MAILFOLDER> empty = std::make_shared<const STR_MAILFOLDER>();
        return empty;
    }
    std::shared_ptr<const STR_MAILFOLDER> node;
};

// The five words of a message signature, in this order.
enum SignatureWord : int { headerSum = 0, plainTextSum, htmlTextSum, attachmentSum, messagePartSum };

struct STR_MESSAGE {
    int32_t id = 0;
    int32_t originalId = 0;
    int32_t duplicateCount = 0;
    uint32_t date = 0;
    CMailfolderRef mailfolder;
    CText messageKey;
    CText from;
    CText subject;
    CText to;
    CText cc;
    CText bcc;
    CText dateText;
    CText messageId;
    // 64-bit so that mailfolders over 2 GiB work.
    int64_t offset = 0;
    int64_t size = 0;
    int64_t statusOffset = 0;
    std::array<uint32_t, 5> signature{};
    uint8_t deleted = 0;
    uint8_t signatureReady = 0;
    // Set once the decoded header values, messageId and date are in place (the Light
    // method needs only these); signatureReady implies it.
    uint8_t headersReady = 0;
    // Set while the record holds a summary row's values that nothing has checked against the
    // mailfolder file yet: its offset may hold no message, its id and texts are the row's.
    // Such a record is checked, and its header values taken from the message, before it
    // may stand in the results as a duplicate or an original.
    uint8_t fromSummary = 0;

    bool operator==(const STR_MESSAGE&) const = default;
};

using MailfolderArray = std::vector<STR_MAILFOLDER>;
using MessageArray = std::vector<STR_MESSAGE>;
