// The game's whole flow played in this process on the sample, as the game
// runs it: the game's application and its own main flow on the engine's real
// services under SDL's dummy video driver, the pointer driven through the
// platform's test hooks, the clock moved 16 ms per frame and what each frame
// showed read back from the headless presenter. The flow boots to the title;
// "start" begins a new game (shortened to the story by the one-shot entry
// point), a "quit" asked for on its first page ends the run, the title comes
// back with its short entrance, and "exit" ends the flow with the player let
// go. The error paths: a "load:" path that does not open, and a title whose
// pictures are missing, which can still be left. The opening before the
// title, with and without presses and pictures; the key test over the title;
// the in-game system menu with each of its items. The main flow under a
// title of the test's: each result code, the start options and the resume
// with its notices, save paths from outside, a quit in boss mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "game/app_class.h"
#include "game/game_shell_services.h"
#include "kernel/save_folders.h"
#include "platform/text/os_path.h"
#include "save/avg_scenario.h"
#include "sprite/text/text_char.h"
#include "sprite/text/text_sprite.h"
#include "ui/popup_notice.h"
#include "game/key_test.h"
#include "game/title_sprites.h"
#include "game/title_voice.h"
#include "image/klib_bg_mng.h"
#include "kernel/factory.h"
#include "kernel/if_singleton.h"
#include "kernel/rect.h"
#include "kernel/root_job.h"
#include "platform/text/cp932.h"
#include "platform/present/presenter.h"
#include "platform/desktop/process.h"
#include "platform/sound/sound_output.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_testing.h"
#include "scenario/sc_player.h"
#include "scenario/scenario.h"
#include "scenario/scenario_factory.h"
#include "tests/engine/game_description.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tools/sample_assets/sample_title_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "sprite/sprite_box.h"
#include "ui/common_menu.h"
#include "ui/common_msg_box.h"
#include "ui/common_yes_no.h"

namespace {

using namespace app_test;
using namespace sample_assets;

constexpr std::uint32_t kFrameMs = 16;
constexpr int kMostFrames = 6000;
// Frames after the last button showed until the title is at rest: the first
// showing's background fades in over 4000 ms, the buttons start within
// 1240 ms.
constexpr int kRestFrames = 200;
const std::string kFirstStoryPage = "おはよう、太郎くん。";

std::string TextOf(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? text : "";
}

class TitleApp final : public AppClass {
public:
    void DoFrame() override {
        if (beforeFrame) beforeFrame();
        AppClass::DoFrame();
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
    }
    // The test's own title screens when it gives them.
    void RunTitleIntro() override {
        if (intro)
            intro();
        else
            AppClass::RunTitleIntro();
    }
    std::int32_t RunTitleMenu(std::int32_t previousCode) override {
        return titleMenu ? titleMenu(previousCode) : AppClass::RunTitleMenu(previousCode);
    }
    void* Window() { return GetWindowHandle(); }
    std::function<void()> beforeFrame;
    std::function<void()> intro;
    std::function<std::int32_t(std::int32_t)> titleMenu;
};

// The picture manager with some pictures lost: their names reach the real
// manager as names of files that do not exist, so it shows its error box and
// fails as it does for any missing file.
class LosingBgMng final : public KLibCounted<IKBgMng> {
public:
    // Names under this folder are lost ("pic/parts/title/" loses every
    // picture of the title screens).
    static inline std::string lostFolder;

    HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t flag) override {
        return m_real->LoadStreamWithCash(stream, out, key, flag);
    }
    HRESULT Load(const char* name, IKBg** out, std::int32_t flag) override {
        return m_real->Load(Lose(name).c_str(), out, flag);
    }
    HRESULT LoadStream(IKStream* stream, IKBg** out) override { return m_real->LoadStream(stream, out); }
    HRESULT LoadFile(const char* name, IKBg** out) override { return m_real->LoadFile(Lose(name).c_str(), out); }
    HRESULT ClearCash() override { return m_real->ClearCash(); }
    HRESULT SetCashSize(std::uint32_t bytes) override { return m_real->SetCashSize(bytes); }
    HRESULT SetBasePath(const char* path) override { return m_real->SetBasePath(path); }
    HRESULT TrimCash() override { return m_real->TrimCash(); }
    HRESULT AddCash(const char* name, IKBg* picture, std::int32_t flag) override {
        return m_real->AddCash(name, picture, flag);
    }
    HRESULT FindCash(const char* name, IKBg** out) override { return m_real->FindCash(Lose(name).c_str(), out); }

private:
    static std::string Lose(const char* name) {
        std::string text = name ? name : "";
        if (!lostFolder.empty() && text.rfind(lostFolder, 0) == 0) text.insert(lostFolder.size(), "lost_");
        return text;
    }
    ref_ptr<KLibBgMng> m_real = ref_ptr<KLibBgMng>::New();
};

// One showing of the title menu as the frames saw it.
struct TitleSeen {
    std::uint32_t firstMs = 0;                 // the manager's first frame under the root job
    std::map<int, std::uint32_t> buttonShown;  // button index: the clock when it first showed
    std::uint32_t background = 0;              // the presented marker colours at rest
    std::uint32_t teal = 0;
    std::uint32_t faces[kTitleButtonCount] = {};
    bool omakeEnabled = true;
    std::int32_t focused = -1;  // as the last frame of the showing left them
    KLibVector3 marker{};
};

class GameTitleTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        world.timerMode = World::TimerMode::Immediate;
        StartEngine();
        const std::uint32_t seed = 1;
        SetTitleVoiceSeedForTests(&seed);
    }
    // The engine's real services on a new interface manager.
    void StartEngine() {
        Start({},
              {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::PcmDevice, Fake::MusicMng,
               Fake::SeMng, Fake::FontMaker, Fake::Font},
              [] {
                  if (LosingBgMng::lostFolder.empty()) return;
                  ref_ptr<IKFactory> factory;
                  factory.ResetCom(new KLibFactory<LosingBgMng>);
                  GetInterfaceMng()->RegisterFactory(CLSID_KLibBgMng, factory.Get());
              });
        // A player of the test's own is made instead of the engine's when given.
        if (scenarioFactory) GetInterfaceMng()->RegisterFactory(CLSID_KLibScenario, scenarioFactory.Get());
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
        if (shellServices) GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, shellServices.Get());
    }
    // The game's next start is a new process: the application (which saves
    // the global data as its player goes) and every service of the engine
    // go, and new ones start; the home stays.
    void RestartEngine() {
        app.Reset();
        EndProcessServices();
        StartEngine();
    }
    void TearDown() override {
        LosingBgMng::lostFolder.clear();
        SetTitleVoiceSeedForTests(nullptr);
        app.Reset();
        platform::ResetPointerForTesting();
        platform::SetDisplaysForTesting({});
        AppFixture::TearDown();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
    }

    void Run(const std::string& commandLine) {
        AppDescription description = GameDescription("Pellam Soft", "brightkettle title");
        description.className = "K19_APP_CLASS";
        description.queryOnQuit = queryOnQuit ? 1 : 0;
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<TitleApp>::New();
        app->SetAppInfo(&description, &placement);
        app->SetCommandLine(commandLine.c_str());
        app->beforeFrame = [this] { OnFrame(); };
        app->intro = intro;
        app->titleMenu = titleMenu;
        m_frames = 0;
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
    }

    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || presenter->Width() != kScreenWidth) return 0xDEADBEEFu;
        const std::size_t index =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(kScreenWidth) + static_cast<std::size_t>(x);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }

    // Clicks the middle of title button n: the pointer moves there, presses
    // two frames later and lets go three after that; a tap lets go at once,
    // before any frame has seen the press (as a touchpad's tap comes).
    void ClickButton(int n, bool tap = false) {
        m_click = {0, kTitleButtonLeft + kTitleButtonWidth / 2, TitleButtonTop(n) + kTitleButtonHeight / 2, tap};
    }

    // --- Scripted input: one step a frame; a step that answers false is
    // tried again in the next frame ---

    void Then(std::function<bool()> step) { m_steps.push_back(std::move(step)); }
    void Do(std::function<void()> action) {
        Then([action = std::move(action)] {
            action();
            return true;
        });
    }
    void WaitFrames(int frames) {
        for (int i = 0; i < frames; ++i) Then([] { return true; });
    }
    void WaitUntil(std::function<bool()> condition) { Then(std::move(condition)); }
    // Taps the keys one after another, a few frames apart.
    void TapKeys(const std::vector<std::uint8_t>& keys) {
        for (std::uint8_t key : keys) {
            HoldKeys({key}, 2);
            WaitFrames(1);
        }
    }
    // Presses the keys in one frame and lets them go together after the frames.
    void HoldKeys(const std::vector<std::uint8_t>& keys, int frames) {
        Do([this, keys] {
            for (std::uint8_t key : keys) platform::PushKeyEventForTesting(app->Window(), key, true);
        });
        WaitFrames(frames - 1);
        Do([this, keys] {
            for (std::uint8_t key : keys) platform::PushKeyEventForTesting(app->Window(), key, false);
        });
    }
    // A click of the button (0 left, 1 right) at the point of the client
    // area: the pointer moves there, presses two frames later and lets go
    // three after that. The window's points start above the menu strip.
    void ClickAt(int button, std::int32_t x, std::int32_t clientY) {
        const std::int32_t y = clientY + platform::GetMenuStripHeight(static_cast<platform::HWND>(app->Window()));
        Do([this, x, y] { platform::PushPointerMoveForTesting(app->Window(), x, y); });
        WaitFrames(1);
        Do([this, button, x, y] { platform::PushButtonEventForTesting(app->Window(), button, true, x, y); });
        WaitFrames(2);
        Do([this, button, x, y] { platform::PushButtonEventForTesting(app->Window(), button, false, x, y); });
        WaitFrames(2);
    }
    bool ScriptDone() const { return m_steps.empty(); }

    // The sprites of a kind under the root job.
    template <class T>
    static std::vector<T*> UnderRoot() {
        std::vector<T*> found;
        KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
        if (!root) return found;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor))
            if (auto* sprite = dynamic_cast<T*>(child)) found.push_back(sprite);
        root->EndEnumChildren(cursor);
        return found;
    }

    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes())
            texts.push_back(platform::Cp932ToUtf8(call.text));
        return texts;
    }

    // What the test does once a title has settled (its buttons all shown and
    // its background faded in): the index of the showing, from 0.
    std::function<void(int showing)> atRest;
    std::function<void(IKScPlayer& player)> onFirstPage;
    ref_ptr<IKFactory> scenarioFactory;
    // Published as the game shell's services at each start when given.
    ref_ptr<IKGameShellServices> shellServices;
    // The title opening and the title menu of the test's own when given.
    std::function<void()> intro;
    std::function<std::int32_t(std::int32_t)> titleMenu;
    // Closing the window asks first.
    bool queryOnQuit = false;
    // Called at the start of every frame, before the scripted input.
    std::function<void()> onFrame;
    std::vector<TitleSeen> titles;
    std::vector<std::string> pagesSeen;
    std::set<std::int32_t> gameBoxKeys;  // keys of the game's message boxes shown
    TempHome home;
    ref_ptr<TitleApp> app;

private:
    TitleButtonManager* FindManager() {
        KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
        if (!root) return nullptr;
        TitleButtonManager* found = nullptr;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor))
            if (auto* manager = dynamic_cast<TitleButtonManager*>(child)) found = manager;
        root->EndEnumChildren(cursor);
        return found;
    }

    void OnFrame() {
        world.tick += kFrameMs;
        if (onFrame) onFrame();
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (device && device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
        if (++m_frames == kMostFrames) {
            ADD_FAILURE() << "the flow did not end";
            app->Quit(0);
        }
        StepClick();
        StepInput();
        WatchBoxes();
        WatchTitle();
        WatchGame();
    }

    void WatchBoxes() {
        KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
        if (!root) return;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor))
            if (dynamic_cast<AvgCommonMsgBox*>(child)) gameBoxKeys.insert(child->GetKey());
        root->EndEnumChildren(cursor);
    }

    void WatchTitle() {
        TitleButtonManager* manager = FindManager();
        if (manager != m_manager) {
            m_manager = manager;
            m_restFrames = 0;
            if (manager) {
                titles.emplace_back();
                titles.back().firstMs = world.tick;
            }
        }
        if (!manager) return;
        TitleSeen& seen = titles.back();
        const auto& buttons = manager->GetButtons();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->IsVisible() && !seen.buttonShown.contains(static_cast<int>(i)))
                seen.buttonShown[static_cast<int>(i)] = world.tick;
        seen.focused = manager->GetFocusedIndex();
        if (manager->GetFocusSprite()) seen.marker = *manager->GetFocusSprite()->GetPositionPtr();
        if (seen.buttonShown.size() != buttons.size() || ++m_restFrames != kRestFrames) return;
        seen.background = Presented(MarkerXY(1).first, MarkerXY(1).second);
        seen.teal = Presented(MarkerXY(2).first, MarkerXY(2).second);
        for (int n = 0; n < kTitleButtonCount; ++n)
            seen.faces[n] = Presented(TitleButtonPlainX(), TitleButtonTop(n) + kTitleButtonHeight / 2);
        seen.omakeEnabled = buttons.size() > 2 && buttons[2]->IsEnable();
        if (atRest) atRest(static_cast<int>(titles.size()) - 1);
    }

    static std::pair<std::int32_t, std::int32_t> MarkerXY(int area) {
        const PictureArea& a = kTitleBackground.areas[area];
        return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    }

    void WatchGame() {
        IKScPlayer* player = app->GetScenarioPlayer();
        if (!player || !player->GetDirector()) return;
        const std::string text = TextOf(player->GetPageNode(), "text/text");
        if (text.empty() || (!pagesSeen.empty() && pagesSeen.back() == text)) return;
        pagesSeen.push_back(text);
        if (pagesSeen.size() == 1 && onFirstPage) onFirstPage(*player);
    }

    struct Click {
        int step = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool tap = false;
    };
    void StepClick() {
        if (m_click.step < 0) return;
        void* window = app->Window();
        if (m_click.step == 0) platform::PushPointerMoveForTesting(window, m_click.x, m_click.y);
        if (m_click.step == 2) platform::PushButtonEventForTesting(window, 0, true, m_click.x, m_click.y);
        if (m_click.step == (m_click.tap ? 2 : 5))
            platform::PushButtonEventForTesting(window, 0, false, m_click.x, m_click.y);
        if (++m_click.step > 7) m_click.step = -1;
    }

    void StepInput() {
        if (!m_steps.empty() && m_steps.front()()) m_steps.pop_front();
    }

    Click m_click;
    std::deque<std::function<bool()>> m_steps;
    int m_frames = 0;
    int m_restFrames = 0;
    TitleButtonManager* m_manager = nullptr;
};

bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFFu);
        const int b = static_cast<int>((colour >> shift) & 0xFFu);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

TEST_F(GameTitleTest, TheTitleStartsAGameComesBackAfterItAndExitEndsTheFlow) {
    atRest = [this](int showing) {
        if (showing == 0) {
            app->GetScenarioPlayer()->GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
            ClickButton(0);
        } else {
            ClickButton(4);
        }
    };
    onFirstPage = [](IKScPlayer& player) { player.PostRequest("quit", ""); };
    Run("");

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_EQ(titles.size(), 2u);
    ASSERT_FALSE(pagesSeen.empty());
    EXPECT_EQ(pagesSeen.front(), kFirstStoryPage);
    // "exit" let the player go.
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr);

    // The first showing: the buttons one after another from 600 ms, 160 ms
    // apart (within a frame or two of the manager's start after the fade).
    const TitleSeen& first = titles[0];
    ASSERT_EQ(first.buttonShown.size(), 5u);
    for (int n = 1; n < kTitleButtonCount; ++n) {
        const std::int64_t gap =
            static_cast<std::int64_t>(first.buttonShown.at(n)) - static_cast<std::int64_t>(first.buttonShown.at(n - 1));
        EXPECT_GE(gap, 160 - 2 * static_cast<std::int64_t>(kFrameMs)) << n;
        EXPECT_LE(gap, 160 + 2 * static_cast<std::int64_t>(kFrameMs)) << n;
    }
    // At rest: the background's markers, each button's face, "omake" in its
    // disabled look; the pointer over "start" put the marker beside it.
    for (const TitleSeen* seen : {&titles[0], &titles[1]}) {
        EXPECT_TRUE(Near(seen->background, kTitleBackground.areas[1].colour, 6)) << std::hex << seen->background;
        EXPECT_TRUE(Near(seen->teal, kTitleBackground.areas[2].colour, 6)) << std::hex << seen->teal;
        for (int n = 0; n < kTitleButtonCount; ++n)
            EXPECT_EQ(seen->faces[n], (n == 2 ? kTitleButtonDisabledFace : kTitleButtonFaces[n]) & 0xFFFFFFu) << n;
        EXPECT_FALSE(seen->omakeEnabled);
    }
    // The short entrance: every button at once.
    const TitleSeen& second = titles[1];
    ASSERT_EQ(second.buttonShown.size(), 5u);
    EXPECT_EQ(second.buttonShown.at(0), second.buttonShown.at(4));
    // The pointer over "start" gave it the focus: the marker stood beside it.
    EXPECT_EQ(first.focused, 0);
    EXPECT_EQ(static_cast<std::int32_t>(first.marker.x), kTitleFocusLeft);
    EXPECT_EQ(static_cast<std::int32_t>(first.marker.y), TitleFocusTop(0));
}

// Once its buttons have appeared the title takes Return at once: "start"
// holds the focus with the marker beside it, and Return alone begins the
// game. Back at the title, "start" holds it again until the pointer moves
// onto "exit", which takes it over; Return then presses "exit".
TEST_F(GameTitleTest, ReturnAloneStartsTheGameAndThePointerTakesTheFocusOver) {
    std::vector<std::int32_t> focusedAtRest;
    std::vector<KLibVector3> markerAtRest;
    const auto noteFocus = [&] {
        const std::vector<TitleButtonManager*> managers = UnderRoot<TitleButtonManager>();
        if (managers.empty()) return;
        focusedAtRest.push_back(managers.back()->GetFocusedIndex());
        markerAtRest.push_back(*managers.back()->GetFocusSprite()->GetPositionPtr());
    };
    atRest = [&](int showing) {
        noteFocus();
        if (showing == 0) {
            app->GetScenarioPlayer()->GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
            TapKeys({platform::VK_RETURN});
            return;
        }
        const std::int32_t x = kTitleButtonLeft + kTitleButtonWidth / 2;
        const std::int32_t y = TitleButtonTop(4) + kTitleButtonHeight / 2;
        Do([this, x, y] { platform::PushPointerMoveForTesting(app->Window(), x, y); });
        WaitFrames(10);
        Do(noteFocus);
        TapKeys({platform::VK_RETURN});
    };
    onFirstPage = [](IKScPlayer& player) { player.PostRequest("quit", ""); };
    Run("");

    ASSERT_EQ(titles.size(), 2u);
    ASSERT_FALSE(pagesSeen.empty()) << "Return did not start the game";
    EXPECT_EQ(pagesSeen.front(), kFirstStoryPage);
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr) << "Return on \"exit\" ended the flow";
    ASSERT_EQ(focusedAtRest, (std::vector<std::int32_t>{0, 0, 4}));
    for (std::size_t i = 0; i < markerAtRest.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<std::int32_t>(markerAtRest[i].x), kTitleFocusLeft);
        EXPECT_EQ(static_cast<std::int32_t>(markerAtRest[i].y), TitleFocusTop(focusedAtRest[i]));
    }
}

// A tap whose release arrives with its press, between two frames, presses
// the button all the same: "exit" ends the flow.
TEST_F(GameTitleTest, ATapReleasedBeforeAnyFrameSawItsPressStillPressesTheButton) {
    atRest = [this](int) { ClickButton(4, true); };
    Run("");
    EXPECT_TRUE(pagesSeen.empty());
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr);
}

// A start option that names a file which does not open reports the failure
// instead of starting a new game, and the title follows.
TEST_F(GameTitleTest, ALoadPathThatDoesNotOpenIsReportedAndTheTitleFollows) {
    atRest = [this](int) { ClickButton(4); };
    Run("load:n00" + home.Root() + "/missing.sav");
    EXPECT_TRUE(pagesSeen.empty());
    EXPECT_EQ(gameBoxKeys, std::set<std::int32_t>{300});
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr);
}

// Without its pictures the title still runs: the picture manager reports
// each missing picture, the backdrop and the buttons have no face and take no
// click, but the arrow keys reach "exit" (past the disabled "omake") and
// Return on it ends the flow.
class GameTitleWithoutPicturesTest : public GameTitleTest {
protected:
    void SetUp() override {
        LosingBgMng::lostFolder = "pic/parts/title/";
        GameTitleTest::SetUp();
    }
};

TEST_F(GameTitleWithoutPicturesTest, TheTitleIsLeftByTheKeyboard) {
    atRest = [this](int) {
        // "start" holds the focus once the buttons have appeared; three
        // arrows reach "exit" (past the disabled "omake"), the fourth stays.
        TapKeys({platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN});
    };
    Run("");

    ASSERT_EQ(titles.size(), 1u);
    // Only "exit" ends the flow from the title: the player was let go.
    EXPECT_TRUE(pagesSeen.empty());
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr);
    // The layout and the background (both named "title"), the buttons'
    // picture and the marker were each reported by the picture manager.
    std::map<std::string, int> reported;
    for (const std::string& text : BoxTexts())
        for (const char* name : {"lost_title)", "lost_btn)", "lost_focus)"})
            if (text.find(name) != std::string::npos) ++reported[name];
    EXPECT_EQ(reported["lost_title)"], 2) << ::testing::PrintToString(BoxTexts());
    EXPECT_GE(reported["lost_btn)"], 1);
    EXPECT_EQ(reported["lost_focus)"], 1);
}


// --- The opening ---

