// The effect line with the continual effects it starts, on the engine
// director over the real scenario player: each page's effect cell is written
// as the page builder writes it and run by the director's page update, the
// player's continual-effect list does the registering, and an application
// whose frame step moves the clock 16 ms runs the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "director/effects/effect_se.h"
#include "director/effects/effect_shake_layer.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "tests/director/continual_effects_fixture.h"
#include "tests/director/effect_line_cells.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/rect_compare.h"

namespace {

constexpr int kFrameGuard = 1000;

// Notes the clock at every preparation of a scene change.
class TimedFader final : public NullSceneFader {
public:
    explicit TimedFader(ManualClock& clock) : m_clock(clock) {}
    void Prepare() override { prepared.push_back(m_clock.now); }
    std::vector<std::uint32_t> prepared;

private:
    ManualClock& m_clock;
};

class EffectLineEffectsTest : public ContinualEffectsFixture<> {
protected:
    void SetUp() override {
        ContinualEffectsFixture<>::SetUp();
        sounds->files = {"se/rain.ogg", "se/wind.ogg"};
        app->hook = [this] {
            if (onFrame) onFrame();
            Frame();
            if (++frames > kFrameGuard) {
                ADD_FAILURE() << "the effect line did not end";
                app->Quit(0);
            }
        };
        RegisterAppWithManager(app.Get());
        Frame();  // the scene sprite enters the tree, as the director's start does with its frames
    }
    void TearDown() override {
        ClearCurrentApp();
        ContinualEffectsFixture<>::TearDown();
    }

    // The page's effect cell, written as the page builder writes it, run by
    // the director's update of the page.
    void RunCell(const std::string& cell) {
        WriteCell(cell);
        Update();
    }
    void WriteCell(const std::string& cell) {
        ASSERT_TRUE(WriteEffectLines(*Page(), cell, EffectLineOrigin{"", 0, 0})) << cell;
    }
    Effect_Se* Se(const std::string& id) { return EffectAs<Effect_Se>(id); }
    KLibRect LastView() { return display->views.empty() ? KLibRect{-1, -1, -1, -1} : display->views.back(); }
    static KLibRect View(std::int32_t dx, std::int32_t dy) {
        return KLibRect{dx, dy, kScreenWidth + dx, kScreenHeight + dy};
    }

    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    std::function<void()> onFrame;
    int frames = 0;
};

TEST_F(EffectLineEffectsTest, ALoopWithoutIdReplacesTheOneBeforeIt) {
    RunCell("<se_loop file=rain.ogg>");
    ref_ptr<Effect_Se> first = Hold(Se("env_se"));
    ASSERT_TRUE(first);
    NextPage();
    RunCell("<se_loop file=wind.ogg>");
    ASSERT_NE(Se("env_se"), nullptr);
    EXPECT_NE(Se("env_se"), first.Get());
    EXPECT_EQ(Se("env_se")->GetPath(), "se/wind.ogg");
    EXPECT_STREQ(Node("env_se")->GetString("param/file"), "wind.ogg");
}

TEST_F(EffectLineEffectsTest, SeStopFadesARunningLoopOutOverItsTime) {
    RunCell("<se_loop file=rain.ogg vol=-1000 fadeout=300>");
    ref_ptr<Effect_Se> se = Hold(Se("env_se"));
    ASSERT_TRUE(FramesUntil([&] { return se->GetState() == Effect_Se::kPlaying; }));
    NextPage();
    RunCell("<se_stop id=env_se fadeout=2500>");
    EXPECT_EQ(Node("env_se"), nullptr);
    EXPECT_EQ(Effect("env_se"), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return se->GetState() == Effect_Se::kFadingOut; }));
    Frame(2499);
    EXPECT_GT(sounds->LastVolume(0), -7000);
    Frame(1);
    EXPECT_EQ(sounds->LastVolume(0), -7000);
}

