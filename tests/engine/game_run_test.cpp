// The sample game played in this process as the game plays it: the game's
// application on the engine's real services under SDL's dummy video driver,
// set up by the game's own start-up and played by its own run (a new game at
// the entry label "k19_kettle_trial" with a new game director), clicks and
// keys injected through the platform's test hooks as a player gives them (the
// key configuration binds them), and what each frame showed read back
// from the headless presenter. The clock moves 16 ms per frame; the frame
// timer is set at once, so a run takes no longer than its frames. The sound
// device plays on the manual output, mixed a frame's worth each frame after
// the device's own step, so that voices and music keep the test's time (a
// real-time output would let a voice outlast many of the test's frames).
//
// Pages are found by their text: pages of other scripts come before the
// story and may grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/display.h"
#include "device/sound.h"
#include "director/effects/effect_distortion.h"
#include "director/game/avg_director.h"
#include "director/stand/stand_mng.h"
#include "config/config_dlg.h"
#include "config/config_prop_page.h"
#include "data/seal_stream.h"
#include "director/voice/sc_voice_mng.h"
#include "game/app_class.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "platform/common_controls.h"
#include "platform/cp932.h"
#include "platform/dialog.h"
#include "platform/property_sheet.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/sound_output.h"
#include "platform/window_messages.h"
#include "platform/window_testing.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_factory.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/game_description.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_stand.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/menu_window.h"
#include "ui/name_window.h"
#include "ui/text_window.h"
#include "ui/wait_cursor.h"

namespace {

using namespace app_test;
using namespace sample_assets;

constexpr std::uint32_t kFrameMs = 16;
// A run that goes wrong is quit here instead of hanging.
constexpr int kMostFrames = 5000;
// The key configuration's auto-play key.
constexpr std::uint8_t kAutoPlayKey = 'P';
// Frames the wait cursor stands before the test clicks: it is drawn by then.
constexpr int kCursorFramesBeforeClick = 3;
// Where the test clicks to go on: the sky, clear of every sprite and button.
constexpr std::int32_t kClickX = 960;
constexpr std::int32_t kClickY = 60;

// The sample's pages this test looks for.
const std::string kMusicPage = "音楽が流れ始めたね。";
const std::string kWaitPage = "しばらくお待ちください。";
const std::string kPausePage = "ここでひと息。";
const std::string kSilencePage = "音楽が止まった。";
const std::string kFirstStoryPage = "おはよう、太郎くん。";
const std::string kSecondStoryPage = "今日もいい天気だね。";
const std::string kMenuPage = "どちらへ行く？";
const std::string kParkPage = "公園に着いた。";
const std::string kSchoolPage = "学校に着いた。";
const std::string kPetalsPage = "花びらが舞っている。";
// The pages the macro "greet" shows, called from the staging pages and from
// the story, and the pages of the rows that call it (they wait again once
// the macro has returned).
const std::string kStagingMacroPage = "ようこそ！";
const std::string kStagingCallingPage = "マクロの後の頁。";
const std::string kStoryMacroPage = "こんにちは！";
const std::string kStoryCallingPage = "マクロを呼びます。";

std::string TextOf(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// --- The application ---

// The game's application with the test's main flow; before each frame the
// test sees the game and moves the clock on.
class GameRunApp final : public AppClass {
public:
    void Main() override {
        if (main) main(*this);
    }
    void DoFrame() override {
        if (beforeFrame) beforeFrame();
        AppClass::DoFrame();
        // The frame timer is set at once, so the paced wait serves no
        // messages: they are served here, as that wait would serve them.
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
    }
    void Terminate() override {
        SetScenarioPlayer(nullptr);
        AppClass::Terminate();
    }
    void* Window() { return MainWindowHandle(); }

    std::function<void(GameRunApp&)> main;
    std::function<void()> beforeFrame;
};

// --- What the run showed ---

// One page as its frames showed it.
struct PageSeen {
    std::string text;
    std::uint32_t firstMs = 0;  // the clock at its first frame
    int frames = 0;            // while no choice window hangs
    bool transition = false;   // the scene fader ran on one of its frames
    bool cursorShown = false;  // the wait cursor stood on one of them
    bool clicked = false;      // the test clicked while it was shown
    bool voicePlayed = false;
    bool voiceAtEnd = false;  // the page's voice still played at its last frame
    bool musicAtEnd = false;  // the music played at its last frame
    bool autoPlayAtEnd = false;  // auto-play was on at its last frame
    std::size_t charsAtStart = 0;  // characters the message window held at its first frame
    std::int32_t autoWaitMs = 0;
};

// The first story page at rest, its wait cursor standing.
struct Shot {
    std::uint32_t redMarker = 0;
    std::uint32_t blueMarker = 0;
    std::uint32_t ground = 0;
    std::uint32_t body = 0;
    std::uint32_t badge = 0;
    std::vector<std::string> stands;  // "name cloth x,y"
    bool plateOpen = false;
    std::size_t nameChars = 0;
    int plateInk = 0;  // points of the plate's strip that are not the ground
    int textInk = 0;   // glyph points on the text's line
    int cursorInk = 0;
    bool wholeText = false;
    std::size_t textChars = 0;
};

class GameRunTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        // A screen that holds the whole window: the client shows the frame
        // one to one.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        world.timerMode = World::TimerMode::Immediate;
        Start({}, {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::PcmDevice,
                   Fake::MusicMng, Fake::SeMng, Fake::FontMaker, Fake::Font});
        // The program entry registers the player's class before the
        // application runs.
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
    }
    void TearDown() override {
        app.Reset();
        platform::ResetPointerForTesting();
        platform::SetDisplaysForTesting({});
        AppFixture::TearDown();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
    }