// The opening as its frames showed it: the clock at each change of phase,
// read from two marker points (one on the logo, one on the caution picture).
struct OpeningSeen {
    std::uint32_t logoFirst = 0;     // the logo begins to fade in
    std::uint32_t logoFull = 0;      // the logo shows fully
    std::uint32_t cautionFirst = 0;  // the logo begins to give way
    std::uint32_t cautionFull = 0;
    std::uint32_t whiteFirst = 0;  // the caution begins to give way
    std::uint32_t whiteFull = 0;
    std::uint32_t title = 0;  // the title menu's sprites appear
};

class GameOpeningTest : public GameTitleTest {
protected:
    void SetUp() override {
        GameTitleTest::SetUp();
        onFrame = [this] { WatchOpening(); };
        atRest = [this](int) { ClickButton(4); };
    }

    // A seed whose pick of the opening's greetings is the one named.
    static std::uint32_t SeedFor(const char* greeting) {
        const std::vector<std::string> greetings = {"sys_s1", "sys_k1", "sys_t1", "sys_a1"};
        for (std::uint32_t seed = 1;; ++seed)
            if (PickTitleVoiceEntry(greetings, seed) == greeting) return seed;
    }
    void UseGreeting(const char* greeting) {
        const std::uint32_t seed = SeedFor(greeting);
        SetTitleVoiceSeedForTests(&seed);
    }

    // A key pressed once the phase has lasted the milliseconds.
    void PressAfter(std::uint32_t OpeningSeen::*phase, std::uint32_t milliseconds) {
        WaitUntil([this, phase, milliseconds] {
            return seen.*phase != 0 && world.tick >= seen.*phase + milliseconds;
        });
        TapKeys({platform::VK_SPACE});
    }

    OpeningSeen seen;

private:
    void WatchOpening() {
        if (seen.title != 0) return;
        if (!titles.empty()) {
            seen.title = world.tick;
            return;
        }
        const std::uint32_t logo = Presented(kLogoMarkX, kLogoMarkY);
        const std::uint32_t caution = Presented(kCautionMarkX, kCautionMarkY);
        const std::uint32_t logoColour = kBrandLogo.areas[1].colour & 0xFFFFFFu;
        const std::uint32_t cautionColour = kCaution.areas[1].colour & 0xFFFFFFu;
        if (!seen.logoFirst && logo != 0 && logo != 0xDEADBEEFu) seen.logoFirst = world.tick;
        if (seen.logoFirst && !seen.logoFull && logo == logoColour) seen.logoFull = world.tick;
        if (seen.logoFull && !seen.cautionFirst && logo != logoColour) seen.cautionFirst = world.tick;
        if (seen.cautionFirst && !seen.cautionFull && caution == cautionColour) seen.cautionFull = world.tick;
        if (seen.cautionFull && !seen.whiteFirst && caution != cautionColour) seen.whiteFirst = world.tick;
        if (seen.whiteFirst && !seen.whiteFull && caution == 0xFFFFFFu && logo == 0xFFFFFFu)
            seen.whiteFull = world.tick;
    }

    static constexpr std::int32_t kLogoMarkX = 800;
    static constexpr std::int32_t kLogoMarkY = 480;
    static constexpr std::int32_t kCautionMarkX = 480;
    static constexpr std::int32_t kCautionMarkY = 400;
};

// Each phase lasted about as long as expected: the frames that start and
// end a fade, and the frames a transition takes to begin (the screen frozen,
// the transition started, its first steps too small to change a pixel), move
// the seen edges by up to some fifteen frames.
void ExpectLasted(const char* phase, std::uint32_t from, std::uint32_t to, std::int64_t expected) {
    ASSERT_NE(from, 0u) << phase;
    ASSERT_NE(to, 0u) << phase;
    const std::int64_t lasted = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
    EXPECT_GE(lasted, expected - 5 * static_cast<std::int64_t>(kFrameMs)) << phase;
    EXPECT_LE(lasted, expected + 15 * static_cast<std::int64_t>(kFrameMs)) << phase;
}

struct OpeningCase {
    const char* name;
    const char* greeting;
    // When a key is pressed: during the logo's hold or the caution's, after
    // the milliseconds; none when the phase is null.
    std::uint32_t OpeningSeen::*pressIn;
    std::uint32_t pressAfterMs;
    // What each phase lasted.
    std::int64_t logoFade, logoHold, cautionFade, cautionStay, whiteFade, whitePause;
};

class GameOpeningTimingTest : public GameOpeningTest, public ::testing::WithParamInterface<OpeningCase> {};

