// The white-out and the white-in: their two levels over time, the forms,
// and the pictures added with saturation.
#include <gtest/gtest.h>

#include <cmath>

#include "director/transitions/sf_saturation.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// The two levels a fade reports after a step. The expected values in the table are cut to a whole
// number by the same conversion to uint8 as the float products there.
struct Levels {
    std::uint8_t main;
    std::uint8_t phase;
};

template <class Fade>
Levels LevelsAt(std::uint32_t total, std::uint32_t elapsed) {
    // Makes a fresh fade for the one step, so no level carries over from an earlier time. Step
    // gets null as its last argument: the levels depend on the two times alone, and no picture has
    // to exist.
    auto fade = ref_ptr<Fade>::New("normal");
    fade->Step(total, elapsed, nullptr);
    return {fade->GetMainLevel(), fade->GetPhaseLevel()};
}

// One moment checked against both fades. The name becomes the suffix of the generated test, so it
// has to be unique in the table and made of characters gtest accepts.
struct LevelCase {
    const char* name;
    std::uint32_t total;
    std::uint32_t elapsed;
    Levels whiteOut;
    Levels whiteIn;
};

class SaturationLevelTest : public ::testing::TestWithParam<LevelCase> {};

// Main follows half a cosine wave and is cut, not rounded: half way both fades give 127.5, so 127,
// and the two mains add up to 254 rather than 255. At 800 of 1000 the white-out's main is 230 and
// its phase, half way through its 400 ms, is (1 - cos 45°) x 255 = 74. A total of zero gives the
// end value for main but leaves the phase at 0.
TEST_P(SaturationLevelTest, LevelsFollowTheirCurves) {
    const LevelCase& row = GetParam();
    const Levels out = LevelsAt<SfSaturationWO>(row.total, row.elapsed);
    const Levels in = LevelsAt<SfSaturationWI>(row.total, row.elapsed);
    EXPECT_EQ(out.main, row.whiteOut.main);
    EXPECT_EQ(out.phase, row.whiteOut.phase);
    EXPECT_EQ(in.main, row.whiteIn.main);
    EXPECT_EQ(in.phase, row.whiteIn.phase);
}

