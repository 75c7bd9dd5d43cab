// The message window, the voices and the scene transitions end to end, on the
// real services headless over the sample's built "data.kac": a window made
// from the sample's pictures and font descriptions shows a page's speaker and
// text revealed over frames and its wait cursor after the text, every frame
// read from the presenter; a click on its "menu" button reaches the running
// player as "system"; a sample voice plays through the sound device under
// SDL's dummy audio and ends; a cross-fade and a shading-off in each mode run
// on the display's scene fader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_manager.h"
#include "kernel/service_ids.h"
#include "platform/system/frame_timing.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_draw_state.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/headless_ui_scene.h"
#include "tests/engine/sample_font_sets.h"
#include "tests/scenario/test_director.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/name_window.h"
#include "ui/text_window.h"
#include "ui/text_window_button.h"
#include "ui/wait_cursor.h"

namespace message_window_sample_test {

using namespace sample_assets;

KLibRect Rect(const LayoutRect& r) { return KLibRect{r.left, r.top, r.right, r.bottom}; }

std::string PageText(IKCDBNode* page, const char* path) {
    IKCDBData* value = page ? page->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

class MessageWindowSampleTest : public HeadlessUiScene {
protected:
    void SetUp() override {
        HeadlessUiScene::SetUp();
        if (HasFatalFailure()) return;
        PrepareGameSettings(*player);
    }
    void TearDown() override {
        if (voiceDevice) voiceDevice->Shutdown();
        voiceDevice.Reset();
        HeadlessUiScene::TearDown();
    }

    // What the game's start-up and director give the window: the font sets
    // from the descriptions, the text size, the default configuration.
    void PrepareGameSettings(TestPlayer& settingsOf) {
        RegisterSampleFontSets(*maker, *settingsOf.GetSystemRoot(), LoadSamplePicture("parts/font/heart32.png").Get());
        settingsOf.GetSystemRoot()->SetLong("font/text/size", kTextFontSize);
        ASSERT_EQ(settingsOf.DefaultConfig(), S_OK);
        ASSERT_EQ(settingsOf.GetConfigNode()->GetLong("view/textwindow_alpha"), 200);
    }

    ref_ptr<AVG_TextWindow> HungWindow() {
        auto window = ref_ptr<AVG_TextWindow>::New(nullptr);
        Root()->AddChild(window.Get(), 100);
        return window;
    }

    // The frame picture's cell 0 and then the plate's, each at the window's
    // opacity 200, over black: the window without text or buttons.
    ref_ptr<IKBg> FrameByHand(bool withPlate) {
        ref_ptr<IKBg> expected = BlackFrame();
        const ref_ptr<IKBg> frame = LoadSamplePicture("pic/parts/frame/textwin.png");
        const ref_ptr<IKBg> plate = LoadSamplePicture("pic/parts/frame/namewin.png");
        EXPECT_TRUE(frame && plate);
        if (!frame || !plate) return expected;
        KLibRect cell{};
        KLibBgInfo(frame.Get()).GetPatternRect(0, &cell);
        expected->Blt(frame.Get(), kTextWindowRect.left, kTextWindowRect.top, MulOpacity(200, 255), &cell, nullptr,
                      nullptr, kBltNormal);
        if (withPlate) {
            KLibBgInfo(plate.Get()).GetPatternRect(0, &cell);
            expected->Blt(plate.Get(), kNamePlateRect.left, kNamePlateRect.top, MulOpacity(200, 255), &cell, nullptr,
                          nullptr, kBltNormal);
        }
        return expected;
    }

    // The text's glyphs over a picture, the blurred layer first, every
    // character fully shown; the number of glyphs drawn.
    static int DrawTextByHand(IKBg& picture, KLibTextSprite& text, const KLibRect& area) {
        int glyphs = 0;
        for (bool sub : {true, false}) {
            for (const KLibTextChar& c : text.GetChars()) {
                if (c.IsBreak()) continue;
                IKBg* glyph = nullptr;
                KLibRect placed{};
                const HRESULT made =
                    sub ? text.RealizeSubBg(&c, &glyph, &placed, nullptr) : text.RealizeBg(&c, &glyph, &placed, nullptr);
                if (FAILED(made) || !glyph) continue;
                picture.Blt(glyph, area.left + c.rect.left - placed.left, area.top + c.rect.top - placed.top, 255,
                            nullptr, nullptr, nullptr, kBltNormal);
                glyph->Release();
                glyphs += sub ? 0 : 1;
            }
        }
        return glyphs;
    }

    // Points of the area that differ from the picture.
    std::size_t Differing(const KLibRect& area, IKBg& picture) {
        const std::vector<std::uint32_t> shown = PresentedArea(area);
        const std::vector<std::uint32_t> plain = AreaOf(picture, area);
        std::size_t count = 0;
        for (std::size_t i = 0; i < shown.size() && i < plain.size(); ++i) count += shown[i] != plain[i] ? 1 : 0;
        return count;
    }

    // The pointer over the rectangle's middle, a press and a release; the
    // frames after it let the release reach the button (read a frame after
    // it was pumped) and the window's next step see the button on.
    void Click(const LayoutRect& at) {
        const std::int32_t x = (at.left + at.right) / 2;
        const std::int32_t y = (at.top + at.bottom) / 2;
        PointTo(x, y);
        Frames(2);
        PressLeft(x, y, true);
        Frame();
        PressLeft(x, y, false);
        Frames(3);
    }

    ref_ptr<IKPcmDevice> voiceDevice;
};

// The first frames show the frame picture and the plate at the window's
// opacity with the text's first characters only; the text then comes in
// character by character until the page is whole and "text_effect" ends;
// the whole page equals the frame, the plate and the glyphs drawn by hand,
// and the wait cursor stands after the last character.
TEST_F(MessageWindowSampleTest, APageIsRevealedOverFramesWithTheCursorAfterIt) {
    const ref_ptr<AVG_TextWindow> window = HungWindow();
    window->ClearText();
    window->SetSpeaker("花子", "山田花子", "hana_002", 0);
    window->SetText("今日もいい天気だね。");
    window->SetState("text_effect");
    const KLibRect textArea = Rect(kTextRect);
    const ref_ptr<IKBg> frame = FrameByHand(true);
    // The reveal: ink grows frame by frame while the state runs.
    std::vector<std::size_t> ink;
    Frame();
    for (int i = 0; i < 400 && window->IsBusy(); ++i) {
        ink.push_back(Differing(textArea, *frame));
        Frame(48);
    }
    EXPECT_FALSE(window->IsBusy());
    Frame();
    ink.push_back(Differing(textArea, *frame));
    ASSERT_GE(ink.size(), 10u);
    EXPECT_EQ(ink.front(), 0u) << "nothing of the text in the state's first frame";
    EXPECT_LT(ink[3], ink.back() / 2) << "a part of the text after 144 ms";
    for (std::size_t i = 1; i < ink.size(); ++i) EXPECT_GE(ink[i] + ink[i] / 50, ink[i - 1]) << i;

    // Left of the text and of the name: the frame alone, then frame and
    // plate, each at the window's opacity.
    const KLibRect frameOnly{kTextWindowRect.left, kTextRect.top, kTextRect.left - 16, kTextRect.bottom};
    const KLibRect plateOnly{kNamePlateRect.left, kNamePlateRect.top, kNameRect.left - 16, kNamePlateRect.bottom};
    EXPECT_EQ(Difference(frameOnly, AreaOf(*frame, frameOnly)), "");
    EXPECT_EQ(Difference(plateOnly, AreaOf(*frame, plateOnly)), "");
    EXPECT_TRUE(window->GetNamePlate()->IsOpen());
    EXPECT_EQ(window->GetNamePlate()->GetNameText()->GetChars().size(), 2u);

    KLibTextSprite* text = window->GetTextSprite();
    ASSERT_TRUE(text->IsAllShown());
    const ref_ptr<IKBg> page = FrameByHand(true);
    EXPECT_EQ(DrawTextByHand(*page, *text, textArea), 10);
    EXPECT_EQ(Difference(textArea, AreaOf(*page, textArea)), "");

    // The wait cursor: after the last character, centred on its line.
    window->ShowWaitCursor(true);
    Frames(2);
    const KLibPoint pen = *text->GetPenPosition();
    const KLibTextChar& last = text->GetChars().back();
    EXPECT_GE(pen.x, last.rect.right - 1);
    const KLibVector3* at = window->GetWaitCursor()->GetPositionPtr();
    EXPECT_EQ(at->x, static_cast<float>(kTextRect.left + pen.x));
    EXPECT_EQ(at->y, static_cast<float>(kTextRect.top + pen.y - (kWaitCursorSize - kTextFontSize) / 2));
    const KLibRect cursorArea{kTextRect.left + pen.x, kTextRect.top + pen.y, kTextRect.left + pen.x + kWaitCursorSize,
                              kTextRect.top + pen.y + kWaitCursorSize};
    EXPECT_GT(Differing(cursorArea, *page), 0u) << "the cursor is drawn";
    window->ShowWaitCursor(false);
    Frames(2);
    EXPECT_EQ(Difference(cursorArea, AreaOf(*page, cursorArea)), "") << "and gone again";
}

// The player runs the sample; its first page goes into the window as the
// director hands it over, and an injected click on the "menu" button posts
// "system", which the player runs at its next safe point.
TEST_F(MessageWindowSampleTest, AClickOnTheMenuButtonPostsSystemToTheRunningPlayer) {
    SetScenarioPlayerForTests(nullptr);
    player = ref_ptr<TestPlayer>::New();
    player->realPageBuilder = true;
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    PrepareGameSettings(*player);
    SetScenarioPlayerForTests(player.Get());

    std::vector<std::pair<std::string, std::string>> requests;
    auto director = ref_ptr<TestDirector>::New();
    director->handlers["system"] = [&](const char* name, const char* param, IKScPlayer*) {
        requests.emplace_back(name, param ? param : "<null>");
        return KLIB_SC_SEQ_RESULT{2};
    };
    ref_ptr<AVG_TextWindow> window;
    std::string shownText;
    director->onPresent = [&](TestDirector& self) {
        if (self.pages.size() != 1) return;
        IKCDBNode* page = self.pages.back().page.Get();
        window = HungWindow();
        window->SetSpeaker(PageText(page, "text/name").c_str(), PageText(page, "text/true_name").c_str(),
                           PageText(page, "text/voice").c_str(), 0);
        window->SetText(PageText(page, "text/text").c_str());
        window->SetState("text_effect");
        for (int i = 0; i < 400 && window->IsBusy(); ++i) Frame(48);
        for (const KLibTextChar& c : window->GetTextSprite()->GetChars()) {
            if (c.IsBreak() || c.IsRuby()) continue;
            shownText += static_cast<char>((c.code >> 8) & 0xFF);
            shownText += static_cast<char>(c.code & 0xFF);
        }
        EXPECT_TRUE(window->GetButton("menu")->IsEnable());
        Click(WindowButtonRect(0));
        // Posted, not run: the player runs it at its next safe point.
        EXPECT_STREQ(player->GetPendingRequest(), "system");
        EXPECT_FALSE(window->GetButton("menu")->IsOn());
    };
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{{"system", ""}}));
    // The run ended at the first page, as the handler's 2 asked.
    EXPECT_EQ(director->pages.size(), 1u);
    EXPECT_EQ(shownText, "おはよう、太郎くん。");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetNamePlate()->GetNameText()->GetChars().size(), 2u);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    window->Detach();
}

