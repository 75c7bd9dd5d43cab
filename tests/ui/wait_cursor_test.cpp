// The wait cursor: the waiting animation, the auto-play animation while
// auto-play runs, the frame timing scaled by the auto-play speed, and the
// patterns kept across switches.
#include "ui/wait_cursor.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kernel/counter.h"
#include "kernel/frame_activity.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "scenario/scenario_player.h"

namespace wait_cursor_test {

// Hands out the pictures it holds by name.
class PictureShelf final : public StubBgMng {
public:
    // The request is recorded before the lookup, so loads counts failed attempts too. An unknown
    // name returns E_FAIL and leaves the output untouched; a found picture gets a reference of its
    // own for the caller.
    HRESULT Load(const char* name, IKBg** out, std::int32_t flags) override {
        loads.emplace_back(name);
        lastFlags = flags;
        const auto found = pictures.find(name);
        if (found == pictures.end()) return E_FAIL;
        *out = found->second.Get();
        (*out)->AddRef();
        return S_OK;
    }

    std::map<std::string, ref_ptr<IKBg>> pictures;
    std::vector<std::string> loads;
    std::int32_t lastFlags = 0;
};

// A strip of square cells with one "pat" entry per option given.
ref_ptr<IKBg> AnimationStrip(std::int32_t side, std::int32_t cells, const std::vector<std::string>& pats) {
    ref_ptr<IKBg> picture = MakeStrip(side, side, cells);
    // The number of entries is independent of the number of cells, so a strip can have cells but
    // no timing at all, as waitcur_auto2.png does.
    for (std::size_t i = 0; i < pats.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i);
        // Entry n covers cell n: with a side of 10, entry 2 gets the rectangle (20, 0, 30, 10).
        // The option text carries the duration.
        AddLayer(*picture, "pat", n, KLibRect{side * n, 0, side * (n + 1), side}, pats[i]);
    }
    return picture;
}

