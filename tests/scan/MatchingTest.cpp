#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scan/Matching.h"

namespace {

STR_MESSAGE Message(int32_t id, int32_t mailfolderId, int32_t accountId, int64_t offset) {
    STR_MESSAGE m;
    m.id = id;
    m.mailfolder.Change().id = mailfolderId;
    m.mailfolder.Change().accountId = accountId;
    m.offset = offset;
    m.size = 100 + offset % 7;
    return m;
}

// Groups a store the way the scan does: each message is matched against the originals so
// far; it becomes a duplicate of the match, or a new original unless it is the same stored
// message as one already listed.
struct Grouping {
    MessageArray originals;
    MessageArray duplicates;
};

Grouping GroupLinear(const MessageArray& store, const STR_MATCH_RULES& rules) {
    Grouping g;
    for (STR_MESSAGE m : store) {
        bool same = false;
        const int j = MatchLinear(g.originals, m, rules, same);
        if (j >= 0) {
            m.originalId = g.originals[static_cast<size_t>(j)].id;
            g.originals[static_cast<size_t>(j)].duplicateCount++;
            g.duplicates.push_back(m);
        } else if (!same) {
            g.originals.push_back(m);
        }
    }
    return g;
}

Grouping GroupIndexed(const MessageArray& store, const STR_MATCH_RULES& rules, bool limitStored) {
    Grouping g;
    COriginalsIndex index(rules);
    if (limitStored) index.LimitStoredTracking(store);
    for (const STR_MESSAGE& stored : store) {
        STR_MESSAGE m = stored;
        bool same = false;
        const int j = index.Match(m, same);
        if (j >= 0) {
            m.originalId = g.originals[static_cast<size_t>(j)].id;
            g.originals[static_cast<size_t>(j)].duplicateCount++;
            g.duplicates.push_back(m);
        } else if (!same) {
            g.originals.push_back(m);
            index.Add(stored);  // the index keeps the record's place: the store's stays put
        }
    }
    return g;
}

}  // namespace

TEST(Matching, RulesOfTheMethods) {
    STR_MESSAGE a = Message(1, 10, 1, 0), b = Message(2, 11, 1, 500), c = Message(3, 20, 2, 0);
    a.signature = b.signature = c.signature = {1, 2, 3, 4, 5};
    const struct {
        const char* name;
        STR_MATCH_RULES rules;
        int bMatches;  // b (same account, other mailfolder) against original a
        int cMatches;  // c (other account) against original a
    } cases[] = {
        {"cross mailfolders and accounts", {ComparisonMethod::Standard, CrossScope::MailfoldersAndAccounts, LightAlternative::SkipMessage}, 0, 0},
        {"within a mailfolder only", {ComparisonMethod::Standard, CrossScope::None, LightAlternative::SkipMessage}, -1, -1},
        {"within an account only", {ComparisonMethod::Standard, CrossScope::Mailfolders, LightAlternative::SkipMessage}, 0, -1},
    };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(c0.name);
        MessageArray originals = {a};
        bool same = false;
        EXPECT_EQ(MatchLinear(originals, b, c0.rules, same), c0.bMatches);
        EXPECT_EQ(MatchLinear(originals, c, c0.rules, same), c0.cMatches);
        COriginalsIndex index(c0.rules);
        index.Add(a);
        EXPECT_EQ(index.Match(b, same), c0.bMatches);
        EXPECT_EQ(index.Match(c, same), c0.cMatches);
    }

    // Light: message ids ignoring ASCII case; without id only with the alternative.
    STR_MATCH_RULES light{ComparisonMethod::Light, CrossScope::MailfoldersAndAccounts, LightAlternative::SkipMessage};
    STR_MESSAGE x = Message(4, 10, 1, 0), y = Message(5, 10, 1, 700);
    x.messageId = "ABC@example.org";
    y.messageId = "abc@EXAMPLE.org";
    bool same = false;
    EXPECT_EQ(MatchLinear({x}, y, light, same), 0);
    x.messageId.clear();
    y.messageId.clear();
    x.size = y.size = 321;
    x.from = "Alice";
    y.from = "ALICE";
    EXPECT_EQ(MatchLinear({x}, y, light, same), -1) << "without message ids and without the alternative";
    light.lightAlternative = LightAlternative::CompareSizesAndHeaders;
    EXPECT_EQ(MatchLinear({x}, y, light, same), 0);
    y.size = 322;
    EXPECT_EQ(MatchLinear({x}, y, light, same), -1) << "sizes differ";

    // The same stored message is never its own duplicate.
    STR_MESSAGE again = a;
    again.id = 99;
    EXPECT_EQ(MatchLinear({a}, again, STR_MATCH_RULES{}, same), -1);
    EXPECT_TRUE(same);
}