// The page's voice through the engine's sound device on the main window
// (SDL's dummy audio plays in real time, fed by the window's timer): it plays,
// then ends by itself; with the protagonist's name changed the "#" variant
// of a voice opens instead.
TEST_F(MessageWindowSampleTest, ASampleVoicePlaysThroughTheDeviceAndEnds) {
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibPcmDevice, voiceDevice.GetOutAddress()), S_OK);
    ASSERT_EQ(voiceDevice->Init(window.Get()), S_OK);
    KLibScVoiceMng voices(player.Get(), voiceDevice.Get());

    voices.Play("hana_001", "山田花子", 0, -1);
    ASSERT_EQ(voices.GetVoiceCount(), 1u);
    voices.Start(-1);
    EXPECT_TRUE(voices.IsPlaying(-1));
    // A quarter of a second; give up after some five.
    for (int i = 0; i < 500 && voices.IsPlaying(-1); ++i) {
        Frame();
        platform::Sleep(10);
    }
    EXPECT_FALSE(voices.IsPlaying(-1));

    voices.Play("hana_003.wav", "山田花子", 0, -1);
    const std::uint32_t plain = voices.GetMaxLength(-1);
    player->GetLocalNode()->SetLong("namemod/enable", 1);
    voices.Play("hana_003.wav", "山田花子", 0, -1);
    const std::uint32_t variant = voices.GetMaxLength(-1);
    EXPECT_GT(plain, 0u);
    EXPECT_GT(variant, plain) << "the longer variant";
    voices.Stop(-1, 0);
}

