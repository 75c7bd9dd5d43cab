/*
 * Tests the interface manager's tables of factories and published instances, from set-up to
 * teardown. CreateInstance asks the factory registered for a class for an object and hands the
 * caller its first reference; RegisterInstance publishes, replaces or withdraws services that
 * QueryInstance finds. Only one manager can exist at a time, so tests that create or adopt one
 * themselves must release it before they end. CountingMng records registration calls where the
 * order or number of them is the point.
 */
#include "kernel/interface_mng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel/builtin_classes.h"
#include "kernel/if_singleton.h"
#include "kernel/instance_mng.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "tests/kernel/kernel_test_support.h"

namespace {

constexpr CLSID kTestClass = ParseGuid("{A1B2C3D4-0001-0002-0003-000000000001}");
constexpr IID kTestService = ParseGuid("{A1B2C3D4-0001-0002-0003-000000000002}");

// A marker that is only compared and never dereferenced. Being non-null, it also shows that a
// failed call did not write null to the out pointer.
void* const kUntouched = reinterpret_cast<void*>(std::uintptr_t{0x1000});

// With a goneLog, the objects made by the factory write their value there when they die.
ref_ptr<IKFactory> NewValueFactory(int value, std::vector<int>* goneLog = nullptr) {
    return ref_ptr<IKFactory>(ref_ptr<ValueFactory>::New(value, goneLog));
}

ref_ptr<IKTestObject> CreateTestObject(IKInterfaceMng* mng, const CLSID& clsid) {
    ref_ptr<IKTestObject> object;
    // A failed creation ends as an empty reference, so callers check validity and need no HRESULT.
    if (FAILED(mng->CreateInstance(clsid, object.GetOutAddress()))) object.Reset();
    return object;
}

// --- set-up ----------------------------------------------------------------

TEST_F(InterfaceMngTest, SetUpPublishesTheInstanceManagerAndTheTracker) {
    ref_ptr<IKInstanceMng> instanceMng;
    EXPECT_EQ(mng->QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress()), S_OK);
    EXPECT_TRUE(instanceMng.IsValid());

    ref_ptr<IKIfDebug> tracker;
    EXPECT_EQ(mng->QueryInstance(IID_IKIfDebug, tracker.GetOutAddress()), S_OK);
    EXPECT_NE(mng->GetIfDebug(), nullptr);
    // The published identifier, GetIfDebug and the singleton must all lead to the same tracker;
    // with two trackers, creates and releases could be counted in different places.
    EXPECT_EQ(tracker.Get(), mng->GetIfDebug());
    EXPECT_EQ(KLibIfSingleton<IKIfDebug>::Get(IID_IKIfDebug), mng->GetIfDebug());
}

TEST_F(InterfaceMngTest, EveryBuiltinAndSetUpClassCanBeCreated) {
    std::vector<const CLSID*> classes = {&CLSID_KLibIfDebug, &CLSID_KLibInstanceMng};
    for (const BuiltinClassRow& row : BuiltinClassRows()) classes.push_back(row.clsid);
    for (const CLSID* clsid : classes) {
        ref_ptr<IUnknown> object;
        // The class's first word is printed in hex on failure, because the loop gives no other
        // hint which class it was.
        EXPECT_EQ(mng->CreateInstance(*clsid, object.GetOutAddress()), S_OK) << std::hex << clsid->Data1;
        EXPECT_TRUE(object.IsValid());
    }
}

TEST_F(InterfaceMngTest, ASecondManagerIsRefused) {
    EXPECT_EQ(CreateInterfaceMng(), E_FAIL);
    // Null is refused as well while a manager exists, so SetInterfaceMng cannot be used to detach
    // the current one.
    EXPECT_EQ(SetInterfaceMng(nullptr), E_FAIL);
    EXPECT_EQ(GetInterfaceMng(), mng);
}

TEST_F(InterfaceMngTest, TheFrameClockIdentifierIsNeverPublished) {
    void* out = kUntouched;
    EXPECT_EQ(mng->QueryInstance(IID_FrameClock, &out), E_FAIL);
    EXPECT_EQ(out, kUntouched);
}

