// List items prepared in the background: one background step at a time in
// the process, the visible items first, finished workers completed and
// joined on the main thread, items that outlive their store until their
// worker is joined, the thread-start failure shown once, and the budgeted
// main-thread pass. Workers are held inside their step by a gate, never by
// sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kernel/frame_activity.h"
#include "kernel/startup_tables.h"
#include "platform/system/clock.h"
#include "platform/message_boxes/message_box.h"
#include "platform/system/thread_start.h"
#include "ui/list_item_container.h"
#include "ui/list_parts.h"
#include "ui/list_realize_schedule.h"

namespace {

// Holds every background step until opened; records which items entered.
class Gate {
public:
    // Runs on the worker. The entry is recorded and announced before the wait, so the test can see
    // a step that is still held. m_opened counts permits: each step passing uses up one, and an
    // OpenOnce that comes before the step enters is not lost.
    void Enter(std::int32_t index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered.push_back(index);
        ++m_inside;
        m_changed.notify_all();
        // The wait releases the mutex, so the other methods can be called while a step is held
        // here. The predicate also covers spurious wakeups.
        m_changed.wait(lock, [this] { return m_opened > 0; });
        --m_opened;
        --m_inside;
    }
    // Waits until `count` steps have entered in total.
    void AwaitEntered(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts all entries so far, not those inside now, so a step that has already left is
        // still counted.
        m_changed.wait(lock, [&] { return m_entered.size() >= count; });
    }
    // Lets one waiting step go on.
    void OpenOnce() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_opened;
        // Steps waiting for a permit and a test in AwaitEntered share this condition variable;
        // waking just one could wake the wrong one.
        m_changed.notify_all();
    }
    std::vector<std::int32_t> Entered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so that the caller can compare it while a worker
        // adds entries.
        return m_entered;
    }
    std::int32_t Inside() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int32_t> m_entered;
    std::int32_t m_inside = 0;
    std::int32_t m_opened = 0;
};

// Outlives the items that refer to it, so a test can still read what happened after an item is
// gone.
struct Probe {
    Gate* gate = nullptr;
    bool throwInStep = false;
    std::atomic<bool> destroyed{false};
    std::thread::id destroyedOn;
    std::atomic<std::int32_t> finished{0};
};

class GatedItem final : public AvgListParts {
public:
    // The index is set before the item is in a store, because the gate records it.
    GatedItem(Probe& probe, std::int32_t index) : AvgListParts(nullptr), m_probe(probe) { SetIndex(index); }
    ~GatedItem() override {
        // The thread id is written before the atomic flag, so whoever sees the flag set can read
        // the id.
        m_probe.destroyedOn = std::this_thread::get_id();
        m_probe.destroyed = true;
    }
    void RealizeInBackground() override {
        // Without a gate the step does not wait. The throw comes after the gate, so a held step
        // could fail too.
        if (m_probe.gate) m_probe.gate->Enter(GetIndex());
        if (m_probe.throwInStep) throw std::runtime_error("picture missing");
    }
    void OnRealizeFinished() override { ++m_probe.finished; }

private:
    Probe& m_probe;
};

// Spins (yielding) until the item's worker finished its step.
void AwaitDone(AvgListParts& item) {
    while (item.GetWorkerState() < AvgListParts::kWorkerDone) std::this_thread::yield();
}

// Fills the store with `count` gated items, already realized so that only
// the background preparation runs.
void Fill(AvgListItemContainer& store, Probe& probe, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        auto item = ref_ptr<GatedItem>::New(probe, i);
        item->Realize();
        store.AddItem(item.Get());
    }
}

class ListPartsTest : public ::testing::Test {
protected:
    // The recorded boxes belong to the whole process; clearing them lets a test count only its
    // own.
    ListPartsTest() { platform::ClearRecordedMessageBoxes(); }
    ~ListPartsTest() override {
        // The test body's locals, such as its Gate and Probe, are gone by the time this runs, so a
        // test has to bring its own held steps to an end.
        AvgListParts::JoinAllWorkers();
        // The failure switch and the tick source are process-wide; left set, they would reach into
        // the tests that follow.
        platform::SetThreadStartFailureForTesting(false);
        platform::SetTickSourceForTesting(nullptr);
    }
};