TEST_F(EffectLineEffectsTest, SeStopEndsAShakeOfThatIdWithoutTouchingAFade) {
    RunCell("<shake id=q x='10,400,0' edge=1>");
    ASSERT_NE(EffectAs<Effect_ShakeLayer>("q"), nullptr);
    Frame();
    Frame(100);
    EXPECT_EQ(LastView(), View(10, 0));
    NextPage();
    RunCell("<se_stop id=q fadeout=2500>");
    EXPECT_EQ(Node("q"), nullptr);
    EXPECT_EQ(Effect("q"), nullptr);
    Frame();
    EXPECT_EQ(LastView(), View(0, 0));
}

TEST_F(EffectLineEffectsTest, AnImmediateShakeHoldsThePageForItsSecondAndPutsTheViewBack) {
    const std::uint32_t before = clock->now;
    std::vector<KLibRect> seen;
    onFrame = [&] { seen.push_back(LastView()); };
    RunCell("<shake x='10,400,0' edge=1><stop id=after>");
    const std::uint32_t waited = clock->now - before;
    EXPECT_GE(waited, 1000u);
    EXPECT_LT(waited, 1100u);
    // Moved sideways only, within the amplitude, and back at the end.
    const bool moved = std::any_of(seen.begin(), seen.end(), [](const KLibRect& view) {
        return view.left != 0 && view.left >= -10 && view.left <= 10 && view.top == 0;
    });
    EXPECT_TRUE(moved);
    EXPECT_EQ(LastView(), View(0, 0));
    EXPECT_TRUE(director->GetContinualEffects().empty());
}

TEST_F(EffectLineEffectsTest, ADirectorWithoutSceneInTheTreeShakesNothingAndDoesNotWait) {
    RunCell("<shake x='10,400,0'>");
    display->views.clear();
    frames = 0;
    const ref_ptr<KLibScDirector> unstarted = ref_ptr<KLibScDirector>::New();
    EXPECT_EQ(unstarted->EffectLine(Page()->FindNode("effect/line/0"), Page(), false), S_OK);
    director->Stop();
    Frame();
    EXPECT_EQ(director->EffectLine(Page()->FindNode("effect/line/0"), Page(), false), S_OK);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(display->views.empty());
}

TEST_F(EffectLineEffectsTest, AQuitDuringAnImmediateShakeLeavesTheEffectLine) {
    const std::uint32_t before = clock->now;
    onFrame = [&] {
        if (clock->now - before >= 300) app->Quit(0);
    };
    EXPECT_THROW(RunCell("<shake x='10,400,0' edge=1>"), KLibAppQuitException);
    EXPECT_LT(clock->now - before, 400u);
    // The shake runs on in the tree alone and ends on its time.
    onFrame = nullptr;
    for (int i = 0; i < 60; ++i) Frame(20);
    EXPECT_EQ(LastView(), View(0, 0));
}

TEST_F(EffectLineEffectsTest, CommandsAfterAMacroRunOnThePageItGaveBack) {
    Page()->SetString("text/text", "current");
    RunCell("<macro label=nowhere><se_loop file=rain.ogg>");
    EXPECT_STREQ(Page()->GetString("text/text"), "current");
    ASSERT_NE(Se("env_se"), nullptr);
    EXPECT_EQ(Se("env_se")->GetPath(), "se/rain.ogg");
}

TEST_F(EffectLineEffectsTest, ThePagesEffectLineRunsBeforeItsSceneChangeAndSetsIt) {
    const ref_ptr<TimedFader> fader = ref_ptr<TimedFader>::New(*clock);
    display->fader = fader;
    WriteCell("<wait time=200><s_fade time=0 wa=true>");
    const std::uint32_t before = clock->now;
    EXPECT_EQ(director->PresentPage(), 1);
    ASSERT_FALSE(fader->prepared.empty());
    EXPECT_GE(fader->prepared.front() - before, 200u);
    // Written by the effect line, so the presentation's own default stayed
    // out.
    EXPECT_EQ(Page()->GetLong("page_setting/scene_fade/nonwait"), 0);
}

}  // namespace
