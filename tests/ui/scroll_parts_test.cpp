// A list's scroll parts under the real root job: the arrow that repeats
// while held, and the thumb that sizes itself to the view's share, maps
// values to track positions both ways, sends the value under it while
// dragged and centres a grip showing its own looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/button_pictures.h"
#include "tests/ui/ui_frame_fixture.h"
#include "ui/push_repeat_pt_button.h"
#include "ui/scroll_pick.h"

namespace scroll_parts_test {

// These bits mark the frame in which the button goes down or up. A frame with 0 between them means
// no change, so the button counts as still held.
constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;

// Sets the name alone. The index keeps its default of -1, which the checks on sent records rely
// on.
AvgUICallbackStatus Record(const char* name) {
    AvgUICallbackStatus record;
    record.name = name;
    return record;
}

TEST(UiCallbackStatus, StartsEmptyWithoutAnItem) {
    const AvgUICallbackStatus record;
    EXPECT_TRUE(record.name.empty());
    EXPECT_TRUE(record.strings.empty());
    EXPECT_TRUE(record.values.empty());
    EXPECT_EQ(record.index, -1);
}

// Makes the grip sprites accessible to the tests.
class ScrollPickProbe final : public AvgScrollPick {
public:
    using AvgScrollPick::AvgScrollPick;
    using AvgScrollPick::Grip;
    using AvgScrollPick::GripOverlay;
};

class ScrollPartsTest : public UiFrameFixture {
protected:
    // The callback keeps a copy of every record it gets. It captures the fixture, so it must not
    // be called after the fixture is gone.
    AvgUICallback Collect() {
        return [this](const AvgUICallbackStatus& record) { sent.push_back(record); };
    }
    // Hangs the part and moves the pointer over (x, y), which gives it the
    // focus.
    void Hang(KLibUIButton& part, std::int32_t x, std::int32_t y) {
        // The first frame runs with the part already in the tree, and the pointer moves after it.
        // The second frame then finds the part under the pointer and focuses it.
        root->AddChild(&part, 0);
        Frame(0);
        Point(x, y);
        Frame(16);
    }
    // The pointer at (x, y) for the mouse and for the keyboard's poll.
    void Point(std::int32_t x, std::int32_t y) {
        MovePointer(x, y);
        keyboard->cursor = KLibPoint{x, y};
    }