// --- factories ---------------------------------------------------------------

TEST_F(InterfaceMngTest, TheFirstFactoryOfAClassStays) {
    ref_ptr<IKFactory> first = NewValueFactory(1);
    ref_ptr<IKFactory> second = NewValueFactory(2);
    EXPECT_EQ(mng->RegisterFactory(kTestClass, first.Get()), S_OK);
    // S_OK does not mean the factory was taken: the entry already there wins, and the caller
    // cannot tell from the result.
    EXPECT_EQ(mng->RegisterFactory(kTestClass, second.Get()), S_OK);

    EXPECT_EQ(mng->GetFactory(kTestClass), first.Get());
    EXPECT_EQ(static_cast<ValueFactory*>(second.Get())->RefCountForTesting(), 1);  // not kept
    ref_ptr<IKTestObject> object = CreateTestObject(mng, kTestClass);
    ASSERT_TRUE(object.IsValid());
    EXPECT_EQ(object->Value(), 1);
}

TEST_F(InterfaceMngTest, ANullFactoryBlocksTheClass) {
    EXPECT_EQ(mng->RegisterFactory(kTestClass, nullptr), S_OK);
    ref_ptr<IKFactory> later = NewValueFactory(1);
    // The null fills the entry just as a real factory would, so this later registration is ignored
    // and the class cannot be created.
    EXPECT_EQ(mng->RegisterFactory(kTestClass, later.Get()), S_OK);
    EXPECT_EQ(mng->GetFactory(kTestClass), nullptr);
    void* out = kUntouched;
    EXPECT_EQ(mng->CreateInstance(kTestClass, &out), E_FAIL);
}

TEST_F(InterfaceMngTest, IdentifiersWithTheSameHashShareAnEntry) {
    // The 1 sits in the first group of a and in the third group of b, yet both give the same hash.
    // The table goes by the hash alone, so b finds the factory registered for a. A new class
    // identifier must therefore differ from the others in its hash, not just in its digits.
    constexpr CLSID a = ParseGuid("{00000001-0000-0000-0000-000000000000}");
    constexpr CLSID b = ParseGuid("{00000000-0000-0001-0000-000000000000}");
    ref_ptr<IKFactory> factory = NewValueFactory(9);
    mng->RegisterFactory(a, factory.Get());
    ref_ptr<IKTestObject> object = CreateTestObject(mng, b);
    ASSERT_TRUE(object.IsValid());
    EXPECT_EQ(object->Value(), 9);
}

TEST_F(InterfaceMngTest, CreateInstanceGivesTheNewObjectItsFirstReference) {
    ref_ptr<IKFactory> factory = NewValueFactory(4, &gone);
    mng->RegisterFactory(kTestClass, factory.Get());
    void* out = nullptr;
    ASSERT_EQ(mng->CreateInstance(kTestClass, &out), S_OK);
    // The void pointer holds an IUnknown, so it is first cast back to exactly that type and then
    // down step by step. A direct cast to TestObject would skip any pointer adjustment between the
    // bases.
    auto* object = static_cast<TestObject*>(static_cast<IKTestObject*>(static_cast<IUnknown*>(out)));
    // Factories hand over objects with count zero, as the KLibFactory test shows; CreateInstance
    // adds the one reference that the caller must release.
    EXPECT_EQ(object->RefCountForTesting(), 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gone, std::vector<int>{4});
}

struct CreateFailureCase {
    const char* name;
    std::function<ref_ptr<IKFactory>()> factory;  // empty: nothing registered
    HRESULT expected;
};

void PrintTo(const CreateFailureCase& c, std::ostream* os) { *os << c.name; }

class CreateInstanceFailureTest : public InterfaceMngTest,
                                  public ::testing::WithParamInterface<CreateFailureCase> {};

