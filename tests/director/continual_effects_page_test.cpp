// The continual effects in the page presentation of the engine director,
// in a headless application whose frames run the real root job: the page's
// update comes before its scene change and its frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/app_manager.h"
#include "tests/director/continual_effects_fixture.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/rect_compare.h"

namespace {

class CountingFader final : public NullSceneFader {
public:
    void Prepare() override { ++prepares; }
    int prepares = 0;
};

class PresentedEffectsTest : public ContinualEffectsFixture<> {
protected:
    void SetUp() override {
        ContinualEffectsFixture<>::SetUp();
        display->fader = fader;
        sounds->files = {"se/rain.ogg"};
        app->hook = [this] {
            ++frames;
            Frame();
        };
        RegisterAppWithManager(app.Get());
    }
    void TearDown() override {
        ClearCurrentApp();
        ContinualEffectsFixture<>::TearDown();
    }

    // Presents the current page (without text: it ends once its scene has
    // changed).
    void Present() {
        frames = 0;
        ASSERT_EQ(director->PresentPage(), 1);
        ASSERT_GT(frames, 0);
    }

    ref_ptr<CountingFader> fader = ref_ptr<CountingFader>::New();
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    int frames = 0;
};

TEST_F(PresentedEffectsTest, EffectsRegisteredForAPageRunThroughItsFrames) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"fadein", "100"}});
    Register("quake", "shake", {{"id", "quake"}, {"time", "0"}, {"x", "10,400,0"}, {"edge", "1"}});
    Present();
    ASSERT_EQ(sounds->sounds.size(), 1u);
    EXPECT_EQ(sounds->LastVolume(0), 0);
    EXPECT_EQ(Node("rain")->GetLong("usr/ctrl_id"), 0);
    EXPECT_FALSE(display->views.empty());

    // They go on over the next page, and end in the update of the page
    // that no longer lists them.
    player->TickContinualEffects();
    player->m_pageState.PrepareNextPage();
    Present();
    EXPECT_EQ(sounds->sounds.size(), 1u);
    EXPECT_TRUE(sounds->stops.empty());
    player->TickContinualEffects();
    player->m_pageState.PrepareNextPage();
    Unregister("rain");
    Unregister("quake");
    Present();
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
    EXPECT_EQ(display->views.back(), (KLibRect{0, 0, kScreenWidth, kScreenHeight}));
}

TEST_F(PresentedEffectsTest, ALayerShakeInTheTreeTurnsThePagesSceneChangeDynamic) {
    Register("quake", "shake", {{"id", "quake"}, {"time", "0"}, {"target", "bg"}, {"x", "10,400,0"}});
    Present();
    // Made on this page: not yet shaking when the scene changed.
    EXPECT_EQ(Page()->GetLong("page_setting/scene_fade/dynamic"), 0);
    const int preparedFirst = fader->prepares;
    EXPECT_GT(preparedFirst, 0);

    player->TickContinualEffects();
    player->m_pageState.PrepareNextPage();
    Present();
    EXPECT_EQ(Page()->GetLong("page_setting/scene_fade/dynamic"), 1);
    // The scene changed without a prepared transition.
    EXPECT_EQ(fader->prepares, preparedFirst);
}

}  // namespace
