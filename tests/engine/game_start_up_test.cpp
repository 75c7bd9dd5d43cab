// The game application's start-up on the fake devices, over the built
// sample in the executables' folder: the popup queue hung and published
// while the application runs, the start-up settings (the system tree the
// player is initialised with, the common font set, the interface sounds,
// "%memory%"), and a new game whose label the scenario lacks, which ends
// with the game's message box and no run.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "device/sound.h"
#include "game/app_class.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/process.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_factory.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "tests/data/archive_test_support.h"
#include "tests/engine/game_description.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "ui/common_msg_box.h"
#include "ui/common_window_support.h"
#include "ui/popup_notice.h"

namespace {

using namespace app_test;

class RecordingSeMng final : public NullSeMng {
public:
    HRESULT Register(std::int32_t id, const char* name, std::int32_t voices) override {
        registered.push_back(std::to_string(id) + ":" + (name ? name : "(null)") + ":" + std::to_string(voices));
        return S_OK;
    }
    std::vector<std::string> registered;
};

// The start-up's steps one by one, with what each left behind recorded.
class StartUpApp final : public AppClass {
public:
    void Main() override {
        popupPublished = KLibIfSingleton<AvgPopupMng2>::Get(IID_AvgPopupMng2) == GetPopupMng() && GetPopupMng();
        popupUnderRoot = GetPopupMng() && GetPopupMng()->GetParent() != nullptr && GetPopupMng()->GetKey() == 0;
        KLibIfSingleton<IKSeMng>::Set(sounds.Get(), IID_IKSeMng);
        initResult = InitGameSettings();
        if (afterSettings) afterSettings();
        IKScPlayer* player = GetScenarioPlayer();
        if (!player) return;
        system.ResetCom(player->GetSystemRoot());
        memory = player->GetFlag("%memory%");
        globalSaveFile = GetSpecialFolder()->GetFilePath("gsave.dat");
        IKFont* font = nullptr;
        IKFontMaker* maker = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
        commonFontSet = maker && SUCCEEDED(maker->GetFontSet(&FontSet_Common, &font, nullptr)) && font;
        if (font) font->Release();
        if (entryPoint) system->SetString("avg/exec/entrypoint", entryPoint);
        runResult = RunGame(nullptr);
        entryPointAfter = system->GetString("avg/exec/entrypoint");
    }

    // The fake display runs no jobs: the frame here moves the clock on by a
    // frame and runs the root job, noting the message boxes it holds.
    void DoFrame() override {
        if (g_world) g_world->tick += 16;
        AppClass::DoFrame();
        KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
        if (!root) return;
        root->RunFrame();
        KLibJob::EnumHandle* children = root->EnumChildren();
        while (KLibJob* child = root->NextChild(children))
            if (dynamic_cast<AvgCommonMsgBox*>(child)) boxKeys.insert(child->GetKey());
        root->EndEnumChildren(children);
    }

    ref_ptr<RecordingSeMng> sounds = ref_ptr<RecordingSeMng>::New();
    std::function<void()> afterSettings;
    const char* entryPoint = nullptr;
    bool popupPublished = false;
    bool popupUnderRoot = false;
    HRESULT initResult = E_FAIL;
    HRESULT runResult = S_OK;
    ref_ptr<IKCDBNode> system;
    std::int32_t memory = -1;
    bool commonFontSet = false;
    std::string globalSaveFile;
    std::string entryPointAfter;
    std::set<std::int32_t> boxKeys;
};

class GameStartUpTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        world.timerMode = World::TimerMode::Immediate;
        // The message box draws its text: the real fonts.
        Start({}, {Fake::FontMaker, Fake::Font});
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
    }
    void TearDown() override {
        app.Reset();
        AppFixture::TearDown();
    }

    // The configuration file holds these lines when given.
    void RunApp(const std::string& configLines = "") {
        const AppDescription description = GameDescription("Pellam Soft", "start-up");
        app->SetAppInfo(&description, nullptr);
        app->GetSpecialFolder()->SetLogFolder(home.Root() + "/logs");
        SystemLog().Close();
        if (!configLines.empty()) {
            const std::string config = home.Root() + "/config.cfg";
            std::ofstream(config) << configLines;
            ASSERT_EQ(app->LoadScreenSettings(config), S_OK);
        }
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
        SystemLog().Close();
    }

    TempHome home;
    ref_ptr<StartUpApp> app = ref_ptr<StartUpApp>::New();
};

