/*
 * Checks the string hash and the object caches keyed by text, number and GUID. Entries carry a
 * size and are ordered by last use. Each Add ends in a trim that goes from the newest entry on
 * and, once the droppable sizes pass the limit, drops the droppable entries from there. A monitor
 * decides what is droppable, by default an object that only the cache refers to, and is told of
 * use and removal. Live objects are counted to catch leaks.
 */
#include "kernel/if_cash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/hash_string.h"
#include "kernel/ref_ptr.h"

namespace {

std::atomic<int> g_liveThings{0};

// A cached object that counts how many exist.
class Thing final : public KLibCounted<IUnknown> {
public:
    Thing() { ++g_liveThings; }
    ~Thing() override { --g_liveThings; }
};

ref_ptr<IUnknown> NewThing() {
    ref_ptr<IUnknown> thing;
    thing.ResetCom(new Thing);
    return thing;
}

// Adds a new thing whose only reference the cache takes: the entry is
// droppable from the start, its own addition's trim included.
template <class Cache, class Key>
void AddDroppable(Cache& cache, Key key, std::uint32_t size) {
    cache.Add(key, new Thing, size, 0);
}

// Records the monitor calls; droppable as the default monitor decides.
class RecordingMonitor final : public KLibCounted<IKIfCashMonitor> {
public:
    bool IsDroppable(IUnknown* object) override {
        if (!object) return true;
        // Release returns the count that is left, so the pair reads it without changing it. 1
        // means that the cache holds the only reference.
        object->AddRef();
        return object->Release() == 1;
    }
    HRESULT OnRemove(IUnknown* object) override {
        log.push_back("remove");
        removed.push_back(object);
        return S_OK;
    }
    HRESULT OnUse(IUnknown* object) override {
        log.push_back("use");
        used.push_back(object);
        return S_OK;
    }
    HRESULT OnUnused(IUnknown*) override { return S_OK; }

    std::vector<std::string> log;
    std::vector<IUnknown*> removed;
    std::vector<IUnknown*> used;
};

TEST(HashStringTest, KnownValues) {
    // Each byte c turns the sum h into h * 97 + c - 32, starting from 0x04DBA7A9. "Az" and "B\x19"
    // meet because the first byte gains 1, worth 97, and the second falls by 97, from 122 to 25.
    EXPECT_EQ(hash_string::Compute(""), 0x04DBA7A9u);
    EXPECT_EQ(hash_string::Compute("abc"), 0x7E26800Fu);
    EXPECT_EQ(hash_string::Compute("Az"), 0x8D2D3744u);
    EXPECT_EQ(hash_string::Compute("B\x19"), 0x8D2D3744u);
    // Bytes count as signed: a high byte differs from its unsigned reading.
    EXPECT_EQ(hash_string::Compute("\xFF"), 0x04DBA7A9u * 97u - 32u - 1u);
    EXPECT_EQ(hash_string("abc").Hash(), 0x7E26800Fu);
    // Equality looks at the text too, so a shared hash does not make two names equal.
    EXPECT_FALSE(hash_string("Az") == hash_string("B\x19"));
}

class IfCashTest : public ::testing::Test {
protected:
    // Runs after the test's local pointers are gone, so a thing left over means that a reference
    // was not given back.
    void TearDown() override { EXPECT_EQ(g_liveThings.load(), 0); }
};

TEST_F(IfCashTest, ObjectStillHeldIsNeverTrimmed) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(1);
    ref_ptr<IUnknown> held = NewThing();
    cache->Add("held", held.Get(), 1000, 0);
    // The newest entry of size 1 fills the limit, so each addition pushes out the one before it,
    // while the held entry stays in spite of its 1000.
    for (int i = 0; i < 20; ++i) AddDroppable(*cache, ("x" + std::to_string(i)).c_str(), 1);
    EXPECT_TRUE(cache->Contains("held"));
    EXPECT_FALSE(cache->Contains("x0"));
    // Letting go does not tell the cache; the entry stays until the Trim finds that the cache's
    // reference is the last.
    held.Reset();
    cache->Trim();
    EXPECT_FALSE(cache->Contains("held"));
}

