// The history thumbnail cache: entries survive a trim only when used since
// the previous one, at most 1000 remain (the oldest insertions go first),
// and workers may insert while the main thread looks up and trims.
#include "ui/history_thumb_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "kernel/startup_tables.h"
#include "tests/ui/button_pictures.h"

namespace history_thumb_cache_test {

// Key(7) gives "scene01.7". The numbers are not padded, so the text order differs from the
// insertion order: "scene01.10" sorts before "scene01.2".
std::string Key(int n) { return "scene01." + std::to_string(n); }

TEST(HistoryThumbCache, ATrimOfUsedEntriesClearsTheMarksThenDropsTheOldestBeyond1000) {
    AvgHistoryThumbCache cache;
    ref_ptr<IKBg> picture = MakeStrip(4, 4, 1);
    // An insertion counts as use, so the trim finds no unused entry and only the limit of 1000
    // drops any.
    for (int n = 0; n < 1200; ++n) cache.Insert(Key(n), picture.Get());
    cache.Trim();
    EXPECT_EQ(cache.Size(), 1000u);
    struct Case {
        int n;
        bool present;
    };
    // 1200 - 1000 = 200 entries go, numbers 0 to 199; 199 and 200 stand on either side of the cut.
    const Case cases[] = {{0, false}, {199, false}, {200, true}, {700, true}, {1199, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(cache.Find(Key(c.n)), c.present) << c.n;
        EXPECT_FALSE(cache.IsUsed(Key(c.n))) << c.n;
    }
}

TEST(HistoryThumbCache, OnlyEntriesUsedSinceTheLastTrimSurviveIt) {
    AvgHistoryThumbCache cache;
    ref_ptr<IKBg> first = MakeStrip(4, 4, 1);
    ref_ptr<IKBg> second = MakeStrip(4, 4, 1);
    cache.Insert("a.1", first.Get());
    cache.Insert("b.2", second.Get());
    cache.Trim();  // both inserted since: kept, marks cleared
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_TRUE(cache.Find("b.2"));  // a lookup alone does not count as use
    EXPECT_EQ(cache.Use("a.1").Get(), first.Get());
    EXPECT_TRUE(cache.IsUsed("a.1"));
    // Using an unknown key gives null and adds no entry, as the sizes below confirm.
    EXPECT_EQ(cache.Use("c.3").Get(), nullptr);
    cache.Trim();
    EXPECT_TRUE(cache.Find("a.1"));
    EXPECT_FALSE(cache.Find("b.2"));
    // The previous trim cleared the mark of a.1 and nothing has used it since, so now it goes too.
    cache.Trim();
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(HistoryThumbCache, ReinsertingTakesANewStampAndThePicture) {
    AvgHistoryThumbCache cache;
    ref_ptr<IKBg> old = MakeStrip(4, 4, 1);
    ref_ptr<IKBg> fresh = MakeStrip(4, 4, 1);
    cache.Insert(Key(0), old.Get());
    // With Key(0) this makes 1001 entries, one above the limit, so exactly one must go.
    for (int n = 1; n <= 1000; ++n) cache.Insert(Key(n), old.Get());
    cache.Insert(Key(0), fresh.Get());  // now the newest: Key(1) is the oldest
    cache.Trim();
    EXPECT_TRUE(cache.Find(Key(0)));
    EXPECT_FALSE(cache.Find(Key(1)));
    EXPECT_EQ(cache.Use(Key(0)).Get(), fresh.Get());
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(HistoryThumbCache, WorkersInsertWhileTheMainThreadLooksUpAndTrims) {
    AvgHistoryThumbCache cache;
    ref_ptr<IKBg> picture = MakeStrip(4, 4, 1);
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        // The cache and the picture are captured by reference and must outlive the join below; w
        // is captured by value because the loop goes on changing it.
        workers.emplace_back([&cache, &picture, w] {
            for (int n = 0; n < 800; ++n) cache.Insert(std::to_string(w) + "." + std::to_string(n), picture.Get());
        });
    }
    // What these calls return depends on the timing of the workers, so it is not checked. The
    // trims fall at n = 0, 50, 100 and 150.
    for (int n = 0; n < 200; ++n) {
        cache.Find("0." + std::to_string(n));
        cache.Use("1." + std::to_string(n));
        if (n % 50 == 0) cache.Trim();
    }
    for (std::thread& worker : workers) worker.join();
    // The workers may have inserted past the limit since the last trim, so the bound holds only
    // after this one.
    cache.Trim();
    EXPECT_LE(cache.Size(), AvgHistoryThumbCache::kMaxEntries);
}

TEST(HistoryThumbCache, TheProcessCacheIsEmptiedAtTheStartupSetsTeardown) {
    AvgHistoryThumbCache& cache = AvgHistoryThumbCache::Instance();
    EXPECT_EQ(&cache, &AvgHistoryThumbCache::Instance());
    ref_ptr<IKBg> picture = MakeStrip(4, 4, 1);
    cache.Insert("teardown.1", picture.Get());
    std::vector<void (*)()> hooks = GetStartupTables().teardownHooks;
    ASSERT_FALSE(hooks.empty());
    // Every registered hook runs, not just the one that empties the cache.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();  // as the teardown runs them
    EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace history_thumb_cache_test
