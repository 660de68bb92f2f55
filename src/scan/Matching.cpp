/*
 * Matches a message against the originals met so far, either by walking them in order
 * (MatchLinear) or through COriginalsIndex. The index chains originals, in the order they were
 * added, under a 64-bit hash of the method's comparison value. That value is the five signature
 * words under Standard, otherwise the case-folded Message-ID or a hash of the size and header
 * fields. Match walks only the message's chain and puts each original there through the same
 * eligibility test. A per-stored-message count sets sameStored; LimitStoredTracking, called before
 * any Add, confines that count to stored messages shared by several records. Separate helpers
 * order mailfolders the way a scan meets them.
 */
#include "scan/Matching.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/TavixTApp.h"
#include "core/Text.h"
#include "compare/Signature.h"
#include "platform/Memory.h"

namespace {

// Record ids can differ while these three agree: then both records are one message in the file.
bool SameStored(const STR_MESSAGE& a, const STR_MESSAGE& b) {
    return a.mailfolder->id == b.mailfolder->id && a.offset == b.offset && a.size == b.size;
}

bool MethodEqual(const STR_MESSAGE& original, const STR_MESSAGE& message, const STR_MATCH_RULES& rules) {
    return SignaturesEqual(message, original, rules.method, rules.lightAlternative);
}

// Whether the scope lets a message be a duplicate of this original at all.
bool InScope(const STR_MESSAGE& o, const STR_MESSAGE& message, CrossScope scope) {
    if (!CrossesMailfolders(scope) && o.mailfolder->id != message.mailfolder->id) return false;
    if (!CrossesAccounts(scope) && o.mailfolder->accountId != message.mailfolder->accountId) return false;
    return true;
}

}  // namespace

// A same-stored original only sets sameStored and is skipped, so the walk goes on and may still
// return a later original with sameStored true.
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
        if (!InScope(o, message, rules.scope)) continue;
        if (MethodEqual(o, message, rules)) return static_cast<int>(j);
    }
    return -1;
}

namespace {

// A hash of the text with its ASCII letters folded to lower case, eight bytes a step: every
// record's key is hashed, some of them more than once.
constexpr uint64_t kHashStart = 1469598103934665603ULL;
// memcpy reads each eight-byte step without needing alignment; AsciiLowerWord folds the whole word
// at once, so ids differing only in ASCII case hash alike.
uint64_t HashFolded(uint64_t h, std::string_view text) {
    const auto mix = [&h](uint64_t word) {
        h = (h ^ AsciiLowerWord(word)) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        mix(word);
    }
    uint64_t rest = 0;
    if (i < text.size()) std::memcpy(&rest, text.data() + i, text.size() - i);
    // << binds tighter than ^, so the length lands in the top byte. An 11-byte text gives one full
    // word, then three bytes in rest with 11<<56 mixed in, which keeps "ab" apart from "ab"
    // followed by a zero byte.
    mix(rest ^ static_cast<uint64_t>(text.size()) << 56);
    return h;
}

// FNV-1a constants, applied to whole 32-bit words rather than bytes.
uint64_t SignatureKey(const std::array<uint32_t, 5>& s) {
    uint64_t h = kHashStart;
    for (uint32_t w : s) h = (h ^ w) * 1099511628211ULL;
    return h;
}

uint64_t MessageIdKey(const STR_MESSAGE& m) { return HashFolded(kHashStart, m.messageId); }

// The size enters as decimal text, so it is hashed by the same routine as the six header fields.
uint64_t LightAlternativeHash(const STR_MESSAGE& m) {
    uint64_t h = HashFolded(kHashStart, std::to_string(m.size));
    for (const CText* field : {&m.from, &m.subject, &m.to, &m.cc, &m.bcc, &m.dateText}) {
        h = (h ^ 0xFFu) * 1099511628211ULL;  // a byte no text holds keeps the fields apart
        h = HashFolded(h, *field);
    }
    return h;
}

}  // namespace

STR_MATCH_RULES MatchRulesOf(const CTavixTApp& app, ComparisonMethod method) {
    STR_MATCH_RULES rules;
    rules.method = method;
    rules.scope = app.settings.crossScope;
    rules.lightAlternative = app.settings.lightAlternative;
    return rules;
}

bool SummaryValuesServe(const STR_MATCH_RULES& rules, bool filtering) {
    return rules.method == ComparisonMethod::Light && !filtering && rules.lightAlternative == LightAlternative::SkipMessage;
}