TEST_F(IfCashTest, TrimKeepsTheNewestThatFit) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(10);
    AddDroppable(*cache, "a", 4);
    AddDroppable(*cache, "b", 4);
    EXPECT_TRUE(cache->Contains("a"));
    AddDroppable(*cache, "c", 4);
    EXPECT_FALSE(cache->Contains("a"));  // 12 > 10
    AddDroppable(*cache, "d", 1);
    EXPECT_TRUE(cache->Contains("b"));
    EXPECT_TRUE(cache->Contains("c"));
    EXPECT_TRUE(cache->Contains("d"));  // 9 <= 10
}

TEST_F(IfCashTest, OnceOverTheLimitEveryOlderDroppableGoes) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(10);
    AddDroppable(*cache, "one", 1);
    AddDroppable(*cache, "five", 5);
    AddDroppable(*cache, "eight", 8);  // newest first: 8, 5, 1
    EXPECT_TRUE(cache->Contains("eight"));
    // 8 + 5 = 13 passes the limit. "one" goes as well, although 8 + 1 would fit, because the walk
    // does not look for smaller entries once it is over.
    EXPECT_FALSE(cache->Contains("five"));
    EXPECT_FALSE(cache->Contains("one"));
}

TEST_F(IfCashTest, EntryExactlyReachingTheLimitStays) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(10);
    AddDroppable(*cache, "a", 6);
    AddDroppable(*cache, "b", 4);
    // 4 + 6 = 10: only a sum above the limit drops anything.
    EXPECT_TRUE(cache->Contains("a"));
}

TEST_F(IfCashTest, FindMakesTheEntryTheNewest) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(8);
    AddDroppable(*cache, "a", 4);
    AddDroppable(*cache, "b", 4);
    IUnknown* found = nullptr;
    // The order, newest first, becomes a, b, so after "c" the sums are 4, 8 and 12 and "b" goes.
    // Find hands out a reference; unless it is released, "a" would stay for being held and not for
    // being recent.
    ASSERT_EQ(cache->Find("a", &found), S_OK);
    found->Release();
    AddDroppable(*cache, "c", 4);
    EXPECT_TRUE(cache->Contains("a"));
    EXPECT_FALSE(cache->Contains("b"));
}

// A visit sees every object, newest first, skips null entries, and leaves
// the order alone: the oldest is still the one a trim drops first.
TEST_F(IfCashTest, VisitSeesEveryObjectNewestFirstAndChangesNothing) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(12);
    ref_ptr<IUnknown> things[3] = {NewThing(), NewThing(), NewThing()};
    cache->Add("a", things[0].Get(), 4, 0);
    cache->Add("none", nullptr, 0, 0);
    cache->Add("b", things[1].Get(), 4, 0);
    cache->Add("c", things[2].Get(), 4, 0);
    std::vector<IUnknown*> seen;
    cache->VisitObjects(
        [](IUnknown* object, void* context) { static_cast<std::vector<IUnknown*>*>(context)->push_back(object); },
        &seen);
    EXPECT_EQ(seen, (std::vector<IUnknown*>{things[2].Get(), things[1].Get(), things[0].Get()}));
    // While held, none of them could be dropped. Once they are free, adding "d" gives 4, 8, 12 and
    // 16 against a limit of 12, and "a" goes.
    for (ref_ptr<IUnknown>& thing : things) thing.Reset();
    AddDroppable(*cache, "d", 4);
    EXPECT_FALSE(cache->Contains("a"));
    EXPECT_TRUE(cache->Contains("b"));
    cache->Clear();
}

