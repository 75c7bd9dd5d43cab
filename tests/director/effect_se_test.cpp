// The continual sound effect: its start, fades, end and restart, the handle
// it publishes, and how it reads its node, on the engine director with a
// recording sound-effect manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "director/effects/effect_se.h"
#include "tests/director/continual_effects_fixture.h"

namespace {

// For a fade-in the volume is the target, for a fade-out the starting point. The other end is
// -7000 in both directions.
struct FadeCase {
    const char* name;
    bool fadeIn;
    std::int32_t volume;  // vol for a fade-in, the current volume for a fade-out
    std::int32_t t;
    std::int32_t fadeMs;
    std::int32_t expected;
};

class SeFadeTest : public ::testing::TestWithParam<FadeCase> {};

// A fade covers 1 - cos(90° * t / fadeMs) of its range, so it starts slowly. At half time that is
// about 0.293: a fade-in to 0 stands at -4949, and a fade-out from -1000 has lost 1757 of its 6000
// and stands at -2757. Fractions are cut off, not rounded.
TEST_P(SeFadeTest, FollowsTheQuarterCosine) {
    const FadeCase& c = GetParam();
    const std::int32_t value =
        c.fadeIn ? SeFadeInVolume(c.volume, c.t, c.fadeMs) : SeFadeOutVolume(c.volume, c.t, c.fadeMs);
    EXPECT_EQ(value, c.expected);
}

// Times outside the fade hold its ends: -16 gives the starting value, and 5000 of 1000 gives the
// final one.
INSTANTIATE_TEST_SUITE_P(
    Values, SeFadeTest,
    ::testing::Values(FadeCase{"InHalfWay", true, 0, 500, 1000, -4949}, FadeCase{"InStart", true, 0, 0, 1000, -7000},
                      FadeCase{"InEnd", true, -1200, 1000, 1000, -1200},
                      FadeCase{"InBeyond", true, -1200, 5000, 1000, -1200},
                      FadeCase{"InSilentStaysSilent", true, -7000, 500, 1000, -7000},
                      FadeCase{"InBeforeTheStart", true, 0, -16, 1000, -7000},
                      FadeCase{"OutHalfWay", false, -1000, 500, 1000, -2757},
                      FadeCase{"OutStart", false, -1000, 0, 1000, -1000},
                      FadeCase{"OutEnd", false, -1000, 1000, 1000, -7000},
                      FadeCase{"OutSilentStaysSilent", false, -7000, 300, 1000, -7000},
                      FadeCase{"OutBeforeTheStart", false, -1000, -16, 1000, -1000}),
    [](const auto& info) { return std::string(info.param.name); });

class EffectSeTest : public ContinualEffectsFixture<> {
protected:
    void SetUp() override {
        ContinualEffectsFixture<>::SetUp();
        // Other paths fail to open, which the test with gone.ogg relies on.
        sounds->files = {"se/rain.ogg", "se/bell.ogg"};
    }
    Effect_Se* Se(const std::string& id) { return EffectAs<Effect_Se>(id); }
    // Frames until the effect has the state; false when it never came.
    bool UntilState(Effect_Se* se, std::int32_t state) {
        // Tests wait for a state instead of counting frames, so they do not depend on how many
        // frames the start takes.
        return FramesUntil([&] { return se->GetState() == state; });
    }
    std::int32_t CtrlId(const std::string& id) { return Node(id)->GetLong("usr/ctrl_id"); }
};

TEST_F(EffectSeTest, StartsSilentPublishesItsHandleAndFadesInToItsVolume) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "0"}, {"fadein", "1000"}});
    Update();
    Effect_Se* se = Se("rain");
    ASSERT_NE(se, nullptr);
    ASSERT_TRUE(UntilState(se, Effect_Se::kFadingIn));
    ASSERT_EQ(sounds->sounds.size(), 1u);
    EXPECT_EQ(sounds->sounds[0].path, "se/rain.ogg");
    EXPECT_TRUE(sounds->sounds[0].loop);
    EXPECT_EQ(se->GetHandle(), 0);
    // The first sound has handle 0, so zero is a valid handle here and -1 is the value for none.
    EXPECT_EQ(CtrlId("rain"), 0);
    // The silent volume is set before the fade has moved, so the sound is not heard at full volume
    // at its start.
    EXPECT_EQ(sounds->Volumes(0), std::vector<std::int32_t>{-7000});
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), -4949);
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), 0);
    EXPECT_EQ(se->GetState(), Effect_Se::kPlaying);
}

// Marking the sound as ended and turning the page would restart a loop. The one-shot keeps its
// state and is not played a second time.
TEST_F(EffectSeTest, AOneShotIsNotLoopedAndStaysPlayingAfterItsSoundEnded) {
    Register("bell", "se", {{"file", "bell.ogg"}});
    Update();
    Effect_Se* se = Se("bell");
    ASSERT_TRUE(UntilState(se, Effect_Se::kPlaying));
    EXPECT_FALSE(sounds->sounds[0].loop);
    sounds->sounds[0].playing = false;
    NextPageUpdate();
    Frames(3);
    EXPECT_EQ(se->GetState(), Effect_Se::kPlaying);
    EXPECT_EQ(sounds->played.size(), 1u);
}