TEST_F(ListPartsTest, OneWorkerAtATimeVisibleFirstThenBelowThenAbove) {
    Gate gate;
    Probe probe;
    probe.gate = &gate;
    AvgListItemContainer store;
    Fill(store, probe, 50);
    bool allPrepared = false;

    // Items 20 to 24 are in view. They come first, then 25 to 49 below them, then those above from
    // 19 back to 0, nearest first.
    std::vector<std::int32_t> expected;
    for (std::int32_t i = 20; i < 50; ++i) expected.push_back(i);
    for (std::int32_t i = 19; i >= 0; --i) expected.push_back(i);

    // While items are being prepared the frames keep their pacing, so each
    // shows as soon as its worker is done.
    frame_activity::Take();
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ScheduleListRealize(&store, 20, 24, allPrepared);  // starts one
        EXPECT_TRUE(frame_activity::Take().busy) << n;
        // The pass only starts the thread; the mutex is certain to be held once the step has
        // entered the gate.
        gate.AwaitEntered(n);
        ScheduleListRealize(&store, 20, 24, allPrepared);  // the mutex is held: starts none
        EXPECT_EQ(gate.Entered().size(), n);
        EXPECT_EQ(gate.Inside(), 1);
        AvgListParts* working = store.GetItemAt(expected[n - 1]);
        // A working item refuses a second start, and the refusal returns without waiting.
        EXPECT_FALSE(working->CanStartRealize());
        EXPECT_FALSE(working->t_RealizeStart());
        // The last round has no successor to look at.
        if (n < expected.size()) {
            EXPECT_FALSE(store.GetItemAt(expected[n])->CanStartRealize());  // the mutex is busy
        }
        gate.OpenOnce();
        // Opening the gate only lets the step go on. The next pass can join this worker and start
        // another item only once it is done.
        AwaitDone(*working);
    }
    EXPECT_EQ(gate.Entered(), expected);
    // Taking the activity also clears it, so the check below sees the last pass alone.
    frame_activity::Take();
    // True means this pass completed an item. With nothing left to do the same call returns false
    // further down.
    EXPECT_TRUE(ScheduleListRealize(&store, 20, 24, allPrepared));  // the last one joined
    EXPECT_TRUE(allPrepared);
    EXPECT_FALSE(frame_activity::Take().busy);
    EXPECT_EQ(probe.finished.load(), 50);
    for (std::int32_t i = 0; i < 50; ++i) EXPECT_EQ(store.GetItemAt(i)->GetWorkerState(), AvgListParts::kWorkerJoined);
    EXPECT_FALSE(ScheduleListRealize(&store, 20, 24, allPrepared));
    EXPECT_EQ(AvgListParts::HeldWorkerCount(), 0u);
}

TEST_F(ListPartsTest, NoItemStartsWhileTheListItemMutexIsHeld) {
    Probe probe;
    auto item = ref_ptr<GatedItem>::New(probe, 0);
    {
        // Both calls must refuse instead of waiting, since this thread itself holds the mutex and
        // would wait for ever.
        std::lock_guard<std::mutex> held(GetStartupTables().listItemMutex);
        EXPECT_FALSE(item->CanStartRealize());
        EXPECT_FALSE(item->t_RealizeStart());
        EXPECT_EQ(item->GetWorkerState(), AvgListParts::kWorkerIdle);
    }
    // The refused start left the item idle, so it can start as soon as the mutex is free.
    EXPECT_TRUE(item->CanStartRealize());
}

