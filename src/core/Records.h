#pragma once
// The two plain records of the scan pipeline. Both are value types: copied whole
// into and out of arrays and handed between threads by copy, never by pointer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t KIND_ACCOUNT = 0;
constexpr int32_t KIND_SUBFOLDERS = 1;
constexpr int32_t KIND_MAILFOLDER = 2;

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
    // 1: the file or directory lies outside its profile's mail folder (a link leads out of
    // it); it is read, never written.
    int32_t readOnly = 0;

    bool operator==(const STR_MAILFOLDER&) const = default;
};

// The five words of a message signature, in this order.
enum SignatureWord : int { headerSum = 0, plainTextSum, htmlTextSum, attachmentSum, messagePartSum };

struct STR_MESSAGE {
    int32_t id = 0;
    int32_t originalId = 0;
    int32_t duplicateCount = 0;
    STR_MAILFOLDER mailfolder;
    std::string messageKey;
    std::string from;
    std::string subject;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string dateText;
    uint32_t date = 0;
    std::string messageId;
    // 64-bit so that mailfolders over 2 GiB work.
    int64_t offset = 0;
    int64_t size = 0;
    int64_t statusOffset = 0;
    uint8_t deleted = 0;
    uint8_t signatureReady = 0;
    // Set once the decoded header values, messageId and date are in place (the Light
    // method needs only these); signatureReady implies it.
    uint8_t headersReady = 0;
    std::array<uint32_t, 5> signature{};

    bool operator==(const STR_MESSAGE&) const = default;
};

using MailfolderArray = std::vector<STR_MAILFOLDER>;
using MessageArray = std::vector<STR_MESSAGE>;
