// The frame-wrapped scene-fader calls on the display's real scene fader in a
// headless application whose frames are 16 ms apart: how many frames each
// call runs and in what state it leaves the fader.
#include <gtest/gtest.h>

#include <functional>

#include "device/display.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "kernel/app.h"
#include "tests/director/display_app_fixture.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 36;

// Counts its frames and moves the tick clock on by 16 ms in each.
class CountingApp final : public KLibApp {
public:
    explicit CountingApp(World& world) : m_world(world) {}
    void Main() override {
        if (main) main(*this);
    }
    void DoFrame() override {
        m_world.tick += 16;
        ++frames;
        KLibApp::DoFrame();
    }
    std::function<void(CountingApp&)> main;
    int frames = 0;

private:
    World& m_world;
};

// Counts the steps and the end of a cross-fade.
class CountedFade final : public SfCrossFade {
public:
    CountedFade(int& steps, bool& ended) : SfCrossFade(4), m_steps(steps), m_ended(ended) {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override {
        ++m_steps;
        SfCrossFade::Step(total, elapsed, surface);
    }
    void End() override {
        m_ended = true;
        SfCrossFade::End();
    }

private:
    int& m_steps;
    bool& m_ended;
};

class SceneFaderCallsTest : public DisplayAppFixture {
protected:
    // Runs body inside a started application with a display.
    void RunInApp(const std::function<void(CountingApp&, IKSceneFader&)>& body) {
        Start({}, {Fake::Window, Fake::Display});
        AppDescription description;
        description.title = "Fader calls";
        description.className = "FaderCallsAppClass";
        description.logicalWidth = kWidth;
        description.logicalHeight = kHeight;
        WindowPlacement placement;
        placement.width = kWidth;
        placement.height = kHeight;
        auto app = ref_ptr<CountingApp>::New(world);
        app->SetAppInfo(&description, &placement);
        bool ran = false;
        app->main = [&](CountingApp& self) {
            ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
            ASSERT_TRUE(display.IsValid());
            IKSceneFader* fader = display->GetSceneFader();
            ASSERT_NE(fader, nullptr);
            RunFrame();
            RunFrame();
            body(self, *fader);
            ran = true;
        };
        ASSERT_EQ(app->Run(), S_OK);
        EXPECT_TRUE(ran);
    }
};

TEST_F(SceneFaderCallsTest, OneFrameAndPreparingTakesTwo) {
    RunInApp([](CountingApp& app, IKSceneFader& fader) {
        int before = app.frames;
        RunFrame();
        EXPECT_EQ(app.frames - before, 1);
        before = app.frames;
        PrepareSceneFade();
        EXPECT_EQ(app.frames - before, 2);
        EXPECT_TRUE(fader.IsPrepared());
        StepSceneFader();
    });
}

TEST_F(SceneFaderCallsTest, StepWithNothingRunningCostsTwoFrames) {
    RunInApp([](CountingApp& app, IKSceneFader& fader) {
        const int before = app.frames;
        StepSceneFader();
        EXPECT_EQ(app.frames - before, 2);
        EXPECT_FALSE(fader.IsRunning());
    });
}

// One application per test: the fixture starts its fakes once.
class RunSceneFadeTest : public SceneFaderCallsTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RunSceneFadeTest, ReturnsWhenTheTransitionHasLeft) {
    const std::uint32_t total = GetParam();
    RunInApp([&](CountingApp& app, IKSceneFader& fader) {
        PrepareSceneFade();
        int steps = 0;
        bool ended = false;
        const int before = app.frames;
        RunSceneFade(new CountedFade(steps, ended), total);
        const int frames = app.frames - before;
        EXPECT_GE(frames, 2);
        EXPECT_FALSE(fader.IsRunning());
        EXPECT_TRUE(ended);
        EXPECT_GE(steps, 1);
        // Besides the frame before the start and the one after it, one frame
        // per frame in which the transition was still there: at 16 ms a
        // frame, 100 ms need at least six more.
        EXPECT_GE(frames, 2 + static_cast<int>(total / 16));
    });
}

INSTANTIATE_TEST_SUITE_P(Totals, RunSceneFadeTest, ::testing::Values(0u, 100u));

TEST_F(SceneFaderCallsTest, StartReturnsAtOnceAndStepEndsTheTransition) {
    RunInApp([](CountingApp& app, IKSceneFader& fader) {
        PrepareSceneFade();
        int steps = 0;
        bool ended = false;
        int before = app.frames;
        StartSceneFade(new CountedFade(steps, ended), 10000);
        EXPECT_EQ(app.frames - before, 2);
        EXPECT_TRUE(fader.IsRunning());
        before = app.frames;
        StepSceneFader();
        EXPECT_EQ(app.frames - before, 2);
        EXPECT_FALSE(fader.IsRunning());
        EXPECT_TRUE(ended);
    });
}

TEST_F(SceneFaderCallsTest, ATransitionTheFaderRefusesIsLetGo) {
    // Without a prepared screen the fader takes nothing; the transition,
    // handed over without a reference, must not leak (the sanitizer build
    // reports it).
    RunInApp([](CountingApp& app, IKSceneFader& fader) {
        int steps = 0;
        bool ended = false;
        const int before = app.frames;
        RunSceneFade(new CountedFade(steps, ended), 100);
        EXPECT_EQ(app.frames - before, 2);
        EXPECT_FALSE(fader.IsRunning());
        EXPECT_EQ(steps, 0);
    });
}

}  // namespace
