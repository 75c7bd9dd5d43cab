// The gallery's small parts: the completion percentage's count-up and marks,
// the tab button's pulsing overlay and the music player's track order.
#include <gtest/gtest.h>

#include "screens/gallery/chara_button_sprite.h"
#include "screens/gallery/memory_btn_control.h"
#include "screens/gallery/perc_sprite.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "tests/screens/gallery_fixture.h"
#include "ui/pt_button.h"

namespace gallery_widgets_test {

class GalleryWidgetsTest : public GalleryFixture {
protected:
    // The target has to be set before StartCount. Frame takes a point in time rather than a step,
    // and Frame(0) puts the start of the count at 0, so the times used in the tests are also the
    // time elapsed.
    ref_ptr<PercSprite> CountingPercent(std::int32_t target, std::int32_t duration) {
        auto percent = ref_ptr<PercSprite>::New(0);
        root->AddChild(percent.Get(), 103);
        percent->SetPercent(target);
        Frame(0);
        percent->StartCount(duration);
        return percent;
    }
};

TEST_F(GalleryWidgetsTest, ThePercentageCountsUpToItsTargetWithinTheCountTime) {
    // The speed belongs to the full range of 100, not to the target: 100 of 300 gives 100 * 100 /
    // 300 = 33, and a target of 45 is reached at 135. The count still runs until the duration is
    // exceeded, so 300 is running and 301 is idle. Targets are limited to 0 to 100.
    const struct {
        std::int32_t target;
        std::int32_t duration;
        std::uint32_t at;
        std::int32_t shown;
        std::int32_t countState;
        // The marks start when a count that reached 100 ends. One expected value serves both sets
        // of marks, which start together.
        std::int32_t markState;
    } cases[] = {
        {0, 300, 150, 0, PercSprite::kRunning, PercSprite::kIdle},
        {45, 300, 100, 33, PercSprite::kRunning, PercSprite::kIdle},
        {45, 300, 135, 45, PercSprite::kRunning, PercSprite::kIdle},
        {45, 300, 301, 45, PercSprite::kIdle, PercSprite::kIdle},
        {100, 300, 300, 100, PercSprite::kRunning, PercSprite::kIdle},
        {100, 300, 301, 100, PercSprite::kIdle, PercSprite::kRunning},
        {100, 0, 16, 100, PercSprite::kIdle, PercSprite::kRunning},
        {120, 0, 16, 100, PercSprite::kIdle, PercSprite::kRunning},
        {-5, 0, 16, 0, PercSprite::kIdle, PercSprite::kIdle},
    };
    for (const auto& c : cases) {
        const ref_ptr<PercSprite> percent = CountingPercent(c.target, c.duration);
        Frame(c.at);
        EXPECT_EQ(percent->GetShownValue(), c.shown) << c.target << " at " << c.at;
        EXPECT_EQ(percent->GetCountState(), c.countState) << c.target << " at " << c.at;
        EXPECT_EQ(percent->GetMarkState(), c.markState) << c.target << " at " << c.at;
        EXPECT_EQ(percent->GetMark2State(), c.markState) << c.target << " at " << c.at;
        // The old sprite leaves the root before the next case sets the time back to 0.
        percent->Detach();
        Frame(c.at);
    }
}

TEST_F(GalleryWidgetsTest, PlacesTheValueHasNotReachedStayBlank) {
    const ref_ptr<PercSprite> percent = CountingPercent(0, 300);
    // The last frame lies past the 300 of the count, so the upper places are shown to stay blank
    // after the end as well.
    for (std::uint32_t at : {16u, 150u, 400u}) Frame(at);
    // Digit 0 is the ones place. It has a picture even when the value is 0.
    EXPECT_EQ(PictureOf(percent->GetDigit(0)), Served("pic/parts/memory/digit.png"));
    EXPECT_EQ(PictureOf(percent->GetDigit(1)), nullptr);
    EXPECT_EQ(PictureOf(percent->GetDigit(2)), nullptr);
}

TEST_F(GalleryWidgetsTest, TheMarksOfACompleteTabPlayOnceAndHide) {
    // With a duration of 0 the count ends in the frame at 16, and the marks start there. That is
    // why the later times are written as 16 plus an offset.
    const ref_ptr<PercSprite> percent = CountingPercent(100, 0);
    Frame(16);
    ASSERT_EQ(percent->GetMarkState(), PercSprite::kRunning);
    Frame(16 + 500);
    EXPECT_TRUE(percent->GetMark(0)->IsVisible());
    EXPECT_GT(percent->GetMark(0)->GetOpacity(), 0);
    // The first set has ended 1101 after its start, the second set 1601 after it. Hiding is
    // checked one frame later.
    Frame(16 + 1101);
    EXPECT_EQ(percent->GetMarkState(), PercSprite::kEnded);
    Frame(16 + 1601);
    EXPECT_EQ(percent->GetMark2State(), PercSprite::kEnded);
    Frame(16 + 1700);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FALSE(percent->GetMark(k)->IsVisible());
        EXPECT_FALSE(percent->GetMark2(k)->IsVisible());
    }
}