    // Plays a new game to its end; `configure` makes the player's choices
    // in the configuration before the run.
    void Play(const std::function<void(IKCDBNode& config)>& configure = {}) {
        AppDescription description = GameDescription("Pellam Soft", "brightkettle");
        description.className = "K19_APP_CLASS";
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<GameRunApp>::New();
        app->SetAppInfo(&description, &placement);
        app->main = [this, &configure](GameRunApp& self) {
            ASSERT_TRUE(SUCCEEDED(self.InitGameSettings()));
            IKScPlayer* player = self.GetScenarioPlayer();
            ASSERT_NE(player, nullptr);
            IKCDBNode* system = player->GetSystemRoot();
            ASSERT_NE(system, nullptr);
            if (configure) configure(*player->GetConfigNode());
            runResult = self.RunGame(nullptr);
            exitCode = TextOf(system, "exit/code");
        };
        app->beforeFrame = [this] { OnFrame(); };
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
        EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    }

    // The page with the text; fails when the run showed none.
    const PageSeen& Seen(const std::string& text) {
        for (const PageSeen& page : pages)
            if (page.text == text) return page;
        std::string texts;
        for (const PageSeen& page : pages) texts += "[" + platform::Cp932ToUtf8(page.text) + "]";
        ADD_FAILURE() << "no page " << platform::Cp932ToUtf8(text) << " among " << texts;
        static const PageSeen none;
        return none;
    }
    bool WasShown(const std::string& text) const {
        return std::any_of(pages.begin(), pages.end(), [&text](const PageSeen& page) { return page.text == text; });
    }
    // Milliseconds from the page's first frame to the next page's first.
    std::uint32_t Duration(const std::string& text) {
        for (std::size_t i = 0; i + 1 < pages.size(); ++i)
            if (pages[i].text == text) return pages[i + 1].firstMs - pages[i].firstMs;
        ADD_FAILURE() << "no page after " << platform::Cp932ToUtf8(text);
        return 0;
    }
    // The pages from one text to another, both included.
    std::vector<const PageSeen*> PagesFromTo(const std::string& first, const std::string& last) {
        std::vector<const PageSeen*> found;
        bool inside = false;
        for (const PageSeen& page : pages) {
            inside = inside || page.text == first;
            if (inside) found.push_back(&page);
            if (inside && page.text == last) return found;
        }
        ADD_FAILURE() << "no pages from " << platform::Cp932ToUtf8(first) << " to " << platform::Cp932ToUtf8(last);
        return {};
    }

    // --- The test's hands ---
    std::function<void(const std::string& text, IKScPlayer& player)> onPageBegins;
    std::set<std::string> handsOff;  // pages the test does not click on
    std::int32_t menuChoice = 1;
    bool holdControl = false;
    std::function<void(AvgDirector& director)> onShot;
    std::string shotPage;
    // Runs first in every frame, nested frames of a dialog included.
    std::function<void()> everyFrame;

    // Presses the key now and lets it go two frames later.
    void TapKey(std::uint8_t key) { m_keyTap = KeyTap{0, key}; }

