// The common windows on the sample's own data: its window, highlight and
// button pictures from "data.kac", the common font set registered from
// "pic/parts/font/font_common.txt" as the game's start-up registers it, the
// notice queue hung under the root job and published as the start-up will,
// the real root job with scripted devices and an injected frame clock. The
// modal waits run their frames through an application whose frames the
// test times.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "data/cdb_node.h"
#include "device/draw_target.h"
#include "device/input.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "kernel/app_base.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "platform/font_service.h"
#include "sprite/font/font_desc.h"
#include "sprite/font/font_maker.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "tests/engine/sample_data_test.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/test_director.h"
#include "tools/sample_assets/sample_common_layout.h"
#include "ui/common_menu.h"
#include "ui/common_msg_box.h"
#include "ui/common_window_support.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"
#include "ui/scenario_player.h"
#include "ui/ui_button.h"

namespace {

constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;
constexpr std::uint32_t kHeld = kActionPressed | kActionTriggered | kActionHeld;

class Mouse final : public NullMouse {
public:
    std::uint32_t GetButton(std::int32_t button) override { return button == 0 ? leftBits : 0; }
    bool HasMoved() override { return moved; }
    std::uint32_t leftBits = 0;
    bool moved = false;
};

class Keyboard final : public NullInput {
public:
    std::uint32_t GetAction(std::uint32_t action) override {
        const auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }
    bool IsAnyPressed() override {
        for (const auto& [action, state] : actions)
            if (action < 256 && (state & kActionPressed) != 0) return true;
        return false;
    }
    std::map<std::uint32_t, std::uint32_t> actions;
};

// Each frame: the hook scripts the frame's input, then the clock moves on
// and the root job runs.
class FramedApp final : public KLibAppBase {
public:
    void DoFrame() override {
        KLibAppBase::DoFrame();
        if (frame) frame();
    }
    std::function<void()> frame;
};

class SampleCommonWindowsTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        player = InitializedPlayer();
        KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng, CLSID_KLibBgMng);
        platform::SetFontBackend(platform::FontBackend::Synthetic);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKFontMaker, maker.Get());
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        // As the game's start-up: the common font set, the notice queue.
        LoadFontDescFile("pic/parts/font/font_common.txt", &FontSet_Common, "");
        rootJob->AddChild(notices.Get(), 0);
        KLibIfSingleton<AvgPopupMng2>::Set(notices.Get(), IID_AvgPopupMng2);

        mng->RegisterInstance(IID_IKCounter, clock.Get());
        mng->RegisterInstance(IID_IKInput, keyboard.Get());
        mng->RegisterInstance(IID_IKMouse, mouse.Get());
        const KLibSize size{1920, 1080};
        rootJob->SetFrameSize(&size);
        rootJob->SetInputDevices(mouse.Get(), keyboard.Get());
        const KLibRect screen{0, 0, 1920, 1080};
        rootJob->SetInputRects(&screen, &screen);
        SetLogicalScreenSizeForTesting(size);
        SetScenarioPlayerForTests(player.Get());
        app->frame = [this] { Frame(); };
        RegisterAppWithManager(app.Get());
    }
    void TearDown() override {
        ClearCurrentApp();
        SetScenarioPlayerForTests(nullptr);
        KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2);
        rootJob->Clear();
        notices.Reset();
        maker.Reset();
        player.Reset();
        platform::SetFontBackend(platform::FontBackend::System);
        SampleDataTest::TearDown();
    }

    // The input scripted for a frame lasts until the next one.
    void Frame() {
        mouse->leftBits = 0;
        mouse->moved = false;
        keyboard->actions.clear();
        if (beforeFrame) beforeFrame(frames);
        clock->now += step;
        rootJob->RunFrame();
        ++frames;
        if (frames > 20000) {
            ADD_FAILURE() << "the wait did not end";
            app->Quit(0);
        }
    }
    void MovePointer(std::int32_t x, std::int32_t y) {
        mouse->position = KLibPoint{x, y};
        mouse->moved = true;
    }

    void SetScreenEffectHigh() {
        if (IKCDBNode* config = player->GetConfigNode()) config->SetString("view/screen_effect", "high");
    }

    template <class Window>
    Window* Find() {
        Window* found = nullptr;
        KLibJob::EnumHandle* handle = rootJob->EnumChildren();
        while (KLibJob* child = rootJob->NextChild(handle))
            if (auto* window = dynamic_cast<Window*>(child)) found = window;
        rootJob->EndEnumChildren(handle);
        return found;
    }
    static KLibPoint ScreenMiddle(KLibSprite& parent, KLibSprite& child) {
        std::int32_t px = 0, py = 0, cx = 0, cy = 0, w = 0, h = 0;
        parent.GetPositionXY(px, py);
        child.GetPositionXY(cx, cy);
        child.GetSize(w, h);
        return KLibPoint{px + cx + w / 2, py + cy + h / 2};
    }

    // The colour of the composed frame at a point (byte 3 dropped).
    std::uint32_t FramePixel(std::int32_t x, std::int32_t y) {
        IKBg* surface = rootJob->GetCurrentDrawTarget()->GetSurface();
        if (!surface) return 0xDEADBEEFu;
        return surface->GetLines()[y][x] & 0x00FFFFFFu;
    }
    static std::uint32_t Brightness(std::uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
    }

    ref_ptr<TestPlayer> player;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<AvgPopupMng2> notices = ref_ptr<AvgPopupMng2>::New();
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(10000u);
    ref_ptr<Mouse> mouse = ref_ptr<Mouse>::New();
    ref_ptr<Keyboard> keyboard = ref_ptr<Keyboard>::New();
    ref_ptr<FramedApp> app = ref_ptr<FramedApp>::New();
    std::function<void(std::int32_t)> beforeFrame;
    std::uint32_t step = 16;
    std::int32_t frames = 0;
};