// Same tests as MatchLinear, but a same-stored original is simply skipped here; Match takes
// sameStored from the stored map instead.
bool COriginalsIndex::Eligible(const STR_MESSAGE& o, const STR_MESSAGE& message) const {
    if (o.id == message.id) return false;
    if (SameStored(o, message)) return false;
    if (!InScope(o, message, rules.scope)) return false;
    return MethodEqual(o, message, rules);
}

void COriginalsIndex::Reserve(size_t count) {
    // Each array is filled as the scan goes: its pages are had at once.
    const auto reserve = [count](auto& v) { platform::ReserveFilled(v, count); };
    reserve(originals);
    // When limited, stored receives only shared keys, usually none, so reserving for every record
    // would waste memory.
    if (!storedLimited) stored.reserve(count);
    // Mirrors the chains Add fills: Standard uses only the signature chain; otherwise the id
    // chain, plus the alternative chain under CompareSizesAndHeaders.
    if (rules.method == ComparisonMethod::Standard) {
        bySignature.Reserve(count);
        reserve(nextBySignature);
    } else {
        byMessageId.Reserve(count);
        reserve(nextByMessageId);
        if (rules.lightAlternative == LightAlternative::CompareSizesAndHeaders) {
            byLightAlternative.Reserve(count);
            reserve(nextByLightAlternative);
        }
    }
}

void COriginalsIndex::LimitStoredTracking(const MessageArray& records) {
    sharedStored.clear();
    storedLimited = true;
    // The usual table: each mailfolder's records in one run, in file order. No two records
    // share a stored message then, which is told in one walk, without the sorted keys.
    std::vector<int32_t> runIds;
    // Example: ids 3,3,5 with offsets 0,100,0 give runs 3 and 5 and return at once, leaving
    // sharedStored empty. Ids 3,5,3 sort to 3,3,5, and the repeated 3 forces the sorted path.
    bool runsInFileOrder = true;
    int64_t lastOffset = 0;
    for (size_t i = 0; i < records.size() && runsInFileOrder; ++i) {
        const int32_t id = records[i].mailfolder->id;
        if (runIds.empty() || id != runIds.back())
            runIds.push_back(id);
        else if (records[i].offset <= lastOffset)
            runsInFileOrder = false;
        lastOffset = records[i].offset;
    }
    std::sort(runIds.begin(), runIds.end());
    if (runsInFileOrder && std::adjacent_find(runIds.begin(), runIds.end()) == runIds.end()) return;

    const auto before = [](const StoredKey& a, const StoredKey& b) {
        return std::tie(a.mailfolderId, a.offset, a.size) < std::tie(b.mailfolderId, b.offset, b.size);
    };
    // The table holds each mailfolder's records together, in file order: the keys come out
    // sorted when those runs are taken by mailfolder id, and are sorted only otherwise.
    std::vector<std::pair<int32_t, std::pair<size_t, size_t>>> runs;  // id, [first, end)
    for (size_t i = 0; i < records.size(); ++i)
        if (runs.empty() || records[i].mailfolder->id != runs.back().first)
            runs.push_back({records[i].mailfolder->id, {i, i + 1}});
        else
            runs.back().second.second = i + 1;
    // Pairs sort by id first; runs of one id, being split, then keep their table order through the
    // run's first index.
    std::sort(runs.begin(), runs.end());
    std::vector<StoredKey> keys;
    platform::ReserveFilled(keys, records.size());
    for (const auto& [id, run] : runs)
        for (size_t i = run.first; i < run.second; ++i) keys.push_back(StoredKey{id, records[i].offset, records[i].size});
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
    // After sorting, equal keys are adjacent, so each key met two or more times is inserted once
    // into sharedStored.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1]) sharedStored.insert(keys[i]);
}

int COriginalsIndex::FirstEligible(const ChainMap& map, uint64_t key, const std::vector<uint32_t>& next,
                                   const STR_MESSAGE& message) const {
    const STR_CHAIN* chain = map.Find(key);
    if (!chain) return -1;
    // The chain runs in Add order, so the first eligible original found is the earliest one under
    // this key.
    for (uint32_t j = chain->head; j != kEnd; j = next[j])
        if (Eligible(*originals[j], message)) return static_cast<int>(j);
    return -1;
}

void COriginalsIndex::Append(ChainMap& map, uint64_t key, std::vector<uint32_t>& next, uint32_t ordinal) {
    // New slots are filled with kEnd, so the ordinal just linked ends its chain. Ordinals must
    // rise with each Add to keep chains in Add order.
    if (next.size() <= ordinal) next.resize(ordinal + 1, kEnd);
    bool fresh = false;
    STR_CHAIN& chain = map.Emplace(key, STR_CHAIN{ordinal, ordinal}, fresh);
    if (fresh) return;
    next[chain.tail] = ordinal;
    chain.tail = ordinal;
}

