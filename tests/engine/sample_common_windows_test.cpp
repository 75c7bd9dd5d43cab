// The common windows on the sample's own data, in the real application
// headless: the engine's own window, keyboard, mouse, display, picture
// manager and fonts; the window, highlight and button pictures from
// "data.kac"; the common font set registered from
// "pic/parts/font/font_common.txt" as the game's start-up registers it and
// the notice queue hung under the root job and published as the start-up
// will. The modal waits run the application's own frame step; each step
// moves the injected tick on first, input arrives as the platform's events,
// and what is checked on screen is read from the presenter.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "device/display.h"
#include "device/display/klib_display_dx9.h"
#include "device/mouse.h"
#include "kernel/app.h"
#include "kernel/if_singleton.h"
#include "kernel/log_file.h"
#include "kernel/root_job.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/process.h"
#include "platform/present/presenter.h"
#include "platform/window/window_testing.h"
#include "scenario/scenario_player.h"
#include "sprite/font/font_desc.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "tests/engine/sample_mounts.h"
#include "tests/fixtures/temp_home.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"
#include "tools/sample_assets/sample_common_layout.h"
#include "ui/common_menu.h"
#include "ui/common_msg_box.h"
#include "ui/common_window_support.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"
#include "ui/ui_button.h"

namespace {

using namespace app_test;

constexpr std::int32_t kFrameWidth = 1920;
constexpr std::int32_t kFrameHeight = 1080;

// The engine's application with the test as its main function; every frame
// step first runs the test's hook (which scripts the frame's input and moves
// the tick on), then the application's own step.
class CommonWindowsApp final : public KLibApp {
public:
    void Main() override {
        if (main) main();
    }
    void DoFrame() override {
        if (beforeFrame) beforeFrame();
        KLibApp::DoFrame();
    }
    void* Window() { return MainWindowHandle(); }
    std::function<void()> main;
    std::function<void()> beforeFrame;
};

class SampleCommonWindowsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        TempHome::Set("XDG_DATA_HOME", home.Root() + "/data");
        TempHome::Set("XDG_DOCUMENTS_DIR", home.Root() + "/documents");
        folders.SetNames("maker", "product");
        folders.SetBaseKind(folders.GetDefaultKind(), nullptr);
        SetCurrentSpecialFolderSource([this] { return &folders; });
        // A screen that holds the whole window, so the client is the frame's size.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        Start({}, {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::FontMaker, Fake::Font});
        app = ref_ptr<CommonWindowsApp>::New();
        AppDescription description;
        description.title = "Common windows";
        description.className = "CommonWindowsAppClass";
        description.logicalWidth = kFrameWidth;
        description.logicalHeight = kFrameHeight;
        WindowPlacement placement;
        placement.width = kFrameWidth;
        placement.height = kFrameHeight;
        app->SetAppInfo(&description, &placement);
        app->beforeFrame = [this] { Frame(); };
    }
    void TearDown() override {
        LetGo();  // when a quit unwound the body
        app.Reset();
        AppFixture::TearDown();
        SetCurrentSpecialFolderSource(nullptr);
        platform::SetDisplaysForTesting({});
        platform::ResetPointerForTesting();
    }

    // Runs the body inside the application, on the sample's data with the
    // start-up's common font set and notice queue; everything it made is
    // let go before the application takes its services down.
    void RunApp(const std::function<void()>& body) {
        app->main = [this, &body] {
            Prepare();
            if (!HasFatalFailure()) body();
            LetGo();
        };
        ASSERT_EQ(app->Run(), S_OK);
    }
    void Prepare() {
        root = Published<KLibRootJob>(IID_KLibRootJob);
        ASSERT_TRUE(root.IsValid());
        display = Published<IKDisplay>(IID_IKDisplay);
        ASSERT_TRUE(display.IsValid());
        MountSample();
        player = ref_ptr<TestPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        SetScenarioPlayerForTests(player.Get());
        // As the game's start-up: the common font set, the notice queue.
        LoadFontDescFile("pic/parts/font/font_common.txt", &FontSet_Common, "");
        notices = ref_ptr<AvgPopupMng2>::New();
        root->AddChild(notices.Get(), 0);
        KLibIfSingleton<AvgPopupMng2>::Set(notices.Get(), IID_AvgPopupMng2);
    }
    void LetGo() {
        beforeFrame = nullptr;
        KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2);
        if (root) root->Clear();
        SetScenarioPlayerForTests(nullptr);
        notices.Reset();
        player.Reset();
        display.Reset();
        root.Reset();
    }

    // The start-up's mounts of the archive list "data.kac": the archive as
    // "pic", its folder "parts/" as "parts", and the same in the player's
    // system tree.
    void MountSample() {
        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->AddArchive("pic", archive.c_str());
        streams->AddArchive("parts", (archive + "/parts/").c_str());
        MountSampleArchive(*systemRoot, archive);
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }

    // The hook of every frame step: the frame's scripted input, then the
    // tick moves on.
    void Frame() {
        if (beforeFrame) beforeFrame(frames);
        world.tick += step;
        ++frames;
        if (frames > 2000) {
            ADD_FAILURE() << "the wait did not end";
            app->Quit(0);
        }
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) app->DoFrame();
    }

    // Input as the platform's events; pumped in one frame, read in the next.
    void PointTo(KLibPoint at) {
        const KLibPoint client = ClientPoint(at);
        platform::PushPointerMoveForTesting(app->Window(), client.x, client.y);
    }
    void PressLeft(KLibPoint at, bool down) {
        const KLibPoint client = ClientPoint(at);
        platform::PushButtonEventForTesting(app->Window(), 0, down, client.x, client.y);
    }
    void Key(std::uint8_t virtualKey, bool down) { platform::PushKeyEventForTesting(app->Window(), virtualKey, down); }

    void SetScreenEffectHigh() {
        if (IKCDBNode* config = player->GetConfigNode()) config->SetString("view/screen_effect", "high");
    }

    template <class Window>
    Window* Find() {
        Window* found = nullptr;
        KLibJob::EnumHandle* handle = root->EnumChildren();
        while (KLibJob* child = root->NextChild(handle))
            if (auto* window = dynamic_cast<Window*>(child)) found = window;
        root->EndEnumChildren(handle);
        return found;
    }
    static KLibPoint ScreenMiddle(KLibSprite& parent, KLibSprite& child) {
        std::int32_t px = 0, py = 0, cx = 0, cy = 0, w = 0, h = 0;
        parent.GetPositionXY(px, py);
        child.GetPositionXY(cx, cy);
        child.GetSize(w, h);
        return KLibPoint{px + cx + w / 2, py + cy + h / 2};
    }

    // The presented colour (byte 3 dropped) at a frame point.
    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter) return 0xDEADBEEFu;
        const KLibPoint at = ClientPoint(KLibPoint{x, y});
        if (at.x < 0 || at.y < 0 || at.x >= presenter->Width() || at.y >= presenter->Height()) return 0xDEADBEEFu;
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        const std::size_t index = static_cast<std::size_t>(at.y) * static_cast<std::size_t>(presenter->Width()) +
                                  static_cast<std::size_t>(at.x);
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    static std::uint32_t Brightness(std::uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
    }
    // The client shows the frame one to one (what every pixel check stands on).
    void ExpectOneToOne() {
        auto* real = dynamic_cast<KLibDisplayDx9*>(display.Get());
        ASSERT_NE(real, nullptr);
        const KLibRect d = real->LastDestination();
        EXPECT_EQ(d.right - d.left, kFrameWidth);
        EXPECT_EQ(d.bottom - d.top, kFrameHeight);
    }

    TempHome home;
    KLibSpecialFolder folders;
    ref_ptr<IKCDBNode> systemRoot = ref_ptr<KLibCDBNode>::New();
    ref_ptr<CommonWindowsApp> app;
    ref_ptr<KLibRootJob> root;
    ref_ptr<IKDisplay> display;
    ref_ptr<TestPlayer> player;
    ref_ptr<AvgPopupMng2> notices;
    std::function<void(std::int32_t)> beforeFrame;
    std::uint32_t step = 16;
    std::int32_t frames = 0;

