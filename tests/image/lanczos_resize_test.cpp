// LanczosResize: the Lanczos-3 filter against a reference written from its
// formulas, the SSE2 rows against the scalar rows, chunking and the edge
// cases of sizes.
#include "image/lanczos_resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "image/lanczos_blt.h"
#include "tests/image/picture_test_support.h"

namespace {

// Targets are filled with this before a resize, so a pixel the filter skips shows up as a
// difference. Its top byte is non-zero, which also exposes a result whose alpha was not
// overwritten.
constexpr std::uint32_t kSentinel = 0x5A123456u;

// ---- the reference: the filter's formulas, table by table ----

double L(double t) {
    // At zero the formula below is 0/0 and would give NaN, so the limit value is returned
    // directly.
    if (t == 0) return 1.0;
    if (std::fabs(t) >= 3) return 0.0;
    const double u = std::numbers::pi * std::fabs(t);
    return (std::sin(u / 3) / (u / 3)) * (std::sin(u) / u);
}

// One axis of the reference: for a target coordinate, the source
// coordinates and weights of its taps.
struct ReferenceAxis {
    // Source pixels per target pixel: 2 halves the picture and 0.5 doubles it. A ratio of exactly
    // 1 takes the reducing branch.
    float r;
    bool enlarge;
    // First and last tap offset from the centre pixel, both inclusive. These five taps serve
    // enlarging; the constructor widens them when reducing.
    int kS = -2, kE = 2;
    std::vector<std::vector<float>> table;  // enlarge: by target index; reduce: by source index

    ReferenceAxis(float ratio, int rows) : r(ratio), enlarge(ratio < 1) {
        if (enlarge) {
            for (int i = 0; i < rows; ++i) {
                // The target pixel's centre in source coordinates. With r = 0.5 and i = 1, c is
                // 0.75 and b is 0, so tap k = 0 lies |0 + 0.5 - 0.75| = 0.25 source pixels away.
                const double c = (i + 0.5) * r;
                const double b = std::floor(c);
                std::vector<float> w(8, 0.0f);
                for (int k = -2; k <= 2; ++k) w[k + 2] = static_cast<float>(L(std::fabs(b + k + 0.5 - c)));
                table.push_back(w);
            }
            return;
        }
        // The casts cut toward zero, so the range is symmetric: r = 1.5 gives offsets -3 to 3,
        // seven taps in a row of T = 7, and r = 2 gives -4 to 4, nine taps in a row of 10. For r
        // of 1 or more the taps always fit in T.
        const int T = static_cast<int>(r * 5.0);
        kS = static_cast<int>(r * -2.0);
        kE = static_cast<int>(r * 2.0);
        EXPECT_LE(kE - kS + 1, T);
        for (int s = 0; s < rows; ++s) {
            // When reducing, distance is measured in target pixels from the centre of the target
            // pixel D that covers source pixel s. With r = 2, s = 1 and k = 0, D is 0 and the
            // distance is |1.5 / 2 - 0.5| = 0.25.
            const double D = std::floor((s + 0.5) / r);
            std::vector<float> w(static_cast<std::size_t>(T), 0.0f);
            for (int k = kS; k <= kE; ++k) w[k - kS] = static_cast<float>(L(std::fabs((s + k + 0.5) / r - (D + 0.5))));
            table.push_back(w);
        }
    }
    int Centre(int t) const { return static_cast<int>(std::floor((t + 0.5) * r)); }
    // A reducing table is looked up by the source pixel under the target's centre, not by the
    // target index. With r = 2, target 0 uses row 1.
    float Weight(int t, int k) const { return enlarge ? table.at(t)[k + 2] : table.at(Centre(t))[k - kS]; }
};

std::vector<std::uint32_t> Reference(IKBg& source, std::int32_t tw, std::int32_t th) {
    const KLibSize s = *source.GetExtent();
    const float r = static_cast<float>(s.width) / static_cast<float>(tw);
    const float ry = static_cast<float>(s.height) / static_cast<float>(th);
    // Rows are indexed by target or by source coordinate depending on the direction, so one count
    // above all four sizes serves both axes.
    const int rows = std::max({tw, th, s.width, s.height}) + 2;
    const ReferenceAxis ax(r, rows), ay(ry, rows);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            float B = 0, G = 0, R = 0, W = 0;
            for (int ky = ay.kS; ky <= ay.kE; ++ky) {
                for (int kx = ax.kS; kx <= ax.kE; ++kx) {
                    const int sx = ax.Centre(x) + kx, sy = ay.Centre(y) + ky;
                    // Taps outside the picture are dropped rather than clamped to the border;
                    // dividing by W afterwards makes up for their missing weight.
                    if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
                    const float w = ay.Weight(y, ky) * ax.Weight(x, kx);
                    if (w == 0.0f) continue;
                    const std::uint32_t p = PixelAt(source, sx, sy);
                    // Sums stay in float and run row by row. The comparison is for equal bytes, so
                    // another precision or order could tip a value across a rounding boundary.
                    W += w;
                    B += static_cast<float>(p & 255) * w;
                    G += static_cast<float>((p >> 8) & 255) * w;
                    R += static_cast<float>((p >> 16) & 255) * w;
                }
            }
            if (W != 0) {
                B /= W;
                G /= W;
                R /= W;
            }
            // Rounds to nearest by adding 0.5 before truncation. The clamp is needed because the
            // filter has negative weights, which can push a sum below 0 or above 255 beside a hard
            // edge.
            auto v = [](float sum) {
                const float t = sum + 0.5f;
                return static_cast<std::uint32_t>(t < 0 ? 0.0f : (t > 255 ? 255.0f : t));
            };
            // The top byte stays zero: the expected result carries no source alpha.
            out.push_back(v(R) << 16 | v(G) << 8 | v(B));
        }
    }
    return out;
}