TEST_F(EffectSeTest, EndedItFadesOutFromTheVolumeReachedThenLeavesAndStops) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "-1000"}, {"fadeout", "1000"}});
    Update();
    // The test needs its own reference, because the effect can no longer be looked up by name once
    // it is unregistered, although it is still fading.
    ref_ptr<Effect_Se> se = Hold(Se("rain"));
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kPlaying));
    NextPage();
    Unregister("rain");
    Update();
    EXPECT_EQ(Effect("rain"), nullptr);
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kFadingOut));
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), -2757);
    EXPECT_TRUE(sounds->stops.empty());
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), -7000);
    // Silence and leaving are separate steps: the fade reaches -7000 first, and the frame after it
    // stops the sound and takes the effect out of its parent.
    Frame();
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
    EXPECT_FALSE(se->HasParent());
}

// The time set by the call replaces the 300 from the node. After 1499 of 1500 ms the volume is
// about -6993, just short of silence, so one more millisecond has to finish the fade.
TEST_F(EffectSeTest, AFadeOutTimeSetBeforeTheEndIsTheTimeOfTheFade) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "-1000"}, {"fadeout", "300"}});
    Update();
    ref_ptr<Effect_Se> se = Hold(Se("rain"));
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kPlaying));
    // What the stop command does before it removes the node.
    se->SetFadeOutTime(1500);
    NextPage();
    Unregister("rain");
    Update();
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kFadingOut));
    Frame(1499);
    EXPECT_GT(sounds->LastVolume(0), -7000);
    Frame(1);
    EXPECT_EQ(sounds->LastVolume(0), -7000);
    EXPECT_EQ(se->GetState(), Effect_Se::kIdle);
}

struct QuickEndCase {
    const char* name;
    EffectParams params;
};

class QuickEndTest : public EffectSeTest, public ::testing::WithParamInterface<QuickEndCase> {};

// Missing, empty, zero and non-numeric times all act as 0. The volume goes from -7000 to -300 with
// no value between. After the end two frames still leave it at -300, the third makes it silent and
// idle, and a fourth stops the sound and removes the effect.
TEST_P(QuickEndTest, WithoutFadeTimesTheVolumeJumpsAndTheEndTakesThreeFrames) {
    EffectParams params = GetParam().params;
    params.emplace_back("file", "rain.ogg");
    params.emplace_back("vol", "-300");
    Register("rain", "se_loop", params);
    Update();
    ref_ptr<Effect_Se> se = Hold(Se("rain"));
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kFadingIn));
    Frame();
    EXPECT_EQ(sounds->Volumes(0), (std::vector<std::int32_t>{-7000, -300}));
    NextPage();
    Unregister("rain");
    Update();
    Frames(2);
    EXPECT_EQ(sounds->LastVolume(0), -300);
    EXPECT_TRUE(se->HasParent());
    Frame();
    EXPECT_EQ(sounds->LastVolume(0), -7000);
    EXPECT_EQ(se->GetState(), Effect_Se::kIdle);
    Frame();
    EXPECT_FALSE(se->HasParent());
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
}

