// The sample's choice in the choice window, in the real application headless:
// the player runs the sample from its start, its menu commands build the
// two-item menu node and hand it to a director whose RunMenu opens the real
// choice window with the sample's button picture and menu font. The pointer
// injected as the platform's events rests on the second choice (its glow is
// added over it on screen) and clicks it; "result/id" is written, the window
// closes, and the player follows the choice to the school; its menu after
// school is answered with the second choice too, without a window, and the
// player goes on to the roof and its exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/cdb_data.h"
#include "kernel/app.h"
#include "kernel/root_job.h"
#include "platform/present/presenter.h"
#include "platform/desktop/process.h"
#include "platform/window/window_testing.h"
#include "scenario/sc_director.h"
#include "scenario/sc_records.h"
#include "scenario/scenario_factory.h"
#include "sprite/font/font_desc.h"
#include "tests/engine/game_description.h"
#include "tests/engine/sample_mounts.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/null_director.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/font_sets.h"
#include "ui/menu_parts.h"
#include "ui/menu_window.h"

namespace {

using namespace app_test;
using namespace sample_assets;

constexpr std::int32_t kScreenW = 1920;
// The choice window's key under the scene, as the director hangs it.
constexpr std::int32_t kChoiceWindowKey = 110;

// A director that shows no pages and runs each menu through `runMenu`.
class ChoiceDirector final : public NullDirector {
public:
    HRESULT SetChapter(const char* chapter) override {
        chapters.emplace_back(chapter ? chapter : "");
        return S_OK;
    }
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override { return runMenu ? runMenu(menu) : 1; }

    std::function<KLIB_SC_SEQ_RESULT(IKCDBNode*)> runMenu;
    std::vector<std::string> chapters;
};

// The game's start-up for the player, its menu font and the run, with the
// player answering the widgets' requests for it.
class ChoiceGameApp final : public KLibApp {
public:
    explicit ChoiceGameApp(ref_ptr<ChoiceDirector> director) : director(std::move(director)) {}

    void Main() override {
        system = klib_scenario::NewSettingsNode();
        MountSampleArchive(*system, "data.kac");
        system->SetString("app/name", "sample");
        system->SetLong("global_savedata/init", 1);
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibScenario, player.GetOutAddress()), S_OK);
        ASSERT_EQ(player->Init(system.Get(), true), S_OK);
        LoadFontDescFile("pic/parts/font/font_menu.txt", &FontSet_Menu, "");
        LoadFontDescFile("pic/parts/font/font_menu2.txt", &FontSet_Menu2, "");
        ASSERT_EQ(player->StartNewGame("start"), S_OK);
        runResult = player->Run(director.Get());
    }
    void Terminate() override {
        player.Reset();
        KLibApp::Terminate();
    }
    IKScPlayer* GetScenarioPlayer() override { return player.Get(); }
    void* Window() { return MainWindowHandle(); }

    ref_ptr<ChoiceDirector> director;
    ref_ptr<IKCDBNode> system;
    HRESULT runResult = E_FAIL;

private:
    ref_ptr<IKScPlayer> player;
};

class SampleChoiceWindowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        // A screen that holds the whole window, so the client shows the
        // frame one to one.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        world.timerMode = World::TimerMode::Immediate;
        Start({}, {Fake::Window, Fake::Display, Fake::Input, Fake::Mouse, Fake::BgMng, Fake::FontMaker, Fake::Font});
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
    }
    void TearDown() override {
        app.Reset();
        platform::ResetPointerForTesting();
        platform::SetDisplaysForTesting({});
        AppFixture::TearDown();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            world.tick += 16;
            app->DoFrame();
        }
    }

    // The presented colour (without byte 3) at a frame point.
    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || presenter->Width() != kScreenW) return 0xDEADBEEFu;
        const std::size_t index =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(kScreenW) + static_cast<std::size_t>(x);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    // Points of the rectangle whose colour is not the given one.
    std::int32_t PointsNotOf(const KLibRect& area, std::uint32_t colour) {
        std::int32_t count = 0;
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            for (std::int32_t x = area.left; x < area.right; ++x) count += Presented(x, y) != colour ? 1 : 0;
        return count;
    }

    void RunSample() {
        const AppDescription description = GameDescription("maker", "sample");
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<ChoiceGameApp>::New(director);
        app->SetAppInfo(&description, &placement);
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
    }

    TempHome home;
    ref_ptr<ChoiceDirector> director = ref_ptr<ChoiceDirector>::New();
    ref_ptr<ChoiceGameApp> app;
};

std::uint32_t Added(std::uint32_t a, std::uint32_t b) {
    std::uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t channel = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        sum |= (channel > 255 ? 255 : channel) << shift;
    }
    return sum;
}