class WaitCursorTest : public ::testing::Test {
protected:
    WaitCursorTest() {
        // The odd spellings are deliberate input for the number reader: " 50" has to count as 50
        // and "200x" as 200, as the step table of the first test shows.
        shelf->pictures["parts/frame/waitcur.png"] = AnimationStrip(10, 4, {"100", " 50", "200x", "100"});
        shelf->pictures["parts/frame/waitcur_auto.png"] = AnimationStrip(12, 3, {"40", "40", "40"});
        shelf->pictures["parts/frame/waitcur_auto2.png"] = AnimationStrip(14, 2, {});
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, shelf.Get());
        SetScenarioPlayerForTests(player.Get());
        clock->SetTime(0);
        // Built last, when the clock, the picture service and the player are all in place.
        cursor = ref_ptr<AvgWaitCursor>::New();
    }
    ~WaitCursorTest() override {
        // The cursor goes first, while the services it works with are still registered.
        cursor.Reset();
        SetScenarioPlayerForTests(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // The cursor's frame at the clock time: its work, then its tree changes.
    void Frame(std::uint32_t ms) {
        clock->SetTime(ms);
        cursor->Exec();
        cursor->Update();
    }

    // Lists the children in tree order. A child that is not a KLibSpriteBg becomes a null entry
    // instead of being skipped, so the size still counts every child. The handle must be closed
    // with EndEnumChildren.
    std::vector<KLibSpriteBg*> Shown() {
        std::vector<KLibSpriteBg*> sprites;
        KLibJob::EnumHandle* handle = cursor->EnumChildren();
        while (KLibJob* child = cursor->NextChild(handle)) sprites.push_back(dynamic_cast<KLibSpriteBg*>(child));
        cursor->EndEnumChildren(handle);
        return sprites;
    }

    // The cell a sprite of the cursor shows, from its source rectangle.
    static std::int32_t CellOf(KLibSpriteBg* sprite) {
        KLibRect source;
        sprite->GetSourceRect(&source);
        const std::int32_t width = source.right - source.left;
        // A source of (20, 0, 30, 10) gives 20 / 10 = cell 2. An empty rectangle gives -1, which
        // also avoids a division by zero.
        return width > 0 ? source.left / width : -1;
    }

    // Only stores the setting; the cursor picks it up during the next Frame.
    void SetAutoPlay(std::int32_t state) { player->system->SetLong("avg/auto_play/state", state); }

    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    ref_ptr<PictureShelf> shelf = ref_ptr<PictureShelf>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<AvgWaitCursor> cursor;
};

TEST_F(WaitCursorTest, WaitingAnimationStepsThroughItsFrames) {
    Frame(0);
    EXPECT_EQ(cursor->GetPatternId(), AvgWaitCursor::kPatternWait);
    const std::vector<KLibSpriteBg*> sprites = Shown();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(shelf->lastFlags, 5);
    EXPECT_EQ(cursor->GetSizePtr()->width, 10);
    // Its picture changes only on steps it tells the frame step of ahead.
    EXPECT_TRUE(sprites[0]->ChangesOnSchedule());
    struct Step {
        std::uint32_t ms;
        std::int32_t cell;
        // When the frame step hears the next picture is due, the frame that
        // steps included.
        std::uint32_t dueInMs;
    };
    // Durations 100, 50, 200, 100; a frame ends once its time is exceeded.
    const Step steps[] = {{0, 0, 101},   {100, 0, 1}, {101, 1, 51},  {151, 1, 1},
                          {152, 2, 201}, {352, 2, 1}, {353, 3, 101}, {453, 3, 1},
                          {454, 0, 101}, {554, 0, 1}, {555, 1, 51}};
    // Throws away what the Frame(0) above reported, so the first step is measured on its own.
    frame_activity::Take();
    for (const Step& step : steps) {
        Frame(step.ms);
        EXPECT_EQ(CellOf(sprites[0]), step.cell) << step.ms;
        EXPECT_EQ(frame_activity::Take().dueInMs, step.dueInMs) << step.ms;
    }
}

TEST_F(WaitCursorTest, AutoPlayStacksItsPatternAndTheWaitingOneResumesWhereItStopped) {
    Frame(0);
    Frame(101);
    // The clock values 0, 101 and 152 are just past the 100 ms and 50 ms durations, which brings
    // the waiting animation to cell 2.
    Frame(152);
    ASSERT_EQ(Shown().size(), 1u);
    KLibSpriteBg* waiting = Shown()[0];
    ASSERT_EQ(CellOf(waiting), 2);

    SetAutoPlay(1);
    Frame(160);
    EXPECT_EQ(cursor->GetPatternId(), AvgWaitCursor::kPatternAutoPlay);
    const std::vector<KLibSpriteBg*> stacked = Shown();
    ASSERT_EQ(stacked.size(), 3u);
    // The auto-play stack uses sprites of its own, even for the picture it shares with the waiting
    // pattern. That is why the waiting sprite can keep its place.
    for (KLibSpriteBg* sprite : stacked) EXPECT_NE(sprite, waiting);
    EXPECT_EQ(cursor->GetSizePtr()->width, 10);  // the first picture of the stack

    SetAutoPlay(0);
    Frame(170);
    ASSERT_EQ(Shown().size(), 1u);
    // The same sprite object returns, still at its cell, so switching patterns sets sprites aside
    // and does not rebuild them.
    EXPECT_EQ(Shown()[0], waiting);
    EXPECT_EQ(CellOf(waiting), 2);
    // One load for the waiting pattern and three for the auto-play stack. Going back to waiting
    // loads nothing.
    EXPECT_EQ(shelf->loads.size(), 4u);  // each pattern built once

    SetAutoPlay(1);
    Frame(180);
    EXPECT_EQ(Shown(), stacked);
}

TEST_F(WaitCursorTest, AutoPlaySpeedScalesTheFrameTimes) {
    struct Case {
        std::int32_t setting;
        std::uint32_t holds;  // the last elapsed time at which the first frame still shows
    };
    // The results fit a speed five above the setting. Setting 0 keeps the 40 ms of the picture, 5
    // stretches it to 72 as speed 10 does, and -5 cuts it to 8, a fifth.
    const Case cases[] = {{0, 40}, {5, 72}, {-5, 8}};
    for (const Case& c : cases) {
        // A new cursor for each case, so its animation starts afresh at 1000 and does not carry
        // over the frame reached by the previous case.
        cursor = ref_ptr<AvgWaitCursor>::New();
        player->config->SetLong("control/autoplay_speed", c.setting);
        SetAutoPlay(1);
        Frame(1000);
        ASSERT_EQ(Shown().size(), 3u);
        // Index 1 is the strip with three 40 ms entries; index 2 is the one without entries.
        KLibSpriteBg* autoSprite = Shown()[1];
        Frame(1000 + c.holds);
        EXPECT_EQ(CellOf(autoSprite), 0) << c.setting;
        Frame(1000 + c.holds + 1);
        EXPECT_EQ(CellOf(autoSprite), 1) << c.setting;
        EXPECT_EQ(CellOf(Shown()[2]), 0) << c.setting;  // no "pat" entries: never animated
    }
}

TEST(WaitCursorTiming, ScaledDurationsSaturate) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t duration, speed, scaled;
    };
    // The ordinary rows agree with (20 + 16 x speed) percent: speed 10 gives 180 percent, so 40
    // becomes 72. Results beyond the 32-bit range stop at its limits with the sign kept, and zero
    // or negative durations scale like others.
    const Case cases[] = {
        {100, 5, 100}, {100, 10, 180}, {100, 0, 20}, {40, 10, 72}, {0, 10, 0},
        {kMax, kMax, kMax}, {kMax, kMin, kMin}, {-100, 5, -100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvgWaitCursor::ScaledDuration(c.duration, c.speed), c.scaled) << c.duration << " " << c.speed;
}

