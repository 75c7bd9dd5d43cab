// The transformed row kernels against their per-channel models over random
// paths, and the worked cases of their formulas.
#include "pixel/affine_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/affine_model.h"

namespace {

using affine_model::Kind;

// One row for each kernel under test. Exactly one of plain and opa is set and the tests branch on
// which: an opa kernel takes the opacity as an extra last argument. Both are pointers to members
// of the table, so the kernel itself is looked up in g_pixelKernels at the moment of the call.
struct Entry {
    const char* name;
    AffineKernel PixelKernelTable::*plain;
    AffineOpaKernel PixelKernelTable::*opa;
    Kind kind;
};

// One token gives both the name printed on failure and the table member, so those two cannot drift
// apart. The kind is paired by hand and decides which formula of affine_model::Apply the kernel is
// held to.
#define PLAIN(name, kind) {#name, &PixelKernelTable::name, nullptr, Kind::kind}
#define OPA(name, kind) {#name, nullptr, &PixelKernelTable::name, Kind::kind}
const Entry kEntries[] = {
    PLAIN(CopyAffineLine, Copy),
    PLAIN(CopyAffineDaLine, CopyDa),
    OPA(CopyAffineOpaLine, CopyOpa),
    OPA(CopyAffineDaOpaLine, CopyDaOpa),
    PLAIN(CopyAffineBilinearLine, CopyBilinear),
    OPA(CopyAffineBilinearOpaLine, CopyBilinearOpa),
    PLAIN(OpaqueOverAffineLine, OpaqueOver),
    OPA(OpaqueOverAffineOpaLine, OpaqueOverOpa),
    PLAIN(AlphaAffineLine, Alpha),
    PLAIN(AlphaAffineDaLine, AlphaDa),
    OPA(AlphaAffineOpaLine, AlphaOpa),
    OPA(AlphaAffineDaOpaLine, AlphaDaOpa),
    PLAIN(AlphaOverAffineLine, AlphaOver),
    OPA(AlphaOverAffineOpaLine, AlphaOverOpa),
    PLAIN(PremulAlphaAffineLine, Premul),
    PLAIN(PremulAlphaAffineDaLine, PremulDa),
    OPA(PremulAlphaAffineOpaLine, PremulOpa),
    OPA(PremulAlphaAffineDaOpaLine, PremulDaOpa),
    PLAIN(PremulAlphaAffineBilinearLine, PremulBilinear),
    OPA(PremulAlphaAffineBilinearOpaLine, PremulBilinearOpa),
    PLAIN(PremulAlphaOverAffineLine, PremulOver),
    OPA(PremulAlphaOverAffineOpaLine, PremulOverOpa),
    PLAIN(AlphaPremulOverAffineLine, AlphaPremulOver),
    OPA(AlphaPremulOverAffineOpaLine, AlphaPremulOverOpa),
    OPA(OpaquePremulOverAffineOpaLine, OpaquePremulOverOpa),
};
#undef PLAIN
#undef OPA

// Runs 60 random rows through every kernel and through Apply pixel by pixel, and wants identical
// bits. The seed is fixed, so a failure repeats; all entries draw from one generator, so adding or
// moving an entry changes the data of those after it.
TEST(AffineKernels, EveryEntryFollowsItsModel) {
    ScopedPixelKernels kernels(0);
    std::mt19937 random(41);
    const affine_model::Picture src = affine_model::RandomPicture(random, 23, 17);
    for (const Entry& e : kEntries) {
        const bool bilinear = affine_model::IsBilinear(e.kind);
        for (int round = 0; round < 60; ++round) {
            // Runs from 0 to 39, so empty rows occur as well, where the kernel has no element it
            // may write.
            const int count = static_cast<int>(random() % 40);
            const int opacity = static_cast<int>(random() % 256);
            const affine_model::Path path = affine_model::RandomPath(random, src, count, bilinear);
            std::vector<std::uint32_t> dst(static_cast<std::size_t>(count));
            // About a third of the destination pixels get alpha 0, which plain random values would
            // reach once in 256, so the kernels that composite over the destination often meet an
            // empty one.
            for (auto& d : dst) d = random() % 3 ? random() : (random() & 0xffffff);
            std::vector<std::uint32_t> want = dst;
            // The position of pixel i is found by multiplying from the start, independent of how
            // the kernel steps. The model needs the old destination, so this loop must run before
            // the kernel overwrites dst.
            for (int i = 0; i < count; ++i)
                want[i] = affine_model::Apply(e.kind, dst[i],
                                              affine_model::Sample(src, path.u + std::int64_t{i} * path.du,
                                                                   path.v + std::int64_t{i} * path.dv, bilinear),
                                              opacity);
            if (e.plain)
                (g_pixelKernels.*e.plain)(dst.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv,
                                          src.Pitch());
            else
                (g_pixelKernels.*e.opa)(dst.data(), count, src.pixels.data(), path.u, path.v, path.du, path.dv,
                                        src.Pitch(), opacity);
            // The first mismatch ends the test; the message holds the opacity and path needed to
            // replay it.
            ASSERT_EQ(dst, want) << e.name << ", opacity " << opacity << ", path " << path.u << ", " << path.v
                                 << " by " << path.du << ", " << path.dv;
        }
    }
}

// With dv 0 a transformed kernel gives the pixels of the scaled kernel of its
// method on row v >> 16, except for the bilinear horizontal weight (widened
// here: the paths keep fractions below 128, where it is not) and the
// opacity forms that differ (compared where they agree).
TEST(AffineKernels, OneSourceRowAsTheScaledKernels) {
    ScopedPixelKernels kernels(0);
    std::mt19937 random(43);
    const affine_model::Picture src = affine_model::RandomPicture(random, 23, 17);
    // Two kernels that must agree on a single source row. The scaled one is handed the row's
    // address and has no v or pitch.
    struct Point {
        AffineKernel PixelKernelTable::*affine;
        StretchKernel PixelKernelTable::*scaled;
    };
    struct PointOpa {
        AffineOpaKernel PixelKernelTable::*affine;
        StretchOpaKernel PixelKernelTable::*scaled;
    };
    const Point points[] = {
        {&PixelKernelTable::CopyAffineLine, &PixelKernelTable::CopyStretchLine},
        {&PixelKernelTable::CopyAffineDaLine, &PixelKernelTable::CopyStretchDaLine},
        {&PixelKernelTable::OpaqueOverAffineLine, &PixelKernelTable::OpaqueOverStretchLine},
        {&PixelKernelTable::AlphaAffineLine, &PixelKernelTable::AlphaStretchLine},
        {&PixelKernelTable::AlphaAffineDaLine, &PixelKernelTable::AlphaStretchDaLine},
        {&PixelKernelTable::AlphaOverAffineLine, &PixelKernelTable::AlphaOverStretchLine},
        {&PixelKernelTable::PremulAlphaAffineLine, &PixelKernelTable::PremulAlphaStretchLine},
        {&PixelKernelTable::PremulAlphaAffineDaLine, &PixelKernelTable::PremulAlphaStretchDaLine},
        {&PixelKernelTable::PremulAlphaOverAffineLine, &PixelKernelTable::PremulAlphaOverStretchLine},
        {&PixelKernelTable::AlphaPremulOverAffineLine, &PixelKernelTable::AlphaPremulOverStretchLine},
    };
    // OpaqueOverAffineOpaLine has no pair here; the model test and WorkedCases cover it. The
    // bilinear kernels are compared further down, as their scaled forms take two rows and a
    // vertical fraction.
    const PointOpa opas[] = {
        {&PixelKernelTable::CopyAffineOpaLine, &PixelKernelTable::CopyStretchOpaLine},
        {&PixelKernelTable::CopyAffineDaOpaLine, &PixelKernelTable::CopyStretchDaOpaLine},
        {&PixelKernelTable::AlphaAffineOpaLine, &PixelKernelTable::AlphaStretchOpaLine},
        {&PixelKernelTable::AlphaAffineDaOpaLine, &PixelKernelTable::AlphaStretchDaOpaLine},
        {&PixelKernelTable::AlphaOverAffineOpaLine, &PixelKernelTable::AlphaOverStretchOpaLine},
        {&PixelKernelTable::PremulAlphaAffineOpaLine, &PixelKernelTable::PremulAlphaStretchOpaLine},
        {&PixelKernelTable::PremulAlphaAffineDaOpaLine, &PixelKernelTable::PremulAlphaStretchDaOpaLine},
        {&PixelKernelTable::PremulAlphaOverAffineOpaLine, &PixelKernelTable::PremulAlphaOverStretchOpaLine},
        {&PixelKernelTable::AlphaPremulOverAffineOpaLine, &PixelKernelTable::AlphaPremulOverStretchOpaLine},
        {&PixelKernelTable::OpaquePremulOverAffineOpaLine, &PixelKernelTable::OpaquePremulOverStretchOpaLine},
    };
    const int count = 30;
    std::vector<std::uint32_t> dst(count);
    for (auto& d : dst) d = random();
    // Finds the row that holds v. The offset is in pixels, while the transformed kernels take the
    // pitch in bytes: v = 0x28000 is row 2, 46 pixels or 184 bytes into a picture 23 wide.
    const auto rowOf = [&](int v) { return src.pixels.data() + (v >> 16) * src.width; };
    for (int round = 0; round < 20; ++round) {
        // The path is inside the picture only for this count, so the calls below must not use a
        // larger one. Dropping dv afterwards is harmless, as the starting row is itself in range.
        affine_model::Path path = affine_model::RandomPath(random, src, count, false);
        path.dv = 0;
        const int opacity = static_cast<int>(random() % 256);
        // Gives each kernel its own copy of the same destination, since the blends read what they
        // overwrite; dst itself stays unchanged for all rounds.
        const auto same = [&](auto callAffine, auto callScaled) {
            std::vector<std::uint32_t> a = dst, b = dst;
            callAffine(a.data());
            callScaled(b.data());
            return a == b;
        };
        for (const Point& p : points)
            EXPECT_TRUE(same(
                [&](std::uint32_t* d) {
                    (g_pixelKernels.*p.affine)(d, count, src.pixels.data(), path.u, path.v, path.du, 0, src.Pitch());
                },
                [&](std::uint32_t* d) { (g_pixelKernels.*p.scaled)(d, count, rowOf(path.v), path.u, path.du); }));
        for (const PointOpa& p : opas)
            EXPECT_TRUE(same(
                [&](std::uint32_t* d) {
                    (g_pixelKernels.*p.affine)(d, count, src.pixels.data(), path.u, path.v, path.du, 0, src.Pitch(),
                                               opacity);
                },
                [&](std::uint32_t* d) {
                    (g_pixelKernels.*p.scaled)(d, count, rowOf(path.v), path.u, path.du, opacity);
                }));

        // Bilinear, fractions below 128 across (whole steps from such a
        // start), between the rows of v and the next.
        const int steps[] = {0, 65536, -65536};
        // A whole step keeps the fraction of the first pixel for the entire row, so a start below
        // 128 stays below 128.
        const int step = steps[random() % 3];
        const int bilinearCount = 10;
        // Ten pixels take nine steps, and bilinear also needs the column to the right. Going left,
        // the start 9..20 ends at 0..11; going right, 0..11 ends at 9..20. The highest column read
        // is thus 21 of 0..22.
        const int column = step < 0 ? 9 + static_cast<int>(random() % 12) : static_cast<int>(random() % 12);
        const affine_model::Path bilinear{column * 65536 + static_cast<int>(random() % 32768),
                                          static_cast<int>(random() % (15 * 65536)), step, 0};
        // v is below 15 rows, so upper is at most row 14 and lower at most row 15 of the 17.
        const std::uint32_t* upper = rowOf(bilinear.v);
        const std::uint32_t* lower = upper + src.width;
        // The scaled kernels get the row pair and the 8-bit fraction apart: v = 0x2c000 gives row
        // 2 and fy 192.
        const int fy = (bilinear.v >> 8) & 255;
        const int high = 128 + opacity / 2, low = opacity / 2;  // where the opacity forms agree
        // Wraps a kernel for same(), with op empty or holding one opacity. The inner lambda
        // outlives this call, so kernel and op are captured by copy; a reference to these
        // parameters would dangle. The other captures are locals of the test or the round and live
        // long enough.
        const auto affineCall = [&](auto kernel, auto... op) {
            return [&, kernel, op...](std::uint32_t* d) {
                kernel(d, bilinearCount, src.pixels.data(), bilinear.u, bilinear.v, bilinear.du, 0, src.Pitch(), op...);
            };
        };
        const auto scaledCall = [&](auto kernel, auto... op) {
            return [&, kernel, op...](std::uint32_t* d) {
                kernel(d, bilinearCount, upper, lower, fy, bilinear.u, bilinear.du, op...);
            };
        };
        EXPECT_TRUE(same(affineCall(g_pixelKernels.CopyAffineBilinearLine),
                         scaledCall(g_pixelKernels.CopyBilinearLine)));
        EXPECT_TRUE(same(affineCall(g_pixelKernels.PremulAlphaAffineBilinearLine),
                         scaledCall(g_pixelKernels.PremulAlphaBilinearLine)));
        // Both weigh by the opacity + 1 from 128 up.
        EXPECT_TRUE(same(affineCall(g_pixelKernels.CopyAffineBilinearOpaLine, high),
                         scaledCall(g_pixelKernels.CopyBilinearOpaLine, high)));
        // Neither widens below 128.
        EXPECT_TRUE(same(affineCall(g_pixelKernels.PremulAlphaAffineBilinearOpaLine, low),
                         scaledCall(g_pixelKernels.PremulAlphaBilinearOpaLine, low)));
    }
}

// Fixed inputs whose results can be worked out by hand, so an error shared by a kernel and its
// model would still show.
TEST(AffineKernels, WorkedCases) {
    ScopedPixelKernels kernels(0);
    // A 3 x 3 picture: pixel (x, y) = 0xff000000 + 16 y + x in every byte.
    std::vector<std::uint32_t> picture(9);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) picture[y * 3 + x] = 0xff000000u | (16u * y + x) * 0x010101u;
    const std::uint32_t* src = picture.data();

