/*
 * Checks shared ownership by reading the counts and by having objects log their own end. A ref_ptr
 * shares a separate holder with two counts: the object goes when the strong count reaches zero,
 * the holder when the total does. Objects with a count of their own get a single reference from
 * the holder, however many pointers share it. The later tests cover ptr_holder, whose copies form
 * a chain around one object, and callbacks, which are themselves held through ref_ptr.
 */
#include "kernel/ref_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/callback.h"
#include "kernel/service_ids.h"
#include "tests/kernel/kernel_test_support.h"

// The engine never makes weak references; the tests make them here.
struct RefPtrTestAccess {
    // Starts as an ordinary copy, which raises both counts, then gives back the strong one and
    // marks the copy weak. From 1 strong and 1 total the copy makes 2 and 2, and the step back
    // leaves 1 and 2. The decrement does not destroy anything at zero, so the source must be a
    // strong pointer that still counts itself. An empty source gives an empty pointer.
    template <class T>
    static ref_ptr<T> WeakCopy(const ref_ptr<T>& strong) {
        ref_ptr<T> weak(strong);
        ref_ptr_base& base = weak;
        if (base.m_holder) {
            --base.m_holder->strong;
            base.m_weak = true;
        }
        return weak;
    }
};

namespace {

using Log = std::vector<std::string>;

// A plain object that logs its end.
struct Plain {
    // Has no count of its own, so its life depends entirely on the holder.
    explicit Plain(Log* log) : log(log) {}
    ~Plain() { log->push_back("object"); }
    Log* log;
};

// A holder kind that logs when it is freed.
class LoggingHolder final : public ref_object_base {
public:
    LoggingHolder(Plain* object, Log* log) : ref_object_base(object), m_log(log) {}
    ~LoggingHolder() override { m_log->push_back("holder"); }
    // Clears the pointer after the delete, so that a second call finds nothing left to destroy.
    void DestroyObject() override {
        if (!m_object) return;
        delete static_cast<Plain*>(m_object);
        m_object = nullptr;
    }

private:
    Log* m_log;
};

// Reads through Holder() unchecked, here and in Total, so the pointer must have a holder.
int Strong(const ref_ptr_base& p) { return p.Holder()->strong; }
int Total(const ref_ptr_base& p) { return p.Holder()->total; }

ref_ptr<IKTestObject> NewTestObject(int value, std::vector<int>* goneLog) {
    ref_ptr<IKTestObject> p;
    p.ResetCom(new TestObject(value, goneLog));
    return p;
}

// --- copying and assigning -------------------------------------------------

struct EmptySourceCase {
    const char* name;
    std::function<void(ref_ptr<IKTestObject>&)> make;
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const EmptySourceCase& c, std::ostream* os) { *os << c.name; }

class RefPtrEmptySourceTest : public ::testing::TestWithParam<EmptySourceCase> {};

// A source can lack an object in two ways: no holder at all, or a holder with nothing in it. In
// both cases the copy and the assigned pointer end up with no holder, and an existing holder's
// total must not move. The assigned pointer begins with an object of its own, to show that
// assigning an empty source still releases the old one.
TEST_P(RefPtrEmptySourceTest, CopiesAndAssignmentsAreEmptyWithoutSharingTheHolder) {
    ref_ptr<IKTestObject> source;
    GetParam().make(source);
    ref_object_base* holder = source.Holder();
    const int totalBefore = holder ? holder->total : 0;

    ref_ptr<IKTestObject> copied(source);
    std::vector<int> gone;
    ref_ptr<IKTestObject> assigned = NewTestObject(1, &gone);
    assigned = source;

    for (const ref_ptr<IKTestObject>* p : {&copied, &assigned}) {
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(p->Get(), nullptr);
        EXPECT_EQ(p->Holder(), nullptr);
    }
    EXPECT_EQ(gone, std::vector<int>{1});  // the assigned pointer let its object go
    if (holder) {
        EXPECT_EQ(holder->total, totalBefore);
    }
}

// "FailedCreation" asks for the out-address and writes nothing there, as a creation call that
// failed would, which leaves a holder without an object.
INSTANTIATE_TEST_SUITE_P(
    Sources, RefPtrEmptySourceTest,
    ::testing::Values(EmptySourceCase{"Empty", [](ref_ptr<IKTestObject>&) {}},
                      EmptySourceCase{"FailedCreation", [](ref_ptr<IKTestObject>& p) { p.GetOutAddress(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RefPtr, SelfAssignmentChangesNoCount) {
    std::vector<int> gone;
    ref_ptr<IKTestObject> p = NewTestObject(1, &gone);
    ref_ptr<IKTestObject> other(p);
    // The reference keeps compilers from warning about a plain p = p.
    ref_ptr<IKTestObject>& alias = p;
    p = alias;
    EXPECT_EQ(Strong(p), 2);
    EXPECT_EQ(Total(p), 2);
    EXPECT_EQ(static_cast<TestObject*>(p.Get())->RefCountForTesting(), 1);
    EXPECT_TRUE(gone.empty());
}

// Three pointers make the strong count 3, while the object's own count stays 1: that one is the
// holder's.
TEST(RefPtr, CopiesShareOneHolderThatAddsOneReferenceToTheObject) {
    std::vector<int> gone;
    ref_ptr<IKTestObject> p = NewTestObject(1, &gone);
    {
        ref_ptr<IKTestObject> a(p);
        ref_ptr<IKTestObject> b;
        b = a;
        EXPECT_EQ(a.Holder(), p.Holder());
        EXPECT_EQ(Strong(p), 3);
        EXPECT_EQ(static_cast<TestObject*>(p.Get())->RefCountForTesting(), 1);
    }
    EXPECT_EQ(Strong(p), 1);
    p.Reset();
    EXPECT_EQ(gone, std::vector<int>{1});
}

// A pointer assigned from something its own object owns (p = p->next).
struct Node final : KLibCounted<IUnknown> {
    explicit Node(int value, std::vector<int>* gone) : value(value), gone(gone) {}
    ~Node() override { gone->push_back(value); }
    int value;
    std::vector<int>* gone;
    ref_ptr<Node> next;
};

TEST(RefPtr, AssigningFromInsideTheReleasedObjectKeepsTheSource) {
    std::vector<int> gone;
    ref_ptr<Node> p = ref_ptr<Node>::New(1, &gone);
    p->next = ref_ptr<Node>::New(2, &gone);
    p->next->next = ref_ptr<Node>::New(3, &gone);

    // The source lives inside node 1, which is destroyed as soon as p lets it go. The assignment
    // must take its share of node 2 before releasing node 1, or it would read a pointer that no
    // longer exists. The move below has the same need, with node 2 owning the source.
    p = p->next;
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p->value, 2);
    p = std::move(p->next);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p->value, 3);
    EXPECT_EQ(gone, (std::vector<int>{1, 2}));
}

TEST(RefPtr, ResetComWithTheHeldObjectKeepsIt) {
    std::vector<int> gone;
    ref_ptr<IKTestObject> p = NewTestObject(1, &gone);
    // The object's only reference is the holder's. Releasing it before taking the new one would
    // bring the count to zero and destroy the very object being passed in.
    p.ResetCom(p.Get());
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(static_cast<TestObject*>(p.Get())->RefCountForTesting(), 1);
    EXPECT_TRUE(gone.empty());
}

// --- weak references -------------------------------------------------------

TEST(RefPtrWeak, WeakCopiesDoNotKeepTheObjectAlive) {
    std::vector<int> gone;
    ref_ptr<IKTestObject> strong = NewTestObject(7, &gone);
    ref_ptr<IKTestObject> weak = RefPtrTestAccess::WeakCopy(strong);
    // A copy of a weak pointer is weak too: it adds to the total, now 3, and leaves the strong
    // count at 1.
    ref_ptr<IKTestObject> weakCopy(weak);

    EXPECT_TRUE(weakCopy.IsWeak());
    EXPECT_EQ(Strong(strong), 1);
    EXPECT_EQ(Total(strong), 3);
    EXPECT_EQ(weak.Get(), strong.Get());

    strong.Reset();
    EXPECT_EQ(gone, std::vector<int>{7});
    EXPECT_FALSE(weak.IsValid());
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(weakCopy.Resolve(), nullptr);
    EXPECT_EQ(Total(weak), 2);  // the holder lives on for the weak references

    // Once the object is gone, a copy of a weak pointer comes out empty and does not join the old
    // holder.
    ref_ptr<IKTestObject> copyOfDead(weak);
    EXPECT_EQ(copyOfDead.Holder(), nullptr);
    weakCopy.Reset();
    weak.Reset();  // the last reference frees the holder (the leak check watches)
    EXPECT_EQ(gone.size(), 1u);
}

// Resets a pointer from its destructor, as a service letting go of a static
// seat or a weak observer would.
struct ResettingObject final : KLibCounted<IUnknown> {
    // Notes whether the target is already empty before resetting it. The target and the flag must
    // both outlive the object.
    explicit ResettingObject(ref_ptr<ResettingObject>* target, bool* sawEmpty) : target(target), sawEmpty(sawEmpty) {}
    ~ResettingObject() override {
        *sawEmpty = !target->IsValid() || target->Holder() == nullptr;
        target->Reset();
    }
    ref_ptr<ResettingObject>* target;
    bool* sawEmpty;
};

// The object is given the address of the pointer that will hold it. Reset has to empty p before
// the destructor runs, so that the nested Reset finds nothing to do. Otherwise the same reference
// would be given up twice.
TEST(RefPtrReentry, TheDestroyedObjectFindsThePointerThatReleasedItEmpty) {
    ref_ptr<ResettingObject> p;
    bool sawEmpty = false;
    p = ref_ptr<ResettingObject>::New(&p, &sawEmpty);
    p.Reset();  // the leak check watches the holder
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(p.Holder(), nullptr);
}

// Before the reset there are 1 strong and 2 total references. The destructor drops the weak one
// while the outer Reset is still at work, so that Reset must keep its own share of the total until
// the object is gone. If it gave the share up first, the nested call would free the holder under
// it.
TEST(RefPtrReentry, AWeakSharerResetFromTheDestructorLeavesTheHolderToTheOuterReset) {
    ref_ptr<ResettingObject> weak;
    bool sawEmpty = false;
    ref_ptr<ResettingObject> strong = ref_ptr<ResettingObject>::New(&weak, &sawEmpty);
    weak = RefPtrTestAccess::WeakCopy(strong);
    strong.Reset();  // destroys the object, whose destructor drops the weak copy
    EXPECT_EQ(weak.Holder(), nullptr);
}

// --- holder lifetime -------------------------------------------------------

TEST(RefPtrHolder, TheObjectGoesBeforeItsHolder) {
    Log log;
    ref_ptr<Plain> p;
    // The object argument is null because the holder passed in already carries the object.
    p.Attach(nullptr, true, new LoggingHolder(new Plain(&log), &log));
    ref_ptr<Plain> copy(p);
    p.Reset();
    EXPECT_TRUE(log.empty());
    copy.Reset();
    EXPECT_EQ(log, (Log{"object", "holder"}));
}

TEST(RefPtrHolder, AHolderThatDoesNotOwnNeverDestroysItsObject) {
    Log log;
    Plain object(&log);
    ref_ptr<Plain> p;
    // With false the holder does not own the object. It stands on the test's stack and must not be
    // deleted. It logs its end only when the test returns, after the check.
    p.Attach(&object, false);
    EXPECT_EQ(p.Get(), &object);
    p.Reset();
    EXPECT_TRUE(log.empty());
}

TEST(RefPtrHolder, ResetOfAnEmptyPointerDoesNothing) {
    ref_ptr<IKTestObject> p;
    p.Reset();
    EXPECT_EQ(p.Holder(), nullptr);
    EXPECT_FALSE(p.IsValid());
}

// --- creation through an out-address ---------------------------------------

TEST(RefPtrOutAddress, AFailedCreationLeavesAHolderWithoutObject) {
    ref_ptr<IKTestObject> p;
    void** out = p.GetOutAddress();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(*out, nullptr);
    EXPECT_NE(p.Holder(), nullptr);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.Get(), nullptr);

    // Never dereferenced. It is merely a non-null value, so that a pointer left alone can be told
    // from one set to null.
    IKTestObject* const untouched = reinterpret_cast<IKTestObject*>(std::uintptr_t{0x1000});
    IKTestObject* target = untouched;
    EXPECT_EQ(p.CopyTo(&target), E_FAIL);
    EXPECT_EQ(target, untouched);
}

TEST(RefPtrOutAddress, AnObjectWrittenThereIsHeldWithItsOwnReference) {
    std::vector<int> gone;
    ref_ptr<IKTestObject> p;
    auto* object = new TestObject(5, &gone);
    object->AddRef();  // what a creation call hands over
    *p.GetOutAddress() = static_cast<IUnknown*>(static_cast<IKTestObject*>(object));

    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p->Value(), 5);
    IKTestObject* copy = nullptr;
    // CopyTo adds a reference for the caller. The count is then 2, the holder's and the copy's,
    // and the caller must release its own.
    ASSERT_EQ(p.CopyTo(&copy), S_OK);
    EXPECT_EQ(copy, p.Get());
    EXPECT_EQ(object->RefCountForTesting(), 2);
    copy->Release();
    p.Reset();
    EXPECT_EQ(gone, std::vector<int>{5});
}

// --- counted objects -------------------------------------------------------

TEST(CountedObject, ReleaseGivesTheRemainingCountAndZeroOnTheLast) {
    std::vector<int> gone;
    auto* object = new TestObject(3, &gone);
    EXPECT_EQ(object->RefCountForTesting(), 0);
    EXPECT_EQ(object->AddRef(), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gone, std::vector<int>{3});
}

// A failed query does not set the out pointer to null, so callers must go by the result and not by
// the pointer.
TEST(CountedObject, QueryInterfaceAlwaysFailsAndLeavesTheOutPointer) {
    ref_ptr<IKTestObject> p = NewTestObject(1, nullptr);
    const IID asked[] = {IID{}, IID_IKCounter, IID_IKInstanceMng, CLSID_KLibBuffer};
    for (const IID& iid : asked) {
        void* const untouched = p.Get();
        void* out = untouched;
        EXPECT_EQ(p->QueryInterface(iid, &out), E_FAIL);
        EXPECT_EQ(out, untouched);
    }
}

class CountProbe final : public KLibCounted<IUnknown> {
public:
    explicit CountProbe(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~CountProbe() override { m_destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_destroyed;
};

TEST(CountedObject, ConcurrentAddRefAndReleaseReachZeroExactlyOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> destroyed{0};
    std::atomic<int> zeroResults{0};
    auto* object = new CountProbe(&destroyed);
    // Taken before any thread starts. If each thread took its own, a quick one could bring the
    // count to zero while others had yet to begin.
    for (int i = 0; i < kThreads; ++i) object->AddRef();  // one reference per thread

    // Holds the threads until all eight are there, so that their loops really overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                object->AddRef();
                // Cannot reach zero with exact counting, since the thread still holds the
                // reference taken for it above. Only the Release after the loop can, and just one
                // of the eight should see it.
                if (object->Release() == 0) zeroResults.fetch_add(1);
            }
            if (object->Release() == 0) zeroResults.fetch_add(1);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(zeroResults.load(), 1);
    EXPECT_EQ(destroyed.load(), 1);
}

// --- ptr_holder --------------------------------------------------------------

TEST(PtrHolder, DestroyingOneOfTwoChainedHoldersKeepsTheObject) {
    Log log;
    {
        ptr_holder<Plain> first(new Plain(&log));
        {
            ptr_holder<Plain> second(first);
            EXPECT_EQ(second.get(), first.get());
        }
        EXPECT_TRUE(log.empty());
        EXPECT_NE(first.get(), nullptr);
    }
    EXPECT_EQ(log, Log{"object"});
}

// The middle holder is on the heap so that it can go before its neighbours. It must join them to
// each other as it leaves: a holder that believed itself alone would delete the object, and the
// other would delete it again.
TEST(PtrHolder, TheEndsOfAChainStayLinkedWhenTheMiddleGoes) {
    Log log;
    {
        ptr_holder<Plain> first(new Plain(&log));
        auto middle = std::make_unique<ptr_holder<Plain>>(first);
        ptr_holder<Plain> last(*middle);
        middle.reset();
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, Log{"object"});  // once, by the last holder left
}

// Whichever holder is asked, release hands the object to the caller and empties the whole chain.
// None of the holders deletes it afterwards, so the caller has to.
TEST(PtrHolder, ReleaseClearsEveryHolderOfTheChain) {
    Log log;
    ptr_holder<Plain> first(new Plain(&log));
    ptr_holder<Plain> second(first);
    ptr_holder<Plain> third(second);
    Plain* const object = first.get();

    EXPECT_EQ(second.release(), object);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(third.get(), nullptr);
    delete object;
    EXPECT_EQ(log, Log{"object"});
}

TEST(PtrHolder, ARefPtrTakesTheObjectOverFromItsMaker) {
    Log log;
    ptr_holder<Plain> maker(new Plain(&log));
    Plain* const object = maker.get();
    // Takes ownership away from the chain. If the maker kept its pointer, both would delete the
    // object.
    ref_ptr<Plain> p(maker);
    EXPECT_EQ(maker.get(), nullptr);
    EXPECT_EQ(p.Get(), object);
    p.Reset();
    EXPECT_EQ(log, Log{"object"});
}

// --- callbacks -------------------------------------------------------------

struct Recorder {
    void Add(int n) { total += n; }
    int Sum(int a, int b, int c) { return a + b + c; }
    void Fill(int value, int& out) { out = value; }
    int total = 0;
};

int Joined(const char* a, const char* b, int n) { return static_cast<int>(std::string(a).size() + std::string(b).size()) + n; }

// The callback works on the recorder itself, not on a copy: two calls with 3 and 4 leave 7 in its
// total.
TEST(Callback, AMemberCallbackCallsItsMethodOnItsObject) {
    Recorder recorder;
    ref_ptr<IKCallbackProc_v1<int>> add = MakeCallback(&recorder, &Recorder::Add);
    add->Invoke(3);
    add->Invoke(4);
    EXPECT_EQ(recorder.total, 7);

    ref_ptr<IKCallbackProc_r3<int, int, int, int>> sum = MakeCallback(&recorder, &Recorder::Sum);
    EXPECT_EQ(sum->Invoke(1, 2, 3), 6);
}

TEST(Callback, AReferenceArgumentReachesTheCaller) {
    Recorder recorder;
    // The int& in the callback's type carries the reference through Invoke. With a plain int, Fill
    // would write to a copy and out would stay 0.
    ref_ptr<IKCallbackProc_v2<int, int&>> fill = MakeCallback(&recorder, &Recorder::Fill);
    int out = 0;
    fill->Invoke(42, out);
    EXPECT_EQ(out, 42);
}

TEST(Callback, AFreeFunctionCallbackCallsItsFunction) {
    ref_ptr<IKCallbackProc_r3<int, const char*, const char*, int>> joined = MakeCallback(&Joined);
    // The lengths 2 and 3 plus 10 make 15, so each argument arrives in its place.
    EXPECT_EQ(joined->Invoke("ab", "cde", 10), 15);
}

TEST(Callback, IsHeldWithOneReferenceWhateverTheCopies) {
    Recorder recorder;
    auto add = MakeCallback(&recorder, &Recorder::Add);
    ref_ptr<IKCallbackProc_v1<int>> copy(add);
    // The interface does not show the count, so the test goes down to the class that MakeCallback
    // creates for a one-argument method without a result. The copy shares the holder, so the count
    // stays 1.
    auto* counted = static_cast<KLibClassCallBackProc_mv1<Recorder, int>*>(add.Get());
    EXPECT_EQ(counted->RefCountForTesting(), 1);
    copy->Invoke(2);
    EXPECT_EQ(recorder.total, 2);
}

}  // namespace