TEST_F(WaitCursorTest, AnExtremeSpeedSettingHoldsTheFrameWithoutOverflow) {
    player->config->SetLong("control/autoplay_speed", std::numeric_limits<std::int32_t>::max());
    SetAutoPlay(1);
    Frame(0);
    KLibSpriteBg* autoSprite = Shown()[1];
    // The scaled duration stops at the 32-bit maximum, far above 100000 ms, so the first cell
    // still shows. A wrapped negative value would have stepped on at once.
    Frame(100000);
    EXPECT_EQ(CellOf(autoSprite), 0);
}

TEST_F(WaitCursorTest, AnUnknownPatternLeavesTheCursorWithoutSprites) {
    cursor->SetSize(3, 4);
    EXPECT_EQ(cursor->GetSizePtr()->width, 3);
    EXPECT_EQ(cursor->GetSizePtr()->height, 4);
    // An unknown pattern must not even ask for a picture, so the list of loads stays empty as
    // well.
    cursor->SetPattern(7);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(shelf->loads.empty());
}

TEST_F(WaitCursorTest, WithoutAPlayerTheCursorWaits) {
    SetScenarioPlayerForTests(nullptr);
    Frame(0);
    EXPECT_EQ(cursor->GetPatternId(), AvgWaitCursor::kPatternWait);
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(WaitCursorTest, MissingPicturesGiveEmptySpritesThatDoNotAnimate) {
    // Every Load now fails. The pattern still gets its sprite, and 5000 ms is far past the 450 ms
    // cycle, so a later frame has to cope with a sprite that has no picture.
    shelf->pictures.clear();
    Frame(0);
    ASSERT_EQ(Shown().size(), 1u);
    Frame(5000);
    EXPECT_EQ(Shown().size(), 1u);
}

}  // namespace wait_cursor_test