    std::vector<AvgUICallbackStatus> sent;
};

class RepeatArrowTest : public ScrollPartsTest {
protected:
    // The arrow covers 30 x 20 pixels from (100, 100), so the pointer at (110, 105) lies on it.
    // The value 7 is a marker that must come back unchanged in the sent records.
    ref_ptr<PushRepeatPtButton> MakeArrow() {
        AvgUICallbackStatus record = Record("btn_down");
        record.values = {7};
        auto arrow = ref_ptr<PushRepeatPtButton>::New(picture.Get(), "", Collect(), record);
        arrow->SetPositionXYZ(100, 100, 0);
        Hang(*arrow, 110, 105);
        return arrow;
    }

    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
};

// Both delays must be exceeded, not just reached, and the time is measured from the last event
// sent.
TEST_F(RepeatArrowTest, SendsAtThePressThenAfter300MsThenEvery75Ms) {
    struct Step {
        std::uint32_t ms;
        std::uint32_t buttons;
        std::size_t sent;  // events sent so far
    };
    // The press at 1000 sends the first event, 1301 the second and 1377 the third. At 1500, 123 ms
    // have passed, which gives one event and no catching up. The next delay counts from 1500, so
    // 1501 sends nothing.
    const std::vector<Step> held = {
        {1000, kLeftDown, 1}, {1150, 0, 1}, {1300, 0, 1},  // exactly 300 ms: not yet
        {1301, 0, 2},         {1376, 0, 2},                 // exactly 75 ms after the repeat
        {1377, 0, 3},         {1500, 0, 4}, {1501, 0, 4},
        {1600, kLeftUp, 4},  // the release sends nothing, however long since the last
        {1700, 0, 4},
    };
    // A short click sends one event: the release comes after 290 ms, before the first repeat is
    // due.
    const std::vector<Step> click = {{1000, kLeftDown, 1}, {1016, 0, 1}, {1290, kLeftUp, 1}, {1400, 0, 1}};
    for (const auto* steps : {&held, &click}) {
        // Both sequences count from zero and use an arrow of their own, so no repeat timing
        // carries over.
        sent.clear();
        ref_ptr<PushRepeatPtButton> arrow = MakeArrow();
        for (const Step& step : *steps) {
            mouse->leftBits = step.buttons;
            Frame(step.ms);
            EXPECT_EQ(sent.size(), step.sent) << "at " << step.ms << " ms";
            // The arrow stays off through press, repeats and release, unlike a button that
            // toggles.
            EXPECT_FALSE(arrow->IsOn()) << "at " << step.ms << " ms";
        }
        for (const AvgUICallbackStatus& record : sent) {
            EXPECT_EQ(record.name, "btn_down");
            EXPECT_EQ(record.values, std::vector<std::int32_t>{7});
            EXPECT_EQ(record.index, -1);
        }
        // Without this the first arrow would still hang at the same place when the second sequence
        // presses.
        arrow->Detach();
    }
}

// Two 20 x 30 cells (off, on) and an additive focus cell; "%zoom" makes it
// resizable.
ref_ptr<IKBg> ThumbPicture(bool resizable) {
    ref_ptr<IKBg> picture = MakeStateStrip(20, 30, {{"off"}, {"on"}, {"off focus", "add"}});
    // Without this layer the thumb keeps the cell's height whatever the range is.
    if (resizable) AddLayer(*picture, "%zoom", 0, KLibRect{5, 5, 15, 25}, "true");
    return picture;
}

// The length is track * view / content, held between the cell's height and the track's length. The
// highest value is contentEnd - view, but not less than the minimum.
TEST(ScrollPickRange, ThumbLengthIsTheViewsShareNeverBelowTheCell) {
    struct Case {
        const char* label;
        bool resizable;
        std::int32_t min, contentEnd, trackStart, trackEnd, view;
        std::int32_t length;
        std::int32_t rangeMax;
    };
    // First row: 400 * 600 / 2400 = 100. A content of 12000 would give 20, which is raised to the
    // cell's 30. From the minimum 100 to 1300 the content is 1200 long, so the thumb is 200 and
    // the highest value 1300 - 600 = 700. With a view of -10 that value is 0 + 10 = 10, and the
    // thumb fills the track.
    const Case cases[] = {
        {"a quarter of the content", true, 0, 2400, 0, 400, 600, 100, 1800},
        {"content as long as the view", true, 0, 600, 0, 400, 600, 400, 0},
        {"content shorter than the view", true, 0, 500, 0, 400, 600, 400, 0},
        {"a share below the cell height", true, 0, 12000, 0, 400, 600, 30, 11400},
        {"range from a non-zero minimum", true, 100, 1300, 50, 450, 600, 200, 700},
        {"not resizable", false, 0, 2400, 0, 400, 600, 30, 1800},
        {"negative view: empty content with a range", true, 0, 0, 0, 400, -10, 400, 10},
    };
    for (const Case& c : cases) {
        auto thumb = ref_ptr<AvgScrollPick>::New(ThumbPicture(c.resizable).Get(), nullptr, Record("scr_pick"), false);
        EXPECT_EQ(thumb->IsResizable(), c.resizable) << c.label;
        thumb->SetRange(c.min, c.contentEnd, c.trackStart, c.trackEnd, c.view);
        EXPECT_EQ(thumb->GetThumbLength(), c.length) << c.label;
        EXPECT_EQ(thumb->GetRangeMax(), c.rangeMax) << c.label;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // The range changes the height alone. The width stays that of the cell.
        thumb->GetSize(width, height);
        EXPECT_EQ(width, 20) << c.label;
        EXPECT_EQ(height, c.length) << c.label;
    }
}

// The top of the thumb is held between the start of the track and its end minus the thumb's
// length, both when it is moved and when the range changes.
TEST(ScrollPickRange, ANewRangeKeepsTheThumbOnTheTrack) {
    auto thumb = ref_ptr<AvgScrollPick>::New(ThumbPicture(true).Get(), nullptr, Record("scr_pick"), false);
    thumb->SetRange(0, 2400, 100, 500, 600);
    thumb->SetPositionXYZ(40, 900, 3);
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    thumb->GetPositionXYZ(x, y, z);
    EXPECT_EQ(x, 40);
    // 500 - 100 = 400 is the lowest place for the top. x and z pass through unchanged.
    EXPECT_EQ(y, 400);
    EXPECT_EQ(z, 3);
    // SetRange itself moves the thumb: its top was at 400 and may now be at 300 - 100 = 200 at
    // most.
    thumb->SetRange(0, 1200, 100, 300, 600);  // thumb 100 on a track ending at 300
    thumb->GetPositionXYZ(x, y, z);
    EXPECT_EQ(y, 200);
    // Fractions are cut off, so 7.9 becomes 7. The y of 20 lies above the track and is raised to
    // its start at 100.
    thumb->SetPosition(KLibVector3{7.9f, 20.5f, 0.0f});
    thumb->GetPositionXYZ(x, y, z);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 100);
}