    std::vector<PageSeen> pages;
    HRESULT runResult = E_FAIL;
    std::string exitCode = "(not run)";
    TempHome home;
    ref_ptr<GameRunApp> app;

    // --- What was presented ---

    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || presenter->Width() != kScreenWidth) return 0xDEADBEEFu;
        const std::size_t index =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(kScreenWidth) + static_cast<std::size_t>(x);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    // Points of the area whose colour differs from the one its row shows at
    // column `plainX`.
    int InkAgainstRow(const KLibRect& area, std::int32_t plainX) {
        int ink = 0;
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            const std::uint32_t plain = Presented(plainX, y);
            for (std::int32_t x = area.left; x < area.right; ++x) ink += Presented(x, y) != plain ? 1 : 0;
        }
        return ink;
    }

    Shot TakeShot(AvgDirector& director) {
        Shot shot;
        shot.redMarker = Presented(240, 200);
        shot.blueMarker = Presented(1680, 200);
        shot.ground = Presented(400, 700);
        shot.body = Presented(800, 600);
        shot.badge = Presented(1030, 510);
        if (KLibStandMng* stands = director.GetStandManager())
            stands->ForEachStand([&shot](const char* name, const char* cloth, std::int32_t, std::int32_t x,
                                         std::int32_t y) {
                shot.stands.push_back(std::string(name) + " " + cloth + " " + std::to_string(x) + "," +
                                      std::to_string(y));
            });
        AVG_TextWindow* window = director.GetGameTextWindow();
        if (!window) return shot;
        if (AVG_NameWindow* plate = window->GetNamePlate()) {
            shot.plateOpen = plate->IsOpen();
            if (plate->GetNameText()) shot.nameChars = plate->GetNameText()->GetChars().size();
        }
        // The plate's strip left of the name, against the ground beside the
        // window.
        const std::uint32_t ground = Presented(100, 772);
        for (std::int32_t x = kNamePlateRect.left + 4; x < kNameRect.left - 4; ++x)
            shot.plateInk += Presented(x, 772) != ground ? 1 : 0;
        // The text's first line against the window's own colour left of the
        // text on the same row.
        const std::int32_t plainX = kTextWindowRect.left + 40;
        shot.textInk = InkAgainstRow(KLibRect{kTextRect.left, kTextRect.top, kTextRect.left + 600,
                                              kTextRect.top + kTextLinePitch},
                                     plainX);
        if (KLibTextSprite* text = window->GetTextSprite()) {
            shot.wholeText = text->IsAllShown();
            shot.textChars = text->GetChars().size();
        }
        if (AvgWaitCursor* cursor = window->GetWaitCursor()) {
            const KLibVector3* at = cursor->GetPositionPtr();
            const auto x = static_cast<std::int32_t>(at->x);
            const auto y = static_cast<std::int32_t>(at->y);
            shot.cursorInk = InkAgainstRow(KLibRect{x, y, x + kWaitCursorSize, y + kWaitCursorSize}, plainX);
        }
        return shot;
    }

