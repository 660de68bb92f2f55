#pragma once
// Matching of messages against the originals found so far. The originals are indexed by
// their comparison keys, so a message is matched in constant time on average, with exactly
// the result of walking the originals in order: the earliest original that matches wins.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/FlatMap.h"
#include "core/Records.h"
#include "core/SettingCodes.h"

struct STR_MATCH_RULES {
    ComparisonMethod method = ComparisonMethod::Standard;
    CrossScope scope = CrossScope::MailfoldersAndAccounts;
    LightAlternative lightAlternative = LightAlternative::SkipMessage;
};

class CTavixTApp;

// The rules a scan with this method matches by, from the settings.
STR_MATCH_RULES MatchRulesOf(const CTavixTApp& app, ComparisonMethod method);

// True when records that hold summary rows' values serve a scan by these rules as they are:
// under Light without filters and without the alternative, ids are all that is compared.
// Standard words, filters on header values, and the alternative (which compares sizes and
// header values of any original with those of a message without id) need the messages.
bool SummaryValuesServe(const STR_MATCH_RULES& rules, bool filtering);


// The order in which a scan meets mailfolders: the prioritized ones first, in the list's
// order, then the tree's order. PutPrioritizedMailfoldersFirst brings the checked ones of
// app.mailfolderTable into that order (the order stays for later scans);
// MailfolderScanRank tells where a scan would meet a mailfolder of the tree.
void PutPrioritizedMailfoldersFirst(CTavixTApp& app);
size_t MailfolderScanRank(const CTavixTApp& app, const std::string& path);

class COriginalsIndex {
public:
    explicit COriginalsIndex(const STR_MATCH_RULES& rules) : rules(rules) {}
    // Room for about this many originals (saves rehashing on large stores).
    void Reserve(size_t originals);
    // Keeps the stored-message bookkeeping to the stored messages that more than one of these
    // records shares (usually none); every other record is known to be alone with its stored
    // message. Call before the first Add with all records that will be matched.
    void LimitStoredTracking(const MessageArray& records);

    // False for a message the rules give nothing to compare by (Light, no Message-ID, no
    // alternative): it can be an original, never a duplicate.
    bool HasComparisonKey(const STR_MESSAGE& message) const;
    // Ordinal (order of Add, from 0) of the earliest original that message matches, or -1.
    // sameStored is set when the message is the same stored message as some original
    // (same mailfolder, offset and size). idKey, when given, is what Prefetch returned for
    // the record while it held what it holds now (its id is hashed only once then).
    int Match(const STR_MESSAGE& message, bool& sameStored, const uint64_t* idKey = nullptr) const;
    // Registers the next original. The index keeps the record's place, not a copy: the
    // record must stay where it is, unchanged, while the index is used. idKey as for Match.
    void Add(const STR_MESSAGE& original, const uint64_t* idKey = nullptr);
    // Asks for the memory that Match(message) will look at first. On a large store each
    // look-up lands in a far part of the index; a scan that asks some messages ahead finds
    // it in the cache. Only reads message. Returns the key of the message's id (0 when it
    // has none, or the method does not compare ids).
    uint64_t Prefetch(const STR_MESSAGE& message) const;
    size_t size() const { return originals.size(); }

private:
    // Originals under one key form a list in the order they were added: the map holds its
    // first and last ordinal, next[] links the rest. The key is a 64-bit hash of the
    // method's comparison value; every original met under it is still compared with the
    // message by the method itself, so two values that share a hash never match.
    struct STR_CHAIN {
        uint32_t head;
        uint32_t tail;
    };
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    // The keys are 64-bit hashes already.
    struct ChainKeyHash {
        uint64_t operator()(uint64_t key) const { return key; }
    };
    using ChainMap = CFlatMap<uint64_t, STR_CHAIN, ChainKeyHash>;
    bool Eligible(const STR_MESSAGE& original, const STR_MESSAGE& message) const;
    int FirstEligible(const ChainMap& map, uint64_t key, const std::vector<uint32_t>& next,
                      const STR_MESSAGE& message) const;
    static void Append(ChainMap& map, uint64_t key, std::vector<uint32_t>& next, uint32_t ordinal);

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
    std::vector<const STR_MESSAGE*> originals;
    ChainMap bySignature;
    ChainMap byMessageId;  // non-empty ids, ASCII case ignored
    ChainMap byLightAlternative;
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