    // A quarter turn: du 0, dv 65536 copies a column down the row.
    std::uint32_t row[3] = {};
    // u stays at column 2 while v moves down one row per pixel: 0xff020202, 0xff121212,
    // 0xff222222. The pitch of 12 is three pixels of four bytes.
    g_pixelKernels.CopyAffineLine(row, 3, src, 2 << 16, 0, 0, 65536, 12);
    EXPECT_EQ(row[0], picture[2]);
    EXPECT_EQ(row[1], picture[5]);
    EXPECT_EQ(row[2], picture[8]);

    // Bilinear fractions of 255 (widened to 256) give the lower-right pixel.
    std::uint32_t one = 0;
    // The cell starts at (0, 1), so its lower-right pixel is (1, 2), 0xff212121. Were the weights
    // left at 255, the floors would lose the last step and each colour byte would come out as
    // 0x1f.
    g_pixelKernels.CopyAffineBilinearLine(&one, 1, src, (0 << 16) | 0xff00, (1 << 16) | 0xff00, 0, 0, 12);
    EXPECT_EQ(one, picture[2 * 3 + 1]);

    // The bilinear opacity weight: 127 stays, 128 becomes 129.
    const std::uint32_t white[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};  // 2 x 2
    // With all four neighbours white the sample is white at any fraction, so only the opacity
    // weight shows. Over a destination of 0 the channels become 255 * 127 >> 8 = 126, 255 * 129 >>
    // 8 = 128 and 255 * 256 >> 8 = 255.
    for (auto [opacity, weight] : {std::pair{127, 127}, std::pair{128, 129}, std::pair{255, 256}}) {
        std::uint32_t d = 0;
        g_pixelKernels.CopyAffineBilinearOpaLine(&d, 1, white, 0, 0, 0, 0, 8, opacity);
        EXPECT_EQ(d, static_cast<std::uint32_t>(255 * weight >> 8) * 0x01010101u) << opacity;
    }
    // Method 1 at an opacity indexes the over tables by the opacity alone.
    std::uint32_t a = 0x40102030u, b = 0x40102030u;
    // Same colour with alpha 0 and 255: equal results show that the source alpha plays no part.
    const std::uint32_t clear = 0x00f0e0d0u, opaque = 0xfff0e0d0u;
    g_pixelKernels.OpaqueOverAffineOpaLine(&a, 1, &clear, 0, 0, 0, 0, 0, 100);
    g_pixelKernels.OpaqueOverAffineOpaLine(&b, 1, &opaque, 0, 0, 0, 0, 0, 100);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a >> 24, OverAlphaTable[100][0x40]);

    // A count of 0 or below leaves the destination; so do the clearing
    // kernels, which otherwise write 0.
    std::uint32_t kept[2] = {5, 6};
    // Plain kernels get -1 and opacity kernels 0, so both kinds of empty count are tried. All of
    // them share kept, and the sum of 11 below checks them together.
    for (const Entry& e : kEntries) {
        if (e.plain)
            (g_pixelKernels.*e.plain)(kept, -1, src, 0, 0, 0, 0, 12);
        else
            (g_pixelKernels.*e.opa)(kept, 0, src, 0, 0, 0, 0, 12, 9);
    }
    // The clearing kernels are called directly, as kEntries has no rows for them.
    ClearAffineLine(kept, 0, src, 0, 0, 0, 0, 12);
    EXPECT_EQ(kept[0] + kept[1], 11u);
    ClearAffineLine(kept, 1, src, 0, 0, 0, 0, 12);
    ClearAffineOpaLine(kept + 1, 1, src, 0, 0, 0, 0, 12, 9);
    EXPECT_EQ(kept[0] + kept[1], 0u);
}

