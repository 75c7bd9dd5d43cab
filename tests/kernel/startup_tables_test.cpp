#include "kernel/startup_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/counter.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"

namespace {

using Texts = std::vector<std::string>;

TEST(StartupTablesTest, FixedTablesHoldTheirTexts) {
    const StartupTables tables;
    const std::map<std::int32_t, Texts> waitCursors = {
        {0, {"parts/frame/waitcur.png"}},
        {1, {"parts/frame/waitcur.png", "parts/frame/waitcur_auto.png", "parts/frame/waitcur_auto2.png"}},
    };
    EXPECT_EQ(tables.waitCursorPatterns, waitCursors);
    EXPECT_EQ(tables.titleCommands, (Texts{"start", "load", "omake", "config", "exit"}));
    EXPECT_EQ(tables.givenNames, (Texts{"レヴァ", "ソラネ", "ヒズリ", "マネ"}));
    EXPECT_EQ(tables.nameSymbols, (Texts{"＜", "＞", "＠", "＝", "≪", "≫"}));
    // Shift-JIS, as every engine text: "レ" is 0x83 0x8C.
    ASSERT_FALSE(tables.givenNames.empty());
    EXPECT_EQ(tables.givenNames[0].substr(0, 2), "\x83\x8C");
}

TEST(StartupTablesTest, GameContentAndHoldersStartEmpty) {
    const StartupTables tables;
    EXPECT_TRUE(tables.galleryCharacterCodes.empty());
    EXPECT_TRUE(tables.galleryCharacterCodes2.empty());
    EXPECT_TRUE(tables.familyNames.empty());
    for (const std::string* text : {&tables.chosenSaveFolder, &tables.saveName, &tables.protagonistFamilyName,
                                    &tables.protagonistGivenName}) {
        EXPECT_TRUE(text->empty());
    }
}

TEST(StartupTablesTest, NoDecoderDriverIsLoaded) {
    platform::ClearRecordedMessageBoxes();
    {
        const StartupTables tables;
        EXPECT_FALSE(tables.localAcm.HasDriver());
        EXPECT_EQ(tables.localAcm.GetDriver(), nullptr);
        EXPECT_EQ(tables.localAcm.GetDriverId(), nullptr);
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST(StartupTablesTest, ProcessSetExistsBeforeTheTestsRun) {
    StartupTables& tables = GetStartupTables();
    EXPECT_EQ(&tables, &GetStartupTables());
    EXPECT_EQ(tables.titleCommands.size(), 5u);
}

// A service interface of this test alone, so no other test shares its seat.
struct IKStartupTestService : IUnknown {};
class StartupTestService final : public KLibCounted<IKStartupTestService> {};
constexpr IID IID_StartupTestService = ParseGuid("{0B2C4D6E-1357-4A9B-8C0D-2468ACE01357}");

// The seat is filled after the instance manager is gone, so no shutdown
// releases it: the static holder must let the service go at exit, which
// LeakSanitizer checks when the process ends.
TEST(StartupTablesTest, SingletonRefilledWithoutInstanceManagerIsHeldUntilExit) {
    ref_ptr<StartupTestService> service = ref_ptr<StartupTestService>::New();
    {
        KLibInterfaceMng scope;
        IKInterfaceMng* mng = GetInterfaceMng();
        // Seated while the instance manager is away, so its shutdown never
        // learns of the seat; the manager's other seats are let go as usual.
        ref_ptr<IKInstanceMng> instanceMng;
        ASSERT_EQ(mng->QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKInstanceMng, nullptr);
        KLibIfSingleton<IKStartupTestService>::Set(service.Get(), IID_StartupTestService);
        mng->RegisterInstance(IID_IKInstanceMng, instanceMng.Get());
        EXPECT_EQ(KLibIfSingleton<IKStartupTestService>::Get(IID_StartupTestService), service.Get());
    }
    // The manager has let its published reference go; the seat still holds one.
    EXPECT_EQ(service->RefCountForTesting(), 2);
    EXPECT_EQ(KLibIfSingleton<IKStartupTestService>::Get(IID_StartupTestService), service.Get());
}

std::vector<int>& HookRuns() {
    static std::vector<int> runs;
    return runs;
}
void FirstHook() { HookRuns().push_back(1); }
void SecondHook() {
    HookRuns().push_back(2);
    // A hook that registers another during the teardown: it runs too, once.
    GetStartupTables();
}

TEST(StartupTablesTeardown, HooksRunNewestFirstWhileTheMembersLive) {
    HookRuns().clear();
    {
        StartupTables tables;
        tables.teardownHooks = {&FirstHook, &SecondHook, nullptr};
    }
    EXPECT_EQ(HookRuns(), (std::vector<int>{2, 1}));
}

TEST(StartupTablesTeardown, RegisteringTheSameHookTwiceKeepsOne) {
    const std::size_t before = GetStartupTables().teardownHooks.size();
    RegisterStartupTeardown(&FirstHook);
    RegisterStartupTeardown(&FirstHook);
    EXPECT_EQ(GetStartupTables().teardownHooks.size(), before + 1);
    GetStartupTables().teardownHooks.pop_back();  // the process's own teardown must not run it
}

}  // namespace
