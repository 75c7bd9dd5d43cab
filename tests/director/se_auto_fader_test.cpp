// The automatic mute of a continual sound while a character speaks: the
// speaker test, the fades down and back to the sound's own level, following
// a replaced target, and what it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "director/effects/effect_se.h"
#include "director/effects/se_auto_fader.h"
#include "tests/director/continual_effects_fixture.h"

namespace {

// One row of the table below: the text of speaking names, the name looked for, and whether it
// counts as speaking. The first field becomes the test's name suffix, so it must be unique and
// made of characters gtest allows there.
struct SpeakerCase {
    const char* name;
    const char* speakers;
    const char* trueName;
    bool speaks;
};

class SpeakerTest : public ::testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerTest, ANameMustEqualOneWholePiece) {
    EXPECT_EQ(IsAmongSpeakers(GetParam().speakers, GetParam().trueName), GetParam().speaks);
}

// The blank and "Part" rows show that neither trimming nor a prefix match takes place. In the last
// two rows the separator's bytes 0x81 0x97 straddle two characters; a plain byte search would cut
// there and wrongly yield the pieces 0x88 and 0x40.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpeakerTest,
    ::testing::Values(SpeakerCase{"SecondOfTwo", "太郎＠花子", "花子", true},
                      SpeakerCase{"FirstOfTwo", "花子＠太郎", "花子", true},
                      SpeakerCase{"TrailingBlank", "花子 ", "花子", false},
                      SpeakerCase{"TrailingSeparator", "花子＠", "花子", true},
                      SpeakerCase{"Alone", "花子", "花子", true}, SpeakerCase{"Part", "花子さん", "花子", false},
                      SpeakerCase{"Other", "太郎", "花子", false}, SpeakerCase{"NoSpeaker", "", "花子", false},
                      // A second byte 0x81 before a character led by 0x97 is
                      // no separator.
                      SpeakerCase{"NoSplitInsideCharacters", "\x88\x81\x97\x40", "\x88", false},
                      SpeakerCase{"NoSplitInsideCharactersTail", "\x88\x81\x97\x40", "\x40", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Handles count the sounds in starting order, so a test's first sound is 0.
class AutoMuteTest : public ContinualEffectsFixture<> {
protected:
    void SetUp() override {
        ContinualEffectsFixture<>::SetUp();
        sounds->files = {"se/rain.ogg"};
    }
    // The target sound and its mute for "花子", on a page where nobody speaks.
    void StartBoth(const char* vol, const char* fadeIn) {
        Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", vol}, {"fadein", fadeIn}});
        Register("mute", "se_auto_mute", {{"true_name", "花子"}, {"target_id", "rain"}});
        Update();
    }
    void WaitPlaying(const std::string& id) {
        Effect_Se* se = EffectAs<Effect_Se>(id);
        ASSERT_NE(se, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return se->GetState() == Effect_Se::kPlaying; }));
    }
    // The next page, with these speakers.
    void NextPageSpoken(const char* speakers) {
        // The name goes on the new page before Update runs the effects. An empty text writes
        // nothing, so that page has no speaker.
        NextPage();
        if (*speakers) Page()->SetString("text/true_name", speakers);
        Update();
    }
    // Counts writes rather than comparing levels, so writing the same level again shows up too.
    std::size_t Writes(std::int32_t handle) { return sounds->Volumes(handle).size(); }
};

TEST_F(AutoMuteTest, MutesWhileTheCharacterSpeaksAndRestoresWhenNot) {
    StartBoth("0", "0");
    WaitPlaying("rain");
    NextPageSpoken("太郎＠花子");
    // The frame that sees the change starts the fade from the volume then.
    Frame();
    // The whole fade takes 1000: half of it brings 0 to -3500, the rest to -7000.
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), -3500);
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), -7000);
    // A finished mute must hold its level, not start over.
    Frames(3);
    EXPECT_EQ(sounds->LastVolume(0), -7000);

    NextPageSpoken("太郎");
    Frame();
    Frame(500);
    // The way up passes its middle one above the way down's -3500; the check is exact, so a change
    // of rounding shows here.
    EXPECT_EQ(sounds->LastVolume(0), -3499);
    Frame(500);
    EXPECT_EQ(sounds->LastVolume(0), 0);
}

TEST_F(AutoMuteTest, WhileTheCharacterIsSilentTheTargetFadesInOnItsOwn) {
    StartBoth("-2000", "2000");
    WaitPlaying("rain");
    Frames(5);
    const std::vector<std::int32_t> volumes = sounds->Volumes(0);
    EXPECT_EQ(volumes.front(), -7000);
    EXPECT_EQ(volumes.back(), -2000);
    EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end()));
    // Only the target's own frames wrote: the start, the fade-in frames
    // and nothing once it plays.
    EXPECT_EQ(std::count(volumes.begin(), volumes.end(), -2000), 1);
    // The level to return to is the target's configured -2000, not the -7000 its fade-in begins
    // from, and the node holds the same number.
    EXPECT_EQ(EffectAs<SEAutoFader>("mute")->GetStartVolume(), -2000);
    EXPECT_EQ(Node("mute")->GetLong("usr/start_vol"), -2000);
}