// Without input the opening takes its full times; the greeting wait only
// counts when the greeting still speaks after the caution's fade, and never
// longer than 2000 ms. A press in the logo's hold shortens both later fades
// to 200 ms and drops the caution's hold; a press in the caution's hold ends
// it at once. The white pause always runs.
TEST_P(GameOpeningTimingTest, ThePhasesLastTheirTimes) {
    const OpeningCase& c = GetParam();
    UseGreeting(c.greeting);
    if (c.pressIn) PressAfter(c.pressIn, c.pressAfterMs);
    Run("");

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_EQ(titles.size(), 1u);
    ExpectLasted("logo fade", seen.logoFirst, seen.logoFull, c.logoFade);
    ExpectLasted("logo hold", seen.logoFull, seen.cautionFirst, c.logoHold);
    ExpectLasted("caution fade", seen.cautionFirst, seen.cautionFull, c.cautionFade);
    ExpectLasted("caution stay", seen.cautionFull, seen.whiteFirst, c.cautionStay);
    ExpectLasted("white fade", seen.whiteFirst, seen.whiteFull, c.whiteFade);
    ExpectLasted("white pause", seen.whiteFull, seen.title, c.whitePause);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, GameOpeningTimingTest,
    ::testing::Values(
        // "sys_t1" has ended long before the caution shows: no wait for it.
        OpeningCase{"NoInput", "sys_t1", nullptr, 0, 900, 1200, 900, 1400, 900, 300},
        // "sys_a1" outlasts the 2000 ms the opening waits for it.
        OpeningCase{"NoInputLongGreeting", "sys_a1", nullptr, 0, 900, 1200, 900, 2000 + 1400, 900, 300},
        OpeningCase{"PressInLogoHold", "sys_t1", &OpeningSeen::logoFull, 500, 900, 500, 200, 0, 200, 300},
        // The greeting wait runs also when the opening was shortened.
        OpeningCase{"PressInLogoHoldLongGreeting", "sys_a1", &OpeningSeen::logoFull, 500, 900, 500, 200, 2000, 200,
                    300},
        OpeningCase{"PressInCautionHold", "sys_t1", &OpeningSeen::cautionFull, 700, 900, 1200, 900, 700, 200, 300}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// Without the opening's pictures (the picture manager reports each) the
// sprite stays empty and the timings run as written; the title follows.
class GameOpeningWithoutPicturesTest : public GameOpeningTest {
protected:
    void SetUp() override {
        LosingBgMng::lostFolder = "pic/parts/title/";
        GameOpeningTest::SetUp();
        // The title's own pictures are lost too: its keys still leave it.
        atRest = [this](int) {
            TapKeys({platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN,
                     platform::VK_RETURN});
        };
    }
};

TEST_F(GameOpeningWithoutPicturesTest, TheOpeningKeepsItsTimesOverAnEmptySprite) {
    UseGreeting("sys_t1");
    std::uint32_t whiteFirst = 0;
    std::uint32_t whiteFull = 0;
    onFrame = [&] {
        if (!titles.empty()) return;
        const std::uint32_t pixel = Presented(960, 540);
        if (!whiteFirst && pixel != 0 && pixel != 0xDEADBEEFu) whiteFirst = world.tick;
        if (!whiteFull && pixel == 0xFFFFFFu) whiteFull = world.tick;
    };
    Run("");
    ASSERT_EQ(titles.size(), 1u);
    // Black until the fade to white, which starts after the logo's fade and
    // hold, the caution's fade and hold.
    std::set<std::string> reported;
    for (const std::string& text : BoxTexts())
        for (const char* name : {"lost_brand_logo)", "lost_caution)"})
            if (text.find(name) != std::string::npos) reported.insert(name);
    EXPECT_EQ(reported.size(), 2u) << ::testing::PrintToString(BoxTexts());
    ExpectLasted("white fade", whiteFirst, whiteFull, 900);
    ExpectLasted("white pause", whiteFull, titles[0].firstMs, 300);
}

// --- The key test ---

// K, E and Y held together at the title open the key test over it; each
// name's state box follows its key frame by frame; E, X and I held leave it
// open, all four of E, X, I and T end it, and the title goes on with no
// button pressed, so "exit" is still there to click.
TEST_F(GameTitleTest, TheKeyTestOpensOverTheTitleAndLightsEachInput) {
    constexpr std::int32_t kLetterA = 'A';
    constexpr std::int32_t kLeftClick = 1;
    constexpr std::int32_t kExitHint = 0xFFFF;
    std::map<std::int32_t, std::vector<std::uint32_t>> colours;  // by code: each frame's colour, repeats folded
    std::set<std::uint32_t> hintColours;
    std::size_t mostNames = 0;
    bool buttonsSuspended = false;
    onFrame = [&] {
        const std::vector<KeyTestSprite*> names = UnderRoot<KeyTestSprite>();
        mostNames = std::max(mostNames, names.size());
        for (KeyTestSprite* name : names) {
            std::uint32_t colour = 0;
            if (name->GetStateBox()) name->GetStateBox()->GetColor(colour);
            if (name->GetCode() == kExitHint) hintColours.insert(colour);
            std::vector<std::uint32_t>& seenColours = colours[name->GetCode()];
            if (seenColours.empty() || seenColours.back() != colour) seenColours.push_back(colour);
        }
        if (!names.empty())
            for (TitleButtonManager* manager : UnderRoot<TitleButtonManager>())
                for (const auto& button : manager->GetButtons()) buttonsSuspended |= button->IsInputLocked();
    };
    const auto keyTestOpen = [] { return !UnderRoot<KeyTestSprite>().empty(); };
    atRest = [&](int) {
        HoldKeys({'K', 'E', 'Y'}, 4);
        WaitUntil(keyTestOpen);
        WaitFrames(4);
        HoldKeys({'A'}, 4);
        WaitFrames(4);
        ClickAt(0, 100, 1000);
        WaitFrames(4);
        // Three of the four: the screen stays.
        HoldKeys({'E', 'X', 'I'}, 6);
        WaitFrames(4);
        Do([&] { EXPECT_TRUE(keyTestOpen()); });
        HoldKeys({'E', 'X', 'I', 'T'}, 4);
        WaitUntil([&] { return !keyTestOpen(); });
        WaitFrames(30);
        Do([this] { ClickButton(4); });
    };
    Run("");

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    // The title went on after the key test: "exit" ended it, no game ran.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_TRUE(pagesSeen.empty());
    // One name per entry that is no line break.
    EXPECT_EQ(mostNames, 131u - 16u);
    EXPECT_TRUE(buttonsSuspended);
    constexpr std::uint32_t kNone = 0;
    constexpr std::uint32_t kYellow = 0xA0FFFF00u;
    constexpr std::uint32_t kWhite = 0xA0FFFFFFu;
    constexpr std::uint32_t kBlue = 0xA00000FFu;
    // The first frame yellow, white while held, blue in the release frame.
    EXPECT_EQ(colours[kLetterA], (std::vector<std::uint32_t>{kNone, kYellow, kWhite, kBlue, kNone}));
    EXPECT_EQ(colours[kLeftClick], (std::vector<std::uint32_t>{kNone, kYellow, kWhite, kBlue, kNone}));
    // The exit hint names no input: it never lights.
    EXPECT_EQ(hintColours, std::set<std::uint32_t>{kNone});
}

// --- The in-game system menu ---

// The scenario player with the requests it is asked to post, and its abort
// saves, written down before it carries them out.
class RecordingPlayer final : public KLibScenario {
public:
    static inline std::vector<std::string> log;

    HRESULT PostRequest(const char* name, const char* param) override {
        log.push_back(std::string(name ? name : "") + ":" + (param ? param : ""));
        return KLibScenario::PostRequest(name, param);
    }
    HRESULT SaveAbort() override {
        log.push_back("SaveAbort");
        return KLibScenario::SaveAbort();
    }
};

class GameSystemMenuTest : public GameTitleTest {
protected:
    void SetUp() override {
        RecordingPlayer::log.clear();
        ref_ptr<IKFactory> factory;
        factory.ResetCom(new KLibFactory<RecordingPlayer>);
        scenarioFactory = factory;
        queryOnQuit = true;
        GameTitleTest::SetUp();
        onFrame = [this] { WatchMenu(); };
    }

    // Opens the menu with the right button at the point (or Esc for the
    // corner), waits until it stands open and notes where it stands.
    void OpenMenu(std::int32_t x, std::int32_t y) {
        ClickAt(1, x, y);
        WaitForOpenMenu();
    }
    void OpenMenuByKey() {
        TapKeys({platform::VK_ESCAPE});
        WaitForOpenMenu();
    }
    // Clicks the middle of the menu's item.
    void ChooseItem(std::int32_t identifier) {
        Then([this, identifier] {
            AvgCommonMenu* menu = OpenedMenu();
            if (!menu) return false;
            for (const AvgCommonMenu::Item& item : menu->GetBuiltItems()) {
                if (item.identifier != identifier || !item.button) continue;
                const KLibVector3 at = *menu->GetPositionPtr();
                const KLibVector3 button = *item.button->GetPositionPtr();
                std::int32_t w = 0;
                std::int32_t h = 0;
                item.button->GetSize(w, h);
                m_itemPoint = {static_cast<std::int32_t>(at.x + button.x) + w / 2,
                               static_cast<std::int32_t>(at.y + button.y) + h / 2};
            }
            return true;
        });
        Then([this] {
            ClickPoint(m_itemPoint.x, m_itemPoint.y);
            return true;
        });
    }
    void WaitForMenuGone() {
        WaitUntil([] { return UnderRoot<AvgCommonMenu>().empty(); });
        WaitFrames(3);
    }
    // Answers the yes/no question once it stands open.
    void Answer(std::uint8_t key) {
        WaitUntil([] {
            const std::vector<AvgCommonYesNo*> boxes = UnderRoot<AvgCommonYesNo>();
            return !boxes.empty() && !boxes.front()->IsBusy();
        });
        WaitFrames(3);
        TapKeys({key});
        WaitUntil([] { return UnderRoot<AvgCommonYesNo>().empty(); });
        WaitFrames(3);
    }
    void Flag(const char* name, std::int32_t value) {
        Do([this, name, value] { app->GetScenarioPlayer()->SetFlag(name, value); });
    }
    // The log's entries of the menu's requests and saves since the mark.
    void Mark() {
        Do([this] { m_mark = RecordingPlayer::log.size(); });
    }
    void ExpectSinceMark(std::vector<std::string> expected) {
        Do([this, expected] {
            std::vector<std::string> since;
            for (std::size_t i = m_mark; i < RecordingPlayer::log.size(); ++i) {
                const std::string& entry = RecordingPlayer::log[i];
                for (const char* kept : {"win_hide:", "skip_to_menu:", "save:", "load:", "config:", "return:",
                                         "SaveAbort", "system:"})
                    if (entry.rfind(kept, 0) == 0) since.push_back(entry);
            }
            EXPECT_EQ(since, expected) << "entry " << m_mark;
        });
    }

    struct MenuSeen {
        KLibVector3 position{};
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::int32_t> items;
        std::vector<bool> enabled;
        std::string first;
    };
    std::vector<MenuSeen> menus;

private:
    void WaitForOpenMenu() {
        WaitUntil([this] { return OpenedMenu() != nullptr; });
        WaitFrames(4);
        Do([this] {
            AvgCommonMenu* menu = OpenedMenu();
            ASSERT_NE(menu, nullptr);
            MenuSeen seen;
            seen.position = *menu->GetPositionPtr();
            menu->GetSize(seen.width, seen.height);
            for (const AvgCommonMenu::Item& item : menu->GetBuiltItems()) {
                seen.items.push_back(item.identifier);
                seen.enabled.push_back(item.enabled);
            }
            if (!menu->GetBuiltItems().empty()) seen.first = platform::Cp932ToUtf8(menu->GetBuiltItems().front().text);
            menus.push_back(seen);
        });
    }
    static AvgCommonMenu* OpenedMenu() {
        const std::vector<AvgCommonMenu*> found = UnderRoot<AvgCommonMenu>();
        if (found.empty() || found.front()->IsBusy() || !found.front()->GetState().empty()) return nullptr;
        return found.front();
    }
    void ClickPoint(std::int32_t x, std::int32_t y) {
        void* window = app->Window();
        platform::PushPointerMoveForTesting(window, x, y);
        m_pendingClick = {x, y, 0};
    }
    void WatchMenu() {
        if (m_pendingClick.step < 0) return;
        void* window = app->Window();
        if (m_pendingClick.step == 2) platform::PushButtonEventForTesting(window, 0, true, m_pendingClick.x, m_pendingClick.y);
        if (m_pendingClick.step == 4) platform::PushButtonEventForTesting(window, 0, false, m_pendingClick.x, m_pendingClick.y);
        if (++m_pendingClick.step > 5) m_pendingClick.step = -1;
    }

    struct PendingClick {
        std::int32_t x = 0;
        std::int32_t y = 0;
        int step = -1;
    };
    PendingClick m_pendingClick;
    KLibPoint m_itemPoint;
    std::size_t m_mark = 0;
};

// In a game the right button opens the menu at the pointer (kept on the
// screen), the menu keys 10 units in from the corner; each item posts its
// request once the menu has closed, "セーブ" cannot be chosen while
// "%sysmode%" is set, a replay offers six items, leaving asks first and
// writes the abort save only outside a replay, and "ゲーム終了" reaches the
// window's quit question, whose answer ends the program.
TEST_F(GameSystemMenuTest, EachItemPostsItsRequestAndTheLastQuits) {
    atRest = [this](int showing) {
        if (showing != 0) return;
        app->GetScenarioPlayer()->GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
        ClickButton(0);
    };
    onFirstPage = [this](IKScPlayer&) {
        WaitFrames(20);
        // 0: the pointer's place; Esc cancels.
        Mark();
        OpenMenu(100, 200);
        TapKeys({platform::VK_ESCAPE});
        WaitForMenuGone();
        ExpectSinceMark({"system:free"});
        // 1: the menu key, at the corner; "閉じる" posts nothing.
        Mark();
        OpenMenuByKey();
        ChooseItem(7);
        WaitForMenuGone();
        ExpectSinceMark({"system:fix"});
        // 2: near the corner the menu ends at the screen's edges; "セーブ".
        Mark();
        OpenMenu(1900, 1070);
        ChooseItem(3);
        WaitForMenuGone();
        ExpectSinceMark({"system:free", "save:"});
        // 3: "%sysmode%": "セーブ" is shown, disabled and not chosen; a click
        // outside the menu cancels it.
        Flag("%sysmode%", 1);
        Mark();
        OpenMenu(100, 200);
        ChooseItem(3);
        WaitFrames(10);
        Do([this] { EXPECT_FALSE(UnderRoot<AvgCommonMenu>().empty()) << "a disabled item closed the menu"; });
        ClickAt(0, 1800, 100);
        WaitForMenuGone();
        ExpectSinceMark({"system:free"});
        Flag("%sysmode%", 0);
        // 4: a replay: six items; leaving it asks, writes no abort save.
        Flag("%memory%", 1);
        Mark();
        OpenMenu(100, 200);
        ChooseItem(0);
        Answer('Y');
        WaitForMenuGone();
        ExpectSinceMark({"system:free", "return:"});
        Flag("%memory%", 0);
        // 5: leaving the game answered no: nothing.
        Mark();
        OpenMenu(100, 200);
        ChooseItem(0);
        Answer('N');
        WaitForMenuGone();
        ExpectSinceMark({"system:free"});
        // 6: answered yes: the abort save, then "return".
        Mark();
        OpenMenu(100, 200);
        ChooseItem(0);
        Answer('Y');
        WaitForMenuGone();
        ExpectSinceMark({"system:free", "SaveAbort", "return:"});
        // 7: "ウィンドウ消去", reached by the arrow keys (the first focuses
        // "ゲーム中断") and Return, hides the windows; a click brings them back.
        Mark();
        OpenMenu(100, 200);
        TapKeys({platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN});
        WaitForMenuGone();
        ExpectSinceMark({"system:free", "win_hide:"});
        WaitFrames(10);
        ClickAt(0, 960, 540);
        WaitFrames(10);
        // 8-10: "ロード", "設定", "スキップ開始".
        Mark();
        for (std::int32_t item : {4, 5, 2}) {
            OpenMenu(100, 200);
            ChooseItem(item);
            WaitForMenuGone();
        }
        ExpectSinceMark({"system:free", "load:", "system:free", "config:", "system:free", "skip_to_menu:start"});
        WaitFrames(30);
        // 11: "ゲーム終了": the quit question (the recorded box answers OK).
        OpenMenu(100, 200);
        ChooseItem(6);
    };
    Run("");

    ASSERT_EQ(menus.size(), 12u);
    constexpr std::int32_t W = 1920;
    constexpr std::int32_t H = 1080;
    const auto at = [](const MenuSeen& m) {
        return std::make_pair(static_cast<std::int32_t>(m.position.x), static_cast<std::int32_t>(m.position.y));
    };
    EXPECT_EQ(at(menus[0]), std::make_pair(100, 200));
    EXPECT_EQ(at(menus[1]), std::make_pair(W - menus[1].width - 10, H - menus[1].height - 10));
    EXPECT_EQ(at(menus[2]), std::make_pair(W - menus[2].width, H - menus[2].height));
    const std::vector<std::int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
        EXPECT_EQ(menus[i].items, all) << i;
    EXPECT_EQ(menus[0].first, reinterpret_cast<const char*>(u8"ゲーム中断"));
    EXPECT_TRUE(menus[0].enabled[3]);
    EXPECT_FALSE(menus[3].enabled[3]);
    EXPECT_EQ(menus[4].items, (std::vector<std::int32_t>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(menus[4].first, reinterpret_cast<const char*>(u8"シーン再生中断"));
    // The quit question came, and its answer ended the flow without the
    // title coming back.
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), reinterpret_cast<const char*>(u8"終了してもよろしいですか？")),
              boxes.end())
        << ::testing::PrintToString(boxes);
    EXPECT_EQ(titles.size(), 1u);
}

// --- The main flow: start options, the resume, the result codes ---

// The game shell's services as the flow sees them: the configuration
// dialog's pages (returning at once), nothing else.
class ConfigRecordingShell final : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string&, std::int32_t) override { return false; }
    std::string ChooseInitialSaveFolder(const KLibSpecialFolder&, void*) override { return {}; }
    void RunMemoryScreen() override {}
    void ShowConfigDialog(const char* page) override {
        if (onPage) onPage(page ? page : "<first>");
    }

    std::function<void(const std::string& page)> onPage;
};