TEST(ScrollPickMap, ValuesAndTrackPositionsBothWays) {
    // Track 100 .. 500 with a 100-pixel thumb: its top runs 100 .. 400 for
    // the values 0 .. 1800.
    struct Case {
        const char* label;
        bool reversed;
        std::int32_t contentEnd;
        bool valueToPos;
        std::int32_t in;
        std::int32_t out;
    };
    // Going down, 900 of 1800 is half of the 300 pixels of travel: 100 + 150 = 250. Going back,
    // position 200 is a third of the travel and gives 600. Input outside the range or track is
    // clamped first. Reversed, that third should give 1200, but the result in single precision
    // falls just below it and is cut to 1199.
    const Case cases[] = {
        {"min at the top", false, 2400, true, 0, 100},
        {"max at the bottom", false, 2400, true, 1800, 400},
        {"middle", false, 2400, true, 900, 250},
        {"below the range", false, 2400, true, -5, 100},
        {"beyond the range", false, 2400, true, 5000, 400},
        {"top is the min", false, 2400, false, 100, 0},
        {"bottom is the max", false, 2400, false, 400, 1800},
        {"a third down", false, 2400, false, 200, 600},
        {"above the track", false, 2400, false, 50, 0},
        {"below the track", false, 2400, false, 600, 1800},
        {"reversed: min at the bottom", true, 2400, true, 0, 400},
        {"reversed: max at the top", true, 2400, true, 1800, 100},
        {"reversed: bottom is the min", true, 2400, false, 400, 0},
        {"reversed: top is the max", true, 2400, false, 100, 1800},
        {"reversed: a third down (single precision)", true, 2400, false, 200, 1199},
        {"empty range: thumb fills the track", false, 600, true, 0, 100},
        {"empty range: 0 at the top", false, 600, false, 100, 0},
        {"empty range: 0 below", false, 600, false, 450, 0},
        {"empty range: 0 above", false, 600, false, -450, 0},
    };
    for (const Case& c : cases) {
        auto thumb = ref_ptr<AvgScrollPick>::New(ThumbPicture(true).Get(), nullptr, Record("scr_pick"), c.reversed);
        // With contentEnd at 600 the content equals the view. There is no travel and no range to
        // divide by, and positions on or off the track all map to 0.
        thumb->SetRange(0, c.contentEnd, 100, 500, 600);
        EXPECT_EQ(c.valueToPos ? thumb->ValueToPos(c.in) : thumb->PosToValue(c.in), c.out) << c.label;
    }
}

// A fixed 30-pixel thumb still has room on the track when the range is empty. Value 0 then puts it
// at the far end, 500 - 30 = 470, or at 100 when reversed. Reading the value back from there still
// gives 0.
TEST(ScrollPickMap, AnEmptyRangePutsAShortThumbAtTheFarEnd) {
    for (const bool reversed : {false, true}) {
        auto thumb = ref_ptr<AvgScrollPick>::New(ThumbPicture(false).Get(), nullptr, Record("scr_pick"), reversed);
        thumb->SetRange(0, 600, 100, 500, 600);
        thumb->SetValue(0);
        std::int32_t x = 0;
        std::int32_t y = 0;
        thumb->GetPositionXY(x, y);
        EXPECT_EQ(y, reversed ? 100 : 470) << reversed;
        EXPECT_EQ(thumb->PosToValue(y), 0) << reversed;
    }
}

class ScrollPickDragTest : public ScrollPartsTest {
protected:
    // Track 100 .. 500, values 0 .. 1800, thumb 100 long at (100, 100).
    ref_ptr<ScrollPickProbe> MakeThumb(bool reversed) {
        // The range is set before the value because the value is turned into a position through
        // it. Reversed, 1800 is at the top, so both variants start with the thumb at y 100.
        auto thumb = ref_ptr<ScrollPickProbe>::New(ThumbPicture(true).Get(), Collect(), Record("scr_pick"), reversed);
        thumb->SetPositionXYZ(100, 0, 0);
        thumb->SetRange(0, 2400, 100, 500, 600);
        thumb->SetValue(reversed ? 1800 : 0);
        // Grabs the thumb 50 pixels below its top, and a drag keeps that distance.
        Hang(*thumb, 110, 150);
        return thumb;
    }
    std::int32_t ThumbY(AvgScrollPick& thumb) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        thumb.GetPositionXY(x, y);
        return y;
    }
};

