// The history screen over a headless application with the real display and
// the engine's director on a fake player: how each way out leaves the
// screen and what it reports, the hide mode, and the transition times.
#include "screens/history_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "device/input.h"
#include "director/stand/stand_mng.h"
#include "kernel/app.h"
#include "kernel/root_job.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_testing.h"
#include "scenario/sc_actions.h"
#include "screens/history_screen_job.h"
#include "tests/director/director_test_support.h"
#include "tests/director/display_app_fixture.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/glyph_font_maker.h"
#include "ui/common_yes_no.h"
#include "scenario/scenario_player.h"

namespace {

using namespace app_test;

TEST(HistoryTransitionTime, FollowsTheScreenEffectWordExactly) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"none", 0}, {"high", 40}, {"normal", 200}, {"", 200}, {"None", 200}, {"high ", 200}, {nullptr, 200}};
    for (const auto& [word, ms] : cases) EXPECT_EQ(HistoryTransitionMs(word), ms) << (word ? word : "null");
}

// Frames 16 ms apart; before each frame the test's script sees the screen
// job while one exists.
class ScriptedApp final : public KLibApp {
public:
    explicit ScriptedApp(World& world) : m_world(world) {}
    void Main() override {
        if (main) main();
    }
    void DoFrame() override {
        m_world.tick += 16;
        ++frames;
        if (onFrame) onFrame();
        KLibApp::DoFrame();
    }
    void* Window() { return MainWindowHandle(); }
    std::function<void()> main;
    std::function<void()> onFrame;
    int frames = 0;

private:
    World& m_world;
};

class HistoryScreenTest : public DisplayAppFixture {
protected:
    // Runs the screen once on the list inside a started application with a
    // started, attached director; `script` runs before every frame with the
    // screen's job while it exists, `after` once the screen returned.
    void RunScreen(const std::function<void(HistoyScreenJob&)>& script,
                   const std::function<void(KLibScDirector&)>& after) {
        Start({}, real);
        AppDescription description;
        description.title = "History screen";
        description.className = "HistoryScreenAppClass";
        description.logicalWidth = 320;
        description.logicalHeight = 180;
        WindowPlacement placement;
        placement.width = 320;
        placement.height = 180;
        auto app = ref_ptr<ScriptedApp>::New(world);
        app->SetAppInfo(&description, &placement);
        bool ran = false;
        app->main = [&] {
            // Every font set known: the resume question draws its text.
            ref_ptr<SetGlyphFontMaker> fonts = ref_ptr<SetGlyphFontMaker>::New();
            GlyphFontMaker::Publish(fonts.Get());
            SetScenarioPlayerForTests(player.Get());
            player->scenario = ref_ptr<KLibCDBNode>::New();
            player->global = ref_ptr<KLibCDBNode>::New();
            ref_ptr<KLibScDirector> director = ref_ptr<KLibScDirector>::New();
            director->Start();
            director->Attach(player.Get());
            ref_ptr<BareTextWindow> window = ref_ptr<BareTextWindow>::New();
            director->SetTextWindow(window.Get());
            RunFrame();
            stands.ResetCom(director->GetStandManager());
            current = director.Get();

            if (onStarted) onStarted(*app);
            ref_ptr<KLibJob> held;
            app->onFrame = [&] {
                if (auto* job = dynamic_cast<HistoyScreenJob*>(held.Get())) {
                    seen = held;
                    script(*job);
                }
            };
            ShowHistoryScreen(director.Get(), list.Get(), held);
            app->onFrame = nullptr;
            EXPECT_FALSE(held.IsValid());
            after(*director);
            RunFrame();
            RunFrame();
            EXPECT_FALSE(seen && seen->HasParent()) << "the job left the root job";
            EXPECT_FALSE(HasRootChildAt(kHistoryBackgroundKey)) << "so did the background";
            EXPECT_TRUE(window->IsVisible());

            seen.Reset();
            stands.Reset();
            current = nullptr;
            director->SetTextWindow(nullptr);
            director->Detach();
            director->Stop();
            director.Reset();
            RunFrame();
            SetScenarioPlayerForTests(nullptr);
            GlyphFontMaker::Publish(nullptr);
            ran = true;
        };
        ASSERT_EQ(app->Run(), S_OK);
        EXPECT_TRUE(ran);
    }