// ---- helpers ----

// Smooth areas, hard edges and noise, alpha random.
ref_ptr<IKBg> Scene(std::int32_t w, std::int32_t h, bool alpha, std::uint32_t seed) {
    ref_ptr<IKBg> picture = NewPicture(w, h, alpha);
    std::mt19937 random(seed);
    Paint(*picture, [&](std::int32_t x, std::int32_t y) {
        const std::uint32_t noise = random();
        const std::uint32_t edge = ((x / 7 + y / 5) % 2) ? 0xF0u : 0x10u;
        // Blue cannot overflow into green: the noise adds at most 63 and the gradient at most 189,
        // 252 in all.
        return (noise & 0xFF000000u) | std::uint32_t(x * 255 / w) << 16 | edge << 8 | ((noise & 0x3Fu) + std::uint32_t(y * 190 / h));
    });
    return picture;
}

ref_ptr<IKBg> Resized(IKBg* source, std::int32_t tw, std::int32_t th, LanczosSettings settings,
                      bool targetAlpha = false) {
    ref_ptr<IKBg> target = PictureOf(tw, th, targetAlpha, kSentinel);
    // EXPECT is used since ASSERT macros do not compile in a function that returns a value.
    EXPECT_EQ(LanczosResizeWith(source, target.Get(), settings), S_OK);
    return target;
}

// Worker count first, then whether the SSE2 rows are used. The SSE2 setting also runs three
// workers, so comparing the two covers chunking as well.
const LanczosSettings kScalar{1, false};
const LanczosSettings kSse{3, true};

TEST(LanczosResizeTest, EqualWidthsCopyThePictureWhole) {
    ref_ptr<IKBg> source = Scene(37, 21, true, 1);
    ref_ptr<IKBg> target = PictureOf(37, 50, false, kSentinel);
    ASSERT_EQ(LanczosResize(source.Get(), target.Get()), S_OK);
    // The target started 50 rows high and without alpha; with equal widths it takes both height
    // and alpha format from the source, and no vertical scaling happens.
    EXPECT_EQ(target->GetExtent()->height, 21);
    EXPECT_TRUE(target->HasAlpha());
    EXPECT_EQ(FirstDifference(*target, PixelsOf(*source)), "");
}

TEST(LanczosResizeTest, TapsPerAxis) {
    const LanczosAxis reduce = LanczosAxis::Reduce(200.0f / 100.0f, 0, 100);
    EXPECT_EQ(reduce.firstTap, -4);
    EXPECT_EQ(reduce.tapCount, 9);
    const LanczosAxis enlarge = LanczosAxis::Enlarge(100.0f / 200.0f, 0, 200);
    EXPECT_EQ(enlarge.firstTap, -2);
    EXPECT_EQ(enlarge.tapCount, 5);
    const LanczosAxis oneAndHalf = LanczosAxis::For(1920.0f / 1280.0f, 0, 1280);
    EXPECT_EQ(oneAndHalf.firstTap, -3);
    EXPECT_EQ(oneAndHalf.tapCount, 7);
}

TEST(LanczosResizeTest, AUniformPictureStaysUniformUpToItsEdgesWithAlphaZero) {
    for (const std::uint32_t colour : {0xFF000000u, 0x80FFFFFFu, 0x12C86432u}) {
        ref_ptr<IKBg> source = PictureOf(40, 24, true, colour);
        // Enlarges both axes, reduces both, then reduces the width (40 to 7) while enlarging the
        // height (24 to 30).
        for (const auto& [tw, th] : {std::pair{100, 60}, std::pair{15, 9}, std::pair{7, 30}}) {
            for (const LanczosSettings& settings : {kScalar, kSse}) {
                ref_ptr<IKBg> target = Resized(source.Get(), tw, th, settings, true);
                EXPECT_TRUE(target->HasAlpha());
                EXPECT_EQ(FirstDifference(*target, std::vector<std::uint32_t>(std::size_t(tw) * th, colour & 0xFFFFFF)),
                          "")
                    << HexPixel(colour) << " to " << tw << " x " << th << " sse " << settings.sse;
            }
        }
    }
}