TEST_F(ListPartsTest, AnItemDroppedDuringItsStepLivesUntilTheJoinOnTheMainThread) {
    Gate gate;
    Probe probe;
    probe.gate = &gate;
    AvgListItemContainer store;
    Fill(store, probe, 1);
    bool allPrepared = false;
    ScheduleListRealize(&store, 0, 0, allPrepared);
    gate.AwaitEntered(1);
    // A second reference, so that removal from the store and the last outside release are two
    // separate steps.
    ref_ptr<AvgListParts> watch;
    watch.ResetCom(store.GetItemAt(0));
    EXPECT_TRUE(store.RemoveAt(0));
    // From here on only the hold kept for the worker keeps the item alive.
    watch.Reset();
    EXPECT_FALSE(probe.destroyed);  // held for its worker

    // An empty list is enough: a pass also looks after held workers of items that belong to no
    // list any more.
    AvgListItemContainer other;
    bool otherPrepared = false;
    ScheduleListRealize(&other, 0, 0, otherPrepared);  // still working: kept
    EXPECT_FALSE(probe.destroyed);
    EXPECT_EQ(AvgListParts::HeldWorkerCount(), 1u);

    gate.OpenOnce();
    while (gate.Inside() != 0) std::this_thread::yield();
    // Any list's next step joins and releases it; until the worker reaches
    // state 2 the hold stays.
    while (!probe.destroyed) ScheduleListRealize(&other, 0, 0, otherPrepared);
    // If the worker let go of the last reference, the destructor would run on its thread and the
    // ids would differ.
    EXPECT_EQ(probe.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(probe.finished.load(), 0);  // no list showed it any more
    EXPECT_EQ(AvgListParts::HeldWorkerCount(), 0u);
}

TEST_F(ListPartsTest, AnIdleItemIsDestroyedAtOnce) {
    Probe probe;
    auto item = ref_ptr<GatedItem>::New(probe, 0);
    // No worker was started, so nothing else holds the item and the destructor runs within Reset.
    item.Reset();
    EXPECT_TRUE(probe.destroyed);
}

TEST_F(ListPartsTest, AFailedThreadStartShowsTheBoxOnceAndRunsTheStepHere) {
    platform::SetThreadStartFailureForTesting(true);
    Probe probe;
    AvgListItemContainer store;
    Fill(store, probe, 2);
    bool allPrepared = false;
    // Without a thread the step runs inside this call, so the first item is already joined when it
    // returns.
    ScheduleListRealize(&store, 0, 1, allPrepared);
    EXPECT_EQ(store.GetItemAt(0)->GetWorkerState(), AvgListParts::kWorkerJoined);
    ScheduleListRealize(&store, 0, 1, allPrepared);
    // By the end of this third pass both items are through and the list counts as prepared.
    ScheduleListRealize(&store, 0, 1, allPrepared);
    EXPECT_TRUE(allPrepared);
    EXPECT_EQ(probe.finished.load(), 2);

    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);  // one per item, never repeated
    // Only the beginning of the text is compared; what follows the line break is left open.
    const char* prefix = "例外発生：AvgListParts::t_RealizeStart\n";
    for (const platform::MessageBoxCall& box : boxes)
        EXPECT_EQ(box.text.compare(0, std::strlen(prefix), prefix), 0) << box.text;
    EXPECT_EQ(AvgListParts::HeldWorkerCount(), 0u);
}

TEST_F(ListPartsTest, AFailingStepReleasesTheMutexAndStillEnds) {
    Probe probe;
    // The probe has no gate, so the step throws as soon as it runs.
    probe.throwInStep = true;
    AvgListItemContainer store;
    Fill(store, probe, 1);
    bool allPrepared = false;
    // A quick worker may already be done, and joined, within the first pass.
    bool finished = ScheduleListRealize(&store, 0, 0, allPrepared);
    // Returns only if a worker reaches its done state in spite of the exception; the wait has no
    // limit.
    AwaitDone(*store.GetItemAt(0));
    {
        // Trying instead of locking turns a mutex that was never released into a failed
        // expectation rather than a hang. The block gives it back before the next pass.
        std::unique_lock<std::mutex> probeLock(GetStartupTables().listItemMutex, std::try_to_lock);
        EXPECT_TRUE(probeLock.owns_lock());
    }
    // The call stands left of the ||, so it runs even when the first pass already finished the
    // item; the other way round it would be skipped.
    finished = ScheduleListRealize(&store, 0, 0, allPrepared) || finished;
    EXPECT_TRUE(finished);
    EXPECT_TRUE(allPrepared);
    EXPECT_EQ(store.GetItemAt(0)->GetWorkerState(), AvgListParts::kWorkerJoined);
}