private:
    // The client point that shows a frame point.
    KLibPoint ClientPoint(KLibPoint at) {
        auto* real = dynamic_cast<KLibDisplayDx9*>(display.Get());
        if (!real) return at;
        const KLibRect d = real->LastDestination();
        const std::int32_t width = d.right - d.left;
        const std::int32_t height = d.bottom - d.top;
        if (width <= 0 || height <= 0) return at;
        return KLibPoint{d.left + at.x * width / kFrameWidth, d.top + at.y * height / kFrameHeight};
    }
};

TEST_F(SampleCommonWindowsTest, AMessageBoxClosesInTheFirstFramePastItsLimitAndRunsAPostedRequest) {
    step = 100;
    std::int32_t requestRuns = 0;
    std::uint32_t openedAt = 0;
    std::uint32_t closingAt = 0;
    std::int32_t x = -1, y = -1, w = 0, h = 0;
    bool framed = false;
    std::uint32_t edge = 0;
    std::uint32_t outside = 0;
    RunApp([&] {
        Frames(3);
        ExpectOneToOne();
        player->RegisterRequest("probe", MakeRequestHandler([&](const char*, const char*, IKScPlayer*) {
                                            ++requestRuns;
                                            return KLIB_SC_SEQ_RESULT{0};
                                        }).Get());
        player->m_execCount = 1;
        frames = 0;
        beforeFrame = [&](std::int32_t frame) {
            AvgCommonMsgBox* box = Find<AvgCommonMsgBox>();
            if (!box) return;
            if (frame == 10) player->PostRequest("probe", "");
            if (openedAt == 0 && !box->IsBusy()) {
                openedAt = world.tick;
                box->GetPositionXY(x, y);
                box->GetSize(w, h);
                framed = box->GetFrameSprite() && box->GetFrameSprite()->IsVisible();
            }
            if (openedAt != 0 && edge == 0) {
                // The frame presented last time: the box's edge, and the screen beside it.
                edge = Presented(x + 1, y + h / 2);
                outside = Presented(x - 3, y + h / 2);
            }
            if (closingAt == 0 && box->GetState() == "close") closingAt = world.tick;
        };
        ShowMessageAndWait("セーブデータを読み込みました。", 0, 3000, 300);
    });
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
    bool byKey = false;
    bool byClick = true;
    RunApp([&] {
        Frames(3);
        frames = 0;
        beforeFrame = [&](std::int32_t frame) {
            if (frame == 30) Key('Y', true);
            if (frame == 60) Key('Y', false);
        };
        byKey = AskYesNo("タイトルに戻ります。よろしいですか？", 0, 100000, nullptr);
        Frames(40);

        frames = 0;
        beforeFrame = [&](std::int32_t frame) {
            AvgCommonYesNo* question = Find<AvgCommonYesNo>();
            if (!question || !question->GetNoButton()) return;
            const KLibPoint no = ScreenMiddle(*question, *question->GetNoButton());
            if (frame == 30) PointTo(no);
            if (frame == 34) PressLeft(no, true);
            if (frame == 38) PressLeft(no, false);
        };
        byClick = AskYesNo("上書きセーブしてもよろしいですか？", 1, 100000, nullptr);
    });
    EXPECT_TRUE(byKey);
    EXPECT_FALSE(byClick);
}