INSTANTIATE_TEST_SUITE_P(Nodes, QuickEndTest,
                         ::testing::Values(QuickEndCase{"ZeroTimes", {{"fadein", "0"}, {"fadeout", "0"}}},
                                           QuickEndCase{"NoTimes", {}},
                                           QuickEndCase{"EmptyTimes", {{"fadein", ""}, {"fadeout", ""}}},
                                           QuickEndCase{"TextTimes", {{"fadein", "soon"}, {"fadeout", "x1"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VolumeTextCase {
    const char* name;
    const char* text;
    std::int32_t expected;
};

class VolumeTextTest : public EffectSeTest, public ::testing::WithParamInterface<VolumeTextCase> {};

// Leading blanks are skipped and reading stops at the first character that is no decimal digit.
// "0x10" therefore gives 0 and not 16, and text without a leading number gives 0 as well.
TEST_P(VolumeTextTest, ReadsAsFarAsTheTextIsDecimal) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", GetParam().text}});
    Update();
    ASSERT_TRUE(UntilState(Se("rain"), Effect_Se::kPlaying));
    EXPECT_EQ(sounds->LastVolume(0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, VolumeTextTest,
                         ::testing::Values(VolumeTextCase{"Plain", "-2500", -2500},
                                           VolumeTextCase{"LeadingBlanks", "  -2500", -2500},
                                           VolumeTextCase{"Unit", "-2500dB", -2500},
                                           VolumeTextCase{"Hex", "0x10", 0}, VolumeTextCase{"Empty", "", 0},
                                           VolumeTextCase{"Word", "loud", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectSeTest, ASilentVolumeStaysSilentThroughTheFadeIn) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "-7000"}, {"fadein", "1000"}});
    Update();
    ASSERT_TRUE(UntilState(Se("rain"), Effect_Se::kPlaying));
    const std::vector<std::int32_t> volumes = sounds->Volumes(0);
    // The fade still runs its full time and sets the volume again and again, even though start and
    // target are equal.
    EXPECT_GT(volumes.size(), 10u);
    EXPECT_TRUE(std::all_of(volumes.begin(), volumes.end(), [](std::int32_t v) { return v == -7000; }));
}

// The open is tried once and then not repeated, while the effect goes through fade-in, playing and
// fade-out as usual. With a handle of -1 there is nothing to stop at the end.
TEST_F(EffectSeTest, AFileThatDoesNotOpenRunsThroughItsStatesSilently) {
    Register("gone", "se_loop", {{"file", "gone.ogg"}, {"fadein", "100"}});
    Update();
    ref_ptr<Effect_Se> se = Hold(Se("gone"));
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kPlaying));
    EXPECT_EQ(sounds->played, std::vector<std::string>{"se/gone.ogg"});
    EXPECT_EQ(se->GetHandle(), -1);
    EXPECT_EQ(CtrlId("gone"), -1);
    NextPage();
    Unregister("gone");
    Update();
    EXPECT_TRUE(FramesUntil([&] { return !se->HasParent(); }));
    EXPECT_TRUE(sounds->stops.empty());
}

TEST_F(EffectSeTest, ALoopThatStoppedPlayingStartsAgainWithItsFadeInOnTheNextPage) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "-500"}, {"fadein", "200"}});
    Update();
    Effect_Se* se = Se("rain");
    ASSERT_TRUE(UntilState(se, Effect_Se::kPlaying));
    // Still playing: a page goes by without a restart.
    NextPageUpdate();
    Frames(2);
    // One play so far shows that the page change alone does not restart a loop whose sound is
    // still running.
    EXPECT_EQ(sounds->played.size(), 1u);

    sounds->sounds[0].playing = false;
    NextPageUpdate();
    ASSERT_TRUE(UntilState(se, Effect_Se::kPlaying));
    ASSERT_EQ(sounds->played.size(), 2u);
    // The restart gets a new handle, and the published id has to follow it, or readers of the node
    // would address the ended sound.
    EXPECT_EQ(se->GetHandle(), 1);
    EXPECT_EQ(CtrlId("rain"), 1);
    const std::vector<std::int32_t> volumes = sounds->Volumes(1);
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(volumes.front(), -7000);
    EXPECT_EQ(volumes.back(), -500);
    // The second fade-in climbs from silence to -500 without a step back, so the restart does not
    // begin at the old volume.
    EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end()));
}

TEST_F(EffectSeTest, AfterALoadALoopStartsAgainAndAOneShotStaysSilentUntilItsEnd) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"fadein", "100"}});
    Register("bell", "se", {{"file", "bell.ogg"}});
    Update();
    Frames(3);
    NextPage();
    NewDirector();
    // Both sounds were stopped when the director was replaced, so any sound heard later must have
    // been started anew.
    ASSERT_EQ(sounds->stops.size(), 2u);
    const std::size_t playedBefore = sounds->played.size();
    Update();
    Effect_Se* rain = Se("rain");
    Effect_Se* bell = Se("bell");
    ASSERT_NE(rain, nullptr);
    ASSERT_NE(bell, nullptr);
    EXPECT_TRUE(UntilState(rain, Effect_Se::kPlaying));
    // Exactly one more play is allowed, and it is the loop. The one-shot exists as an effect but
    // stays idle with no handle.
    EXPECT_EQ(sounds->played.size(), playedBefore + 1);
    EXPECT_EQ(sounds->played.back(), "se/rain.ogg");
    EXPECT_EQ(bell->GetState(), Effect_Se::kIdle);
    EXPECT_EQ(CtrlId("bell"), -1);

    // Ended before it ever started: it leaves at once, without a sound.
    ref_ptr<Effect_Se> kept = Hold(bell);
    NextPage();
    Unregister("bell");
    Update();
    // One frame is enough, since an idle effect has no fade to run before it leaves.
    Frame();
    EXPECT_FALSE(kept->HasParent());
    EXPECT_EQ(sounds->played.size(), playedBefore + 1);
}

// The effect is held by the test and outlives its director, so it must drop its pointer and not
// write to a page through it. The sound is still stopped, and exactly once.
TEST_F(EffectSeTest, AnEffectFadingOutAfterItsDirectorWentTouchesNoPage) {
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"fadeout", "1000"}});
    Update();
    ref_ptr<Effect_Se> se = Hold(Se("rain"));
    ASSERT_TRUE(UntilState(se.Get(), Effect_Se::kPlaying));
    NextPage();
    Unregister("rain");
    Update();
    Frames(3);
    // The director goes while the sound fades out.
    director->Stop();
    director->Detach();
    director.Reset();
    Frames(3);
    EXPECT_EQ(se->GetDirector(), nullptr);
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
    // The fixture's director was released above, so a new one is started and attached to leave the
    // fixture with a running director again.
    director = ref_ptr<KLibScDirector>::New();
    director->Start();
    director->Attach(player.Get());
}

}  // namespace
