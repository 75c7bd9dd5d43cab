// The song scene under the real root job: a music manager whose position
// the test sets, a keyboard whose "any key" the test presses, and the lyric
// and event pictures made in memory. Frames run at the clock times the
// test gives, so the scene's time and the fades are exact.
#include "screens/song_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/director/director_test_support.h"
#include "tests/screens/interface_scope.h"
#include "tests/sprite/layered_picture_support.h"
#include "tests/ui/ui_frame_fixture.h"

namespace song_scene_test {

constexpr std::int32_t kCellWidth = 40;
constexpr std::int32_t kCellHeight = 4;
constexpr std::int32_t kLines = 21;

// Each call is written down as one string, so a test can compare the call, its arguments and their
// order in a single expectation. The position is a plain field, which lets a test move it forward,
// hold it or drop it back to 0.
class PositionedMusic final : public NullMusicMng {
public:
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t fadeIn, std::uint32_t fadeOut, std::int32_t start,
                     std::int32_t) override {
        // The numbers after the name are loop, fade in, fade out and start, and a bool prints as 0
        // or 1. The last argument has no name here and is not recorded, so no test checks it.
        calls.push_back("PlayFile " + std::string(name) + " " + std::to_string(loop) + " " + std::to_string(fadeIn) +
                        " " + std::to_string(fadeOut) + " " + std::to_string(start));
        return S_OK;
    }
    HRESULT Stop(std::uint32_t fadeOut) override {
        calls.push_back("Stop " + std::to_string(fadeOut));
        return S_OK;
    }
    std::int32_t GetPosition() override { return position; }

    std::vector<std::string> calls;
    std::int32_t position = 0;
};

// The flag is a level, not an edge: it answers true until somebody clears it. SceneFrame clears it
// after each frame, so a press there lasts for one frame.
class AnyKey final : public NullInput {
public:
    bool IsAnyPressed() override { return pressed; }
    bool pressed = false;
};

ref_ptr<IKBg> LyricPicture() {
    ref_ptr<IKBg> picture = NewPicture(kCellWidth, kCellHeight * kLines, true);
    SetPattern(*picture, kCellWidth, kCellHeight, kLines);
    return picture;
}

// Bases are built from left to right and destroyed in reverse. With the two swapped,
// UiFrameFixture would be built while this test's interface manager did not exist yet.
class SongSceneTest : private InterfaceScope, public UiFrameFixture {
protected:
    SongSceneTest() {
        // Members are initialized before the constructor body runs, so pictures already exists
        // here. Both pictures are stored under the names the classes themselves publish, and this
        // must be done before a test builds a band or a scene.
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        pictures->files[std::string(KashiSprite::kLyricPicture)] = LyricPicture();
        pictures->files[std::string(SongScene::kEventPicture)] = NewPicture(64, 36, false);
    }
    ~SongSceneTest() override {
        // The children leave the root first, while the picture manager is still registered and
        // alive. The registration is then cleared before the pictures member is released, so no
        // entry for it outlives the fixture.
        root->Clear();
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
    }

    // The source rectangle a cell sprite shows for that line.
    KLibRect CellRect(std::int32_t line) {
        // The expected rectangle comes from a second sprite given the same picture and line, so
        // the tests compare lines without repeating how cells are laid out in the picture.
        ref_ptr<KLibSpriteBg> probe = ref_ptr<KLibSpriteBg>::New();
        probe->SetBgPattern(pictures->files[std::string(KashiSprite::kLyricPicture)].Get(), line);
        KLibRect rect;
        probe->GetSourceRect(&rect);
        return rect;
    }
    static KLibRect Shown(KLibSpriteBg* cell) {
        KLibRect rect;
        cell->GetSourceRect(&rect);
        return rect;
    }

    // One scene frame at the clock time, the music at its position.
    bool SceneFrame(SongScene& scene, std::uint32_t clockMs, std::int32_t musicMs, bool key = false) {
        // The position and the key must be set before the frame runs, since both the root's frame
        // and AfterFrame may read them. The same clock time goes to both calls, and a result of
        // false means that the scene has ended.
        music->position = musicMs;
        keys->pressed = key;
        Frame(clockMs);
        const bool goesOn = scene.AfterFrame(static_cast<std::int32_t>(clockMs));
        keys->pressed = false;
        return goesOn;
    }

    ref_ptr<MapBgMng> pictures = ref_ptr<MapBgMng>::New();
    ref_ptr<PositionedMusic> music = ref_ptr<PositionedMusic>::New();
    ref_ptr<AnyKey> keys = ref_ptr<AnyKey>::New();
};

TEST(KashiSpriteFades, OpacityFollowsTheFadeClock) {
    struct Case {
        std::int32_t ms;
        std::uint8_t in;
        std::uint8_t out;
    };
    // Both directions round down over 600 ms: 300 * 255 / 600 = 127.5 gives 127 for each, so
    // fading out is not simply 255 minus fading in. At 599 ms the two are 254.575 and 0.425, which
    // become 254 and 0. Times below 0 and above 600 hold the end values.
    for (const Case& c : std::vector<Case>{
             {-5, 0, 255}, {0, 0, 255}, {1, 0, 254}, {300, 127, 127}, {599, 254, 0}, {600, 255, 0}, {5000, 255, 0}}) {
        EXPECT_EQ(KashiSprite::FadeInOpacity(c.ms), c.in) << c.ms;
        EXPECT_EQ(KashiSprite::FadeOutOpacity(c.ms), c.out) << c.ms;
    }
}