TEST_F(SampleCommonWindowsTest, AThreeItemMenuIsChosenByAClickAndCancelledByEsc) {
    struct Outcome {
        bool highlighted = false;
        bool canceled = false;
        std::int32_t result = 0;
        std::uint32_t before = 0;
        std::uint32_t glowing = 0;
    };
    Outcome outcomes[2];
    RunApp([&] {
        Frames(3);
        for (const bool cancel : {false, true}) {
            Outcome& out = outcomes[cancel ? 1 : 0];
            // The pointer away from the menu, so reaching the item is a move.
            PointTo(KLibPoint{5, 5});
            Frames(2);
            auto menu = ref_ptr<AvgCommonMenu>::New();
            menu->AddItem(1, "セーブ");
            menu->AddItem(2, "ロード");
            menu->AddItem(3, "タイトルへ戻る");
            root->AddChild(menu.Get(), 1000);
            menu->Layout();
            std::int32_t w = 0, h = 0;
            menu->GetSize(w, h);
            menu->SetPositionXYZ((kFrameWidth - w) / 2, (kFrameHeight - h) / 2, 0);
            menu->SetState("open");
            while (menu->IsBusy()) app->DoFrame();
            Frames(2);
            const AvgCommonMenu::Item& second = *std::next(menu->GetBuiltItems().begin());
            const KLibPoint middle = ScreenMiddle(*menu, *second.button);
            std::int32_t mx = 0, my = 0, bx = 0, by = 0;
            menu->GetPositionXY(mx, my);
            second.button->GetPositionXY(bx, by);
            // Inside the highlight's left border, beside the item's text.
            const KLibPoint probe{mx + bx - 6, my + by + 4};
            out.before = Presented(probe.x, probe.y);
            PointTo(middle);
            Frames(8);
            KLibSpriteBg* highlight = menu->GetHighlightSprite();
            std::int32_t hx = 0, hy = 0;
            highlight->GetPositionXY(hx, hy);
            out.highlighted = highlight->IsVisible() && hx == bx - sample_assets::kCommonSelectText.left + 1;
            out.glowing = Presented(probe.x, probe.y);
            if (cancel) {
                Key(platform::VK_ESCAPE, true);
            } else {
                PressLeft(middle, true);
            }
            for (int i = 0; i < 4; ++i) {
                app->DoFrame();
                out.canceled = out.canceled || menu->IsCanceled();
            }
            if (cancel) {
                Key(platform::VK_ESCAPE, false);
            } else {
                PressLeft(middle, false);
            }
            for (int i = 0; i < 4; ++i) {
                app->DoFrame();
                out.canceled = out.canceled || menu->IsCanceled();
            }
            out.result = menu->GetResult();
            menu->SetState("close");
            while (menu->IsBusy()) app->DoFrame();
            menu->Detach();
            app->DoFrame();
        }
    });
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Esc" : "click");
        const Outcome& out = outcomes[cancel ? 1 : 0];
        EXPECT_TRUE(out.highlighted);
        EXPECT_GT(Brightness(out.glowing), Brightness(out.before));
        EXPECT_EQ(out.canceled, cancel);
        EXPECT_EQ(out.result, cancel ? -1 : 2);
    }
}