TEST_F(IfCashTest, AddOfAPresentKeyReplacesIt) {
    auto cache = ref_ptr<KLibIfCash>::New();
    auto monitor = ref_ptr<RecordingMonitor>::New();
    cache->SetMonitor(monitor.Get());
    cache->Init(8);
    // Both stay held during the replacement, so neither address can be reused and the comparisons
    // tell them apart.
    ref_ptr<IUnknown> first = NewThing();
    ref_ptr<IUnknown> second = NewThing();
    cache->Add("k", first.Get(), 4, 0);
    AddDroppable(*cache, "other", 4);
    cache->Add("k", second.Get(), 4, 0);
    EXPECT_EQ(monitor->log, (std::vector<std::string>{"use", "use", "remove", "use"}));
    EXPECT_EQ(monitor->removed.at(0), first.Get());
    EXPECT_EQ(monitor->used.back(), second.Get());
    IUnknown* found = nullptr;
    ASSERT_EQ(cache->Find("k", &found), S_OK);
    EXPECT_EQ(found, second.Get());
    found->Release();
    // The new entry is the newest: with the held ones let go, a limit of 4
    // keeps only it.
    first.Reset();
    second.Reset();
    cache->SetLimit(4);
    cache->Trim();
    EXPECT_TRUE(cache->Contains("k"));
    EXPECT_FALSE(cache->Contains("other"));
}

TEST_F(IfCashTest, AfterClearTheLimitIsZero) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(100);
    AddDroppable(*cache, "a", 1);
    EXPECT_EQ(cache->Clear(), S_OK);
    EXPECT_FALSE(cache->Contains("a"));
    EXPECT_EQ(cache->GetLimit(), 0u);
    // With a limit of 0 the trim of this very Add drops the entry, so a cleared cache needs Init
    // or SetLimit before it keeps a droppable entry that has a size.
    AddDroppable(*cache, "b", 1);
    EXPECT_FALSE(cache->Contains("b"));
}

TEST_F(IfCashTest, NamesThatHashAlikeAreTwoEntries) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(100);
    ref_ptr<IUnknown> az = NewThing();
    ref_ptr<IUnknown> b19 = NewThing();
    // These two names have the same hash, as KnownValues shows, so lookup and removal must go by
    // the text.
    cache->Add("Az", az.Get(), 1, 0);
    cache->Add("B\x19", b19.Get(), 1, 0);
    IUnknown* found = nullptr;
    ASSERT_EQ(cache->Find("Az", &found), S_OK);
    EXPECT_EQ(found, az.Get());
    found->Release();
    ASSERT_EQ(cache->Find("B\x19", &found), S_OK);
    EXPECT_EQ(found, b19.Get());
    found->Release();
    cache->Remove("Az");
    EXPECT_TRUE(cache->Contains("B\x19"));
}

TEST_F(IfCashTest, FindOfMissingAndOfNullObjects) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(100);
    // Never dereferenced; it shows that Find leaves the out pointer alone, both on a miss and for
    // an entry whose object is null. A caller has to set it to null beforehand to tell the latter
    // from a found object.
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(0x1234);
    IUnknown* out = sentinel;
    EXPECT_EQ(cache->Find("missing", &out), E_FAIL);
    EXPECT_EQ(out, sentinel);
    cache->Add("null", nullptr, 1, 0);
    EXPECT_TRUE(cache->Contains("null"));
    EXPECT_EQ(cache->Find("null", &out), S_OK);
    EXPECT_EQ(out, sentinel);
    // The default monitor counts a null object as droppable.
    cache->SetLimit(0);
    cache->Trim();
    EXPECT_FALSE(cache->Contains("null"));
}

TEST_F(IfCashTest, StatisticsOfTheLastTrim) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->Init(10);
    ref_ptr<IUnknown> held = NewThing();
    cache->Add("held", held.Get(), 3, 0);
    AddDroppable(*cache, "a", 4);
    AddDroppable(*cache, "b", 4);
    AddDroppable(*cache, "c", 4);
    IfCashStats stats{9, 9, 9, 9};
    // The struct is filled although the result is E_FAIL, so the result says nothing about the
    // numbers.
    EXPECT_EQ(cache->GetStats(&stats), E_FAIL);
    // What the trim saw includes what it dropped: 4 + 4 + 4 + 3 = 15 over four entries. "c" and
    // "b" stay with 8, "a" would make 12 and goes, and the held one does not count as droppable.
    EXPECT_EQ(stats.entriesSeen, 4u);
    EXPECT_EQ(stats.sizeSeen, 15u);
    EXPECT_EQ(stats.droppableKept, 2u);
    EXPECT_EQ(stats.droppableSizeKept, 8u);
    EXPECT_EQ(cache->GetStats(nullptr), E_FAIL);
}