// Items whose Realize moves the injected millisecond tick on.
class SlowItem final : public AvgListParts {
public:
    // The tick is held by reference and is the same variable the tick source reads, so time passes
    // only while an item is realized.
    SlowItem(std::uint32_t& now, std::uint32_t cost) : AvgListParts(nullptr), m_now(now), m_cost(cost) {}
    void Realize() override {
        m_now += m_cost;
        AvgListParts::Realize();
    }
    // Keeps workers out, so that the pass under test does nothing but realize items on this
    // thread.
    bool CanStartRealize() override { return false; }

private:
    std::uint32_t& m_now;
    std::uint32_t m_cost;
};

TEST_F(ListPartsTest, TheRealizePassStopsOnceMoreThan30MsHavePassed) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> costs;
        std::vector<bool> realizedAfterOnePass;
    };
    // The time is compared after each item. 40 is over the limit, so one item is realized; 10 + 10
    // + 10 = 30 is not, so a fourth follows and brings it to 40, which leaves out the fifth.
    const Case cases[] = {
        {"a first item of 40 ms", {40, 5, 5}, {true, false, false}},
        {"exactly 30 ms goes on", {10, 10, 10, 10, 10}, {true, true, true, true, false}},
        {"all within the budget", {5, 5, 5}, {true, true, true}},
    };
    for (const Case& c : cases) {
        // 16 ms before the wrap: after 40 ms the tick reads 24, and the unsigned difference 24 -
        // 0xFFFFFFF0 is still 40.
        std::uint32_t now = 0xFFFFFFF0u;  // the tick wraps during the pass
        // The source refers to this round's variable, so each case installs its own; the fixture's
        // destructor removes the last one.
        platform::SetTickSourceForTesting([&now] { return now; });
        AvgListItemContainer store;
        for (std::uint32_t cost : c.costs) store.AddItem(ref_ptr<SlowItem>::New(now, cost).Get());
        // With three items this sets slot 4, which leaves slots 3 and 4 both empty.
        store.SetItem(static_cast<std::int32_t>(c.costs.size()) + 1, nullptr);  // empty slots are skipped
        bool allPrepared = false;
        EXPECT_TRUE(ScheduleListRealize(&store, 0, 0, allPrepared)) << c.label;
        for (std::size_t i = 0; i < c.costs.size(); ++i)
            EXPECT_EQ(store.GetItemAt(static_cast<std::int32_t>(i))->IsRealized(), c.realizedAfterOnePass[i])
                << c.label << " item " << i;
    }
}

TEST(ListPartsNotify, ARecordWithoutIndexTakesTheItems) {
    struct Case {
        std::int32_t recordIndex;
        std::int32_t itemIndex;
        std::int32_t delivered;
    };
    // Only -1 counts as missing. A record index of 0 is a real one and stays 0 although the item
    // has 7; with -1 on both sides it stays -1.
    const Case cases[] = {{5, 2, 5}, {-1, 2, 2}, {-1, -1, -1}, {0, 7, 0}};
    for (const Case& c : cases) {
        std::vector<AvgUICallbackStatus> got;
        auto item = ref_ptr<AvgListParts>::New([&got](const AvgUICallbackStatus& r) { got.push_back(r); });
        item->SetIndex(c.itemIndex);
        AvgUICallbackStatus record;
        record.name = "select";
        record.values = {3};
        record.index = c.recordIndex;
        item->Notify(record);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].index, c.delivered) << c.recordIndex << " " << c.itemIndex;
        EXPECT_EQ(got[0].name, "select");
        EXPECT_EQ(got[0].values, std::vector<std::int32_t>{3});
    }
    auto silent = ref_ptr<AvgListParts>::New(nullptr);
    silent->Notify(AvgUICallbackStatus{});  // no callback: nothing
}

