// BltWholePictures: whatever path it takes (row by row, or one Blt per step),
// every pixel, alpha byte included, is what the steps drawn one after another
// with KLibBg::Blt give.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/blt_sequence.h"
#include "tests/image/picture_test_support.h"

namespace {

// Every byte of every pixel varied, alpha included, with a seed per picture.
ref_ptr<IKBg> Noise(std::int32_t width, std::int32_t height, bool hasAlpha, std::uint32_t seed) {
    ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
    std::uint32_t state = seed * 2654435761u + 1;
    Paint(*picture, [&](std::int32_t, std::int32_t) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence depends on nothing but the seed,
        // and two calls with the same size and seed give identical pictures.
        state = state * 1664525u + 1013904223u;
        return state;
    });
    return picture;
}

struct Picture {
    std::int32_t width;
    std::int32_t height;
    bool hasAlpha;
};

// Step sources: 0 and 1 name the two source pictures, -1 none, -2 the target.
struct Step {
    int source;
    std::uint8_t level;
    std::int32_t mode;
};

struct SequenceCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    Picture target;
    Picture first;
    Picture second;
    bool clipped;
    std::vector<Step> steps;
};

class BltSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(BltSequenceTest, DrawsWhatTheStepsOneByOneDraw) {
    const SequenceCase& c = GetParam();
    ref_ptr<IKBg> sources[] = {Noise(c.first.width, c.first.height, c.first.hasAlpha, 3),
                               Noise(c.second.width, c.second.height, c.second.hasAlpha, 4)};
    // Both targets use seed 5, so they start out equal and a later difference can come only from
    // the way the steps were drawn.
    ref_ptr<IKBg> fused = Noise(c.target.width, c.target.height, c.target.hasAlpha, 5);
    ref_ptr<IKBg> stepped = Noise(c.target.width, c.target.height, c.target.hasAlpha, 5);
    // Right 31 and bottom 11 are exclusive: the clip leaves 28 x 9 pixels of a 37 x 13 target,
    // with untouched pixels on all four sides.
    const KLibRect clip{3, 2, 31, 11};
    const KLibRect* clipRect = c.clipped ? &clip : nullptr;
    // The target is a parameter because -2 must mean the picture being drawn into, a different one
    // in each run; such a step reads what the steps before it left there.
    auto sourceOf = [&](int index, IKBg& target) -> IKBg* {
        if (index == -1) return nullptr;
        if (index == -2) return &target;
        return sources[index].Get();
    };
    // ASSERT_LE ends the test before the loop below could write past the three slots. A case with
    // two steps leaves the third slot as WholePictureBlt initialises it, and the comparison
    // expects that slot to draw nothing.
    ASSERT_LE(c.steps.size(), 3u);
    WholePictureBlt steps[3];
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        steps[i] = WholePictureBlt{sourceOf(c.steps[i].source, *fused), c.steps[i].level, c.steps[i].mode};
    BltWholePictures(*fused, clipRect, {steps[0], steps[1], steps[2]});
    for (const Step& step : c.steps) {
        IKBg* source = sourceOf(step.source, *stepped);
        // The reference run has to leave out a missing source itself: Blt answers a null source
        // with E_FAIL and a message box.
        if (source && step.level != 0) stepped->Blt(source, 0, 0, step.level, nullptr, nullptr, clipRect, step.mode);
    }
    EXPECT_EQ(FirstDifference(*fused, PixelsOf(*stepped)), "");
}

constexpr Picture kPlain{37, 13, false};
constexpr Picture kWithAlpha{37, 13, true};
constexpr std::int32_t kAdd = kBltAdditive;
constexpr std::int32_t kCopy = kBltNormal;

// The cases vary size, alpha, clip, level and mode around one basic form, a full-level copy
// followed by two adds. With the clip, a 20 x 7 source reaches only columns 3 to 19 and rows 2 to
// 6 of the target.
INSTANTIATE_TEST_SUITE_P(
    BltWholePictures, BltSequenceTest,
    ::testing::Values(
        SequenceCase{"CopyThenTwoAdds", kPlain, kPlain, kPlain, false, {{0, 255, kCopy}, {1, 120, kAdd}, {0, 230, kAdd}}},
        SequenceCase{"Clipped", kPlain, kPlain, kPlain, true, {{0, 255, kCopy}, {1, 1, kAdd}, {0, 255, kAdd}}},
        // A step at level 0 leaves the copied alpha bytes as they were.
        SequenceCase{"LevelZeroSkipped", kPlain, kPlain, kPlain, false, {{1, 255, kCopy}, {0, 0, kAdd}, {1, 77, kAdd}}},
        SequenceCase{"OnlyTheCopy", kPlain, kPlain, kPlain, false, {{1, 255, kCopy}, {0, 0, kAdd}, {-1, 200, kAdd}}},
        SequenceCase{"NoCopy", kPlain, kPlain, kPlain, true, {{-1, 255, kCopy}, {0, 128, kAdd}, {1, 128, kAdd}}},
        SequenceCase{"NormalBelowFull", kPlain, kPlain, kPlain, false, {{0, 255, kCopy}, {1, 128, kCopy}, {0, 9, kAdd}}},
        SequenceCase{"SmallerSourcesOfOneSize", kPlain, Picture{20, 7, false}, Picture{20, 7, false}, true,
                     {{0, 255, kCopy}, {1, 200, kAdd}, {0, 100, kAdd}}},
        SequenceCase{"SourcesOfTwoSizes", kPlain, Picture{20, 7, false}, kPlain, false,
                     {{0, 255, kCopy}, {1, 200, kAdd}, {0, 100, kAdd}}},
        SequenceCase{"TargetWithAlpha", kWithAlpha, kPlain, kPlain, false, {{0, 255, kCopy}, {1, 64, kAdd}, {0, 64, kAdd}}},
        SequenceCase{"SourceWithAlpha", kPlain, kPlain, kWithAlpha, true, {{0, 255, kCopy}, {1, 64, kAdd}, {0, 64, kAdd}}},
        SequenceCase{"TargetAsSource", kPlain, kPlain, kPlain, false, {{0, 255, kCopy}, {-2, 180, kAdd}, {1, 90, kAdd}}},
        SequenceCase{"OtherModeBlitsAsAlways", kPlain, kPlain, kPlain, false, {{0, 255, kCopy}, {1, 90, 3}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

}  // namespace