bool COriginalsIndex::HasComparisonKey(const STR_MESSAGE& message) const {
    return rules.method == ComparisonMethod::Standard || !message.messageId.empty() || rules.lightAlternative == LightAlternative::CompareSizesAndHeaders;
}

namespace {
// The place of a mailfolder in the prioritized list; SIZE_MAX when it is not listed.
size_t PrioritizedIndex(const CTavixTApp& app, const std::string& path) {
    const auto& list = app.prioritizedMailfolders;
    for (size_t i = 0; i < list.size(); ++i)
        if (PathsEqual(list[i], path)) return i;
    return SIZE_MAX;
}
}  // namespace

// Only checked mailfolder nodes on the list get a finite key; stable_sort leaves every other node
// in tree order. Example: list X,Y and table A,Y,B,X, all checked, become X,Y,A,B.
void PutPrioritizedMailfoldersFirst(CTavixTApp& app) {
    auto& table = app.mailfolderTable;
    const auto key = [&](const STR_MAILFOLDER& node) {
        return node.kind == KIND_MAILFOLDER && node.checked != 0 ? PrioritizedIndex(app, node.path) : SIZE_MAX;
    };
    std::stable_sort(table.begin(), table.end(),
                     [&](const STR_MAILFOLDER& a, const STR_MAILFOLDER& b) { return key(a) < key(b); });
}

size_t MailfolderScanRank(const CTavixTApp& app, const std::string& path) {
    const size_t listed = PrioritizedIndex(app, path);
    if (listed != SIZE_MAX) return listed;
    const int index = app.IndexOfMailfolder(path);
    // Example: with two listed mailfolders, the tree's sixth node (index 5) ranks 7; a path
    // outside the tree ranks SIZE_MAX.
    return index < 0 ? SIZE_MAX : app.prioritizedMailfolders.size() + static_cast<size_t>(index);
}

int COriginalsIndex::Match(const STR_MESSAGE& message, bool& sameStored, const uint64_t* idKey) const {
    sameStored = false;
    const StoredKey key{message.mailfolder->id, message.offset, message.size};
    // When limited, a key not in sharedStored belongs to this record alone, so the hash look-up is
    // skipped.
    const auto same = storedLimited && !sharedStored.count(key) ? stored.end() : stored.find(key);
    // Record ids are unique: two records of one stored message include one that is not this one.
    if (same != stored.end()) sameStored = same->second.count > 1 || same->second.firstId != message.id;
    // Only originals under the message's key can be equal by the method.
    if (rules.method == ComparisonMethod::Standard) return FirstEligible(bySignature, SignatureKey(message.signature), nextBySignature, message);
    // Under Light, a message with an id is looked up only by its id; one without an id uses the
    // alternative chain, and only under CompareSizesAndHeaders.
    if (!message.messageId.empty())
        return FirstEligible(byMessageId, idKey ? *idKey : MessageIdKey(message), nextByMessageId, message);
    if (!HasComparisonKey(message)) return -1;
    return FirstEligible(byLightAlternative, LightAlternativeHash(message), nextByLightAlternative, message);
}

uint64_t COriginalsIndex::Prefetch(const STR_MESSAGE& message) const {
    // Only the signature or id chain is prefetched; the alternative chain is not.
    if (rules.method == ComparisonMethod::Standard) {
        bySignature.Prefetch(SignatureKey(message.signature));
        return 0;
    }
    if (message.messageId.empty()) return 0;
    const uint64_t key = MessageIdKey(message);
    byMessageId.Prefetch(key);
    return key;
}

void COriginalsIndex::Add(const STR_MESSAGE& o, const uint64_t* idKey) {
    const auto ordinal = static_cast<uint32_t>(originals.size());
    originals.push_back(&o);
    const StoredKey key{o.mailfolder->id, o.offset, o.size};
    // try_emplace keeps the first record's id; later records of the same stored message only raise
    // the count.
    if (!storedLimited || sharedStored.count(key)) stored.try_emplace(key, STR_STORED{o.id, 0}).first->second.count += 1;
    if (rules.method == ComparisonMethod::Standard) {
        Append(bySignature, SignatureKey(o.signature), nextBySignature, ordinal);
        return;
    }
    if (!o.messageId.empty()) Append(byMessageId, idKey ? *idKey : MessageIdKey(o), nextByMessageId, ordinal);
    // Every original enters this chain, with or without an id, so a message without an id can
    // match one that has one.
    if (rules.lightAlternative == LightAlternative::CompareSizesAndHeaders) Append(byLightAlternative, LightAlternativeHash(o), nextByLightAlternative, ordinal);
}