TEST_F(SampleCommonWindowsTest, TheBusyBoxDarkensTheScreenBehindIt) {
    std::uint32_t white = 0;
    std::uint32_t dimmed = 0;
    std::uint32_t after = 0;
    RunApp([&] {
        SetScreenEffectHigh();
        ref_ptr<KLibSpriteBox> backdrop;
        ASSERT_EQ(CreateSpriteBox(backdrop), S_OK);
        backdrop->SetSize(kFrameWidth, kFrameHeight);
        backdrop->SetColor(0xFFFFFFFFu);
        root->AddChild(backdrop.Get(), -1);
        Frames(3);
        white = Presented(5, 5);
        {
            AvgScopedMsgBox busy("セーブ中です……", true, 1001);
            Frames(2);
            dimmed = Presented(5, 5);
            busy.Close();
        }
        Frames(3);
        after = Presented(5, 5);
    });
    EXPECT_EQ(white, 0xFFFFFFu);
    EXPECT_NEAR(static_cast<int>(dimmed & 0xFF), 127, 2);
    EXPECT_EQ(dimmed & 0xFF, (dimmed >> 16) & 0xFF);
    EXPECT_EQ(after, 0xFFFFFFu);
}

TEST_F(SampleCommonWindowsTest, TwoNoticesAreShownAndLeave) {
    std::size_t shown = 0;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool left = false;
    step = 50;
    RunApp([&] {
        Frames(3);
        ShowPopup("セーブしました。", 2000, 1001);
        ShowPopup("オートセーブしました。", 2000, 300);
        app->DoFrame();
        shown = notices->GetShown().size();
        if (shown == 0) return;
        notices->GetShown()[0]->GetPositionXY(x, y);
        notices->GetShown()[0]->GetSize(w, h);
        for (int i = 0; i < 1000 && !notices->GetShown().empty(); ++i) app->DoFrame();
        left = notices->GetShown().empty();
    });
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(x, kFrameWidth - w + 40);
    EXPECT_EQ(y, 20);
    EXPECT_TRUE(left);
}

}  // namespace
