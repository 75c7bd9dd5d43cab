/*
 * Checks how KLibIfSingleton keeps one looked-up service per interface type and how
 * KLibInstanceMng lets its holders go. With an instance manager published, the first Get keeps its
 * answer, even a null one, and later calls return it until Set or ReleaseAll changes it. Services
 * write their number to the gone log when they die, which makes the moment and order of release
 * visible. The last tests drive the instance manager alone, with probes that log each
 * ReleaseInstance call.
 */
#include "kernel/if_singleton.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/instance_mng.h"
#include "kernel/service_ids.h"
#include "tests/kernel/kernel_test_support.h"

namespace {

// Each service interface has its own singleton seat.
struct IKServiceA : IKTestObject {};
struct IKServiceB : IKTestObject {};
struct IKServiceC : IKTestObject {};

constexpr IID kServiceA = ParseGuid("{B0000000-0000-0000-0000-00000000000A}");
constexpr IID kServiceB = ParseGuid("{B0000000-0000-0000-0000-00000000000B}");
constexpr IID kServiceC = ParseGuid("{B0000000-0000-0000-0000-00000000000C}");
constexpr IID kOtherId = ParseGuid("{B0000000-0000-0000-0000-0000000000FF}");
constexpr CLSID kServiceAClass = ParseGuid("{B0000000-0000-0000-0000-0000000000CA}");

template <class I>
ref_ptr<LoggedObject<I>> NewService(int value, std::vector<int>* gone) {
    return ref_ptr<LoggedObject<I>>::New(value, gone);
}

class IfSingletonTest : public InterfaceMngTest {
protected:
    ref_ptr<IKInstanceMng> InstanceMng() {
        ref_ptr<IKInstanceMng> instanceMng;
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(mng->QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress()), S_OK);
        return instanceMng;
    }
};

TEST_F(IfSingletonTest, ALookupBeforePublicationStaysNullUntilReleaseAll) {
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), nullptr);
    auto service = NewService<IKServiceA>(1, &gone);
    mng->RegisterInstance(kServiceA, service.Get());
    // The null from the first lookup is still kept, so publishing through the manager alone does
    // not show here.
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), nullptr);

    InstanceMng()->ReleaseAll();
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), service.Get());
}

// While the interface manager shuts down its instance manager is gone first;
// a lookup then must not leave a null that outlives the manager.
TEST_F(IfSingletonTest, ALookupWithoutAnInstanceManagerIsNotKept) {
    ref_ptr<IKInstanceMng> instanceMng = InstanceMng();
    // Registering null withdraws the instance manager, while the local reference keeps it alive so
    // that it can be published again below.
    mng->RegisterInstance(IID_IKInstanceMng, nullptr);
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), nullptr);

    auto service = NewService<IKServiceA>(1, &gone);
    mng->RegisterInstance(kServiceA, service.Get());
    // Had the null from the lookup above been kept, this would still return null.
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), service.Get());

    mng->RegisterInstance(IID_IKInstanceMng, instanceMng.Get());
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), service.Get());
}

TEST_F(IfSingletonTest, TheKeptServiceAnswersWhateverIdentifierIsGiven) {
    auto service = NewService<IKServiceA>(1, &gone);
    mng->RegisterInstance(kServiceA, service.Get());
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), service.Get());
    // Nothing was published under kOtherId, so only the kept pointer can answer. The identifier
    // matters just when a lookup is really made.
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kOtherId), service.Get());
}

TEST_F(IfSingletonTest, SetPublishesTheObjectAndServesItUnderAnyIdentifier) {
    auto service = NewService<IKServiceA>(1, &gone);
    // Set does two things: it fills the singleton, which the Get under an unpublished identifier
    // shows, and it registers the object with the manager, which QueryInstance shows.
    KLibIfSingleton<IKServiceA>::Set(service.Get(), kServiceA);
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kOtherId), service.Get());

    ref_ptr<IKTestObject> published;
    ASSERT_EQ(mng->QueryInstance(kServiceA, published.GetOutAddress()), S_OK);
    EXPECT_EQ(published.Get(), service.Get());
}

TEST_F(IfSingletonTest, SetReplacesAServiceThatWasLookedUpEmpty) {
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), nullptr);
    auto service = NewService<IKServiceA>(1, &gone);
    // Unlike RegisterInstance, Set overrides a kept null directly, with no ReleaseAll in between.
    KLibIfSingleton<IKServiceA>::Set(service.Get(), kServiceA);
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA), service.Get());
}

TEST_F(IfSingletonTest, SetLetsTheFormerServiceGo) {
    KLibIfSingleton<IKServiceA>::Set(NewService<IKServiceA>(1, &gone).Get(), kServiceA);
    // The temporary reference ends with each statement, leaving the singleton and the manager as
    // holders. Both must drop service 1 here for it to reach the log.
    KLibIfSingleton<IKServiceA>::Set(NewService<IKServiceA>(2, &gone).Get(), kServiceA);
    EXPECT_EQ(gone, std::vector<int>{1});
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA)->Value(), 2);
}

