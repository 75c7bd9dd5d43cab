// The wave distortion's plug-in driven by hand: the grid it builds from the
// first picture, the points' random draws and their movement against a model
// of the same formulas, and what it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "director/effects/effect_distortion.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/system/random15.h"
#include "tests/director/transition_test_support.h"
#include "tests/fixtures/manual_clock.h"

namespace {

using namespace transition_test;
using Plugin = KLibEffectDistortion::DistortionPulugin;
using Point = Plugin::GridPoint;

// Each test gets its own service manager with a hand-moved clock as its counter. Plug-ins read
// elapsed time from that counter, so a test chooses the moment by writing clock->now before an
// Update.
class DistortionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager has to exist before the clock is registered, because the registration goes
        // through GetInterfaceMng. TearDown runs the same steps backwards and withdraws the clock
        // while the manager still stands.
        m_scope = std::make_unique<KLibInterfaceMng>();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    }
    void TearDown() override {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        m_scope.reset();
    }

    // A distortion begun at the clock's present time.
    ref_ptr<KLibEffectDistortion> Begun(std::int32_t stepX, std::int32_t stepY, float rate = 1.0f,
                                        float pulseScale = 1.0f) {
        auto effector = ref_ptr<KLibEffectDistortion>::New(stepX, stepY, rate, pulseScale);
        // Begin fixes time zero for the plug-in: with the clock at 5000 here, a later reading of
        // 5700 means 700 ms elapsed.
        effector->GetDistortion()->Begin(effector.Get());
        return effector;
    }

    // A start other than 0 keeps the clock's reading and the elapsed time apart, so a plug-in that
    // used the raw reading would miss the model's values.
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(5000u);

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

// The grid is stored row by row, so its first GetColumns() entries are the top row and give every
// column's x.
std::vector<std::int32_t> Columns(const Plugin& plugin) {
    std::vector<std::int32_t> xs;
    for (std::int32_t c = 0; c < plugin.GetColumns(); ++c) xs.push_back(plugin.GetGrid()[c].x);
    return xs;
}

// The first point of each row sits at r * columns, and its y is the row's line.
std::vector<std::int32_t> Rows(const Plugin& plugin) {
    std::vector<std::int32_t> ys;
    for (std::int32_t r = 0; r < plugin.GetRows(); ++r)
        ys.push_back(plugin.GetGrid()[static_cast<std::size_t>(r * plugin.GetColumns())].y);
    return ys;
}

// Builds the expected lines for long grids: multiples of step up to last, then the picture's edge.
// Lines(100, 1000, 1080) gives 0, 100 and so on to 1000, then 1080. The step must be positive or
// the loop does not end, and last must lie below end or the edge appears twice.
std::vector<std::int32_t> Lines(std::int32_t step, std::int32_t last, std::int32_t end) {
    std::vector<std::int32_t> places;
    for (std::int32_t p = 0; p <= last; p += step) places.push_back(p);
    places.push_back(end);
    return places;
}