TEST(Matching, IndexGivesExactlyTheGroupingOfTheLinearWalk) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 60; ++round) {
        STR_MATCH_RULES rules;
        rules.method = static_cast<ComparisonMethod>(rng() % 2);
        const bool crossMailfolders = rng() % 2 == 1;
        const bool crossAccounts = crossMailfolders && rng() % 2 == 1;
        rules.scope = CrossScopeOf(crossMailfolders, crossAccounts);
        rules.lightAlternative = static_cast<LightAlternative>(rng() % 2);
        SCOPED_TRACE("round " + std::to_string(round) + " method " + std::to_string(static_cast<int>(rules.method)) + " cross " +
                     std::to_string(crossMailfolders) + std::to_string(crossAccounts) + " alt " +
                     std::to_string(static_cast<int>(rules.lightAlternative)));
        // A few thousand messages drawn from a small pool of contents, in 8 mailfolders of
        // 3 accounts, with repeated records of one stored message now and then.
        MessageArray store;
        const int count = 2000 + static_cast<int>(rng() % 2000);
        for (int i = 0; i < count; ++i) {
            if (!store.empty() && rng() % 40 == 0) {
                STR_MESSAGE copy = store[rng() % store.size()];
                copy.id = 100000 + i;
                store.push_back(copy);
                continue;
            }
            const int folder = static_cast<int>(rng() % 8);
            STR_MESSAGE m = Message(i + 1, 1000 + folder, 1 + folder % 3, static_cast<int64_t>(i) * 1000);
            const uint32_t content = rng() % 300;
            m.signature = {content, content * 7, 0, content % 5, 1};
            m.messageId = rng() % 4 == 0 ? "" : "id" + std::to_string(content % 250) + (rng() % 2 ? "@X" : "@x");
            m.size = 1000 + content % 11;
            m.from = content % 3 ? "Alice" : "ALICE";
            m.subject = "S" + std::to_string(content % 13);
            m.dateText = "D" + std::to_string(content % 5);
            store.push_back(m);
        }
        const Grouping linear = GroupLinear(store, rules);
        for (const bool limitStored : {false, true}) {
            const Grouping indexed = GroupIndexed(store, rules, limitStored);
            ASSERT_EQ(indexed.originals.size(), linear.originals.size());
            ASSERT_EQ(indexed.duplicates.size(), linear.duplicates.size());
            EXPECT_EQ(indexed.originals, linear.originals);
            EXPECT_EQ(indexed.duplicates, linear.duplicates);
        }
    }
}

// The usual table (each mailfolder's records in one run, in file order) is told apart
// without sorting; a record of a stored message met twice must still be found in any order.
TEST(Matching, StoredMessagesSharedByRecordsAreFoundInEveryTableOrder) {
    const STR_MATCH_RULES rules{ComparisonMethod::Light, CrossScope::MailfoldersAndAccounts, LightAlternative::SkipMessage};
    const auto runs = [](int folders, int each) {
        MessageArray store;
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < each; ++i) {
                STR_MESSAGE m = Message(f * 100 + i + 1, 10 + f, 1, static_cast<int64_t>(i) * 1000);
                m.messageId = "id" + std::to_string(i % 4) + "@x";
                store.push_back(m);
            }
        return store;
    };
    // The record met again has no equal: only its stored message keeps it from the originals.
    const auto again = [](MessageArray store, size_t from, size_t at) {
        store[from].messageId = "alone@x";
        STR_MESSAGE copy = store[from];
        copy.id = 9000 + static_cast<int32_t>(from);
        store.insert(store.begin() + static_cast<std::ptrdiff_t>(at), copy);
        return store;
    };
    MessageArray split = runs(3, 6);
    std::rotate(split.begin(), split.begin() + 3, split.begin() + 6);  // a run out of file order
    const struct {
        const char* name;
        MessageArray store;
    } cases[] = {
        {"runs in file order, nothing shared", runs(3, 6)},
        {"a record again right after itself", again(runs(3, 6), 7, 8)},
        {"a record again in another run of its mailfolder", again(runs(3, 6), 2, 18)},
        {"a run out of file order", split},
        {"one record", runs(1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grouping linear = GroupLinear(c.store, rules);
        const Grouping indexed = GroupIndexed(c.store, rules, true);
        EXPECT_EQ(indexed.originals, linear.originals);
        EXPECT_EQ(indexed.duplicates, linear.duplicates);
    }
}

// A summary row's values serve as they are only where ids are all that is compared.
TEST(Matching, SummaryValuesServeOnlyLightByIdsWithoutFilters) {
    struct Case {
        int method, alternative;
        bool filtering, serve;
    } cases[] = {
        {1, 0, false, true}, {1, 0, true, false}, {1, 1, false, false}, {0, 0, false, false}, {0, 1, true, false},
    };
    for (const auto& c : cases) {
        STR_MATCH_RULES rules;
        rules.method = static_cast<ComparisonMethod>(c.method);
        rules.lightAlternative = static_cast<LightAlternative>(c.alternative);
        EXPECT_EQ(SummaryValuesServe(rules, c.filtering), c.serve) << c.method << c.alternative << c.filtering;
    }
}