TEST_F(IfSingletonTest, GetWithAClassCreatesAndPublishesTheServiceOnce) {
    auto factory = ref_ptr<ValueFactoryOf<IKServiceA>>::New(5);
    mng->RegisterFactory(kServiceAClass, factory.Get());

    IKServiceA* const service = KLibIfSingleton<IKServiceA>::Get(kServiceA, kServiceAClass);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->Value(), 5);
    // The class is used only when a service has to be made: the second call returns the same
    // pointer and the factory's count stays at 1.
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA, kServiceAClass), service);
    EXPECT_EQ(factory->created, 1);

    ref_ptr<IKTestObject> published;
    ASSERT_EQ(mng->QueryInstance(kServiceA, published.GetOutAddress()), S_OK);
    EXPECT_EQ(published.Get(), service);
}

TEST_F(IfSingletonTest, GetWithAClassPrefersTheServiceAlreadyPublished) {
    auto factory = ref_ptr<ValueFactoryOf<IKServiceA>>::New(5);
    mng->RegisterFactory(kServiceAClass, factory.Get());
    auto service = NewService<IKServiceA>(1, &gone);
    mng->RegisterInstance(kServiceA, service.Get());

    // The published instance is found before the class is considered, so the factory stays idle.
    EXPECT_EQ(KLibIfSingleton<IKServiceA>::Get(kServiceA, kServiceAClass), service.Get());
    EXPECT_EQ(factory->created, 0);
}

TEST_F(IfSingletonTest, ReleaseAllLetsTheServicesGoNewestFirst) {
    mng->RegisterInstance(kServiceA, NewService<IKServiceA>(1, &gone).Get());
    mng->RegisterInstance(kServiceB, NewService<IKServiceB>(2, &gone).Get());
    mng->RegisterInstance(kServiceC, NewService<IKServiceC>(3, &gone).Get());
    // First use in the order A, B, C.
    KLibIfSingleton<IKServiceA>::Get(kServiceA);
    // Each first Get gives its singleton a reference of its own, which keeps the service alive
    // after it is withdrawn below.
    KLibIfSingleton<IKServiceB>::Get(kServiceB);
    KLibIfSingleton<IKServiceC>::Get(kServiceC);
    // The singletons now hold the only references.
    mng->RegisterInstance(kServiceB, nullptr);
    mng->RegisterInstance(kServiceA, nullptr);
    mng->RegisterInstance(kServiceC, nullptr);
    EXPECT_TRUE(gone.empty());

    InstanceMng()->ReleaseAll();
    // This is the reverse of first use. The withdrawals ran B, A, C, and their reverse would have
    // given 3, 1, 2.
    EXPECT_EQ(gone, (std::vector<int>{3, 2, 1}));
}

// --- the instance manager itself ---------------------------------------------

class ProbeInstance final : public KLibCounted<IKInstance> {
public:
    ProbeInstance(int id, std::vector<int>* released) : m_id(id), m_released(released) {}
    // Only logs the call. The reference held by the instance manager is a separate matter, which
    // the tests check through the count.
    HRESULT ReleaseInstance() override {
        m_released->push_back(m_id);
        return S_OK;
    }

private:
    int m_id;
    // Borrowed, so the vector must outlive the probe; the tests declare it first for that reason.
    std::vector<int>* m_released;
};

TEST(KLibInstanceMng, AddingAgainMovesTheInstanceToTheEndAfterLettingItGo) {
    std::vector<int> released;
    auto instanceMng = ref_ptr<KLibInstanceMng>::New();
    auto one = ref_ptr<ProbeInstance>::New(1, &released);
    auto two = ref_ptr<ProbeInstance>::New(2, &released);
    auto three = ref_ptr<ProbeInstance>::New(3, &released);
    for (auto* instance : {one.Get(), two.Get(), three.Get(), one.Get()}) EXPECT_EQ(instanceMng->AddInstance(instance), S_OK);
    // The second add of one calls its ReleaseInstance, then appends it again, so the list now runs
    // 2, 3, 1.
    EXPECT_EQ(released, std::vector<int>{1});

    EXPECT_EQ(instanceMng->ReleaseAll(), S_OK);
    // ReleaseAll works from the end of the list, adding 1, 3, 2 behind the 1 already logged.
    EXPECT_EQ(released, (std::vector<int>{1, 1, 3, 2}));
    EXPECT_EQ(one->RefCountForTesting(), 1);  // the list's references are gone
}

TEST(KLibInstanceMng, RemovingAnUnknownInstanceDoesNothing) {
    std::vector<int> released;
    auto instanceMng = ref_ptr<KLibInstanceMng>::New();
    auto known = ref_ptr<ProbeInstance>::New(1, &released);
    auto stranger = ref_ptr<ProbeInstance>::New(2, &released);
    instanceMng->AddInstance(known.Get());
    // An instance that was not added still gives S_OK, but its ReleaseInstance must not be called.
    EXPECT_EQ(instanceMng->RemoveInstance(stranger.Get()), S_OK);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(instanceMng->RemoveInstance(known.Get()), S_OK);
    EXPECT_EQ(released, std::vector<int>{1});
    // The remaining reference is the local one, so removal dropped the list's own.
    EXPECT_EQ(known->RefCountForTesting(), 1);
}

}  // namespace