    static KLibJob* RootChildAt(std::int32_t key) {
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        if (!root) return nullptr;
        KLibJob* found = nullptr;
        KLibJob::EnumHandle* handle = root->EnumChildren();
        while (KLibJob* child = root->NextChild(handle))
            if (!found && child->GetKey() == key) found = child;
        root->EndEnumChildren(handle);
        return found;
    }

    static bool HasRootChildAt(std::int32_t key) {
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        if (!root) return false;
        bool found = false;
        KLibJob::EnumHandle* handle = root->EnumChildren();
        while (KLibJob* child = root->NextChild(handle)) found = found || child->GetKey() == key;
        root->EndEnumChildren(handle);
        return found;
    }

    std::string ResultCode() { return list->GetString("result/code"); }

    // The engine's classes the application makes instead of the fakes, and
    // what the test does once its application has started.
    std::set<Fake> real = {Fake::Window, Fake::Display};
    std::function<void(ScriptedApp&)> onStarted;

    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<IKCDBNode> list = HistoryList(4);
    ref_ptr<KLibJob> seen;
    ref_ptr<KLibStandMng> stands;
    KLibScDirector* current = nullptr;

    static ref_ptr<IKCDBNode> HistoryList(std::int32_t count) {
        ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
        node->SetLong("info/num", count);
        for (std::int32_t i = 0; i < count; ++i) {
            node->SetString("history/" + std::to_string(i) + "/text/text", "page " + std::to_string(i));
            node->GetOrCreateNode(("save/" + std::to_string(i) + "/page").c_str());
        }
        return node;
    }
};

TEST_F(HistoryScreenTest, CancelLeavesWithNoneAndGivesThePageBack) {
    bool wasActive = false;
    KLibStandMng* during = nullptr;
    KLibStandMng* before = nullptr;
    RunScreen(
        [&](HistoyScreenJob& job) {
            // The last look before the job is let go is inside the run.
            during = current->GetStandManager();
            if (wasActive) return;
            wasActive = player->local->GetLong("system/history/active") == 1;
            job.PushEvent("cancel", 0);
        },
        [&](KLibScDirector& director) {
            before = stands.Get();
            EXPECT_EQ(director.GetStandManager(), before) << "the page's own stand manager is back";
        });
    EXPECT_TRUE(wasActive);
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, before) << "the run had a stand manager of its own";
    EXPECT_EQ(ResultCode(), "none");
    EXPECT_EQ(list->GetData("result/pageno"), nullptr);
    EXPECT_EQ(player->local->GetLong("system/history/active"), 0);
}

TEST_F(HistoryScreenTest, ABypassedLoadLeavesWithThePageNumber) {
    player->config->SetLong("control/bypass_conf_load", 1);
    bool pushed = false;
    RunScreen(
        [&](HistoyScreenJob& job) {
            if (pushed) return;
            job.PushEvent("load", 3);
            pushed = true;
        },
        [](KLibScDirector&) {});
    EXPECT_EQ(ResultCode(), "load");
    EXPECT_EQ(list->GetLong("result/pageno"), 3);
}

TEST_F(HistoryScreenTest, AQueuedRequestClosesTheScreen) {
    player->queuedRequest = "qload";
    RunScreen([](HistoyScreenJob&) {}, [](KLibScDirector&) {});
    EXPECT_EQ(ResultCode(), "none");
}

// The resume question answered no with each of its keys: the screen stays on
// its page (the Esc or right button that answered did not leave it as well),
// and a later "load" asks again; Y then resumes from the page. The keys come
// as the platform's events to the engine's own keyboard and mouse, with the
// cancel action bound as the key configuration binds it.
struct NoAnswer {
    const char* name;
    int mouseButton;  // -1: the key
    std::uint8_t key;
};

void PrintTo(const NoAnswer& row, std::ostream* out) { *out << row.name; }

class HistoryQuestionTest : public HistoryScreenTest, public ::testing::WithParamInterface<NoAnswer> {};