// Two scenes on the display's real scene fader, frames driven through the
// application's frame step: the screen is frozen, the scene changed, and the
// transition blends from the old to the new one; its last frame shows the
// new scene alone.
class SceneTransitionSampleTest : public MessageWindowSampleTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        MessageWindowSampleTest::SetUp();
        if (HasFatalFailure()) return;
        app = MakeHeadlessAppCurrent();
        app->onFrame = [this](int) { Frame(); };
    }
    void TearDown() override {
        ClearCurrentApp();
        app.Reset();
        MessageWindowSampleTest::TearDown();
    }

    ref_ptr<HeadlessTestApp> app;
};

// -1 the cross-fade; 0, 1, 2 the shading-off's modes.
TEST_P(SceneTransitionSampleTest, BlendsTheOldSceneIntoTheNew) {
    auto background = ref_ptr<KLibSpriteBox>::New();
    background->SetSize(kFrameWidth, kFrameHeight);
    background->SetColor(0xFFC02020u);
    auto middle = ref_ptr<KLibSpriteBox>::New();
    middle->SetPositionXYZ(800, 400, 0);
    middle->SetSize(320, 280);
    middle->SetColor(0xFF20C020u);
    Root()->AddChild(background.Get(), 0);
    Root()->AddChild(middle.Get(), 1);
    Frames(2);
    const std::vector<std::uint32_t> oldPoints = {Presented(100, 100), Presented(960, 540)};
    EXPECT_EQ(oldPoints, (std::vector<std::uint32_t>{0xC02020u, 0x20C020u}));

    PrepareSceneFade();
    background->SetColor(0xFF2040E0u);
    middle->SetColor(0xFFFFFFFFu);
    IKFaderPlugin* transition = GetParam() < 0 ? static_cast<IKFaderPlugin*>(new SfCrossFade())
                                               : static_cast<IKFaderPlugin*>(new SfShadingOffFade(GetParam(), false));
    StartSceneFade(transition, 400);
    IKSceneFader* fader = display->GetSceneFader();
    ASSERT_TRUE(fader->IsRunning());
    bool between = false;
    for (int i = 0; i < 100 && fader->IsRunning(); ++i) {
        app->DoFrame();
        const std::uint32_t centre = Presented(960, 540);
        between = between || (centre != 0x20C020u && centre != 0xFFFFFFu);
    }
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_TRUE(between) << "a frame between the scenes";
    Frames(2);
    EXPECT_EQ(Presented(100, 100), 0x2040E0u);
    EXPECT_EQ(Presented(960, 540), 0xFFFFFFu);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(Transitions, SceneTransitionSampleTest, ::testing::Values(-1, 0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("CrossFade")
                                                   : "ShadingOffMode" + std::to_string(info.param);
                         });

}  // namespace message_window_sample_test