private:
    struct Click {
        int step = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // The pointer moves there, presses two frames later and lets go three
    // after that (the choice window's buttons take the focus meanwhile).
    void StartClick(std::int32_t x, std::int32_t y) { m_click = Click{0, x, y}; }
    bool Clicking() const { return m_click.step >= 0; }
    void StepClick() {
        if (!Clicking()) return;
        void* window = app->Window();
        if (m_click.step == 0) platform::PushPointerMoveForTesting(window, m_click.x, m_click.y);
        if (m_click.step == 2) platform::PushButtonEventForTesting(window, 0, true, m_click.x, m_click.y);
        if (m_click.step == 5) platform::PushButtonEventForTesting(window, 0, false, m_click.x, m_click.y);
        if (++m_click.step > 7) m_click.step = -1;
    }

    // The sound device's step and a frame's worth of its output.
    static void PlayFrameOfSound() {
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (device && device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
    }

    void OnFrame() {
        world.tick += kFrameMs;
        PlayFrameOfSound();
        if (everyFrame) everyFrame();
        if (++m_frames == kMostFrames) {
            ADD_FAILURE() << "the run did not end";
            app->Quit(0);
        }
        IKScPlayer* player = app->GetScenarioPlayer();
        auto* director = player ? dynamic_cast<AvgDirector*>(player->GetDirector()) : nullptr;
        if (!director) return;
        AVG_TextWindow* window = director->GetGameTextWindow();
        KLibScVoiceMng* voices = director->GetVoiceMng();
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        ref_ptr<IKMusicMng> music = Published<IKMusicMng>(IID_IKMusicMng);

        const std::string text = TextOf(player->GetPageNode(), "text/text");
        if (pages.empty() || pages.back().text != text) {
            PageSeen page;
            page.text = text;
            page.firstMs = world.tick;
            if (window && window->GetTextSprite()) page.charsAtStart = window->GetTextSprite()->GetChars().size();
            page.autoWaitMs = director->GetAutoWaitTime(text.c_str());
            pages.push_back(page);
            m_cursorFrames = 0;
            if (onPageBegins) onPageBegins(text, *player);
        }
        PageSeen& page = pages.back();
        AVG_MenuWindow* menu = director->GetGameMenuWindow();
        const bool menuOpen = menu && menu->HasParent();
        page.frames += menuOpen ? 0 : 1;
        page.transition = page.transition || (display && display->GetSceneFader() &&
                                               display->GetSceneFader()->IsRunning());
        page.voiceAtEnd = voices && voices->IsPlaying(-1);
        page.voicePlayed = page.voicePlayed || page.voiceAtEnd;
        page.musicAtEnd = music && music->IsPlaying();
        IKCDBNode* system = player->GetSystemRoot();
        page.autoPlayAtEnd = system && system->GetLong("avg/auto_play/state") == 1;

        if (holdControl != m_controlHeld) {
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, holdControl);
            m_controlHeld = holdControl;
        }
        StepKeyTap();
        StepClick();
        if (Clicking()) return;
        if (menuOpen && !menu->IsBusy() && !menu->IsChosen()) {
            holdControl = false;
            for (const AVG_MenuWindow::MenuItem& item : menu->GetItems())
                if (item.id == menuChoice) StartClick(item.x + kChoiceCellWidth / 2, item.y + kChoiceCellHeight / 2);
            return;
        }
        const bool cursor = window && window->IsWaitCursorShown();
        page.cursorShown = page.cursorShown || cursor;
        m_cursorFrames = cursor ? m_cursorFrames + 1 : 0;
        if (m_cursorFrames < kCursorFramesBeforeClick) return;
        if (text == shotPage && onShot) {
            onShot(*director);
            shotPage.clear();
        }
        if (handsOff.contains(text)) return;
        page.clicked = true;
        StartClick(kClickX, kClickY);
    }

    struct KeyTap {
        int step = -1;
        std::uint8_t key = 0;
    };

    void StepKeyTap() {
        if (m_keyTap.step < 0) return;
        if (m_keyTap.step == 0) platform::PushKeyEventForTesting(app->Window(), m_keyTap.key, true);
        if (m_keyTap.step == 2) platform::PushKeyEventForTesting(app->Window(), m_keyTap.key, false);
        if (++m_keyTap.step > 2) m_keyTap.step = -1;
    }

    Click m_click;
    KeyTap m_keyTap;
    int m_frames = 0;
    int m_cursorFrames = 0;
    bool m_controlHeld = false;
};