TEST_F(DistortionTest, TheGridCoversTheFirstPictureWithLinesAtEachStepAndAtItsEdges) {
    struct Case {
        const char* name;
        std::int32_t width, height, stepX, stepY;
        std::vector<std::int32_t> xs, ys;
    };
    // Lines stand at every multiple of the step inside the picture, and one more closes it at the
    // edge. A width of 250 at step 100 gives 0, 100, 200, 250. A width of 200 gives 0, 100, 200,
    // since the edge already is a multiple.
    const Case cases[] = {
        {"full screen", 1920, 1080, 100, 100, Lines(100, 1900, 1920), Lines(100, 1000, 1080)},
        {"uneven steps", 250, 90, 100, 40, {0, 100, 200, 250}, {0, 40, 80, 90}},
        {"an exact fit ends on the edge once", 200, 80, 100, 40, {0, 100, 200}, {0, 40, 80}},
        {"steps larger than the picture", 50, 30, 200, 200, {0, 50}, {0, 30}},
        {"steps below 1 become 1", 3, 2, 0, -5, {0, 1, 2, 3}, {0, 1, 2}},
        {"an empty picture", 0, 0, 100, 100, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<KLibEffectDistortion> effector = Begun(c.stepX, c.stepY);
        Plugin& plugin = *effector->GetDistortion();
        ASSERT_TRUE(plugin.Update(Blank(c.width, c.height).Get()));
        EXPECT_EQ(Columns(plugin), c.xs);
        EXPECT_EQ(Rows(plugin), c.ys);
        // One point stands at each crossing: the uneven case has 4 columns and 4 rows, so 16
        // points.
        ASSERT_EQ(plugin.GetGrid().size(), c.xs.size() * c.ys.size());
    }
}

TEST_F(DistortionTest, TheGridKeepsTheSizeOfTheFirstPicture) {
    ref_ptr<KLibEffectDistortion> effector = Begun(10, 10);
    Plugin& plugin = *effector->GetDistortion();
    plugin.Update(Blank(30, 20).Get());
    // The second picture is larger both ways, so a rebuilt grid would show lines beyond 30 and 20.
    plugin.Update(Blank(60, 60).Get());
    EXPECT_EQ(Columns(plugin), (std::vector<std::int32_t>{0, 10, 20, 30}));
    EXPECT_EQ(Rows(plugin), (std::vector<std::int32_t>{0, 10, 20}));
}

// The model: each point takes three draws, phase, speed and pulse.
struct Draws {
    // Phase is an angle in radians; speed and pulse are radians per millisecond, since they are
    // multiplied by the elapsed time before the sine is taken.
    float phase, speed, pulse;
};

// Reseeds the shared generator, so a test calls this only after the plug-in has taken its own
// draws. The rate scales phase and speed, while pulseScale touches the pulse alone.
std::vector<Draws> ModelDraws(std::uint32_t seed, std::size_t points, float rate, float pulseScale) {
    platform::SeedRandom15(seed);
    std::vector<Draws> draws;
    for (std::size_t i = 0; i < points; ++i) {
        // Three separate statements fix the order of the draws, which the arguments of a single
        // call would not. A remainder of 80 becomes 30, hence a phase of 3.0 at rate 1 and 7.5 at
        // rate 2.5.
        const float phase = static_cast<float>(platform::Random15() % 100 - 50);
        const float speed = static_cast<float>(platform::Random15() % 100 - 50);
        const float pulse = static_cast<float>(platform::Random15() % 100 - 50);
        draws.push_back({phase / 10.0f * rate, speed * 0.00020943934f / 10.0f * rate,
                         pulse * 0.000020943935f / 10.0f * pulseScale});
    }
    return draws;
}

TEST_F(DistortionTest, EveryPointTakesItsPhaseSpeedAndPulseFromThreeDrawsInOrder) {
    for (const float rate : {1.0f, 2.5f}) {
        SCOPED_TRACE(rate);
        ref_ptr<KLibEffectDistortion> effector = Begun(20, 20, rate, 0.5f);
        // Seeding comes directly before the Update that builds the grid, so the first draw belongs
        // to point 0. The 70 x 45 picture gives 5 columns and 4 rows, thus 60 draws; border points
        // and corners take theirs too, although they cannot use them fully.
        platform::SeedRandom15(77);
        effector->GetDistortion()->Update(Blank(70, 45).Get());
        const std::vector<Point>& grid = effector->GetDistortion()->GetGrid();
        const std::vector<Draws> model = ModelDraws(77, grid.size(), rate, 0.5f);
        for (std::size_t i = 0; i < grid.size(); ++i) {
            // The comparison is exact, so the model has to multiply and divide in the same order
            // as the plug-in; regrouping the factors could change the last bit.
            EXPECT_EQ(grid[i].phase, model[i].phase) << i;
            EXPECT_EQ(grid[i].speed, model[i].speed) << i;
            EXPECT_EQ(grid[i].pulse, model[i].pulse) << i;
        }
    }
}

// Where a point stands at time t, by the formulas.
struct Place {
    float radius;
    std::int32_t x, y;
};

// The radius swings between 0 and twice the quarter step. The quarter is an integer division of
// the horizontal step, and it serves both axes. The point's base is added before the cast, so the
// sum is truncated: base 42 with an offset of -3.7 gives 38, where truncating the offset first
// would give 39.
Place ModelPlace(const Point& p, std::int32_t stepX, std::uint32_t t) {
    const float time = static_cast<float>(t);
    const float radius =
        (static_cast<float>(std::sin(static_cast<double>(time * p.pulse))) + 1.0f) * static_cast<float>(stepX / 4);
    const float angle = time * p.speed + p.phase;
    Place place{radius, p.x, p.y};
    if (!p.fixedX)
        place.x = static_cast<std::int32_t>(radius * static_cast<float>(std::sin(static_cast<double>(angle))) +
                                            static_cast<float>(p.x));
    if (!p.fixedY)
        place.y = static_cast<std::int32_t>(radius * static_cast<float>(std::cos(static_cast<double>(angle))) +
                                            static_cast<float>(p.y));
    return place;
}

TEST_F(DistortionTest, InnerPointsCircleTheirPlaceBorderPointsSlideAlongTheirBorderCornersStay) {
    const std::int32_t step = 42;  // a quarter of 42 truncates to 10
    // The vertical step differs on purpose of the check: a radius taken from 30 would rest at 7
    // instead of 10.
    ref_ptr<KLibEffectDistortion> effector = Begun(step, 30);
    Plugin& plugin = *effector->GetDistortion();
    platform::SeedRandom15(3);
    plugin.Update(Blank(130, 100).Get());
    for (const std::uint32_t t : {0u, 16u, 700u, 12345u}) {
        SCOPED_TRACE(t);
        clock->now = 5000 + t;
        // An Update without a picture moves the existing points to the clock's time and leaves the
        // grid as built.
        plugin.Update(nullptr);
        const std::vector<Point>& grid = plugin.GetGrid();
        for (std::size_t i = 0; i < grid.size(); ++i) {
            const Point& p = grid[i];
            const Place model = ModelPlace(p, step, t);
            EXPECT_EQ(p.radius, model.radius) << i;
            EXPECT_EQ(p.displacedX, model.x) << i;
            EXPECT_EQ(p.displacedY, model.y) << i;
            if (t == 0) {
                EXPECT_EQ(p.radius, 10.0f) << i;
            }
            if (p.fixedX) {
                EXPECT_EQ(p.displacedX, p.x) << i;
            }
            if (p.fixedY) {
                EXPECT_EQ(p.displacedY, p.y) << i;
            }
        }
    }
    // The border flags: first and last column and row.
    const std::int32_t columns = plugin.GetColumns();
    const std::int32_t rows = plugin.GetRows();
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) {
            // A corner carries both flags, which is why it stays put; a border point carries one
            // and keeps the other axis free.
            const Point& p = plugin.GetGrid()[static_cast<std::size_t>(r * columns + c)];
            EXPECT_EQ(p.fixedX != 0, c == 0 || c == columns - 1);
            EXPECT_EQ(p.fixedY != 0, r == 0 || r == rows - 1);
        }
    // At time 0 an inner point stands at the radius along its phase.
    const Point& inner = plugin.GetGrid()[static_cast<std::size_t>(columns + 1)];
    // Turning the clock back works because a place is computed from the base and the elapsed time,
    // not added to the previous place. The reference to the inner point stays valid since this
    // Update does not rebuild the grid.
    clock->now = 5000;
    plugin.Update(nullptr);
    EXPECT_EQ(inner.displacedX, static_cast<std::int32_t>(10.0f * std::sin(inner.phase) + inner.x));
    EXPECT_EQ(inner.displacedY, static_cast<std::int32_t>(10.0f * std::cos(inner.phase) + inner.y));
}