TEST_F(AutoMuteTest, RestoresToTheTargetsOwnLevelThenLeavesItsFadeOutAlone) {
    StartBoth("-2000", "0");
    WaitPlaying("rain");
    NextPageSpoken("花子");
    Frame();
    Frame(1000);
    EXPECT_EQ(sounds->LastVolume(0), -7000);
    NextPageSpoken("");
    Frame();
    Frame(1000);
    EXPECT_EQ(sounds->LastVolume(0), -2000);
    const std::size_t restored = Writes(0);
    Frames(5);
    // Once the level is restored the mute stops writing, which leaves the volume to the sound
    // itself.
    EXPECT_EQ(Writes(0), restored);

    // The script stops the sound: its fade-out runs to silence undisturbed.
    ref_ptr<Effect_Se> rain = Hold(EffectAs<Effect_Se>("rain"));
    // The held reference keeps the effect alive after Unregister, so its parent can still be asked
    // for.
    rain->SetFadeOutTime(500);
    NextPage();
    Unregister("rain");
    Update();
    ASSERT_TRUE(FramesUntil([&] { return !rain->HasParent(); }));
    std::vector<std::int32_t> fade = sounds->Volumes(0);
    // Drops the writes up to the restore, since the earlier mute and restore would break the order
    // checked next.
    fade.erase(fade.begin(), fade.begin() + static_cast<std::ptrdiff_t>(restored));
    ASSERT_GE(fade.size(), 3u);
    // Sorted when read backwards means the level never rises; a mute still pulling towards -2000
    // would break that.
    EXPECT_TRUE(std::is_sorted(fade.rbegin(), fade.rend()));
    EXPECT_EQ(fade.back(), -7000);
}

TEST_F(AutoMuteTest, EndedWhileMutedItPutsTheTargetBackToItsLevel) {
    StartBoth("-1500", "0");
    WaitPlaying("rain");
    NextPageSpoken("花子");
    Frame();
    Frame(1000);
    ASSERT_EQ(sounds->LastVolume(0), -7000);
    NextPage();
    // The character goes on speaking, so the return to -1500 can come from the mute's end alone.
    // One frame is enough: this is a jump, not a fade.
    Page()->SetString("text/true_name", "花子");
    Unregister("mute");
    Update();
    Frame();
    EXPECT_EQ(sounds->LastVolume(0), -1500);
    const std::size_t writes = Writes(0);
    Frames(3);
    EXPECT_EQ(Writes(0), writes);
}

// Counterpart of the test above: with the level already at its own value, ending the mute must not
// write it again.
TEST_F(AutoMuteTest, EndedWhileRestoredItWritesNothing) {
    StartBoth("-1500", "0");
    WaitPlaying("rain");
    const std::size_t writes = Writes(0);
    NextPage();
    Unregister("mute");
    Update();
    Frames(3);
    EXPECT_EQ(Writes(0), writes);
}

TEST_F(AutoMuteTest, FollowsATargetReplacedByANewEffectOfTheSameId) {
    // The 200 fade-out keeps the old sound around while its replacement starts, so both exist
    // under one id for a while.
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"fadeout", "200"}});
    Register("mute", "se_auto_mute", {{"true_name", "花子"}, {"target_id", "rain"}});
    Update();
    WaitPlaying("rain");
    ref_ptr<Effect_Se> old = Hold(EffectAs<Effect_Se>("rain"));
    NextPageSpoken("花子");
    Frame();
    Frame(1000);
    NextPage();
    Page()->SetString("text/true_name", "花子");
    Register("rain", "se_loop", {{"file", "rain.ogg"}, {"vol", "0"}, {"fadein", "0"}});
    Update();
    WaitPlaying("rain");
    Frames(2);
    ASSERT_EQ(sounds->sounds.size(), 2u);
    // The new sound has level 0 and no fade-in, so -7000 on handle 1 can come from the mute alone.
    EXPECT_EQ(sounds->LastVolume(1), -7000);
    // The old sound's end leaves the new one's handle in the node.
    ASSERT_TRUE(FramesUntil([&] { return !old->HasParent(); }));
    EXPECT_EQ(Node("rain")->GetLong("usr/ctrl_id"), 1);
    // Just the old handle is stopped; the replacement plays on.
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
}

TEST_F(AutoMuteTest, ATargetThatIsMissingOrSilentIsLeftAlone) {
    sounds->files.insert("se/bell.ogg");
    Register("mute", "se_auto_mute", {{"true_name", "花子"}, {"target_id", "nothing"}});
    Register("bell", "se", {{"file", "bell.ogg"}});
    Register("mute2", "se_auto_mute", {{"true_name", "花子"}, {"target_id", "bell"}});
    Update();
    WaitPlaying("bell");
    // The bell's handle has run out while its effect is still registered: a target that exists but
    // is silent.
    sounds->sounds[0].playing = false;
    const std::size_t writes = Writes(0);
    NextPageSpoken("花子");
    Frames(5);
    // Long enough for a full fade, so a mute that did act on the bell would have written by now.
    Frame(1000);
    EXPECT_EQ(Writes(0), writes);
}

}  // namespace