TEST(LanczosResizeTest, EveryResultIsTheFormulasResult) {
    struct Case {
        std::int32_t sw, sh, tw, th;
    };
    const Case cases[] = {
        {200, 100, 100, 50},  {100, 50, 200, 100}, {30, 20, 45, 30}, {45, 30, 30, 20},
        {320, 180, 192, 108}, {17, 13, 5, 4},      {5, 3, 16, 9},
        // Targets of other proportions: each axis its own ratio.
        {320, 180, 192, 200}, {40, 40, 10, 90},    {12, 60, 30, 20},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> source = Scene(c.sw, c.sh, false, c.sw * 7 + c.th);
        const std::vector<std::uint32_t> expected = Reference(*source, c.tw, c.th);
        for (const LanczosSettings& settings : {kScalar, kSse, LanczosSettings{5, false}}) {
            ref_ptr<IKBg> target = Resized(source.Get(), c.tw, c.th, settings);
            EXPECT_EQ(FirstDifference(*target, expected), "")
                << c.sw << " x " << c.sh << " to " << c.tw << " x " << c.th << " workers " << settings.workers
                << " sse " << settings.sse;
        }
    }
}

// The thumbnail sizes the game makes keep the source's proportions: the
// vertical ratio is the horizontal one to the bit, so the result is the
// single-ratio filter's.
TEST(LanczosResizeTest, ProportionalTargetsHaveOneRatio) {
    // Exact float equality is intended: 180/108 and 320/192 are both 5/3 and must round to the
    // same float.
    EXPECT_EQ(720.0f / 180.0f, 1280.0f / 320.0f);
    EXPECT_EQ(180.0f / 108.0f, 320.0f / 192.0f);
    ref_ptr<IKBg> source = Scene(1280, 720, false, 3);
    ref_ptr<IKBg> target = Resized(source.Get(), 320, 180, kSse);
    EXPECT_EQ(FirstDifference(*target, Reference(*source, 320, 180)), "");
}

TEST(LanczosResizeTest, TheSse2RowsGiveTheScalarBytes) {
    ref_ptr<IKBg> narrow = Scene(23, 11, true, 5);
    ref_ptr<IKBg> wide = Scene(700, 9, true, 6);
    // SSE2 registers hold four floats, so widths 1 to 9 cover each remainder modulo four. None
    // equals a source width, which would select the plain copy. Going from 700 to 1 gives 2801
    // taps, most of them outside the picture.
    for (std::int32_t tw : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 320}) {
        for (IKBg* source : {narrow.Get(), wide.Get()}) {
            ref_ptr<IKBg> scalar = Resized(source, tw, 7, kScalar);
            ref_ptr<IKBg> sse = Resized(source, tw, 7, kSse);
            EXPECT_EQ(FirstDifference(*sse, PixelsOf(*scalar)), "")
                << source->GetExtent()->width << " to " << tw;
        }
    }
}

TEST(LanczosResizeTest, ChunksCoverEveryRowWhateverTheWorkerCount) {
    ref_ptr<IKBg> source = Scene(60, 45, false, 9);
    const std::vector<std::uint32_t> one = PixelsOf(*Resized(source.Get(), 40, 30, kScalar));
    // 7 and 11 do not divide the 30 target rows evenly, and 64 exceeds them.
    for (const std::int32_t workers : {2, 7, 11, 64}) {
        ref_ptr<IKBg> target = Resized(source.Get(), 40, 30, LanczosSettings{workers, false});
        EXPECT_EQ(FirstDifference(*target, one), "") << workers;
    }
    // Enlarging, the chunks are limited by the source height (3 rows).
    ref_ptr<IKBg> flat = Scene(10, 3, false, 2);
    const std::vector<std::uint32_t> flatOne = PixelsOf(*Resized(flat.Get(), 30, 9, kScalar));
    EXPECT_EQ(FirstDifference(*Resized(flat.Get(), 30, 9, LanczosSettings{11, true}), flatOne), "");
    KLibLanczos3Blt_rd filter(LanczosSettings{11, false});
    EXPECT_EQ(filter.GetThreadNum(), 11);
    EXPECT_EQ(filter.Blt(nullptr, source.Get(), 1, 0), E_FAIL);
}

TEST(LanczosResizeTest, RefusesNullAndEmptyPicturesLeavingTheTargetAlone) {
    ref_ptr<IKBg> source = Scene(8, 8, false, 4);
    ref_ptr<IKBg> target = PictureOf(4, 4, false, kSentinel);
    ref_ptr<IKBg> empty = NewPicture();
    EXPECT_EQ(LanczosResize(nullptr, target.Get()), E_FAIL);
    EXPECT_EQ(LanczosResize(source.Get(), nullptr), E_FAIL);
    EXPECT_EQ(LanczosResize(empty.Get(), target.Get()), E_FAIL);
    EXPECT_EQ(LanczosResize(source.Get(), empty.Get()), E_FAIL);
    // None of the refused calls may have written to the 4 x 4 target, so all 16 pixels still hold
    // the sentinel.
    EXPECT_EQ(FirstDifference(*target, std::vector<std::uint32_t>(16, kSentinel)), "");
    // A refused empty target must not have been given a size either.
    EXPECT_EQ(empty->GetExtent()->width, 0);
}

}  // namespace