TEST_F(SongSceneTest, LinesFadeInOverThePreviousOneAtTheSamePlace) {
    ref_ptr<KashiSprite> band = ref_ptr<KashiSprite>::New();
    root->AddChild(band.Get(), 10);
    Frame(1000);

    // A hide with no line shown changes nothing.
    band->ShowLine(KashiSprite::kNoLine);
    Frame(1100);
    EXPECT_FALSE(band->GetIncoming()->IsVisible());
    EXPECT_FALSE(band->GetOutgoing()->IsVisible());

    // The first line only fades in.
    band->ShowLine(3);
    // The clock time is repeated after ShowLine so that the fade starts at exactly 1100. The frame
    // at 1400 is then 300 ms in, and 300 * 255 / 600 gives 127.
    Frame(1100);
    Frame(1400);
    EXPECT_TRUE(band->GetIncoming()->IsVisible());
    EXPECT_EQ(band->GetIncoming()->GetOpacity(), 127);
    EXPECT_TRUE(SameRect(Shown(band->GetIncoming()), CellRect(3)));
    EXPECT_FALSE(band->GetOutgoing()->IsVisible());

    // The next line comes in while the first goes out, over the same 600 ms.
    Frame(2000);
    band->ShowLine(4);
    Frame(2000);
    Frame(2300);
    EXPECT_EQ(band->GetIncoming()->GetOpacity(), 127);
    EXPECT_TRUE(SameRect(Shown(band->GetIncoming()), CellRect(4)));
    EXPECT_TRUE(band->GetOutgoing()->IsVisible());
    EXPECT_EQ(band->GetOutgoing()->GetOpacity(), 127);
    EXPECT_TRUE(SameRect(Shown(band->GetOutgoing()), CellRect(3)));
    // Equal positions matter because the two sprites cross-fade: with a difference the text would
    // appear to jump while one line replaces the other.
    EXPECT_EQ(band->GetIncoming()->GetPositionPtr()->x, band->GetOutgoing()->GetPositionPtr()->x);
    EXPECT_EQ(band->GetIncoming()->GetPositionPtr()->y, band->GetOutgoing()->GetPositionPtr()->y);

    // A hide takes the incoming line away at once and fades it out.
    Frame(3000);
    band->ShowLine(KashiSprite::kNoLine);
    Frame(3000);
    EXPECT_FALSE(band->GetIncoming()->IsVisible());
    EXPECT_EQ(band->GetOutgoing()->GetOpacity(), 255);
    EXPECT_TRUE(SameRect(Shown(band->GetOutgoing()), CellRect(4)));
    // This is 700 ms after the hide, past the end of the fade. The outgoing sprite stays visible
    // with opacity 0, so a caller cannot use IsVisible to learn whether the fade has finished.
    Frame(3700);
    EXPECT_TRUE(band->GetOutgoing()->IsVisible());
    EXPECT_EQ(band->GetOutgoing()->GetOpacity(), 0);
    EXPECT_EQ(band->GetCurrentLine(), KashiSprite::kNoLine);
}

TEST(SongCueMapTest, OnlyTheLatestPassedCueShowsAndEveryPassedOneGoes) {
    struct Case {
        std::int32_t t;
        bool any;
        std::int32_t line;
        std::size_t remaining;
    };
    SongCueMap cues;
    // The cases share one cue map and must stay in this order, because every call uses up the cues
    // it passes. The step to 50000 takes two entries, 32 to 30, and the step to 80000 takes six,
    // 30 to 24, yet each reports a single line.
    for (const Case& c : std::vector<Case>{
             {12516, false, 0, 33},  // strictly after the start only
             {12517, true, 0, 32},
             {12600, false, 0, 32},
             {50000, true, 1, 30},  // the hide of cue 2 passed in the same frame
             {80000, true, 6, 24},  // a stall over cues 4 to 9: no stepping back
             {249233, true, KashiSprite::kNoLine, 0},
             {300000, false, 0, 0}}) {
        // 99 is not an expected line in these cases, so a call that returns true without writing
        // its result is noticed. When nothing has started the value is not compared.
        std::int32_t line = 99;
        EXPECT_EQ(cues.TakeStarted(c.t, line), c.any) << c.t;
        if (c.any) {
            EXPECT_EQ(line, c.line) << c.t;
        }
        EXPECT_EQ(cues.Remaining(), c.remaining) << c.t;
    }
}

