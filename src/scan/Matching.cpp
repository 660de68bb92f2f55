#include "scan/Matching.h"

#include <algorithm>
#include <tuple>

#include "core/Text.h"

std::string LightAlternativeKey(const STR_MESSAGE& m) {
    std::string key = std::to_string(m.size);
    for (const std::string* field : {&m.from, &m.subject, &m.to, &m.cc, &m.bcc, &m.dateText}) {
        key.push_back('\0');
        key += ToLowerAscii(*field);
    }
    return key;
}

namespace {

bool SameStored(const STR_MESSAGE& a, const STR_MESSAGE& b) {
    return a.mailfolder.id == b.mailfolder.id && a.offset == b.offset && a.size == b.size;
}

bool MethodEqual(const STR_MESSAGE& original, const STR_MESSAGE& message, const STR_MATCH_RULES& rules) {
    if (rules.method == 0) return original.signature == message.signature;
    if (!message.messageId.empty()) return EqualsNoCase(original.messageId, message.messageId);
    if (rules.lightAlternative != 1) return false;
    return original.size == message.size && EqualsNoCase(original.from, message.from) &&
           EqualsNoCase(original.subject, message.subject) && EqualsNoCase(original.to, message.to) &&
           EqualsNoCase(original.cc, message.cc) && EqualsNoCase(original.bcc, message.bcc) &&
           EqualsNoCase(original.dateText, message.dateText);
}

}  // namespace

int MatchLinear(const MessageArray& originals, const STR_MESSAGE& message, const STR_MATCH_RULES& rules,
                bool& sameStored) {
    sameStored = false;
    for (size_t j = 0; j < originals.size(); ++j) {
        const STR_MESSAGE& o = originals[j];
        if (o.id == message.id) continue;
        if (SameStored(o, message)) {
            sameStored = true;
            continue;
        }
        if (rules.crossMailfolders == 0 && o.mailfolder.id != message.mailfolder.id) continue;
        if (rules.crossAccounts == 0 && o.mailfolder.accountId != message.mailfolder.accountId) continue;
        if (MethodEqual(o, message, rules)) return static_cast<int>(j);
    }
    return -1;
}

bool COriginalsIndex::Eligible(const STR_ORIGINAL_REF& o, const STR_MESSAGE& message) const {
    if (o.id == message.id) return false;
    if (o.mailfolderId == message.mailfolder.id && o.offset == message.offset && o.size == message.size) return false;
    if (rules.crossMailfolders == 0 && o.mailfolderId != message.mailfolder.id) return false;
    if (rules.crossAccounts == 0 && o.accountId != message.mailfolder.accountId) return false;
    return true;
}

void COriginalsIndex::Reserve(size_t count) {
    originals.reserve(count);
    stored.reserve(count);
    if (rules.method == 0) {
        bySignature.reserve(count);
        nextBySignature.reserve(count);
    } else {
        byMessageId.reserve(count);
        nextByMessageId.reserve(count);
        if (rules.lightAlternative == 1) {
            byLightAlternative.reserve(count);
            nextByLightAlternative.reserve(count);
        }
    }
}

void COriginalsIndex::LimitStoredTracking(const MessageArray& records) {
    std::vector<StoredKey> keys;
    keys.reserve(records.size());
    for (const auto& r : records) keys.push_back(StoredKey{r.mailfolder.id, r.offset, r.size});
    std::sort(keys.begin(), keys.end(), [](const StoredKey& a, const StoredKey& b) {
        return std::tie(a.mailfolderId, a.offset, a.size) < std::tie(b.mailfolderId, b.offset, b.size);
    });
    sharedStored.clear();
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1]) sharedStored.insert(keys[i]);
    storedLimited = true;
}

int COriginalsIndex::FirstEligible(const STR_CHAIN* chain, const std::vector<uint32_t>& next,
                                   const STR_MESSAGE& message) const {
    if (!chain) return -1;
    for (uint32_t j = chain->head; j != kEnd; j = next[j])
        if (Eligible(originals[j], message)) return static_cast<int>(j);
    return -1;
}

void COriginalsIndex::Append(STR_CHAIN& chain, bool fresh, std::vector<uint32_t>& next, uint32_t ordinal) {
    if (next.size() <= ordinal) next.resize(ordinal + 1, kEnd);
    if (fresh) {
        chain.head = chain.tail = ordinal;
        return;
    }
    next[chain.tail] = ordinal;
    chain.tail = ordinal;
}

int COriginalsIndex::Match(const STR_MESSAGE& message, bool& sameStored) const {
    sameStored = false;
    const StoredKey key{message.mailfolder.id, message.offset, message.size};
    const auto same = storedLimited && !sharedStored.count(key) ? stored.end() : stored.find(key);
    // Record ids are unique: two records of one stored message include one that is not this one.
    if (same != stored.end()) sameStored = same->second.count > 1 || same->second.firstId != message.id;
    // Equal keys are exactly the method's equality, so only originals under the message's
    // key need the remaining rules.
    if (rules.method == 0) {
        const auto it = bySignature.find(message.signature);
        return FirstEligible(it == bySignature.end() ? nullptr : &it->second, nextBySignature, message);
    }
    if (!message.messageId.empty()) {
        const auto it = byMessageId.find(ToLowerAscii(message.messageId));
        return FirstEligible(it == byMessageId.end() ? nullptr : &it->second, nextByMessageId, message);
    }
    if (rules.lightAlternative != 1) return -1;
    const auto it = byLightAlternative.find(LightAlternativeKey(message));
    return FirstEligible(it == byLightAlternative.end() ? nullptr : &it->second, nextByLightAlternative, message);
}

void COriginalsIndex::Add(const STR_MESSAGE& o) {
    const auto ordinal = static_cast<uint32_t>(originals.size());
    originals.push_back({o.id, o.mailfolder.id, o.mailfolder.accountId, o.offset, o.size});
    const StoredKey key{o.mailfolder.id, o.offset, o.size};
    if (!storedLimited || sharedStored.count(key)) stored.try_emplace(key, STR_STORED{o.id, 0}).first->second.count += 1;
    if (rules.method == 0) {
        const auto [it, isNew] = bySignature.try_emplace(o.signature, STR_CHAIN{kEnd, kEnd});
        Append(it->second, isNew, nextBySignature, ordinal);
        return;
    }
    if (!o.messageId.empty()) {
        const auto [it, isNew] = byMessageId.try_emplace(ToLowerAscii(o.messageId), STR_CHAIN{kEnd, kEnd});
        Append(it->second, isNew, nextByMessageId, ordinal);
    }
    if (rules.lightAlternative == 1) {
        const auto [it, isNew] = byLightAlternative.try_emplace(LightAlternativeKey(o), STR_CHAIN{kEnd, kEnd});
        Append(it->second, isNew, nextByLightAlternative, ordinal);
    }
}