// The flag pages, the story's first page, auto-play and the way to the park:
// every page is clicked on once its cursor stands, but for the pages that
// end by themselves.
TEST_F(GameRunTest, TheGameRunsFromItsEntryToTheParkWithItsFlagPagesAndAutoPlay) {
    Shot shot;
    shotPage = kFirstStoryPage;
    onShot = [this, &shot](AvgDirector& director) { shot = TakeShot(director); };
    handsOff = {kSecondStoryPage};
    // Auto-play as a player uses it: its key switches it on as the page
    // begins, and off again as the choice's page begins (a request waits
    // while a macro's page shows, so the pages between end by themselves).
    onPageBegins = [this](const std::string& text, IKScPlayer&) {
        if (text == kSecondStoryPage || text == kMenuPage) TapKey(kAutoPlayKey);
    };
    menuChoice = 1;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    EXPECT_TRUE(WasShown(kParkPage));
    EXPECT_FALSE(WasShown(kSchoolPage));

    // The first page starts the music; a page without music stops it; the
    // story's first page starts it again.
    EXPECT_TRUE(Seen(kMusicPage).musicAtEnd);
    EXPECT_FALSE(Seen(kSilencePage).musicAtEnd);
    EXPECT_TRUE(Seen(kFirstStoryPage).musicAtEnd);

    // "wait,1500": no input, no cursor, over by itself after its time.
    const PageSeen& wait = Seen(kWaitPage);
    EXPECT_FALSE(wait.cursorShown);
    EXPECT_FALSE(wait.clicked);
    EXPECT_GE(Duration(kWaitPage), 1500u);
    EXPECT_LE(Duration(kWaitPage), 1500u + 20 * kFrameMs);
    // "pause" keeps its text in the window past its end; the wait page's
    // text was cleared.
    EXPECT_EQ(Seen(kPausePage).charsAtStart, 0u);
    EXPECT_GT(Seen(kSilencePage).charsAtStart, 0u);

    // The story's first page: the school's markers, Hana in her uniform at
    // her place in the middle, the window with its plate, the whole text and
    // the wait cursor after it.
    EXPECT_EQ(shot.redMarker, BackgroundColourAt(kBgSchool, 240, 200) & 0xFFFFFFu);
    EXPECT_EQ(shot.blueMarker, BackgroundColourAt(kBgSchool, 1680, 200) & 0xFFFFFFu);
    EXPECT_EQ(shot.ground, BackgroundColourAt(kBgSchool, 400, 700) & 0xFFFFFFu);
    EXPECT_EQ(shot.body, kHanaBodySeifuku.colour & 0xFFFFFFu);
    EXPECT_EQ(shot.badge, kHanaBodySeifuku.markerColour & 0xFFFFFFu);
    EXPECT_EQ(shot.stands, (std::vector<std::string>{"hana 制服 0,0"}));
    EXPECT_TRUE(shot.plateOpen);
    EXPECT_EQ(shot.nameChars, 2u);
    EXPECT_GT(shot.plateInk, (kNameRect.left - kNamePlateRect.left) / 2);
    EXPECT_TRUE(shot.wholeText);
    EXPECT_EQ(shot.textChars, 10u);
    EXPECT_GT(shot.textInk, 500);
    EXPECT_GT(shot.cursorInk, 50);
    EXPECT_TRUE(Seen(kFirstStoryPage).voicePlayed);

    // Auto-play ends the next page without a click, after its auto-wait and
    // once its voice has ended.
    const PageSeen& automatic = Seen(kSecondStoryPage);
    EXPECT_TRUE(automatic.autoPlayAtEnd);
    EXPECT_FALSE(automatic.clicked);
    EXPECT_TRUE(automatic.voicePlayed);
    EXPECT_FALSE(automatic.voiceAtEnd);
    EXPECT_GT(Duration(kSecondStoryPage), static_cast<std::uint32_t>(automatic.autoWaitMs));
    EXPECT_LT(Duration(kSecondStoryPage), static_cast<std::uint32_t>(automatic.autoWaitMs) + 1500u);
    // Switched off again, the later pages wait for their clicks.
    EXPECT_FALSE(Seen(kParkPage).autoPlayAtEnd);
    EXPECT_TRUE(Seen(kParkPage).clicked);
    // A page that changes its scene runs a transition.
    EXPECT_TRUE(Seen(kParkPage).transition);
}