TEST_F(SampleChoiceWindowTest, TheSamplesMenuOpensAndAClickTakesTheSecondChoice) {
    // Two buttons of the sample's picture, 80 high, without a message
    // window: pitch min((972 - 80) / 2, 128) = 128, from y 412.
    const std::int32_t left = kScreenW / 2 - kChoiceCellWidth / 2;
    const std::int32_t tops[2] = {412, 540};
    std::vector<std::int32_t> shownIds;
    std::vector<std::int32_t> restingY;
    std::uint32_t firstFace = 0, secondFace = 0, secondFocused = 0;
    std::int32_t textPoints = -1;
    bool chosen = false;
    bool closed = false;
    std::int32_t resultId = -1;
    bool detached = false;

    int menus = 0;
    director->runMenu = [&](IKCDBNode* menu) -> KLIB_SC_SEQ_RESULT {
        if (++menus > 1) {
            if (menu) menu->SetLong("result/id", 2);
            return 1;
        }
        void* window = app->Window();
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        EXPECT_TRUE(root.IsValid());
        if (!root) return 2;
        auto choices = ref_ptr<AVG_MenuWindow>::New(director.Get());
        EXPECT_EQ(choices->SetMenu(menu), S_OK);
        for (const AVG_MenuWindow::MenuItem& item : choices->GetItems()) {
            shownIds.push_back(item.id);
            restingY.push_back(item.y);
        }
        root->AddChild(choices.Get(), kChoiceWindowKey);
        choices->SetState("open");
        for (int i = 0; i < 100 && choices->IsBusy(); ++i) Frames(1);
        // The default takes the focus in the first idle frames.
        Frames(4);
        const std::int32_t probeX = left + 12;  // inside the border, left of the text
        firstFace = Presented(probeX, tops[0] + kChoiceCellHeight / 2);
        secondFace = Presented(probeX, tops[1] + kChoiceCellHeight / 2);

        // The pointer rests on the second choice, then clicks it.
        const std::int32_t x = kScreenW / 2;
        const std::int32_t y = tops[1] + kChoiceCellHeight / 2;
        platform::PushPointerMoveForTesting(window, x, y);
        Frames(4);
        secondFocused = Presented(probeX, y);
        const KLibRect text{left + kChoiceTextRect.left, tops[1] + kChoiceTextRect.top, left + kChoiceTextRect.right,
                            tops[1] + kChoiceTextRect.bottom};
        textPoints = PointsNotOf(text, secondFocused);
        platform::PushButtonEventForTesting(window, 0, true, x, y);
        Frames(3);
        platform::PushButtonEventForTesting(window, 0, false, x, y);
        for (int i = 0; i < 10 && !choices->IsChosen(); ++i) Frames(1);
        chosen = choices->IsChosen();
        IKCDBData* result = menu->GetData("result/id");
        if (result && result->GetType() == CDB_TYPE_LONG) resultId = static_cast<IKCDBDataLong*>(result)->Get();

        choices->SetState("close");
        for (int i = 0; i < 200 && choices->IsBusy(); ++i) Frames(1);
        closed = !choices->IsBusy();
        choices->Detach();
        Frames(1);
        detached = !choices->HasParent();
        return 1;
    };
    RunSample();
    ASSERT_EQ(app->runResult, S_OK);

    EXPECT_EQ(menus, 2);
    EXPECT_EQ(shownIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(restingY, (std::vector<std::int32_t>{tops[0], tops[1]}));
    // Once open, the menu's default (the first choice) holds the focus and
    // shows the focus glow added over its face; the other rests plain; the
    // pointed one takes the focus and the glow.
    const std::uint32_t plain = kChoiceLooks[0].face & 0x00FFFFFFu;
    const std::uint32_t sum = Added(kChoiceLooks[0].face, kChoiceLooks[1].face);
    // The additive draw scales the glow by its opacity: each channel lies
    // within 2 below the exact sum and above the plain face.
    const auto expectGlow = [&](std::uint32_t colour, const char* which) {
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t channel = (colour >> shift) & 0xFF;
            EXPECT_GE(channel + 2, (sum >> shift) & 0xFF) << which << std::hex << colour;
            EXPECT_LE(channel, (sum >> shift) & 0xFF) << which << std::hex << colour;
            EXPECT_GT(channel, (plain >> shift) & 0xFF) << which << std::hex << colour;
        }
    };
    expectGlow(firstFace, "the default ");
    EXPECT_EQ(secondFace, plain);
    expectGlow(secondFocused, "the pointed ");
    EXPECT_GT(textPoints, 50) << "the choice text is drawn on its button";
    EXPECT_TRUE(chosen);
    EXPECT_EQ(resultId, 2);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(detached);
    // The player followed the choices to the school, the roof and its exit.
    ASSERT_GE(director->chapters.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(director->chapters.end() - 3, director->chapters.end()),
              (std::vector<std::string>{"start.school", "school_after", "school_after.school_roof"}));
    EXPECT_EQ(std::string(app->system->GetString("exit/code")), "school");
}

}  // namespace