// The result tells two failures apart: E_FAIL when the class has no factory, and
// KLIB_E_NOTHING_CREATED when a registered factory yields no object.
TEST_P(CreateInstanceFailureTest, FailsAndLeavesTheOutPointer) {
    ref_ptr<IKFactory> factory;
    if (GetParam().factory) {
        factory = GetParam().factory();
        mng->RegisterFactory(kTestClass, factory.Get());
    }
    void* out = kUntouched;
    EXPECT_EQ(mng->CreateInstance(kTestClass, &out), GetParam().expected);
    EXPECT_EQ(out, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateInstanceFailureTest,
    ::testing::Values(CreateFailureCase{"NoFactory", nullptr, E_FAIL},
                      CreateFailureCase{"FactoryMakesNothing",
                                        [] { return ref_ptr<IKFactory>(ref_ptr<NothingFactory>::New()); },
                                        KLIB_E_NOTHING_CREATED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KLibFactory, MakesADefaultConstructedObjectWithCountZero) {
    ref_ptr<IKFactory> factory(ref_ptr<KLibFactory<TestObject>>::New());
    IUnknown* made = factory->Create();
    ASSERT_NE(made, nullptr);
    auto* object = static_cast<TestObject*>(static_cast<IKTestObject*>(made));
    EXPECT_EQ(object->RefCountForTesting(), 0);
    EXPECT_EQ(object->Value(), 0);
    // At count zero nobody owns the object yet. Taking one reference and dropping it destroys the
    // object, which would otherwise leak.
    object->AddRef();
    object->Release();
}

// --- published instances -----------------------------------------------------

TEST_F(InterfaceMngTest, WithdrawingAServiceLetsItGoAndLookupsFail) {
    {
        // The inner scope drops the local reference, leaving the manager as the only owner.
        ref_ptr<IKTestObject> service = ref_ptr<IKTestObject>(ref_ptr<TestObject>::New(1, &gone));
        EXPECT_EQ(mng->RegisterInstance(kTestService, service.Get()), S_OK);
    }
    ref_ptr<IKTestObject> found;
    ASSERT_EQ(mng->QueryInstance(kTestService, found.GetOutAddress()), S_OK);
    EXPECT_EQ(found->Value(), 1);
    // This reference has to go before the withdrawal, or it would keep the service alive and the
    // log would stay empty.
    found.Reset();

    EXPECT_EQ(mng->RegisterInstance(kTestService, nullptr), S_OK);
    EXPECT_EQ(gone, std::vector<int>{1});
    void* out = kUntouched;
    EXPECT_EQ(mng->QueryInstance(kTestService, &out), E_FAIL);
    EXPECT_EQ(out, kUntouched);
}

TEST_F(InterfaceMngTest, PublishingUnderATakenIdentifierLetsTheFormerObjectGo) {
    // The temporary reference ends with the statement, so the manager must take its own during the
    // call. The empty log on the next line shows that it did.
    mng->RegisterInstance(kTestService, ref_ptr<TestObject>::New(1, &gone).Get());
    EXPECT_TRUE(gone.empty());
    mng->RegisterInstance(kTestService, ref_ptr<TestObject>::New(2, &gone).Get());
    EXPECT_EQ(gone, std::vector<int>{1});

    ref_ptr<IKTestObject> found;
    ASSERT_EQ(mng->QueryInstance(kTestService, found.GetOutAddress()), S_OK);
    EXPECT_EQ(found->Value(), 2);
}

// --- use from other threads ---------------------------------------------------

// Makes objects of value 7 and keeps no count, so threads may share it.
class SevenFactory final : public KLibCounted<IKFactory> {
public:
    // The pointer leaves by way of IKTestObject, the same path by which other casts here come back
    // from IUnknown.
    IUnknown* Create() override { return static_cast<IKTestObject*>(new TestObject(7)); }
    IUnknown* CreateAgain() override { return Create(); }
};

// List-item workers make picture loaders and pictures while the main thread
// registers classes and publishes and withdraws services: every creation
// and look-up must see whole tables (the registrations below grow the
// factory table through many rehashes).
TEST_F(InterfaceMngTest, WorkersCreateAndLookUpWhileTheMainThreadChangesTheTables) {
    mng->RegisterFactory(kTestClass, ref_ptr<SevenFactory>::New().Get());
    mng->RegisterInstance(kTestService, ref_ptr<TestObject>::New(1).Get());
    // The workers only count what goes wrong and the main thread judges the total after joining
    // them.
    constexpr int kWorkers = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> created{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                ref_ptr<IKTestObject> object = CreateTestObject(mng, kTestClass);
                // Value 7 marks objects made by SevenFactory, so an empty reference or an object
                // with another value counts as wrong.
                if (!object || object->Value() != 7) ++wrong;
                ref_ptr<IKTestObject> service;
                if (FAILED(mng->QueryInstance(kTestService, service.GetOutAddress())) || !service) ++wrong;
                ++created;
            }
        });
    }
    auto other = ref_ptr<SevenFactory>::New();
    for (std::uint32_t i = 0; i < 4000; ++i) {
        CLSID clsid = kTestClass;
        // Each round registers a class identifier not used before, from 0xB0000000 to 0xB0000F9F.
        // Repeating one would leave the table unchanged, since the first factory of a class stays.
        clsid.Data1 = 0xB0000000u + i;
        mng->RegisterFactory(clsid, other.Get());
        IID iid = kTestService;
        // The 64 identifiers are used in turn. As 64 is even, odd rounds meet odd identifiers:
        // rounds 1 and 65 both publish and withdraw 0xC0000001, while rounds 0 and 64 publish
        // 0xC0000000 and then replace it.
        iid.Data1 = 0xC0000000u + (i % 64);
        mng->RegisterInstance(iid, ref_ptr<TestObject>::New(2).Get());
        if (i % 2) mng->RegisterInstance(iid, nullptr);
        // Replaced directly, with no null in between, because the workers count a failed lookup of
        // this service as wrong.
        mng->RegisterInstance(kTestService, ref_ptr<TestObject>::New(1).Get());
    }
    while (created.load() < 1000) std::this_thread::yield();
    // The wait above makes the workers complete at least 1000 rounds in total, even if the main
    // loop finished before they got going.
    stop = true;
    // The workers hold the locals by reference, so they must end before those go out of scope and
    // before the final reading of wrong.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

// --- the registration entry point ---------------------------------------------

// A manager that only counts what reaches it.
class CountingMng final : public IKInterfaceMng {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_FAIL; }
    // AddRef and Release count their own calls separately and return that count. No lifetime hangs
    // on them, so the object can live on the stack.
    ULONG AddRef() override { return ++addRefs; }
    ULONG Release() override { return ++releases; }
    HRESULT RegisterFactory(const CLSID& clsid, IKFactory* factory) override {
        ++registrations;
        order.push_back(clsid.Data1);
        // Only whether a factory came is noted. No reference is taken, so the factory goes when
        // the registering code lets go of it.
        made.push_back(factory != nullptr);
        return S_OK;
    }
    HRESULT CreateInstance(const CLSID&, void**) override { return E_FAIL; }
    IKFactory* GetFactory(const CLSID&) override { return nullptr; }
    HRESULT LoadModule(const char*) override { return E_FAIL; }
    HRESULT RegisterInstance(const IID&, IUnknown*) override { return S_OK; }
    HRESULT QueryInstance(const IID&, void**) override { return E_FAIL; }
    void* Alloc(std::size_t) override { return nullptr; }
    void Free(void*) override {}
    IKIfDebug* GetIfDebug() override { return nullptr; }

    ULONG addRefs = 0;
    ULONG releases = 0;
    int registrations = 0;
    std::vector<std::uint32_t> order;  // the first word of each class registered
    std::vector<bool> made;            // whether a factory came with it
};