TEST_F(SampleCommonWindowsTest, AMessageBoxClosesInTheFirstFramePastItsLimitAndRunsAPostedRequest) {
    step = 100;
    std::int32_t requestRuns = 0;
    player->RegisterRequest("probe", MakeRequestHandler([&](const char*, const char*, IKScPlayer*) {
                                        ++requestRuns;
                                        return KLIB_SC_SEQ_RESULT{0};
                                    }).Get());
    player->m_execCount = 1;
    std::uint32_t openedAt = 0;
    std::uint32_t closingAt = 0;
    std::int32_t x = -1, y = -1, w = 0, h = 0;
    bool framed = false;
    std::uint32_t edge = 0;
    std::uint32_t outside = 0;
    beforeFrame = [&](std::int32_t frame) {
        AvgCommonMsgBox* box = Find<AvgCommonMsgBox>();
        if (!box) return;
        if (frame == 10) player->PostRequest("probe", "");
        if (openedAt == 0 && !box->IsBusy()) {
            openedAt = clock->now;
            box->GetPositionXY(x, y);
            box->GetSize(w, h);
            framed = box->GetFrameSprite() && box->GetFrameSprite()->IsVisible();
        }
        if (openedAt != 0 && edge == 0) {
            // The frame drawn last time: its edge, and the screen beside it.
            edge = FramePixel(x + 1, y + h / 2);
            outside = FramePixel(x - 3, y + h / 2);
        }
        if (closingAt == 0 && box->GetState() == "close") closingAt = clock->now;
    };
    ShowMessageAndWait("セーブデータを読み込みました。", 0, 3000, 300);
    EXPECT_EQ(requestRuns, 1);
    EXPECT_TRUE(framed);
    EXPECT_EQ(edge, sample_assets::kCommonPanelEdge & 0x00FFFFFFu);
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(x, 960 - w / 2);
    EXPECT_EQ(y, 540 - h / 2 - 40);
    // Opened in the frame at openedAt - 100; done once more than 3000 ms
    // have passed since then: at + 3100.
    EXPECT_EQ(closingAt - (openedAt - 100), 3100u + 100u);
}

TEST_F(SampleCommonWindowsTest, TheQuestionIsAnsweredByYAndByAClickOnNo) {
    beforeFrame = [&](std::int32_t frame) {
        if (frame == 30) keyboard->actions[AvgCommonYesNo::kActionYes] = kHeld;
    };
    EXPECT_TRUE(AskYesNo("タイトルに戻ります。よろしいですか？", 0, 100000, nullptr));

    frames = 0;
    beforeFrame = [&](std::int32_t frame) {
        AvgCommonYesNo* question = Find<AvgCommonYesNo>();
        if (!question || !question->GetNoButton()) return;
        const KLibPoint no = ScreenMiddle(*question, *question->GetNoButton());
        if (frame == 30) MovePointer(no.x, no.y);
        if (frame == 31) mouse->leftBits = kLeftDown;
        if (frame == 32) mouse->leftBits = kLeftUp;
    };
    EXPECT_FALSE(AskYesNo("上書きセーブしてもよろしいですか？", 1, 100000, nullptr));
}

