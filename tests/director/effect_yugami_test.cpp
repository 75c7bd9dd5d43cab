// The "yugami" continual effect on the real root job: the distortion it
// builds from its node's parameters, its fades against an injected clock,
// and its leaving the job tree with the distortion once faded out.
#include <gtest/gtest.h>

#include <string>

#include "data/cdb_node.h"
#include "director/effects/effect_distortion.h"
#include "director/effects/effect_yugami.h"
#include "tests/director/director_test_support.h"
#include "tests/fixtures/manual_clock.h"

namespace {

constexpr std::uint32_t kStart = 10000;

class YugamiTest : public DirectorFixture {
protected:
    YugamiTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        // Its timers read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
    }
    ~YugamiTest() override {
        effect.Reset();
        root->Clear();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // A "yugami" node with the effect line's texts.
    static ref_ptr<IKCDBNode> Node(std::int32_t fadeIn, std::int32_t fadeOut, const char* lx = "100",
                                   const char* ly = "100") {
        ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
        node->SetString("command", "yugami");
        node->SetString("param/lx", lx);
        node->SetString("param/ly", ly);
        node->SetString("param/rad_rate", "100");
        node->SetString("param/spd_rate", "200");
        node->SetString("param/fadein_time", std::to_string(fadeIn));
        node->SetString("param/fadeout_time", std::to_string(fadeOut));
        return node;
    }

    // Made, configured with the node and hung under the root at the clock's
    // present time.
    Effect_Yugami& Started(IKCDBNode* node) {
        effect = ref_ptr<Effect_Yugami>::New();
        effect->Init("yugami", nullptr);
        effect->Configure(node, nullptr);
        root->AddChild(effect.Get(), 0);
        return *effect;
    }
    // The effect's frame at a time after the start.
    std::uint8_t ExecAt(std::uint32_t ms) {
        clock->now = kStart + ms;
        effect->Exec();
        return effect->GetDistortion()->GetOpacity();
    }
    // Frames of the whole tree, 16 ms apart, up to a time after the start.
    void FramesUntil(std::uint32_t ms) {
        while (clock->now < kStart + ms) {
            clock->now += 16;
            root->RunFrame();
        }
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStart);
    ref_ptr<Effect_Yugami> effect;
};

TEST_F(YugamiTest, TheFirstConfigurationBuildsTheDistortionUnderTheRootAtZeroStrength) {
    Effect_Yugami& yugami = Started(Node(0, 0, "64", "-5").Get());
    EXPECT_EQ(yugami.GetState(), Effect_Yugami::kFadingIn);
    auto* distortion = dynamic_cast<KLibEffectDistortion*>(yugami.GetDistortion());
    ASSERT_NE(distortion, nullptr);
    EXPECT_EQ(distortion->GetOpacity(), 0);
    EXPECT_EQ(distortion->GetDistortion()->GetStepX(), 64);
    EXPECT_EQ(distortion->GetDistortion()->GetStepY(), 1);
    root->RunFrame();
    EXPECT_EQ(distortion->GetParent(), root.Get());
    EXPECT_EQ(distortion->GetKey(), Effect_Yugami::kDistortionKey);
    EXPECT_TRUE(distortion->IsEnable());
}

TEST_F(YugamiTest, ALaterConfigurationTakesTheFadeTimesButKeepsTheRunningDistortion) {
    Effect_Yugami& yugami = Started(Node(1000, 0).Get());
    KLibSpriteEffector* first = yugami.GetDistortion();
    yugami.Configure(Node(400, 800, "10", "10").Get(), nullptr);
    EXPECT_EQ(yugami.GetDistortion(), first);
    EXPECT_EQ(static_cast<KLibEffectDistortion*>(first)->GetDistortion()->GetStepX(), 100);
    EXPECT_EQ(yugami.GetFadeInTime(), 400);
    EXPECT_EQ(yugami.GetFadeOutTime(), 800);
    EXPECT_EQ(ExecAt(200), 127);
}

TEST_F(YugamiTest, ParametersReadAsDecimalTextsAndAbsentOnesAsZero) {
    ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("param/lx", " 30px");
    node->SetLong("param/ly", 70);  // not a text
    node->SetString("param/rad_rate", "-20");
    Effect_Yugami& yugami = Started(node.Get());
    EXPECT_EQ(yugami.GetStepX(), 30);
    EXPECT_EQ(yugami.GetStepY(), 0);
    EXPECT_EQ(yugami.GetRate(), -20);
    EXPECT_EQ(yugami.GetSecondRate(), 0);
    EXPECT_EQ(yugami.GetFadeInTime(), 0);
}

TEST_F(YugamiTest, TheFadesFollowTheClock) {
    struct Case {
        const char* name;
        std::int32_t fadeIn, fadeOut;
        std::uint32_t endAt;  // 0: never ended
        std::uint32_t at;
        std::uint8_t opacity;
        std::int32_t state;
    };
    const Case cases[] = {
        {"fade-in half way", 1000, 0, 0, 500, 127, Effect_Yugami::kFadingIn},
        {"fade-in at its end", 1000, 0, 0, 1000, 255, Effect_Yugami::kFadingIn},
        {"fade-in past its end", 1000, 0, 0, 1001, 255, Effect_Yugami::kFull},
        {"fade-out a quarter in", 0, 1000, 1, 250, 191, Effect_Yugami::kFadingOut},
        {"ended while fading in: the fade-out starts from full", 1000, 1000, 300, 0, 255, Effect_Yugami::kFadingOut},
        {"fade-out past its end", 0, 1000, 1, 1001, 0, Effect_Yugami::kFadedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->now = kStart;
        Effect_Yugami& yugami = Started(Node(c.fadeIn, c.fadeOut).Get());
        if (c.endAt) {
            // The fade-out counts from the end request.
            ExecAt(c.endAt);
            yugami.Configure(nullptr, nullptr);
        }
        EXPECT_EQ(ExecAt(c.endAt + c.at), c.opacity);
        EXPECT_EQ(yugami.GetState(), c.state);
        root->Clear();
    }
}

TEST_F(YugamiTest, AZeroFadeInIsFullAtOnceAndFullFromTheNextFrame) {
    Effect_Yugami& yugami = Started(Node(0, 0).Get());
    EXPECT_EQ(ExecAt(0), 255);
    EXPECT_EQ(yugami.GetState(), Effect_Yugami::kFadingIn);
    EXPECT_EQ(ExecAt(16), 255);
    EXPECT_EQ(yugami.GetState(), Effect_Yugami::kFull);
}

TEST_F(YugamiTest, OnceFadedOutTheEffectAndItsDistortionLeaveTheTree) {
    Effect_Yugami& yugami = Started(Node(0, 200).Get());
    ref_ptr<KLibSpriteEffector> distortion;
    distortion.ResetCom(yugami.GetDistortion());
    FramesUntil(100);
    ASSERT_TRUE(yugami.HasParent());
    ASSERT_TRUE(distortion->HasParent());
    yugami.Configure(nullptr, nullptr);
    // The director lets go of it; the tree keeps it for the fade-out.
    ref_ptr<Effect_Yugami> held = effect;
    effect.Reset();
    FramesUntil(250);
    EXPECT_TRUE(held->HasParent());
    EXPECT_GT(distortion->GetOpacity(), 0);
    FramesUntil(400);
    EXPECT_EQ(held->GetState(), Effect_Yugami::kFadedOut);
    EXPECT_FALSE(held->HasParent());
    EXPECT_FALSE(distortion->HasParent());
    EXPECT_FALSE(distortion->IsEnable());
    // A later end request finds nothing to do.
    held->Configure(nullptr, nullptr);
    EXPECT_FALSE(held->HasParent());
}

}  // namespace