TEST_F(GalleryWidgetsTest, TheOverlayOfTheCurrentTabPulsesAndFadesWhenSwitchedOff) {
    const auto button = ref_ptr<CharaButtonSprite>::New("s", 0, true);
    root->AddChild(button.Get(), 102);
    ASSERT_TRUE(button->HasOverlay());
    Frame(0);
    button->SetOn(true);
    Frame(0);  // the state image follows the on state, and the pulse starts
    ASSERT_EQ(button->GetPulseState(), 1);
    const struct {
        std::uint32_t at;
        // The points fit a cycle of 1600 that begins at half opacity: full at 400, gone at 1200,
        // half again at 1600 and full again at 2000, where the button is switched off below.
        std::int32_t opacity;
    } on[] = {{400, 255}, {1200, 0}, {1600, 128}};
    for (const auto& c : on) {
        Frame(c.at);
        EXPECT_NEAR(button->GetOverlay()->GetOpacity(), c.opacity, 1) << c.at;
    }
    button->SetOn(false);
    // The frame at 2000 notices the change and begins the fade. It starts from 255, is at half
    // after 40 and at 0 after 80, then stays there.
    Frame(2000);
    ASSERT_EQ(button->GetPulseState(), 0);
    const struct {
        std::uint32_t at;
        std::int32_t opacity;
    } off[] = {{2040, 127}, {2080, 0}, {3000, 0}};
    for (const auto& c : off) {
        Frame(c.at);
        EXPECT_NEAR(button->GetOverlay()->GetOpacity(), c.opacity, 1) << c.at;
    }
}

TEST_F(GalleryWidgetsTest, ACharacterWithoutAnOverlayPartShowsNone) {
    const auto button = ref_ptr<CharaButtonSprite>::New("x", 0, true);
    EXPECT_FALSE(button->HasOverlay());
    // Completing the tab does not bring in an overlay for a character that has no part for it.
    button->SetComplete();
    EXPECT_FALSE(button->HasOverlay());
}

TEST_F(GalleryWidgetsTest, TheMusicPlayerWrapsAroundItsTracksInNumberOrder) {
    AddTrack("1", "bgm01", "one");
    AddTrack("2", "bgm02", "two");
    AddTrack("5", "bgm05", "five");
    const auto player = ref_ptr<MemoryBtnControl>::New();
    EXPECT_EQ(player->GetCurrent(), 1);
    // Track numbers may have gaps. Next goes from 2 to 5 and from 5 round to 1, and going back
    // from 1 leads to 5 again.
    const struct {
        bool next;
        std::int32_t current;
    } steps[] = {{true, 2}, {true, 5}, {true, 1}, {false, 5}, {false, 2}};
    for (const auto& step : steps) {
        if (step.next) {
            player->Next();
        } else {
            player->Prev();
        }
        EXPECT_EQ(player->GetCurrent(), step.current);
    }
    // Just the last call is compared, because changing track also logs a stop and a volume call
    // before the play.
    EXPECT_EQ(music->calls.back(), "play music/bgm02 loop=1 in=0 out=0 start=0 looppos=-1");
    EXPECT_EQ(player->GetShownTitle(), "two");
    // While a track plays, Stop can be pressed and Play cannot. Stopping reverses this.
    EXPECT_FALSE(player->GetButton(MemoryBtnControl::kPlay)->IsEnable());
    EXPECT_TRUE(player->GetButton(MemoryBtnControl::kStop)->IsEnable());
}