std::map<std::uint32_t, IKFactory*> FactoriesOfAllKnownClasses(IKInterfaceMng* mng) {
    std::map<std::uint32_t, IKFactory*> factories;
    // Keyed by hash, as the manager's own table is, so that two snapshots can be compared entry by
    // entry.
    factories[GuidHash(CLSID_KLibIfDebug)] = mng->GetFactory(CLSID_KLibIfDebug);
    factories[GuidHash(CLSID_KLibInstanceMng)] = mng->GetFactory(CLSID_KLibInstanceMng);
    for (const BuiltinClassRow& row : BuiltinClassRows()) factories[GuidHash(*row.clsid)] = mng->GetFactory(*row.clsid);
    return factories;
}

TEST_F(InterfaceMngTest, InitProcWithAManagerKeepsItsFactoriesAndFails) {
    const auto before = FactoriesOfAllKnownClasses(mng);
    // Registering again must leave the factories as they were, because the first factory of each
    // class stays.
    EXPECT_EQ(RegisterBuiltinClasses(), S_OK);
    CountingMng other;
    // The existing manager wins: the call fails before the other one receives a registration or a
    // reference.
    EXPECT_EQ(KLibInterfaceInitProc(&other), E_FAIL);

    EXPECT_EQ(GetInterfaceMng(), mng);
    EXPECT_EQ(other.registrations, 0);
    EXPECT_EQ(other.addRefs, 0u);
    EXPECT_EQ(FactoriesOfAllKnownClasses(mng), before);
}