TEST(SongClockTest, FollowsTheMusicWhileItMovesAndTheFrameClockOnceItStalls) {
    struct Step {
        std::int32_t music;
        std::int32_t frames;
        std::int32_t t;
    };
    // Each run uses a fresh clock, and its steps build on one another. In the last run the drop
    // from 59000 to 0 at frame time 61000 is itself a change of position, so the 2000 ms of
    // standstill count from there: 62999 still gives 59000 and 63000 switches over. The time does
    // not step back in between.
    const std::vector<std::pair<const char*, std::vector<Step>>> runs{
        {"normal playback keeps the music's timing",
         {{0, 0, 0}, {100, 150, 100}, {2500, 3000, 2500}, {5200, 5000, 5200}}},
        {"no sound: after 2000 ms of frames the frame clock",
         {{0, 0, 0}, {0, 1999, 0}, {0, 2000, 2000}, {0, 6000, 6000}}},
        {"a song that ends early: the time reached, then the frame clock",
         {{59000, 60000, 59000}, {0, 61000, 59000}, {0, 62999, 59000}, {0, 63000, 63000}}},
    };
    for (const auto& [name, steps] : runs) {
        SongClock clock;
        for (const Step& step : steps)
            EXPECT_EQ(clock.Next(step.music, step.frames), step.t) << name << " at " << step.frames;
    }
}

TEST_F(SongSceneTest, StartsTheSongOverThePictureWithTheBandAbove) {
    SongScene scene(music.Get(), keys.Get(), root.Get());
    Frame(0);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"PlayFile music/song01 0 0 0 0"}));
    EXPECT_EQ(scene.GetPicture()->GetParent(), root.Get());
    // The keys give the drawing order: the picture at 0 lies below the band at 10.
    EXPECT_EQ(scene.GetPicture()->GetKey(), 0);
    EXPECT_EQ(scene.GetBand()->GetParent(), root.Get());
    EXPECT_EQ(scene.GetBand()->GetKey(), 10);
    // The starting values differ from the expected position, so a call that leaves its outputs
    // unwritten fails the test.
    std::int32_t x = -1;
    std::int32_t y = -1;
    scene.GetBand()->GetPositionXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 820);
}

TEST_F(SongSceneTest, AKeySkipsOnlyAfterFiveSecondsOfSong) {
    struct Case {
        std::int32_t music;
        bool ends;
    };
    // The limit is exclusive, as 5000 itself does not end the scene. The key frame runs at clock
    // time 100 in each case, which shows that the song's time decides and not the frame clock.
    for (const Case& c : std::vector<Case>{{4000, false}, {5000, false}, {6000, true}}) {
        music->calls.clear();
        {
            SongScene scene(music.Get(), keys.Get(), root.Get());
            SceneFrame(scene, 0, 0);
            EXPECT_EQ(!SceneFrame(scene, 100, c.music, true), c.ends) << c.music;
        }
        // The scene has left its block by now. The Stop is expected in the cases where the key was
        // ignored as well, so it must come with the scene's destruction and not only with a skip.
        EXPECT_EQ(music->calls.back(), "Stop 4000") << c.music;
        root->Clear();
    }
}

TEST_F(SongSceneTest, WithoutAKeyTheSceneEndsPastTheLastCueWithTheLastLineGone) {
    SongScene scene(music.Get(), keys.Get(), root.Get());
    std::uint32_t clockMs = 0;
    std::int32_t musicMs = 0;
    // The last round runs at 263750 and leaves both counters at 264000. The frame after the loop
    // then sets the music to 263928, just past the limit the loop stays under. ASSERT_TRUE stops
    // at the first early end instead of reporting every later frame.
    while (musicMs <= 263927) {
        ASSERT_TRUE(SceneFrame(scene, clockMs, musicMs)) << musicMs;
        clockMs += 250;
        musicMs += 250;
    }
    EXPECT_FALSE(SceneFrame(scene, clockMs, 263928));
    EXPECT_EQ(scene.GetBand()->GetCurrentLine(), KashiSprite::kNoLine);
    EXPECT_FALSE(scene.GetBand()->GetIncoming()->IsVisible());
    EXPECT_EQ(scene.GetBand()->GetOutgoing()->GetOpacity(), 0);
    EXPECT_TRUE(SameRect(Shown(scene.GetBand()->GetOutgoing()), CellRect(20)));
}

TEST_F(SongSceneTest, ASongThatNeverPlaysStillLetsAKeyEndTheScene) {
    SongScene scene(music.Get(), keys.Get(), root.Get());
    // The position stays at 0, so after 2000 ms the scene's time is the frame clock. The key at
    // 4500 comes before five seconds have passed and must be ignored, or the assertion fails in
    // that frame.
    for (std::uint32_t ms = 0; ms <= 5000; ms += 500) ASSERT_TRUE(SceneFrame(scene, ms, 0, ms == 4500)) << ms;
    EXPECT_EQ(scene.GetTime(), 5000);
    // The first cue came by the frame clock too.
    EXPECT_TRUE(SceneFrame(scene, 12600, 0));
    EXPECT_EQ(scene.GetBand()->GetCurrentLine(), 0);
    // The same key now ends the scene: 12700 on the frame clock is past the five seconds although
    // the music has not moved.
    EXPECT_FALSE(SceneFrame(scene, 12700, 0, true));
}

}  // namespace song_scene_test