TEST_F(GalleryWidgetsTest, WithoutTrackOneNothingPlaysButStopStillStops) {
    AddTrack("2", "bgm02", "two");
    const auto player = ref_ptr<MemoryBtnControl>::New();
    player->Play();
    player->Next();
    // The current number stays at 1 although no such track exists, and stepping does not move on
    // to track 2.
    player->Prev();
    EXPECT_TRUE(music->Plays().empty());
    EXPECT_EQ(player->GetCurrent(), 1);
    // Clearing the log first makes sure the stop seen below comes from this call.
    music->calls.clear();
    player->Stop(300);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop 300"}));
    EXPECT_TRUE(player->GetButton(MemoryBtnControl::kPlay)->IsEnable());
    EXPECT_FALSE(player->GetButton(MemoryBtnControl::kStop)->IsEnable());
}

TEST_F(GalleryWidgetsTest, TrackNamesAreReadAsLeadingNumbers) {
    AddTrack("7abc", "seven", "");
    AddTrack("0", "zero", "");
    AddTrack("x", "letter", "");
    const auto player = ref_ptr<MemoryBtnControl>::New();
    // "7abc" is read as 7, while "0" and "x" give no track. The ASSERT also guards the use of
    // begin() below.
    ASSERT_EQ(player->GetTracks().size(), 1u);
    EXPECT_EQ(player->GetTracks().begin()->first, 7);
    EXPECT_EQ(player->GetTracks().begin()->second.filename, "seven");
}

TEST_F(GalleryWidgetsTest, ATrackWithoutTitleKeepsThePreviousTitleAndPlaysAtItsVolume) {
    AddTrack("1", "bgm01", "first", 0);
    AddTrack("2", "bgm02", "", -1000);
    const auto player = ref_ptr<MemoryBtnControl>::New();
    // Calls made up to here are dropped, so the comparison covers Next alone.
    music->calls.clear();
    player->Next();
    EXPECT_EQ(player->GetShownTitle(), "first");
    // The order matters: the old track is stopped, then the volume is set, then the new track
    // starts, so it starts at its own level.
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop 300", "volume -1000",
                                                      "play music/bgm02 loop=1 in=0 out=0 start=0 looppos=-1"}));
}

TEST_F(GalleryWidgetsTest, OneButtonActsPerFrameInTheOrderPreviousPlayStopNext) {
    AddTrack("1", "bgm01", "one");
    AddTrack("2", "bgm02", "two");
    AddTrack("3", "bgm03", "three");
    const auto player = ref_ptr<MemoryBtnControl>::New();
    // The buttons are handled by the player's frame, so it has to be under the root.
    root->AddChild(player.Get(), 1);
    Frame();
    player->GetButton(MemoryBtnControl::kNext)->SetOn(true);
    player->GetButton(MemoryBtnControl::kPrev)->SetOn(true);
    Frame();
    // Previous is handled first and wraps from 1 to 3. Next stays on, so its press is not lost,
    // and the following frame takes it from 3 back to 1.
    EXPECT_EQ(player->GetCurrent(), 3);
    EXPECT_TRUE(player->GetButton(MemoryBtnControl::kNext)->IsOn());
    Frame();
    EXPECT_EQ(player->GetCurrent(), 1);
    EXPECT_FALSE(player->GetButton(MemoryBtnControl::kNext)->IsOn());
}

}  // namespace gallery_widgets_test