TEST(InterfaceInitProc, WithoutAManagerAdoptsTheGivenOneWithoutAReference) {
    // Adoption works only while no manager exists, so a manager left behind by an earlier test
    // would spoil this one.
    ASSERT_EQ(GetInterfaceMng(), nullptr);
    CountingMng adopted;
    EXPECT_EQ(KLibInterfaceInitProc(&adopted), S_OK);
    EXPECT_EQ(GetInterfaceMng(), &adopted);
    EXPECT_EQ(adopted.registrations, static_cast<int>(BuiltinClassRows().size()));
    EXPECT_EQ(adopted.addRefs, 0u);

    EXPECT_EQ(ReleaseInterfaceMng(), S_OK);
    // No reference was added on adoption, yet one is released at the end: the manager takes over
    // the reference of whoever passed it in.
    EXPECT_EQ(adopted.releases, 1u);
    EXPECT_EQ(GetInterfaceMng(), nullptr);
}

TEST(BuiltinClasses, RowsAreRegisteredInTableOrder) {
    CountingMng orderMng;
    // The first words run 3 then 1, so an implementation that sorted the rows would be noticed.
    constexpr CLSID first = ParseGuid("{00000003-0000-0000-0000-000000000000}");
    constexpr CLSID second = ParseGuid("{00000001-0000-0000-0000-000000000000}");
    const BuiltinClassRow rows[] = {{&first, &MakeBuiltinFactory<TestObject>},
                                    {&second, &MakeBuiltinFactory<TestObject>}};
    RegisterBuiltinClassRows(orderMng, rows);
    EXPECT_EQ(orderMng.order, (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(orderMng.made, (std::vector<bool>{true, true}));  // and let go again: the leak check watches
}

// The step in the table below is a lambda without captures, so it reaches the test's locals
// through these two pointers. They must be set before KLibInterfaceInitProc runs the step.
std::vector<std::uint32_t>* g_registeredWhenTablesWereBuilt = nullptr;
CountingMng* g_countingMng = nullptr;

TEST(BuiltinClasses, TheInstalledTableIsWalkedWithTheBlendTableStepBetweenItsHalves) {
    constexpr CLSID before = ParseGuid("{00000007-0000-0000-0000-000000000000}");
    constexpr CLSID after = ParseGuid("{00000008-0000-0000-0000-000000000000}");
    const BuiltinClassRow beforeRows[] = {{&before, &MakeBuiltinFactory<TestObject>}};
    const BuiltinClassRow afterRows[] = {{&after, &MakeBuiltinFactory<TestObject>}};
    std::vector<std::uint32_t> seenByStep;
    const BuiltinClassTable table{beforeRows, [] { *g_registeredWhenTablesWereBuilt = g_countingMng->order; },
                                  afterRows};
    // The installed table is shared by the whole process, so the former one is remembered here and
    // put back at the end for other tests.
    const BuiltinClassTable* saved = GetBuiltinClassTable();
    SetBuiltinClassTable(&table);
    CountingMng counting;
    g_countingMng = &counting;
    g_registeredWhenTablesWereBuilt = &seenByStep;

    ASSERT_EQ(KLibInterfaceInitProc(&counting), S_OK);
    EXPECT_EQ(counting.order, (std::vector<std::uint32_t>{7, 8}));
    // The step copied the order when it ran: 7 was already registered and 8 was not, which places
    // it between the two halves.
    EXPECT_EQ(seenByStep, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(BuiltinClassRows().size(), 2u);
    // The adopted manager has to go first, or CreateInterfaceMng below would be refused.
    ReleaseInterfaceMng();

    SetBuiltinClassTable(nullptr);
    EXPECT_TRUE(BuiltinClassRows().empty());
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    EXPECT_EQ(RegisterBuiltinClasses(), S_OK) << "no table: nothing to register";
    ReleaseInterfaceMng();
    SetBuiltinClassTable(saved);
    // Both pointers refer to locals of this test and must not outlive it.
    g_countingMng = nullptr;
    g_registeredWhenTablesWereBuilt = nullptr;
}

// --- lifetime of the manager ----------------------------------------------------

TEST(InterfaceMngLifetime, TeardownLetsEveryServiceGoAndTheTrackerStaysQuiet) {
    // This test has no fixture to empty the record, so it clears earlier boxes itself.
    platform::ClearRecordedMessageBoxes();
    std::vector<int> gone;
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    GetInterfaceMng()->RegisterInstance(kTestService, ref_ptr<TestObject>::New(1, &gone).Get());
    // The lookup makes the singleton a second holder beside the manager's table. Teardown must
    // empty both before 1 can appear in the log.
    EXPECT_NE(KLibIfSingleton<IKTestObject>::Get(kTestService), nullptr);
    EXPECT_EQ(ReleaseInterfaceMng(), S_OK);

    EXPECT_EQ(GetInterfaceMng(), nullptr);
    EXPECT_EQ(gone, std::vector<int>{1});
    // The tracker raises its box at two or more live resources, so an empty record shows that at
    // most one was left.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST(InterfaceMngLifetime, ManagersCanFollowEachOtherInOneProcess) {
    for (int round = 1; round <= 3; ++round) {
        // Names the round in failure messages, since the same checks run three times.
        SCOPED_TRACE(round);
        std::vector<int> gone;
        ASSERT_EQ(CreateInterfaceMng(), S_OK);
        // Nothing cached by the former manager survives it.
        EXPECT_EQ(KLibIfSingleton<IKTestObject>::Get(kTestService), nullptr);
        ASSERT_NE(KLibIfSingleton<IKIfDebug>::Get(IID_IKIfDebug), nullptr);
        EXPECT_EQ(KLibIfSingleton<IKIfDebug>::Get(IID_IKIfDebug), GetInterfaceMng()->GetIfDebug());

        // The lookup at the top of the round left a kept null for this interface, which Set
        // replaces directly.
        KLibIfSingleton<IKTestObject>::Set(ref_ptr<TestObject>::New(round, &gone).Get(), kTestService);
        ASSERT_NE(KLibIfSingleton<IKTestObject>::Get(kTestService), nullptr);
        EXPECT_EQ(KLibIfSingleton<IKTestObject>::Get(kTestService)->Value(), round);
        ReleaseInterfaceMng();
        // The log is new in each round, so exactly this round's service must have gone together
        // with its manager.
        EXPECT_EQ(gone, std::vector<int>{round});
    }
}

TEST(InterfaceMngLifetime, TheScopeObjectReleasesOnlyTheManagerItCreated) {
    {
        KLibInterfaceMng outer;
        IKInterfaceMng* const created = GetInterfaceMng();
        ASSERT_NE(created, nullptr);
        { KLibInterfaceMng inner; }
        // The inner object finds a manager already present and creates none, so its end must leave
        // the outer one's in place. The manager goes only when outer itself ends.
        EXPECT_EQ(GetInterfaceMng(), created);
    }
    EXPECT_EQ(GetInterfaceMng(), nullptr);
}

}  // namespace