TEST_F(GameStartUpTest, TheSettingsWriteTheSystemTreeAndRegisterTheCommonFontAndTheSounds) {
    app->entryPoint = "no_such_label";
    RunApp();
    EXPECT_EQ(app->initResult, S_OK);
    ASSERT_TRUE(app->system);
    IKCDBNode& tree = *app->system;
    struct Text {
        const char* path;
        const char* value;
    };
    for (const Text& t : {Text{"app/productname", "ブライトケトル 体験版"}, Text{"app/productname_a", "brightkettle Trial"},
                          Text{"app/manufacture", "Pellam Soft"}})
        EXPECT_STREQ(tree.GetString(t.path), t.value) << t.path;
    for (const char* ours : {"app/name", "app/manufactureURL", "app/copyright"})
        EXPECT_STRNE(tree.GetString(ours), "") << ours;
    struct Number {
        const char* path;
        std::int32_t value;
    };
    for (const Number& n : {Number{"app/displaysetting/width", 1920}, Number{"app/displaysetting/height", 1080},
                            Number{"savedata/thumbnail", 1}, Number{"savedata/thumbnail_size_cx", 320},
                            Number{"savedata/thumbnail_size_cy", 180}, Number{"savedata/history/autosave", 10},
                            Number{"savedata/history/abort", 1}, Number{"savedata/maxsavefile", 1000}})
        EXPECT_EQ(tree.GetLong(n.path), n.value) << n.path;
    // Where the user folder puts "gsave.dat" (nowhere until the save
    // destination is chosen).
    EXPECT_EQ(std::string(tree.GetString("global_savedata/filename")), app->globalSaveFile);
    for (const char* folder : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        EXPECT_STREQ(tree.GetStringAt(folder, 0), "data.kac") << folder;
    EXPECT_STREQ(tree.GetStringAt("folder/parts", 0), "data.kac/parts/");

    EXPECT_EQ(app->sounds->registered,
              (std::vector<std::string>{"0:se/se_select01.wav:1", "1:se/se_confirm01.wav:1"}));
    EXPECT_EQ(app->memory, 0);
    EXPECT_TRUE(app->commonFontSet);
}

// "archive/add" names archives by whatever path the player writes there,
// an absolute one among them: each is mounted under the virtual folder its
// "alias" member names. An entry whose "alias" cannot be read adds nothing,
// and the log names it.
TEST_F(GameStartUpTest, AddedArchivesAreMountedUnderTheirAliasWhereverTheyLie) {
    const std::string extra = home.Root() + "/extra one.kac";
    const auto write = [](const std::string& path, const std::vector<ArchiveMember>& members) {
        const Bytes bytes = WriteArchive(120, members);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    };
    write(extra, {{"alias", {'e', 'x', 't', 'r', 'a'}}, {"hello.txt", {'h', 'i'}}});
    const std::string bare = home.Root() + "/bare.kac";
    write(bare, {{"hello.txt", {'h', 'o'}}});
    std::string member;
    app->afterSettings = [&member] {
        ref_ptr<IKStream> stream = OpenStreamByPath("extra/hello.txt");
        if (!stream) return;
        member.resize(stream->GetSize());
        member.resize(stream->Read(member.data(), static_cast<std::uint32_t>(member.size())));
    };
    app->entryPoint = "no_such_label";
    RunApp("[archive]\nadd=" + extra + "," + bare + "\n");
    EXPECT_EQ(member, "hi");
    std::ifstream log(home.Root() + "/logs/system.log", std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, "×追加アーカイブ " + bare + " を追加できません(alias が読めません)\r\n");
}

TEST_F(GameStartUpTest, ThePopupQueueHangsUnderTheRootWhileTheApplicationRuns) {
    app->entryPoint = "no_such_label";
    RunApp();
    EXPECT_TRUE(app->popupPublished);
    EXPECT_TRUE(app->popupUnderRoot);
    EXPECT_EQ(app->GetPopupMng(), nullptr);
    EXPECT_EQ(Published<AvgPopupMng2>(IID_AvgPopupMng2).Get(), nullptr);
}

TEST_F(GameStartUpTest, ALabelTheScenarioLacksShowsTheMessageAndRunsNothing) {
    app->entryPoint = "no_such_label";
    RunApp();
    EXPECT_EQ(app->runResult, E_FAIL);
    // The one-shot entry point is used up.
    EXPECT_EQ(app->entryPointAfter, "");
    // The game's message box stood under the root job with its key.
    EXPECT_EQ(app->boxKeys, std::set<std::int32_t>{300});
}

}  // namespace