// Total 1000: D = 400, the white-out's phase runs from 600 ms, the
// white-in's until 400 ms.
INSTANTIATE_TEST_SUITE_P(
    Times, SaturationLevelTest,
    ::testing::Values(LevelCase{"start", 1000, 0, {0, 0}, {255, 255}},
                      LevelCase{"before600", 1000, 600, {static_cast<std::uint8_t>((std::cos(3.141592f - 0.6f * 3.141592f) + 1.0f) * 0.5f * 255.0f), 0},
                                {static_cast<std::uint8_t>((1.0f - (std::cos(3.141592f - 0.6f * 3.141592f) + 1.0f) * 0.5f) * 255.0f), 0}},
                      LevelCase{"half", 1000, 500, {127, 0}, {127, 0}},
                      LevelCase{"at400", 1000, 400, {static_cast<std::uint8_t>((std::cos(3.141592f - 0.4f * 3.141592f) + 1.0f) * 0.5f * 255.0f), 0},
                                {static_cast<std::uint8_t>((1.0f - (std::cos(3.141592f - 0.4f * 3.141592f) + 1.0f) * 0.5f) * 255.0f), 0}},
                      LevelCase{"phaseMiddle", 1000, 800, {static_cast<std::uint8_t>((std::cos(3.141592f - 0.8f * 3.141592f) + 1.0f) * 0.5f * 255.0f),
                                                           static_cast<std::uint8_t>((1.0f - std::cos(0.5f * 3.141592f * 0.5f)) * 255.0f)},
                                {static_cast<std::uint8_t>((1.0f - (std::cos(3.141592f - 0.8f * 3.141592f) + 1.0f) * 0.5f) * 255.0f), 0}},
                      LevelCase{"whiteInPhase", 1000, 200, {static_cast<std::uint8_t>((std::cos(3.141592f - 0.2f * 3.141592f) + 1.0f) * 0.5f * 255.0f), 0},
                                {static_cast<std::uint8_t>((1.0f - (std::cos(3.141592f - 0.2f * 3.141592f) + 1.0f) * 0.5f) * 255.0f),
                                 static_cast<std::uint8_t>((1.0f - std::sin(0.5f * 3.141592f * 0.5f)) * 255.0f)}},
                      LevelCase{"end", 1000, 1000, {255, 255}, {0, 0}},
                      LevelCase{"totalZero", 0, 0, {255, 0}, {0, 0}},
                      LevelCase{"totalOneStart", 1, 0, {0, 0}, {255, 0}},
                      LevelCase{"totalOneEnd", 1, 1, {255, 0}, {0, 0}},
                      LevelCase{"totalTwoMiddle", 2, 1, {127, 0}, {127, 0}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(SaturationFadeTest, OnlyTheExactWordComplexGivesTheComplexForm) {
    EXPECT_EQ(SfSaturationWO("complex").GetForm(), SfSaturationWO::kComplex);
    EXPECT_EQ(SfSaturationWI("complex").GetForm(), SfSaturationWO::kComplex);
    // The cast gives the null entry the type of the other words. A bare nullptr would have a type
    // of its own, and the list's element type could not be deduced.
    for (const char* word : {"Complex", "normal", "", "complex ", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(SfSaturationWO(word).GetForm(), SfSaturationWO::kNormal);
        EXPECT_EQ(SfSaturationWI(word).GetForm(), SfSaturationWO::kNormal);
    }
}

// b added onto a at a level, per channel as the additive blit does it:
// floor(b x level / 256) + floor(a x 255 / 256), stopping at 255.
ref_ptr<IKBg> Added(IKBg& a, IKBg& b, std::uint32_t level = 255) {
    // The sum takes its size from a, so b must cover at least that area.
    const KLibSize extent = *a.GetExtent();
    ref_ptr<IKBg> sum = Blank(extent.width, extent.height);
    for (std::int32_t y = 0; y < extent.height; ++y)
        for (std::int32_t x = 0; x < extent.width; ++x) {
            std::uint32_t out = 0;
            for (int shift : {16, 8, 0}) {
                // The product is formed before the shift, so the division by 256 cuts once per
                // term. Full strength is still not a plain copy: 255 x 255 / 256 gives 254. Since
                // a loses a little in each addition, the order of chained additions matters.
                const std::uint32_t v =
                    (((At(b, x, y) >> shift) & 0xFF) * level >> 8) + (((At(a, x, y) >> shift) & 0xFF) * 255 >> 8);
                out |= std::min(v, 255u) << shift;
            }
            At(*sum, x, y) = out;
        }
    return sum;
}

template <class Fade>
ref_ptr<IKBg> DrawnAt(const char* form, std::uint32_t total, std::uint32_t elapsed, IKBg& old, IKBg& current) {
    auto fade = ref_ptr<Fade>::New(form);
    const KLibSize extent = *old.GetExtent();
    // The target starts in a colour of its own, so pixels the draw leaves untouched show up as
    // differences in the comparison.
    ref_ptr<IKBg> target = Solid(extent.width, extent.height, 0x336699);
    // The pictures are handed over before the draw, which then steps the fade to the wanted time
    // on the prepared target.
    StartByHand(*fade, total, &old, &current);
    DrawAt(*fade, total, elapsed, *target, &current);
    return target;
}

TEST(SaturationFadeTest, AtTheEndsThePicturesAreCopiedOrAddedAtFullStrength) {
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    // At level 255 both terms are cut in the same way, so this sum and the next one hold equal
    // pixels. The two names follow the order in which the white-out and the white-in lay their
    // pictures.
    const ref_ptr<IKBg> oldPlusCurrent = Added(*old, *current);
    const ref_ptr<IKBg> currentPlusOld = Added(*current, *old);

    EXPECT_TRUE(SameColours(*old, *DrawnAt<SfSaturationWO>("normal", 1000, 0, *old, *current)));
    EXPECT_TRUE(SameColours(*oldPlusCurrent, *DrawnAt<SfSaturationWO>("normal", 1000, 1000, *old, *current)));
    EXPECT_TRUE(SameColours(*old, *DrawnAt<SfSaturationWO>("complex", 1000, 0, *old, *current)));
    // Complex at the end: the current picture and the old one again added.
    EXPECT_TRUE(SameColours(*Added(*oldPlusCurrent, *old),
                            *DrawnAt<SfSaturationWO>("complex", 1000, 1000, *old, *current)));

    // The white-in runs the other way: at time 0 both its levels are 255, so the old picture lies
    // at full strength on the current one. At the end both are 0 and the current picture is left
    // unchanged.
    EXPECT_TRUE(SameColours(*currentPlusOld, *DrawnAt<SfSaturationWI>("normal", 1000, 0, *old, *current)));
    EXPECT_TRUE(SameColours(*current, *DrawnAt<SfSaturationWI>("normal", 1000, 1000, *old, *current)));
    EXPECT_TRUE(SameColours(*Added(*currentPlusOld, *current),
                            *DrawnAt<SfSaturationWI>("complex", 1000, 0, *old, *current)));
    EXPECT_TRUE(SameColours(*current, *DrawnAt<SfSaturationWI>("complex", 1000, 1000, *old, *current)));

    // Half way through the white-out's phase: both levels below 255.
    auto midway = ref_ptr<SfSaturationWO>::New("complex");
    // This second fade is stepped just to read its levels, 74 for the phase and 230 for main. The
    // expected picture adds the current one at the phase level first, then the old one again at
    // the main level.
    midway->Step(1000, 800, nullptr);
    EXPECT_TRUE(SameColours(*Added(*Added(*old, *current, midway->GetPhaseLevel()), *old, midway->GetMainLevel()),
                            *DrawnAt<SfSaturationWO>("complex", 1000, 800, *old, *current)));
}

TEST(SaturationFadeTest, AddedChannelsSaturateAt255) {
    ref_ptr<IKBg> old = Solid(8, 4, 0xC8C8C8);      // 200
    ref_ptr<IKBg> current = Solid(8, 4, 0x646464);  // 100
    // Each channel comes to 199 + 99 = 298 after the cuts. Without the stop at 255 the sum would
    // spill into the next channel and leave 42 behind.
    ref_ptr<IKBg> target = DrawnAt<SfSaturationWO>("normal", 1000, 1000, *old, *current);
    EXPECT_EQ(At(*target, 3, 2) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