// The game's own flow (its own player, whose abort save and global data the
// flow relies on) under a title of the test's: the opening and the title
// menu each leave their screen prepared for the transition that follows, as
// the game's own do, and the title menu answers the codes of `codes` in
// turn and then "exit". What the flow did comes as events, in order:
// "menu(n)" for each showing of the title menu with the code it was given,
// "fade:ms" for each cross-fade outside a game (its length rounded to
// 100 ms), "game" when a game's first page shows (the game is then left by
// the "quit" request), "question" for the resume question (answered by
// `answer`), "notice" for the resume's long message (answered by Return),
// "popup" for its short notice, "box:text" for a message box of the game,
// "config:page" for the configuration dialog.
class GameMainFlowTest : public GameTitleTest {
protected:
    void SetUp() override {
        scenarioFactory.ResetCom(new KLibFactory<AvgScenario>);
        shellServices = shell;
        GameTitleTest::SetUp();
        intro = [this] {
            if (beforeTitle) beforeTitle(*app->GetScenarioPlayer());
            // As the opening's last picture: the transition that follows
            // starts from it.
            PrepareSceneFade();
        };
        titleMenu = [this](std::int32_t previous) {
            Note("menu(" + std::to_string(previous) + ")");
            std::int32_t code = kTitleExit;
            if (!codes.empty()) {
                code = codes.front();
                codes.erase(codes.begin());
                if (beforeCode) beforeCode(code);
            }
            // As the title menu leaves: the screen as it is starts the
            // transition that follows.
            PrepareSceneFade();
            return code;
        };
        onFrame = [this] { Watch(); };
        shell->onPage = [this](const std::string& page) { Note("config:" + page); };
    }

