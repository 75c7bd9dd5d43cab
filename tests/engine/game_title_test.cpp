// The game's whole flow played in this process on the sample, as the game
// runs it: the game's application and its own main flow on the engine's real
// services under SDL's dummy video driver, the pointer driven through the
// platform's test hooks, the clock moved 16 ms per frame and what each frame
// showed read back from the headless presenter. The flow boots to the title;
// "start" begins a new game (shortened to the story by the one-shot entry
// point), a "quit" asked for on its first page ends the run, the title comes
// back with its short entrance, and "exit" ends the flow with the player let
// go. The error paths: a "load:" path that does not open, and a title whose
// pictures are missing, which can still be left.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/sound.h"
#include "game/app_class.h"
#include "game/title_sprites.h"
#include "game/title_voice.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "platform/cp932.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/sound_output.h"
#include "platform/window_messages.h"
#include "platform/window_testing.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_factory.h"
#include "tests/engine/game_description.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tools/sample_assets/sample_title_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/common_msg_box.h"

namespace {

using namespace app_test;
using namespace sample_assets;

constexpr std::uint32_t kFrameMs = 16;
constexpr int kMostFrames = 3000;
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
    void* Window() { return GetWindowHandle(); }
    std::function<void()> beforeFrame;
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
        Start({}, {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::PcmDevice,
                   Fake::MusicMng, Fake::SeMng, Fake::FontMaker, Fake::Font});
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
        const std::uint32_t seed = 1;
        SetTitleVoiceSeedForTests(&seed);
    }
    void TearDown() override {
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
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<TitleApp>::New();
        app->SetAppInfo(&description, &placement);
        app->SetCommandLine(commandLine.c_str());
        app->beforeFrame = [this] { OnFrame(); };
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
    // two frames later and lets go three after that.
    void ClickButton(int n) {
        m_click = {0, kTitleButtonLeft + kTitleButtonWidth / 2, TitleButtonTop(n) + kTitleButtonHeight / 2};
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
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (device && device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
        if (++m_frames == kMostFrames) {
            ADD_FAILURE() << "the flow did not end";
            app->Quit(0);
        }
        StepClick();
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
            seen.faces[n] = Presented(kTitleButtonLeft + kTitleButtonWidth / 2, TitleButtonTop(n) + kTitleButtonHeight / 2);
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
    };
    void StepClick() {
        if (m_click.step < 0) return;
        void* window = app->Window();
        if (m_click.step == 0) platform::PushPointerMoveForTesting(window, m_click.x, m_click.y);
        if (m_click.step == 2) platform::PushButtonEventForTesting(window, 0, true, m_click.x, m_click.y);
        if (m_click.step == 5) platform::PushButtonEventForTesting(window, 0, false, m_click.x, m_click.y);
        if (++m_click.step > 7) m_click.step = -1;
    }

    Click m_click;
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

}  // namespace