TEST_F(SampleCommonWindowsTest, AThreeItemMenuIsChosenByAClickAndCancelledByEsc) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Esc" : "click");
        auto menu = ref_ptr<AvgCommonMenu>::New();
        menu->AddItem(1, "セーブ");
        menu->AddItem(2, "ロード");
        menu->AddItem(3, "タイトルへ戻る");
        rootJob->AddChild(menu.Get(), 1000);
        menu->Layout();
        std::int32_t w = 0, h = 0;
        menu->GetSize(w, h);
        menu->SetPositionXYZ((1920 - w) / 2, (1080 - h) / 2, 0);
        menu->SetState("open");
        while (menu->IsBusy()) app->DoFrame();
        const AvgCommonMenu::Item& second = *std::next(menu->GetBuiltItems().begin());
        const KLibPoint middle = ScreenMiddle(*menu, *second.button);
        frames = 0;
        beforeFrame = [&](std::int32_t frame) {
            if (frame == 0) MovePointer(middle.x, middle.y);
            if (cancel && frame == 5) keyboard->actions[kActionEscape] = kHeld;
            if (!cancel && frame == 5) mouse->leftBits = kLeftDown;
            if (!cancel && frame == 6) mouse->leftBits = kLeftUp;
        };
        bool highlighted = false;
        bool canceled = false;
        std::uint32_t before = 0;
        std::uint32_t glowing = 0;
        std::int32_t mx = 0, my = 0, bx = 0, by = 0;
        menu->GetPositionXY(mx, my);
        second.button->GetPositionXY(bx, by);
        // Inside the highlight's left border, beside the item's text.
        const KLibPoint probe{mx + bx - 6, my + by + 4};
        for (int i = 0; i < 12; ++i) {
            if (i == 0) before = FramePixel(probe.x, probe.y);
            if (i == 4) glowing = FramePixel(probe.x, probe.y);
            app->DoFrame();
            canceled = canceled || menu->IsCanceled();
            if (i == 3) {
                KLibSpriteBg* highlight = menu->GetHighlightSprite();
                std::int32_t hx = 0, hy = 0, bx = 0, by = 0;
                highlight->GetPositionXY(hx, hy);
                second.button->GetPositionXY(bx, by);
                highlighted = highlight->IsVisible() && hx == bx - sample_assets::kCommonSelectText.left + 1;
            }
        }
        EXPECT_TRUE(highlighted);
        EXPECT_GT(Brightness(glowing), Brightness(before));
        EXPECT_EQ(canceled, cancel);
        EXPECT_EQ(menu->GetResult(), cancel ? -1 : 2);
        menu->SetState("close");
        while (menu->IsBusy()) app->DoFrame();
        menu->Detach();
        app->DoFrame();
    }
}

TEST_F(SampleCommonWindowsTest, TheBusyBoxDarkensTheScreenBehindIt) {
    SetScreenEffectHigh();
    ref_ptr<KLibSpriteBox> white;
    ASSERT_EQ(CreateSpriteBox(white), S_OK);
    white->SetSize(1920, 1080);
    white->SetColor(0xFFFFFFFFu);
    rootJob->AddChild(white.Get(), -1);
    app->DoFrame();
    app->DoFrame();
    EXPECT_EQ(FramePixel(5, 5), 0xFFFFFFu);
    {
        AvgScopedMsgBox busy("セーブ中です……", true, 1001);
        app->DoFrame();
        const std::uint32_t dimmed = FramePixel(5, 5);
        EXPECT_NEAR(static_cast<int>(dimmed & 0xFF), 127, 2);
        EXPECT_EQ(dimmed & 0xFF, (dimmed >> 16) & 0xFF);
        busy.Close();
    }
    app->DoFrame();
    app->DoFrame();
    EXPECT_EQ(FramePixel(5, 5), 0xFFFFFFu);
}

TEST_F(SampleCommonWindowsTest, TwoNoticesAreShownAndLeave) {
    ShowPopup("セーブしました。", 2000, 1001);
    ShowPopup("オートセーブしました。", 2000, 300);
    app->DoFrame();
    ASSERT_EQ(notices->GetShown().size(), 2u);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    notices->GetShown()[0]->GetPositionXY(x, y);
    notices->GetShown()[0]->GetSize(w, h);
    EXPECT_EQ(x, 1920 - w + 40);
    EXPECT_EQ(y, 20);
    for (int i = 0; i < 1000 && !notices->GetShown().empty(); ++i) app->DoFrame();
    EXPECT_TRUE(notices->GetShown().empty());
}

}  // namespace