// The configuration dialog over the story's first page: the opacity thumb
// dragged changes the message window on screen while it moves; Ctrl+Tab,
// Space and a list choice on "操作", then OK keeps the choices in the global
// save file; the game goes on afterwards.
TEST_F(GameRunTest, TheConfigurationDialogChangesTheRunningGameAndOkSavesIt) {
    const std::int32_t windowX = 200;
    const std::int32_t windowY = 1000;
    std::vector<std::uint32_t> windowColours;
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    const auto scrollAlpha = [](std::int32_t position, std::uint16_t code) {
        platform::HWND page = reinterpret_cast<platform::HWND>(
            platform::SendMessageA(ConfigSheetWindow(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
        platform::HWND item = platform::GetDlgItem(page, 1103);
        platform::SendMessageA(item, platform::TBM_SETPOS, 1, position);
        ConfigPageDlgProc(page, platform::WM_HSCROLL, code, reinterpret_cast<platform::LPARAM>(item));
    };
    steps = {
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(0, platform::TB_THUMBTRACK);
        },
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(255, platform::TB_THUMBTRACK);
        },
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(255, platform::TB_ENDTRACK);
        },
        [&] {
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, true, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_TAB, true, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_TAB, false, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, false);
        },
        [&] {
            EXPECT_EQ(platform::CurrentSheetPageForTesting(ConfigSheetWindow()), 1);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_SPACE, true);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_SPACE, false);
        },
        [&] {
            platform::HWND page = reinterpret_cast<platform::HWND>(
                platform::SendMessageA(ConfigSheetWindow(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
            platform::HWND item = platform::GetDlgItem(page, 1205);
            platform::SendMessageA(item, platform::CB_SETCURSEL, 1, 0);
            ConfigPageDlgProc(page, platform::WM_COMMAND,
                              (static_cast<platform::WPARAM>(platform::CBN_SELCHANGE) << 16) | 1205,
                              reinterpret_cast<platform::LPARAM>(item));
            platform::SendMessageA(ConfigSheetWindow(), platform::WM_COMMAND,
                                   (static_cast<platform::WPARAM>(platform::BN_CLICKED) << 16) | platform::IDOK, 0);
        },
    };
    everyFrame = [&] {
        if (ConfigSheetWindow() && next < steps.size()) steps[next++]();
    };
    shotPage = kFirstStoryPage;
    handsOff = {kFirstStoryPage};
    std::string savedSkip;
    std::string savedMode;
    onShot = [&](AvgDirector&) {
        shotPage.clear();
        {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog("view");
        }
        IKScPlayer* player = app->GetScenarioPlayer();
        const std::string path = TextOf(player->GetSystemRoot(), "global_savedata/filename");
        ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
        ref_ptr<IKCDBNode> saved = ref_ptr<KLibCDBNode>::New();
        if (sealed->Load(path.c_str(), true) && saved->Load(sealed.Get()) != 0) {
            savedSkip = TextOf(saved.Get(), "config/v2.0/control/message_skip");
            savedMode = TextOf(saved.Get(), "config/v2.0/control/history_mode");
        }
        handsOff.clear();
    };
    Play();
    EXPECT_EQ(next, steps.size());
    ASSERT_EQ(windowColours.size(), 3u);
    EXPECT_NE(windowColours[0], windowColours[1]);
    EXPECT_NE(windowColours[1], windowColours[2]);
    EXPECT_EQ(savedSkip, "all");
    EXPECT_EQ(savedMode, "multi");
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
}

// Control skip held from the start runs the story's pages without
// transitions, voices or clicks; at the menu it is let go and the school
// taken.
TEST_F(GameRunTest, ControlSkipRunsThePagesWithoutTransitionsToTheMenuAndTheSchool) {
    holdControl = true;
    menuChoice = 2;
    // Skipping reaches unread pages only when the player allows it.
    Play([](IKCDBNode& config) { config.SetString("control/message_skip", "all"); });
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "school");
    EXPECT_FALSE(WasShown(kParkPage));
    EXPECT_TRUE(WasShown(kSchoolPage));
    EXPECT_TRUE(WasShown(kPetalsPage));

    for (const PageSeen* page : PagesFromTo(kFirstStoryPage, kMenuPage)) {
        const std::string name = platform::Cp932ToUtf8(page->text);
        EXPECT_FALSE(page->transition) << name;
        EXPECT_FALSE(page->voicePlayed) << name;
        EXPECT_FALSE(page->clicked) << name;
        EXPECT_LE(page->frames, 8) << name;
    }
    // Once let go the pages wait for clicks again, and change with
    // transitions.
    EXPECT_TRUE(Seen(kSchoolPage).clicked);
    EXPECT_TRUE(Seen(kSchoolPage).transition);
}

// A "quit" posted while the first page shows ends that page with 2, and the
// run with it: nothing after it is shown and no exit code is set.
TEST_F(GameRunTest, APostedQuitEndsTheRun) {
    onPageBegins = [](const std::string& text, IKScPlayer& player) {
        if (text == kMusicPage) player.PostRequest("quit", "");
    };
    handsOff = {kMusicPage};
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "");
    EXPECT_FALSE(Seen(kMusicPage).clicked);
    EXPECT_FALSE(WasShown(kWaitPage));
    EXPECT_FALSE(WasShown(kFirstStoryPage));
}