// The thumb's top follows the pointer at the grab distance: pointer 250 gives 250 - 50 = 200 and
// so the value 600. After going past both ends, pointer 300 gives 250 again, so clamping does not
// change the grab distance.
TEST_F(ScrollPickDragTest, SendsTheValueUnderTheThumbClampedAtBothEnds) {
    struct Move {
        std::int32_t pointerY;
        std::int32_t thumbY;
        std::int32_t value;          // unreversed
        std::int32_t reversedValue;  // reversed
    };
    const Move moves[] = {
        {250, 200, 600, 1199},
        {1000, 400, 1800, 0},  // past the bottom
        {-500, 100, 0, 1800},  // past the top
        {300, 250, 900, 900},
    };
    for (const bool reversed : {false, true}) {
        sent.clear();
        ref_ptr<ScrollPickProbe> thumb = MakeThumb(reversed);
        mouse->leftBits = kLeftDown;
        // The press starts the drag but sends nothing, as the value has not changed yet.
        Frame(100);
        EXPECT_TRUE(thumb->IsDragging());
        EXPECT_TRUE(sent.empty());
        std::uint32_t ms = 200;
        for (const Move& move : moves) {
            Point(110, move.pointerY);
            Frame(ms += 16);
            EXPECT_EQ(ThumbY(*thumb), move.thumbY) << move.pointerY;
            // Stops the test here, since back() on an empty vector is undefined.
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().name, "scr_pick");
            EXPECT_EQ(sent.back().values,
                      std::vector<std::int32_t>{reversed ? move.reversedValue : move.value})
                << move.pointerY << " reversed " << reversed;
        }
        const std::size_t beforeStill = sent.size();
        Frame(ms += 16);  // the mouse did not move: nothing sent
        EXPECT_EQ(sent.size(), beforeStill);
        thumb->SetValue(0);  // the list does not move a dragged thumb
        EXPECT_EQ(ThumbY(*thumb), 250);

        mouse->leftBits = kLeftUp;
        Frame(ms += 16);
        EXPECT_FALSE(thumb->IsDragging());
        EXPECT_FALSE(thumb->IsOn());
        // Once the drag has ended, SetValue moves the thumb again, here back to the top in both
        // directions.
        thumb->SetValue(reversed ? 1800 : 0);
        EXPECT_EQ(ThumbY(*thumb), 100);
        thumb->Detach();
    }
}

// The grip follows the state of the thumb but takes the cells from its own picture, with its own
// cell size.
TEST_F(ScrollPickDragTest, GripIsCentredShowsTheThumbsCellsAndItsGlowLeavesWithTheFocus) {
    ref_ptr<ScrollPickProbe> thumb = MakeThumb(false);
    ref_ptr<IKBg> grip = MakeStateStrip(10, 8, {{"off"}, {"on"}, {"off focus", "add"}});
    thumb->SetGripImage(grip.Get());
    // The grip image was set after the last frame, so one more runs before the sprites are read.
    Frame(100);  // focused: the thumb shows cell 0 with the glow of cell 2

    KLibSpriteBg* gripSprite = thumb->Grip();
    KLibSpriteBg* overlay = thumb->GripOverlay();
    ASSERT_NE(gripSprite, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(Shown(*gripSprite).visible);
    EXPECT_RECT(Shown(*gripSprite).source, (KLibRect{0, 0, 10, 8}));
    EXPECT_TRUE(Shown(*overlay).visible);
    EXPECT_RECT(Shown(*overlay).source, (KLibRect{20, 0, 30, 8}));
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Positions are relative to the thumb, which is 20 x 100 here. The overlay has to sit exactly
    // on the grip.
    gripSprite->GetPositionXY(x, y);
    EXPECT_EQ(x, 5);   // 20 / 2 - 10 / 2
    EXPECT_EQ(y, 46);  // 100 / 2 - 8 / 2
    overlay->GetPositionXY(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 46);

    // x 400 is outside the thumb's 100 .. 120. Without the focus the glow is hidden, while the
    // grip keeps showing its "off" cell.
    Point(400, 400);  // the focus leaves
    Frame(116);
    EXPECT_FALSE(Shown(*overlay).visible);
    EXPECT_TRUE(Shown(*gripSprite).visible);
    EXPECT_RECT(Shown(*gripSprite).source, (KLibRect{0, 0, 10, 8}));
}

TEST(ScrollPickGrip, AGripPictureWithoutGlowHasNoOverlayAndNullRemovesTheGrip) {
    auto thumb = ref_ptr<ScrollPickProbe>::New(ThumbPicture(true).Get(), nullptr, Record("scr_pick"), false);
    ref_ptr<IKBg> plain = MakeStateStrip(10, 8, {{"off"}, {"on"}});
    thumb->SetGripImage(plain.Get());
    ASSERT_NE(thumb->Grip(), nullptr);
    EXPECT_EQ(thumb->Grip()->GetParent(), thumb.Get());
    EXPECT_EQ(thumb->GripOverlay(), nullptr);
    // Held by the test so that the sprite can still be asked for its parent after the thumb has
    // dropped it.
    ref_ptr<KLibSpriteBg> old;
    old.ResetCom(thumb->Grip());
    // The thumb forgets the grip at once, but the sprite leaves the tree at the next update.
    thumb->SetGripImage(nullptr);
    EXPECT_EQ(thumb->Grip(), nullptr);
    thumb->Update();  // a detached thumb applies its tree changes here
    EXPECT_EQ(old->GetParent(), nullptr);
}

}  // namespace scroll_parts_test