TEST(ListPartsNotify, EachCommandFormBuildsItsRecordWithTheItemsIndex) {
    struct Case {
        std::int32_t itemIndex;
        std::function<void(AvgListParts&)> send;
        AvgUICallbackStatus expected;
    };
    // The expected records list name, strings, values and index. Numbers go into the values and
    // texts into the strings, in argument order.
    const Case cases[] = {
        {4, [](AvgListParts& item) { item.NotifyCommand("delete"); }, {"delete", {}, {}, 4}},
        {4, [](AvgListParts& item) { item.NotifyCommand("rename", 9); }, {"rename", {}, {9}, 4}},
        {0, [](AvgListParts& item) { item.NotifyCommand("select", 2, std::string("a.sav")); },
         {"select", {"a.sav"}, {2}, 0}},
        {3, [](AvgListParts& item) { item.NotifyCommand("exec", std::string("b.sav"), std::string("new")); },
         {"exec", {"b.sav", "new"}, {}, 3}},
        // In no store yet: the index stays -1.
        {-1, [](AvgListParts& item) { item.NotifyCommand("point", 1); }, {"point", {}, {1}, -1}},
    };
    for (const Case& c : cases) {
        std::vector<AvgUICallbackStatus> got;
        auto item = ref_ptr<AvgListParts>::New([&got](const AvgUICallbackStatus& r) { got.push_back(r); });
        item->SetIndex(c.itemIndex);
        c.send(*item);
        ASSERT_EQ(got.size(), 1u) << c.expected.name;
        EXPECT_EQ(got[0].name, c.expected.name);
        EXPECT_EQ(got[0].strings, c.expected.strings) << c.expected.name;
        EXPECT_EQ(got[0].values, c.expected.values) << c.expected.name;
        EXPECT_EQ(got[0].index, c.expected.index) << c.expected.name;
    }
    auto silent = ref_ptr<AvgListParts>::New(nullptr);
    silent->NotifyCommand("exec", std::string("c.sav"), std::string("normal"));  // no callback: dropped
}

// Collects both kinds of walk in one form, so that they can be compared with the same expected
// list.
struct Walk {
    void Add(int index, AvgListParts* item) { walked.emplace_back(index, item); }
    std::vector<std::pair<int, AvgListParts*>> walked;
};

TEST(ListItemContainer, SlotsGrowStayEmptyAndRenumberOnRemoval) {
    AvgListItemContainer store;
    std::vector<ref_ptr<AvgListParts>> items;
    for (int i = 0; i < 3; ++i) items.push_back(ref_ptr<AvgListParts>::New(nullptr));
    // A negative index is ignored and makes no slot.
    store.SetItem(-1, items[0].Get());
    EXPECT_EQ(store.GetCount(), 0);
    // Setting slot 2 of an empty store grows it to three, with slots 0 and 1 empty.
    store.SetItem(2, items[0].Get());
    EXPECT_EQ(store.GetCount(), 3);
    store.SetItem(0, items[1].Get());
    // Goes to the end as slot 3; the empty slot 1 is not filled.
    store.AddItem(items[2].Get());
    EXPECT_EQ(store.GetItemAt(1), nullptr);
    EXPECT_EQ(store.GetItemAt(4), nullptr);
    EXPECT_EQ(store.GetItemAt(-1), nullptr);

    const std::vector<std::pair<int, AvgListParts*>> expected = {
        {0, items[1].Get()}, {1, nullptr}, {2, items[0].Get()}, {3, items[2].Get()}};
    Walk enumerated;
    auto callback = MakeCallback(&enumerated, &Walk::Add);
    // Both walks report the empty slot too, as a null item with its index.
    store.EnumItems(callback.Get());
    EXPECT_EQ(enumerated.walked, expected);
    Walk walked;
    store.ForEach([&walked](std::int32_t i, AvgListParts* item) { walked.Add(i, item); });
    EXPECT_EQ(walked.walked, expected);

    // Four slots end at index 3, so 4 is out of range and nothing is removed.
    EXPECT_FALSE(store.RemoveAt(4));
    // An empty slot can be removed as well. The items behind it move up and are renumbered: 2
    // becomes 1 and 3 becomes 2.
    EXPECT_TRUE(store.RemoveAt(1));
    EXPECT_EQ(store.GetCount(), 3);
    EXPECT_EQ(items[1]->GetIndex(), 0);
    EXPECT_EQ(items[0]->GetIndex(), 1);
    EXPECT_EQ(items[2]->GetIndex(), 2);
    // Shrinking cuts from the end and returns the new count, so the item in slot 0 stays.
    EXPECT_EQ(store.Resize(1), 1);
    EXPECT_EQ(store.GetItem(0), items[1].Get());
}

}  // namespace