TEST_F(DistortionTest, TwiceThePulseScaleBreathesTwiceAsFast) {
    ref_ptr<KLibEffectDistortion> normal = Begun(40, 40, 1.0f, 1.0f);
    ref_ptr<KLibEffectDistortion> doubled = Begun(40, 40, 1.0f, 2.0f);
    platform::SeedRandom15(11);
    normal->GetDistortion()->Update(Blank(100, 100).Get());
    // The same seed again gives both grids the same draws, so their pulses differ by the scale
    // alone.
    platform::SeedRandom15(11);
    doubled->GetDistortion()->Update(Blank(100, 100).Get());
    // MoveGrid takes the elapsed time directly, without the clock. Half the time at twice the
    // pulse gives the same sine argument: a draw of 30 yields about 0.251 both ways, and a radius
    // near 12.5. Only radii are compared, because the circling speed is not scaled and the places
    // differ.
    normal->GetDistortion()->MoveGrid(4000);
    doubled->GetDistortion()->MoveGrid(2000);
    const std::vector<Point>& a = normal->GetDistortion()->GetGrid();
    const std::vector<Point>& b = doubled->GetDistortion()->GetGrid();
    ASSERT_EQ(a.size(), b.size());
    // Guards against an empty success: radii stuck at the resting 10 would also agree with each
    // other.
    bool breathing = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].radius, b[i].radius, 1e-3f) << i;
        breathing = breathing || std::fabs(a[i].radius - 10.0f) > 0.5f;
    }
    EXPECT_TRUE(breathing);
}

TEST_F(DistortionTest, BeginEnablesTheEffectorAndEndDisablesIt) {
    ref_ptr<KLibEffectDistortion> effector = Begun(10, 10);
    EXPECT_TRUE(effector->IsEnable());
    EXPECT_EQ(effector->GetPlugin(), effector->GetDistortion());
    EXPECT_EQ(effector->GetDistortion()->GetFlags(), 0x1001u);
    // End takes no argument, yet it switches off the effector that was handed to Begin.
    effector->GetDistortion()->End();
    EXPECT_FALSE(effector->IsEnable());
}