TEST_P(HistoryQuestionTest, ANoKeepsTheScreenAndALaterLoadAsksAgain) {
    const NoAnswer& answer = GetParam();
    real = {Fake::Window, Fake::Display, Fake::Input, Fake::Mouse};
    void* window = nullptr;
    onStarted = [&](ScriptedApp& app) {
        window = app.Window();
        ref_ptr<IKInput> keyboard = Published<IKInput>(IID_IKInput);
        ASSERT_TRUE(keyboard.IsValid());
        keyboard->AddActionKey(KLIB_SC_ACTION_CANCEL, platform::VK_ESCAPE);
        keyboard->AddActionKey(KLIB_SC_ACTION_CANCEL, 2);  // the right button
    };
    const auto press = [&](int mouseButton, std::uint8_t key, bool down) {
        if (mouseButton >= 0)
            platform::PushButtonEventForTesting(window, mouseButton, down, 160, 90);
        else
            platform::PushKeyEventForTesting(window, key, down);
    };
    const auto openQuestion = [] {
        auto* question = dynamic_cast<AvgCommonYesNo*>(RootChildAt(kHistoryQuestionKey));
        return question && !question->IsBusy() ? question : nullptr;
    };
    int asked = 0;
    int step = 0;
    int frame = 0;
    int mark = 0;
    std::int32_t indexAfterNo = -1;
    RunScreen(
        [&](HistoyScreenJob& job) {
            ++frame;
            switch (step) {
            case 0:
                if (frame < 20) return;
                job.PushEvent("load", 2);
                step = 1;
                return;
            case 1:  // the question stands open: no
                if (!openQuestion()) return;
                ++asked;
                press(answer.mouseButton, answer.key, true);
                mark = frame;
                step = 2;
                return;
            case 2:
                if (frame < mark + 2) return;
                press(answer.mouseButton, answer.key, false);
                step = 3;
                return;
            case 3:  // gone, and the screen runs on
                if (RootChildAt(kHistoryQuestionKey)) {
                    mark = frame;
                    return;
                }
                if (frame < mark + 30) return;
                indexAfterNo = job.GetIndex();
                job.PushEvent("load", 2);
                step = 4;
                return;
            case 4:  // asked again: yes
                if (!openQuestion()) return;
                ++asked;
                press(-1, 'Y', true);
                mark = frame;
                step = 5;
                return;
            case 5:
                if (frame < mark + 2) return;
                press(-1, 'Y', false);
                step = 6;
                return;
            default:
                return;
            }
        },
        [](KLibScDirector&) {});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(indexAfterNo, 1) << "the page the screen opened on";
    EXPECT_EQ(ResultCode(), "load");
    EXPECT_EQ(list->GetLong("result/pageno"), 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, HistoryQuestionTest,
                         ::testing::Values(NoAnswer{"N", -1, 'N'}, NoAnswer{"Esc", -1, platform::VK_ESCAPE},
                                           NoAnswer{"RightButton", 1, 0}));

// The hide flag, set by another part (the window menu's hide command): the
// screen steps aside, its background and windows hidden, until the flag is
// cleared; then it comes back, the "hide" events queued meanwhile spent, and
// runs on until it is left.
TEST_F(HistoryScreenTest, TheHideFlagStepsTheScreenAsideUntilItIsCleared) {
    struct Look {
        bool background = false;
        bool window = false;
        std::int32_t windowHide = -1;
    };
    Look aside;
    Look back;
    int frame = 0;
    int step = 0;
    int backAt = -1;
    RunScreen(
        [&](HistoyScreenJob& job) {
            ++frame;
            const auto lookNow = [&] {
                auto* background = dynamic_cast<KLibSprite*>(RootChildAt(kHistoryBackgroundKey));
                return Look{background && background->IsVisible(), job.GetTextWindow()->IsVisible(),
                            player->system->GetLong("avg/window_hide/state")};
            };
            if (step == 0 && frame == 3) {
                player->local->SetLong("system/history/input/hide", 1);
                step = 1;
            } else if (step == 1 && player->system->GetLong("avg/window_hide/state") == 1) {
                // Aside and waiting: a few frames more, then the flag goes.
                if (++backAt < 10) return;
                aside = lookNow();
                player->local->SetLong("system/history/input/hide", 0);
                step = 2;
                backAt = frame;
            } else if (step == 2 && frame == backAt + 40) {
                back = lookNow();
                job.PushEvent("cancel", 0);
                step = 3;
            }
        },
        [](KLibScDirector&) {});
    EXPECT_FALSE(aside.background);
    EXPECT_FALSE(aside.window);
    EXPECT_EQ(aside.windowHide, 1);
    EXPECT_TRUE(back.background) << "not hidden again by the events queued while aside";
    EXPECT_TRUE(back.window);
    EXPECT_EQ(back.windowHide, 0);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(ResultCode(), "none");
}

}  // namespace
