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
    bool Eligible(const STR_ORIGINAL_REF& original, const STR_MESSAGE& message) const;
    int FirstEligible(const std::vector<uint32_t>* candidates, const STR_MESSAGE& message) const;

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
    // Ordinals of the originals under each key, in the order they were added.
    std::unordered_map<std::array<uint32_t, 5>, std::vector<uint32_t>, SignatureHash> bySignature;
    std::unordered_map<std::string, std::vector<uint32_t>> byMessageId;  // lower-cased, non-empty ids
    std::unordered_map<std::string, std::vector<uint32_t>> byLightAlternative;
    std::unordered_map<StoredKey, std::vector<int32_t>, StoredHash> stored;  // record ids per stored message
};

// The plain walk over the originals, in order; the reference the index must agree with.
int MatchLinear(const MessageArray& originals, const STR_MESSAGE& message, const STR_MATCH_RULES& rules,
                bool& sameStored);