// While the sizes of all entries together are within the limit no entry can
// go, so a trim asks the monitor nothing; the statistics are those of a walk
// all the same.
class CountingMonitor final : public KLibCounted<IKIfCashMonitor> {
public:
    bool IsDroppable(IUnknown* object) override {
        ++asked;
        if (!object) return true;
        object->AddRef();
        return object->Release() == 1;
    }
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnUse(IUnknown*) override { return S_OK; }
    HRESULT OnUnused(IUnknown*) override { return S_OK; }
    int asked = 0;
};

TEST_F(IfCashTest, ATrimWithinTheLimitSkipsItsWalkWithTheSameResults) {
    auto cache = ref_ptr<KLibIfCash>::New();
    auto monitor = ref_ptr<CountingMonitor>::New();
    cache->SetMonitor(monitor.Get());
    cache->SetLimit(15);
    ref_ptr<IUnknown> held = NewThing();
    cache->Add("held", held.Get(), 3, 0);
    AddDroppable(*cache, "a", 4);
    AddDroppable(*cache, "b", 8);  // 15 in all: within the limit
    EXPECT_EQ(monitor->asked, 0);
    IfCashStats stats{};
    cache->GetStats(&stats);
    EXPECT_EQ(stats.entriesSeen, 3u);
    EXPECT_EQ(stats.sizeSeen, 15u);
    EXPECT_EQ(stats.droppableKept, 2u);
    EXPECT_EQ(stats.droppableSizeKept, 12u);

    // Replacing an entry counts its size once. Past the limit the trim
    // walks: the droppable entries c, b, a add up to 16 and a goes.
    monitor->asked = 0;
    // The total stays 15, because the new 8 takes the place of the old one.
    AddDroppable(*cache, "b", 8);
    EXPECT_EQ(monitor->asked, 0);
    AddDroppable(*cache, "c", 4);
    EXPECT_GT(monitor->asked, 0);
    EXPECT_FALSE(cache->Contains("a"));
    EXPECT_TRUE(cache->Contains("held"));
    EXPECT_TRUE(cache->Contains("b"));
    EXPECT_TRUE(cache->Contains("c"));
    monitor->asked = 0;
    cache->Remove("c");  // 11 left
    cache->Trim();
    EXPECT_EQ(monitor->asked, 0);
    cache->Clear();
    cache->Trim();
    cache->GetStats(&stats);
    EXPECT_EQ(stats.entriesSeen, 0u);
}

TEST_F(IfCashTest, InitResetAndClearNest) {
    auto cache = ref_ptr<KLibIfCash>::New();
    // A size of 0 fits any limit, so its absence below is the work of Init and not of a trim.
    AddDroppable(*cache, "a", 0);
    EXPECT_EQ(cache->Init(5), S_OK);
    EXPECT_EQ(cache->GetLimit(), 5u);
    EXPECT_FALSE(cache->Contains("a"));
    EXPECT_EQ(cache->Reset(), S_OK);
    EXPECT_EQ(cache->GetLimit(), 0u);
}

// A monitor that asks the cache back from inside its calls.
class ReentrantMonitor final : public KLibCounted<IKIfCashMonitor> {
public:
    // Takes the cache as a raw pointer: the cache refers to its monitor, and a counted reference
    // back would keep both alive for good.
    explicit ReentrantMonitor(IKIfCash1* cache) : m_cache(cache) {}
    // If the cache held a non-recursive lock during this call, asking for the limit would
    // deadlock. With the test's limit of 1 the answer is true.
    bool IsDroppable(IUnknown*) override { return m_cache->GetLimit() < 1000; }
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnUse(IUnknown*) override {
        m_cache->Contains("anything");
        return S_OK;
    }
    HRESULT OnUnused(IUnknown*) override { return S_OK; }

private:
    IKIfCash1* m_cache;
};

