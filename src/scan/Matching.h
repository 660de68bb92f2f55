#pragma once
// Matching of messages against the originals found so far. The originals are indexed by
// their comparison keys, so a message is matched in constant time on average, with exactly
// the result of walking the originals in order: the earliest original that matches wins.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Records.h"

struct STR_MATCH_RULES {
    int method = 0;  // 0 Standard, 1 Light
    int crossMailfolders = 1;
    int crossAccounts = 1;
    int lightAlternative = 0;
};

// The key under which the Light method without message id compares: size and the six
// basic headers, ignoring ASCII case.
std::string LightAlternativeKey(const STR_MESSAGE& m);

class COriginalsIndex {
public:
    explicit COriginalsIndex(const STR_MATCH_RULES& rules) : rules(rules) {}
    // Room for about this many originals (saves rehashing on large stores).
    void Reserve(size_t originals);
    // Keeps the stored-message bookkeeping to the stored messages that more than one of these
    // records shares (usually none); every other record is known to be alone with its stored
    // message. Call before the first Add with all records that will be matched.
    void LimitStoredTracking(const MessageArray& records);

    // Ordinal (order of Add, from 0) of the earliest original that message matches, or -1.
    // sameStored is set when the message is the same stored message as some original
    // (same mailfolder, offset and size).
    int Match(const STR_MESSAGE& message, bool& sameStored) const;
    // Registers the next original. Only its identity and its keys are kept, not the record.
    void Add(const STR_MESSAGE& original);
    size_t size() const { return originals.size(); }

private:
    // What the rules need of an original besides its keys.
    struct STR_ORIGINAL_REF {
        int32_t id;
        int32_t mailfolderId;
        int32_t accountId;
        int64_t offset;
        int64_t size;
    };
    // Originals under one key form a list in the order they were added: the map holds its
    // first and last ordinal, next[] links the rest (one allocation per distinct key).
    struct STR_CHAIN {
        uint32_t head;
        uint32_t tail;
    };
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    bool Eligible(const STR_ORIGINAL_REF& original, const STR_MESSAGE& message) const;
    int FirstEligible(const STR_CHAIN* chain, const std::vector<uint32_t>& next, const STR_MESSAGE& message) const;
    static void Append(STR_CHAIN& chain, bool fresh, std::vector<uint32_t>& next, uint32_t ordinal);

    struct SignatureHash {
        size_t operator()(const std::array<uint32_t, 5>& s) const {
            uint64_t h = 1469598103934665603ULL;
            for (uint32_t w : s) h = (h ^ w) * 1099511628211ULL;
            return static_cast<size_t>(h);
        }
    };
    struct StoredKey {
        int32_t mailfolderId;
        int64_t offset;
        int64_t size;
        bool operator==(const StoredKey&) const = default;
    };
    struct StoredHash {
        size_t operator()(const StoredKey& k) const {
            return std::hash<int64_t>()(k.offset * 1315423911LL + k.size * 2654435761LL + k.mailfolderId);
        }
    };

    STR_MATCH_RULES rules;
    std::vector<STR_ORIGINAL_REF> originals;
    std::unordered_map<std::array<uint32_t, 5>, STR_CHAIN, SignatureHash> bySignature;
    std::unordered_map<std::string, STR_CHAIN> byMessageId;  // lower-cased, non-empty ids
    std::unordered_map<std::string, STR_CHAIN> byLightAlternative;
    std::vector<uint32_t> nextBySignature, nextByMessageId, nextByLightAlternative;
    // Per stored message: the first record id met and how many records share it.
    struct STR_STORED {
        int32_t firstId;
        int32_t count;
    };
    std::unordered_map<StoredKey, STR_STORED, StoredHash> stored;
    bool storedLimited = false;
    std::unordered_set<StoredKey, StoredHash> sharedStored;  // the keys still tracked when limited
};

// The plain walk over the originals, in order; the reference the index must agree with.
int MatchLinear(const MessageArray& originals, const STR_MESSAGE& message, const STR_MATCH_RULES& rules,
                bool& sameStored);