// A request posted while a macro's page shows cannot run there (requests run
// in the outermost loop only): the page ends by auto-play as any other, its
// wait cursor standing, and the request runs once the macro has returned,
// on the calling row's page.
TEST_F(GameRunTest, ARequestPostedOnAMacrosPageWaitsForTheMacroWhileAutoPlayEndsThePage) {
    struct Case {
        const std::string& macroPage;
        const std::string& callingPage;
    };
    const Case cases[] = {{kStagingMacroPage, kStagingCallingPage}, {kStoryMacroPage, kStoryCallingPage}};
    std::vector<std::string> ranOn;
    const ref_ptr<KLibScRequestHandler> probe =
        MakeRequestHandler([&ranOn](const char*, const char*, IKScPlayer* player) {
            ranOn.push_back(TextOf(player->GetPageNode(), "text/text"));
            return KLIB_SC_SEQ_RESULT{1};
        });
    onPageBegins = [&](const std::string& text, IKScPlayer& player) {
        player.RegisterRequest("probe", probe.Get());
        const bool macroPage = std::any_of(std::begin(cases), std::end(cases),
                                           [&text](const Case& c) { return c.macroPage == text; });
        // Auto-play is on while a macro's page shows, and off elsewhere.
        player.GetSystemRoot()->SetLong("avg/auto_play/state", macroPage ? 1 : 0);
        if (macroPage) player.PostRequest("probe", text.c_str());
    };
    for (const Case& c : cases) handsOff.insert(c.macroPage);
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    std::vector<std::string> expectedRuns;
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Cp932ToUtf8(c.macroPage));
        const PageSeen& page = Seen(c.macroPage);
        EXPECT_FALSE(page.clicked);
        EXPECT_TRUE(page.cursorShown);
        EXPECT_TRUE(page.autoPlayAtEnd);
        EXPECT_GE(Duration(c.macroPage), static_cast<std::uint32_t>(page.autoWaitMs));
        EXPECT_LT(Duration(c.macroPage), static_cast<std::uint32_t>(page.autoWaitMs) + 1500u);
        expectedRuns.push_back(c.callingPage);
    }
    EXPECT_EQ(ranOn, expectedRuns);
}

// The transition pages each run their transition; the wave pages make the
// screen waver over the school's red marker while the distortion runs, and
// show the plain picture again once it has faded out and left the tree.
TEST_F(GameRunTest, TheTransitionPagesRunTheirTransitionsAndTheWavePagesWaver) {
    // Points around the red marker whose colour differs from the plain
    // background's.
    const auto wavering = [this] {
        int moved = 0;
        for (std::int32_t y = 100; y < 300; y += 2)
            for (std::int32_t x = 140; x < 340; x += 2)
                moved += Presented(x, y) != (BackgroundColourAt(kBgSchool, x, y) & 0xFFFFFFu) ? 1 : 0;
        return moved;
    };
    const auto distortions = [] {
        int count = 0;
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        if (!root) return -1;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor))
            if (dynamic_cast<KLibEffectDistortion*>(child)) ++count;
        root->EndEnumChildren(cursor);
        return count;
    };
    int movedWhileRunning = -1;
    int distortionsWhileRunning = -1;
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (text == "ゆらめき：揺らぎが消えていく。") {
            movedWhileRunning = wavering();
            distortionsWhileRunning = distortions();
        }
    };
    int movedAfter = -1;
    int distortionsAfter = -1;
    shotPage = "ゆらめき：元の景色。";
    onShot = [&](AvgDirector&) {
        movedAfter = wavering();
        distortionsAfter = distortions();
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    for (const char* text :
         {"場面転換：クロスフェード。", "場面転換：緩急つきのクロスフェード。", "場面転換：ルール画像のクロスフェード。",
          "場面転換：アルファマップのクロスフェード。", "場面転換：逆向きのルールクロスフェード。", "場面転換：ぼかし。",
          "場面転換：回転。", "場面転換：イベント絵から次のイベント絵へズーム。", "場面転換：パネル。",
          "場面転換：同じ背景の中をズーム。", "場面転換：ブロック。", "場面転換：ブラインドのワイプ。",
          "場面転換：きらきらワイプ。", "場面転換：ホワイトアウト。", "場面転換：ホワイトイン。", "場面転換：ラスター。",
          "場面転換：表にない言葉はクロスフェード。"})
        EXPECT_TRUE(Seen(text).transition) << platform::Cp932ToUtf8(text);
    EXPECT_EQ(distortionsWhileRunning, 1);
    EXPECT_GT(movedWhileRunning, 0);
    EXPECT_EQ(distortionsAfter, 0);
    EXPECT_EQ(movedAfter, 0);
}

}  // namespace