TEST_F(IfCashTest, MonitorMayCallTheCacheBack) {
    auto cache = ref_ptr<KLibIfCash>::New();
    cache->SetMonitor(new ReentrantMonitor(cache.Get()));
    cache->Init(1);
    AddDroppable(*cache, "a", 5);
    EXPECT_FALSE(cache->Contains("a"));
    cache->SetMonitor(nullptr);  // back to a default monitor
    AddDroppable(*cache, "b", 5);
    EXPECT_FALSE(cache->Contains("b"));
}

TEST_F(IfCashTest, ValueAndGuidKeys) {
    auto byValue = ref_ptr<KLibIfCash2>::New();
    byValue->Init(100);
    AddDroppable(*byValue, 7u, 1);
    EXPECT_TRUE(byValue->Contains(7u));
    EXPECT_FALSE(byValue->Contains(8u));
    byValue->Remove(7u);
    EXPECT_FALSE(byValue->Contains(7u));

    auto byGuid = ref_ptr<KLibIfCash3>::New();
    byGuid->Init(100);
    // Same interface-manager hash (1), different identifiers: two entries.
    const GUID one{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const GUID other{0, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}};
    ref_ptr<IUnknown> a = NewThing();
    byGuid->Add(&one, a.Get(), 1, 0);
    AddDroppable(*byGuid, &other, 1);
    IUnknown* found = nullptr;
    // Finding the first object shows that the whole identifier is compared, where KLibGUID would
    // take the two for one key.
    ASSERT_EQ(byGuid->Find(&one, &found), S_OK);
    EXPECT_EQ(found, a.Get());
    found->Release();
    EXPECT_TRUE(byGuid->Contains(&other));
    // A null identifier names nothing.
    byGuid->Add(nullptr, a.Get(), 1, 0);
    EXPECT_FALSE(byGuid->Contains(nullptr));
    EXPECT_EQ(byGuid->Find(nullptr, &found), E_FAIL);
    EXPECT_EQ(byGuid->Remove(nullptr), S_OK);
}

TEST_F(IfCashTest, ManyThreadsAtOnce) {
    auto cache = ref_ptr<KLibIfCash>::New();
    // All 32 keys at an average size of 4.5 would take 144, so a limit of 40 keeps the trims
    // dropping entries while other threads use them.
    cache->Init(40);
    constexpr int kThreads = 8;
    constexpr int kKeys = 32;
    // The threads share the cache itself, not the smart pointer holding it.
    KLibIfCash* shared = cache.Get();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([shared, t] {
            // A fixed seed per thread repeats its choice of operations in each run; only the
            // interleaving varies.
            std::mt19937 random(static_cast<std::uint32_t>(t));
            for (int i = 0; i < 3000; ++i) {
                const std::string key = "k" + std::to_string(random() % kKeys);
                switch (random() % 5) {
                    case 0:
                    case 1:
                        AddDroppable(*shared, key.c_str(), 1 + random() % 8);
                        break;
                    case 2: {
                        IUnknown* found = nullptr;
                        // The reference keeps the thing alive if another thread drops its entry
                        // meanwhile; not releasing it would upset the count at the end.
                        if (shared->Find(key.c_str(), &found) == S_OK && found) found->Release();
                        break;
                    }
                    case 3:
                        shared->Remove(key.c_str());
                        break;
                    default:
                        shared->Trim();
                        break;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // The first trim settles entries that a thread held during the last one;
    // the second then sees only what stays.
    cache->Trim();
    cache->Trim();
    IfCashStats stats{};
    cache->GetStats(&stats);
    int present = 0;
    for (int k = 0; k < kKeys; ++k) present += cache->Contains(("k" + std::to_string(k)).c_str()) ? 1 : 0;
    EXPECT_EQ(stats.entriesSeen, static_cast<std::uint32_t>(present));
    EXPECT_LE(stats.droppableSizeKept, 40u);
    // No thread holds a reference any longer, so each remaining entry is droppable and accounts
    // for exactly one live thing.
    EXPECT_EQ(stats.droppableKept, stats.entriesSeen);
    EXPECT_EQ(g_liveThings.load(), present);
    cache.Reset();
}

}  // namespace