// What Draw leaves in a destination of the source's size.
ref_ptr<IKBg> Drawn(Plugin& plugin, IKBg& source) {
    // The fill colour marks every pixel that Draw leaves alone, so gaps show up in the comparison.
    ref_ptr<IKBg> destination = Solid(source.GetExtent()->width, source.GetExtent()->height, 0x123456);
    plugin.Draw(destination.Get(), destination->GetRect(), &source);
    return destination;
}

TEST_F(DistortionTest, WhatIsDrawnAtEachStrength) {
    const ref_ptr<IKBg> source = Gradient(64, 48, 2);
    struct Case {
        const char* name;
        std::int32_t step;
        std::uint8_t opacity;
        bool equalsSource;
    };
    // On the 64 x 48 source a step of 100 leaves four corners, fixed on both axes. A step of 3 has
    // a quarter of 0 and so a radius of 0. A step of 16 lets the radius reach 8, enough to shift
    // the gradient visibly.
    const Case cases[] = {
        {"steps larger than the picture: only corners, redrawn unchanged", 100, 255, true},
        {"opacity 0: the plain picture covers the cells", 16, 0, true},
        {"steps below 4 never move: the cells tile the picture exactly", 3, 255, true},
        {"full strength distorts", 16, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<KLibEffectDistortion> effector = Begun(c.step, c.step);
        effector->SetOpacity(c.opacity);
        Plugin& plugin = *effector->GetDistortion();
        platform::SeedRandom15(5);
        clock->now = 5000 + 900;
        plugin.Update(source.Get());
        ref_ptr<IKBg> drawn = Drawn(plugin, *source);
        // The result is turned into a bool because one case expects a difference; its message is
        // passed on by hand.
        EXPECT_EQ(static_cast<bool>(SameColours(*source, *drawn)), c.equalsSource) << SameColours(*source, *drawn).message();
    }
}

// Where the last column or row of cells is narrower than the circles of the
// points before it, those points swing past the picture's edge: the cells
// beside them must still be filled from the picture, never left showing what
// was below.
TEST_F(DistortionTest, CellsWhosePointsSwingPastThePictureStillFillIt) {
    struct Case {
        const char* name;
        std::int32_t width, height, step;
    };
    // With step 42 the radius reaches 20, so a point based at 126 can swing to 146 in a picture
    // 130 wide. With step 48 it reaches 24, and the point at 192 can pass the edge at 200.
    const Case cases[] = {
        {"last column 4 wide", 130, 100, 42},
        {"last row 4 wide", 100, 130, 42},
        {"last column 8 and last row 14 wide", 200, 110, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One colour throughout hides the warping itself, so a mismatch can only come from pixels
        // the cells did not fill properly.
        const ref_ptr<IKBg> source = Solid(c.width, c.height, 0xABCDEF);
        ref_ptr<KLibEffectDistortion> effector = Begun(c.step, c.step);
        Plugin& plugin = *effector->GetDistortion();
        platform::SeedRandom15(7);
        plugin.Update(source.Get());
        // The span is long enough for wide circles: a pulse draw of 49 brings the radius to its
        // maximum near 15300 ms.
        for (std::uint32_t t = 0; t <= 30000; t += 1500) {
            plugin.MoveGrid(t);
            const ref_ptr<IKBg> drawn = Drawn(plugin, *source);
            EXPECT_TRUE(SameColours(*source, *drawn)) << "at " << t << " ms";
        }
    }
}

TEST_F(DistortionTest, AnEmptyPictureGivesOnePointNoCellsAndOnlyTheOverlay) {
    ref_ptr<KLibEffectDistortion> effector = Begun(16, 16);
    effector->SetOpacity(0);
    Plugin& plugin = *effector->GetDistortion();
    plugin.Update(Blank(0, 0).Get());
    ASSERT_EQ(plugin.GetGrid().size(), 1u);
    // The source is larger than the empty picture that fixed the grid, so the single point remains
    // and there is still no cell to draw.
    const ref_ptr<IKBg> source = Gradient(20, 10, 4);
    // Without cells, opacity 0 paints the plain source alone and 255 draws
    // nothing at all.
    EXPECT_TRUE(SameColours(*source, *Drawn(plugin, *source)));
    effector->SetOpacity(255);
    const ref_ptr<IKBg> untouched = Drawn(plugin, *source);
    EXPECT_TRUE(SameColours(*Solid(20, 10, 0x123456), *untouched));
}

}  // namespace