    // Runs the flow with the command line; the events it gave.
    std::vector<std::string> Flow(const std::string& commandLine, std::vector<std::int32_t> codesToGive) {
        events.clear();
        codes = std::move(codesToGive);
        Run(commandLine);
        NoteFade();
        EXPECT_TRUE(codes.empty()) << "the flow ended before the title took every code";
        return events;
    }

    void Note(const std::string& event) {
        NoteFade();
        events.push_back(event);
    }
    // The cross-fade that ran until now, if any: the frames that began while
    // it ran, less the five around its start and its end (the frame that
    // starts it, the one that sees its time up and the one that removes it,
    // each with the frame after), to the nearest 100 ms.
    void NoteFade() {
        if (m_fadeFrames == 0) return;
        const int ms = ((m_fadeFrames - 5) * static_cast<int>(kFrameMs) + 50) / 100 * 100;
        events.push_back("fade:" + std::to_string(ms));
        m_fadeFrames = 0;
    }

    std::vector<std::int32_t> codes;
    std::vector<std::string> events;
    std::uint8_t answer = 'Y';
    // Runs on the title opening, once the player exists.
    std::function<void(IKScPlayer& player)> beforeTitle;
    // Runs as the title menu gives its code.
    std::function<void(std::int32_t code)> beforeCode;
    // Runs on each game's first page, before it is left.
    std::function<void(IKScPlayer& player)> onGamePage;
    ref_ptr<ConfigRecordingShell> shell = ref_ptr<ConfigRecordingShell>::New();

private:
    void Watch() {
        IKScPlayer* player = app->GetScenarioPlayer();
        const bool inGame = player && player->GetDirector();
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        IKSceneFader* fader = display ? display->GetSceneFader() : nullptr;
        // A prepared screen waits in the fader's place until a transition
        // starts from it (or the next preparation finds it still there).
        if (fader && fader->IsRunning() && !fader->IsPrepared()) {
            if (!inGame) ++m_fadeFrames;
        } else {
            NoteFade();
        }
        if (inGame) WatchGame(*player);
        m_inGame = inGame;
        WatchPopups();
        WatchBoxes();
    }
    void WatchGame(IKScPlayer& player) {
        if (!m_inGame) m_left = false;
        if (m_left || TextOf(player.GetPageNode(), "text/text").empty()) return;
        Note("game");
        if (onGamePage) onGamePage(player);
        player.PostRequest("quit", "");
        m_left = true;
    }
    void WatchPopups() {
        AvgPopupMng2* popups = app->GetPopupMng();
        if (!popups) return;
        bool resumed = false;
        for (const auto* list : {&popups->GetShown(), &popups->GetWaiting()})
            for (const ref_ptr<AvgPopupWindow2>& popup : *list) resumed = resumed || popup->GetKey() == 10001;
        if (resumed && !m_popupShown) Note("popup");
        m_popupShown = resumed;
    }
    // The resume's question and long notice are answered a few frames after
    // they stand, again while they stay; other boxes close by themselves.
    void WatchBoxes() {
        std::vector<AvgCommonYesNo*> questions = UnderRoot<AvgCommonYesNo>();
        std::vector<AvgCommonMsgBox*> boxes = UnderRoot<AvgCommonMsgBox>();
        if (!questions.empty() && !m_question) Note("question");
        m_question = !questions.empty();
        AvgCommonMsgBox* box = boxes.empty() ? nullptr : boxes.front();
        if (box && box != m_box) Note(box->GetOkButton() ? std::string("notice") : "box:" + BoxText(*box));
        m_box = box;
        const bool waiting = (m_question && !questions.front()->IsBusy()) || (box && box->GetOkButton());
        m_answerFrames = waiting ? m_answerFrames + 1 : 0;
        if (m_answerFrames % 10 != 5) return;
        platform::PushKeyEventForTesting(app->Window(), m_question ? answer : platform::VK_RETURN, true);
        platform::PushKeyEventForTesting(app->Window(), m_question ? answer : platform::VK_RETURN, false);
    }
    static std::string BoxText(AvgCommonMsgBox& box) {
        std::string text;
        if (KLibTextSprite* sprite = box.GetTextSprite())
            for (const KLibTextChar& c : sprite->GetChars()) {
                if (c.code < 0x20) continue;  // a line break
                if (c.code > 0xFF) text += static_cast<char>(c.code >> 8 & 0xFF);
                text += static_cast<char>(c.code & 0xFF);
            }
        return platform::Cp932ToUtf8(text);
    }

    int m_fadeFrames = 0;
    bool m_inGame = false;
    bool m_left = false;
    bool m_question = false;
    bool m_popupShown = false;
    AvgCommonMsgBox* m_box = nullptr;
    int m_answerFrames = 0;
};