// Opacities outside 0..255 are taken as the nearest end, never reading past
// the 256-row over tables.
TEST(AffineKernels, OpacitiesOutsideTheirRange) {
    ScopedPixelKernels kernels(0);
    // An alpha of 128 and unequal colours let a change of opacity show in the result.
    const std::uint32_t s = 0x80ff8040u;
    for (const Entry& e : kEntries) {
        // Plain kernels have no opacity to limit. Bilinear ones are left out because s is a single
        // pixel, with no right or lower neighbour to sample.
        if (!e.opa || affine_model::IsBilinear(e.kind)) continue;
        // All four start from the same destination, so any difference comes from the opacity
        // alone: 100000 must act as 255, and -7 as 0.
        std::uint32_t high = 0x7f102030u, top = high, low = high, bottom = high;
        (g_pixelKernels.*e.opa)(&high, 1, &s, 0, 0, 0, 0, 4, 100000);
        (g_pixelKernels.*e.opa)(&top, 1, &s, 0, 0, 0, 0, 4, 255);
        (g_pixelKernels.*e.opa)(&low, 1, &s, 0, 0, 0, 0, 4, -7);
        (g_pixelKernels.*e.opa)(&bottom, 1, &s, 0, 0, 0, 0, 4, 0);
        EXPECT_EQ(high, top) << e.name;
        EXPECT_EQ(low, bottom) << e.name;
    }
}

}  // namespace
