// The "yugami" effect made, ended and made again by the director's
// continual-effect handling over the real player's list and the real root
// job, frames 16 ms apart.
#include <gtest/gtest.h>

#include "director/effects/effect_distortion.h"
#include "director/effects/effect_yugami.h"
#include "sprite/sprite_effector.h"
#include "tests/director/continual_effects_fixture.h"

namespace {

using YugamiContinualTest = ContinualEffectsFixture<>;

// Both fades last 160 ms, which is ten frames of 16 ms. The frame counts in the tests rest on
// this: 20 frames run well past a fade, and 3 frames end in the middle of one.
const EffectParams kWave = {{"lx", "120"}, {"ly", "90"},           {"rad_rate", "100"},
                            {"spd_rate", "100"}, {"fadein_time", "160"}, {"fadeout_time", "160"}};

// The distortions hanging under the root job.
int DistortionsUnder(KLibJob& root) {
    // Counts direct children by their dynamic type. Each enumeration begun with EnumChildren is
    // closed with EndEnumChildren on the same cursor.
    int count = 0;
    KLibJob::EnumHandle* cursor = root.EnumChildren();
    while (KLibJob* child = root.NextChild(cursor))
        if (dynamic_cast<KLibEffectDistortion*>(child)) ++count;
    root.EndEnumChildren(cursor);
    return count;
}

TEST_F(YugamiContinualTest, TheWordMakesTheEffectWhoseDistortionHangsUnderTheRootJob) {
    ref_ptr<IKCDBNode> node = klib_scenario::NewSettingsNode();
    node->SetString("command", "yugami");
    EXPECT_NE(dynamic_cast<Effect_Yugami*>(director->MakeContinualEffect(node.Get()).Get()), nullptr);
    Register("heat", "yugami", kWave);
    Update();
    Effect_Yugami* yugami = EffectAs<Effect_Yugami>("heat");
    ASSERT_NE(yugami, nullptr);
    Frame();
    EXPECT_EQ(yugami->GetParent(), director->GetSceneSprite());
    KLibSpriteEffector* distortion = yugami->GetDistortion();
    ASSERT_NE(distortion, nullptr);
    EXPECT_EQ(distortion->GetParent(), rootJob.Get());
    EXPECT_EQ(distortion->GetKey(), Effect_Yugami::kDistortionKey);
    // The distortion hangs under the root job rather than under the effect, so the tests follow
    // its fade and its removal separately from the effect's own.
    EXPECT_TRUE(FramesUntil([&] { return distortion->GetOpacity() == 255; }));
    Frame();
    // The next page keeps it running.
    NextPageUpdate();
    // The same pointer as before the page change shows that the running effect was kept, not
    // replaced by an equal one.
    EXPECT_EQ(EffectAs<Effect_Yugami>("heat"), yugami);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFull);
}

TEST_F(YugamiContinualTest, StoppedItFadesOutAndThenLeavesTheTreeWithItsDistortion) {
    Register("heat", "yugami", kWave);
    Update();
    // Held references keep both objects alive after the player's list has dropped the effect, so
    // their state can still be read below.
    ref_ptr<Effect_Yugami> yugami = Hold(EffectAs<Effect_Yugami>("heat"));
    ASSERT_TRUE(yugami);
    ref_ptr<KLibSpriteEffector> distortion = Hold(yugami->GetDistortion());
    Frames(20);
    NextPage();
    Unregister("heat");
    Update();
    EXPECT_EQ(Effect("heat"), nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingOut);
    // 3 frames are 48 of the 160 ms, so the opacity must lie strictly between its two ends.
    Frames(3);
    EXPECT_TRUE(yugami->HasParent());
    EXPECT_LT(distortion->GetOpacity(), 255);
    EXPECT_GT(distortion->GetOpacity(), 0);
    EXPECT_TRUE(FramesUntil([&] { return !yugami->HasParent(); }));
    // One more frame runs after the effect has left before the distortion is looked for.
    Frame();
    EXPECT_FALSE(distortion->HasParent());
    EXPECT_EQ(DistortionsUnder(*rootJob), 0);
}

TEST_F(YugamiContinualTest, AfterALoadTheListedEffectBuildsANewDistortionAndFadesInAgain) {
    Register("heat", "yugami", kWave);
    Update();
    Frames(20);
    NextPage();
    // The effect is not registered again after this: the Update below rebuilds it from the entry
    // that outlived the old director.
    NewDirector();
    Frame();
    EXPECT_EQ(DistortionsUnder(*rootJob), 0) << "the old distortion went with its effect";
    Update();
    Effect_Yugami* yugami = EffectAs<Effect_Yugami>("heat");
    ASSERT_NE(yugami, nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingIn);
    ASSERT_NE(yugami->GetDistortion(), nullptr);
    // No frame has run since the effect was made again, so the fade-in still stands at its start.
    EXPECT_EQ(yugami->GetDistortion()->GetOpacity(), 0);
    Frame();
    EXPECT_EQ(DistortionsUnder(*rootJob), 1);
}

}  // namespace