// The title menu's result codes that the title itself never gives, and the
// codes of no meaning: each does what the flow's table says, and the title
// menu comes back with that code. 2 starts a new game as 1 does; 3 without
// an interrupted game and 6 with nothing to load only fade; 5 does nothing;
// 7 and 8 open the configuration at its first page and at "sound"; 9 only
// fades; any other code prepares the screen and fades for 700 ms.
TEST_F(GameMainFlowTest, EachResultCodeDoesWhatTheFlowsTableSays) {
    beforeCode = [this](std::int32_t code) {
        if (code == 2) app->GetScenarioPlayer()->GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
    };
    struct Row {
        std::int32_t code;
        std::vector<std::string> then;
    };
    const std::vector<Row> table = {
        {2, {"fade:2000", "game", "fade:700"}},
        {3, {"fade:1200"}},
        {5, {}},
        {6, {"fade:1200"}},
        {7, {"fade:600", "config:<first>"}},
        {8, {"fade:600", "config:sound"}},
        {9, {"fade:600"}},
        {0, {"fade:700"}},
        {11, {"fade:700"}},
        {99, {"fade:700"}},
    };
    std::vector<std::int32_t> given;
    std::vector<std::string> expected = {"menu(0)"};
    for (const Row& row : table) {
        given.push_back(row.code);
        expected.insert(expected.end(), row.then.begin(), row.then.end());
        expected.push_back("menu(" + std::to_string(row.code) + ")");
    }
    expected.push_back("fade:1200");  // "exit"
    EXPECT_EQ(Flow("", given), expected);
    EXPECT_EQ(app->GetScenarioPlayer(), nullptr) << "\"exit\" let the player go";
}

// The start options and the resume of an interrupted game. "start_newgame"
// plays a new game before the title; on its first page the game is left
// with an abort save, which the later starts find. "load_abortdata" resumes
// it before the title, the first resume with the long notice; the resume
// check resumes at once with "auto", asks with "confirm" (yes resumes, with
// the short notice now; no shows the title), and asks nothing when the
// last game ended ("system/save/resumeenable" 0). A resumed game is the
// saved one, and the title comes back with code 3.
TEST_F(GameMainFlowTest, TheStartOptionsAndTheResumeComeBeforeTheTitle) {
    bool aborted = false;
    beforeTitle = [](IKScPlayer& player) {
        player.GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
    };
    onGamePage = [&aborted](IKScPlayer& player) {
        if (aborted) return;
        player.SaveAbort();
        aborted = true;
    };
    EXPECT_EQ(Flow("start_newgame", {}),
              (std::vector<std::string>{"fade:2000", "game", "fade:700", "menu(1)", "fade:1200"}));
    ASSERT_TRUE(aborted);

    struct Row {
        const char* name;
        std::string commandLine;
        std::int32_t resumeEnable;
        const char* mode;
        std::uint8_t answer;
        std::vector<std::string> events;
    };
    const std::vector<std::string> resumed = {"game", "fade:700", "menu(3)", "fade:1200"};
    const auto then = [&resumed](std::vector<std::string> first) {
        first.insert(first.end(), resumed.begin(), resumed.end());
        return first;
    };
    const Row rows[] = {
        {"load_abortdata", "load_abortdata", 1, "none", 'Y', then({"fade:1200", "notice"})},
        {"auto", "", 1, "auto", 'Y', then({"fade:1200", "popup"})},
        {"confirm, yes", "", 1, "confirm", 'Y', then({"question", "fade:1200", "popup"})},
        {"confirm, no", "", 1, "confirm", 'N', {"question", "menu(0)", "fade:1200"}},
        {"no resume after an ended game", "", 0, "auto", 'Y', {"menu(0)", "fade:1200"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RestartEngine();
        answer = row.answer;
        beforeTitle = [&row](IKScPlayer& player) {
            player.GetGlobalNode()->SetLong("system/save/resumeenable", row.resumeEnable);
            player.GetConfigNode()->SetString("system/resume_on_boot", row.mode);
        };
        EXPECT_EQ(Flow(row.commandLine, {}), row.events);
    }
}

// A save path from outside the game (the start option "load:", and the
// command a second start forwards to the title) is loaded only when it names
// a regular "*.sav" file directly in a save folder: a FIFO (whose open would
// wait for ever), a folder, a system text file and a good save outside the
// save folders each show the load failure and the title comes back; the
// good save in the save folder is played.
TEST_F(GameMainFlowTest, OnlyASaveInASaveFolderLoadsFromOutside) {
    std::string saves;
    std::string inside;
    const std::string outside = home.Root() + "/outside.sav";
    beforeTitle = [](IKScPlayer& player) {
        player.GetSystemRoot()->SetString("avg/exec/entrypoint", "start");
    };
    onGamePage = [&](IKScPlayer& player) {
        if (!inside.empty()) return;
        saves = GetSaveFolder(kNormalSaveListId, true);
        inside = saves + "\\save201701020304050.sav";
        EXPECT_EQ(player.SaveToFile(inside.c_str(), nullptr), S_OK);
        EXPECT_EQ(player.SaveToFile(outside.c_str(), nullptr), S_OK);
    };
    Flow("start_newgame", {});
    ASSERT_FALSE(inside.empty());
    const std::string fifo = saves + "\\fifo.sav";
    const std::string folder = saves + "\\folder.sav";
    ASSERT_EQ(mkfifo(platform::ToOsPath(fifo).c_str(), 0600), 0);
    std::filesystem::create_directory(platform::ToOsPath(folder));
    beforeTitle = nullptr;
    onGamePage = nullptr;

    const std::string failure = reinterpret_cast<const char*>(
        u8"box:ロードに失敗しました。セーブデータが壊れている可能性があります");
    const std::vector<std::string> refusedPaths = {fifo, folder, "/etc/passwd", outside};
    // The start option, with the FIFO.
    RestartEngine();
    EXPECT_EQ(Flow("load:n00" + fifo, {}), (std::vector<std::string>{"fade:1200", failure, "menu(6)", "fade:1200"}));
    // Forwarded to the title, each path in turn, the good one last.
    RestartEngine();
    std::vector<std::string> paths = refusedPaths;
    paths.push_back(inside);
    beforeCode = [this, &paths](std::int32_t) {
        IKCDBNode* system = app->GetScenarioPlayer()->GetSystemRoot();
        system->SetLong("titlescreen/exec", 1);
        app->CarryOutCommand("load:n00" + paths.front());
        system->SetLong("titlescreen/exec", 0);
        paths.erase(paths.begin());
    };
    std::vector<std::string> expected = {"menu(0)"};
    for (std::size_t i = 0; i < refusedPaths.size(); ++i)
        expected.insert(expected.end(), {"fade:1200", failure, "menu(6)"});
    expected.insert(expected.end(), {"fade:1200", "game", "fade:700", "menu(6)", "fade:1200"});
    EXPECT_EQ(Flow("", std::vector<std::int32_t>(refusedPaths.size() + 1, kTitleLoadFile)), expected);
}

// Boss mode mutes the game; a player who quits while the window is down
// finds the game at the next start with the mute chosen before, not muted
// for good.
TEST_F(GameMainFlowTest, AQuitInBossModeLeavesTheNextStartWithThePlayersOwnMute) {
    beforeCode = [this](std::int32_t) {
        IKCDBNode* config = app->GetScenarioPlayer()->GetConfigNode();
        config->SetLong("sound/mute", 0);
        app->EnterBossMode();
        EXPECT_EQ(config->GetLong("sound/mute"), 1);
        app->Quit(0);
        for (;;) app->DoFrame();
    };
    Flow("", {kTitleNothing});
    RestartEngine();
    beforeCode = nullptr;
    std::int32_t mute = -1;
    beforeTitle = [&mute](IKScPlayer& player) { mute = player.GetConfigNode()->GetLong("sound/mute"); };
    Flow("", {});
    EXPECT_EQ(mute, 0);
}

}  // namespace
