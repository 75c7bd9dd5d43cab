// The rows the quadrilateral mappings mix gathered source pixels with: the
// SSE2 row against the portable one and the per-pixel rule, for every
// opacity and row lengths around the four-pixel blocks.
#include "image/quad_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image/blend_tables.h"
#include "image/quad_pixels.h"
#include "tests/image/picture_test_support.h"

namespace {

TEST(QuadRowsTest, TheRowsMixAsThePixelRuleDoes) {
    InitBlendTables();
    std::mt19937 random(11);
    for (std::uint32_t opacity = 0; opacity < 256; ++opacity) {
        for (std::int32_t count : {0, 1, 3, 4, 7, 33}) {
            std::vector<std::uint32_t> base(static_cast<std::size_t>(count));
            std::vector<std::uint32_t> source(base.size());
            for (std::size_t i = 0; i < base.size(); ++i) {
                base[i] = random();
                source[i] = random();
            }
            if (count > 1) base[0] = 0xFFFFFFFFu, source[1] = 0xFFFFFFFFu;
            std::vector<std::uint32_t> expected = base;
            for (std::size_t i = 0; i < base.size(); ++i) expected[i] = quad::MixColour(base[i], source[i], opacity);
            std::vector<std::uint32_t> portable = base;
            quad::MixColourRowPortable(portable.data(), source.data(), count, opacity);
            ASSERT_EQ(portable, expected) << opacity << " " << count;
            std::vector<std::uint32_t> sse = base;
            if (quad::MixColourRowSse2(sse.data(), source.data(), count, opacity)) {
                ASSERT_EQ(sse, expected) << opacity << " " << count;
            }
            std::vector<std::uint32_t> chosen = base;
            quad::MixColourRow(chosen.data(), source.data(), count, opacity);
            ASSERT_EQ(chosen, expected) << opacity << " " << count;
        }
    }
}

// A source without alpha is mapped through runs of gathered pixels; the same
// pixels with alpha 255 go pixel by pixel through the rule mul(255, op) =
// op, so both must draw the same bytes wherever the quadrilateral lies:
// turned, reaching past the source on any side, with spans longer than a
// run and clipped.
TEST(QuadRowsTest, GatheredRunsDrawWhatThePixelByPixelMappingDraws) {
    InitBlendTables();
    std::mt19937 random(5);
    ref_ptr<IKBg> opaque = NewPicture(300, 200, false);
    ref_ptr<IKBg> withAlpha = NewPicture(300, 200, true);
    for (std::int32_t y = 0; y < 200; ++y)
        for (std::int32_t x = 0; x < 300; ++x) {
            const std::uint32_t pixel = random() & 0x00FFFFFFu;
            opaque->GetLines()[y][x] = pixel;
            withAlpha->GetLines()[y][x] = pixel | 0xFF000000u;
        }
    struct Case {
        KLibPoint source[4];
        KLibPoint destination[4];
        KLibRect clip;
    };
    const Case cases[] = {
        {{{0, 0}, {300, 0}, {0, 200}, {300, 200}}, {{10, 20}, {390, 60}, {-30, 300}, {350, 380}}, {0, 0, 400, 400}},
        {{{-50, -40}, {350, 10}, {-20, 260}, {330, 230}}, {{0, 0}, {400, 0}, {0, 400}, {400, 400}}, {0, 0, 400, 400}},
        {{{100, 50}, {200, 50}, {100, 150}, {200, 150}},
         {{200, -50}, {450, 200}, {-50, 200}, {200, 450}},
         {30, 40, 380, 390}},
        {{{280, 180}, {20, 180}, {280, 20}, {20, 20}}, {{5, 5}, {395, 15}, {15, 395}, {390, 390}}, {0, 0, 400, 400}},
    };
    for (std::uint8_t opacity : {std::uint8_t{1}, std::uint8_t{100}, std::uint8_t{254}}) {
        for (const Case& c : cases) {
            ref_ptr<IKBg> runs = PictureOf(400, 400, false, 0x11223344u);
            ref_ptr<IKBg> pixels = PictureOf(400, 400, false, 0x11223344u);
            ASSERT_EQ(runs->QuadBlt(opaque.Get(), c.source, c.destination, opacity, &c.clip, false, 0), S_OK);
            ASSERT_EQ(pixels->QuadBlt(withAlpha.Get(), c.source, c.destination, opacity, &c.clip, false, 0), S_OK);
            ASSERT_EQ(PixelsOf(*runs), PixelsOf(*pixels)) << int{opacity} << " " << (&c - cases);
            EXPECT_NE(PixelsOf(*runs), PixelsOf(*PictureOf(400, 400, false, 0x11223344u)));
        }
    }
}

// A line walked through a source is the pixel each step's coordinates name,
// copied or mixed by the per-pixel rule; the portable and the AVX2 walks
// write exactly those pixels and nothing past the count, along every
// direction, for lengths around the eight-pixel steps, and with coordinates
// near 2^32 on a source at the size limit.
TEST(QuadRowsTest, LinesWalkTheSourceAsThePixelRuleDoes) {
    using quad::kLineFractionBits;
    using quad::kSpanSourceLimit;
    using quad::SourceLine;
    InitBlendTables();
    struct Case {
        std::int32_t width;
        std::int32_t height;
        double u;  // pixels, first pixel of the line
        double v;
        double du;  // pixels per step (the line moves by -du, -dv)
        double dv;
    };
    const Case cases[] = {
        {64, 48, 3.2, 1.7, -1.0, 0.0},          // along a row, forward
        {64, 48, 60.9, 40.1, 1.37, 0.45},       // turned, backward and up
        {64, 48, 0.4, 47.9, -0.73, 0.91},       // rising
        {64, 48, 31.5, 2.0, 0.0, -1.3},         // down a column
        {64, 48, 10.0, 10.0, 0.0, 0.0},         // one texel throughout
        {kSpanSourceLimit, 2, kSpanSourceLimit - 0.01, 1.99, 233.7, 0.05},  // the top of the 32-bit range
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        std::vector<std::uint32_t> source(static_cast<std::size_t>(c.width) * c.height);
        for (std::uint32_t& pixel : source) pixel = static_cast<std::uint32_t>(random());
        const auto fixed = [](double value) { return static_cast<std::int64_t>(value * (1 << kLineFractionBits)); };
        const std::int64_t u = fixed(c.u), v = fixed(c.v), su = fixed(c.du), sv = fixed(c.dv);
        const SourceLine line{source.data(), c.width, static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v),
                              static_cast<std::uint32_t>(su), static_cast<std::uint32_t>(sv)};
        for (std::int32_t count = 0; count <= 21; ++count) {
            // Only lines that stay inside the source are walked.
            const std::int64_t lastU = u - (count - 1) * su;
            const std::int64_t lastV = v - (count - 1) * sv;
            if (count > 0 && (lastU < 0 || lastU >= (std::int64_t{c.width} << kLineFractionBits) || lastV < 0 ||
                              lastV >= (std::int64_t{c.height} << kLineFractionBits)))
                continue;
            std::vector<std::uint32_t> before(static_cast<std::size_t>(count) + 4);
            for (std::uint32_t& pixel : before) pixel = static_cast<std::uint32_t>(random());
            std::vector<std::uint32_t> texels;
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int64_t x = (u - k * su) >> kLineFractionBits;
                const std::int64_t y = (v - k * sv) >> kLineFractionBits;
                texels.push_back(source[static_cast<std::size_t>(y * c.width + x)]);
            }
            for (std::uint32_t opacity : {0u, 1u, 77u, 254u, 255u, 256u}) {  // 256: a copy
                SCOPED_TRACE(testing::Message() << (&c - cases) << " count " << count << " opacity " << opacity);
                std::vector<std::uint32_t> expected = before;
                for (std::int32_t k = 0; k < count; ++k)
                    expected[k] = opacity == 256 ? texels[k] : quad::MixColour(before[k], texels[k], opacity);
                std::vector<std::uint32_t> portable = before;
                std::vector<std::uint32_t> wide = before;
                bool ran = false;
                if (opacity == 256) {
                    quad::CopyLinePortable(portable.data(), line, count);
                    ran = quad::CopyLineAvx2(wide.data(), line, count);
                } else {
                    quad::MixLinePortable(portable.data(), line, count, opacity);
                    ran = quad::MixLineAvx2(wide.data(), line, count, opacity);
                }
                EXPECT_EQ(portable, expected);
                if (ran) {
                    EXPECT_EQ(wide, expected);
                }
            }
        }
    }
}

}  // namespace

// A small quad's lines walked as one batch: lines of every length from 0 to
// 40 (either side of the one-step form for up to 8 pixels and the two-step
// form for up to 16), in every direction, each into its own row, give what
// each line walked alone gives.
TEST(QuadRowsTest, ABatchOfLinesDrawsWhatEachLineDrawsAlone) {
    using quad::kLineFractionBits;
    InitBlendTables();
    constexpr std::int32_t kWidth = 64;
    constexpr std::int32_t kHeight = 48;
    constexpr std::int32_t kLongest = 40;
    std::mt19937 random(29);
    std::vector<std::uint32_t> source(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::uint32_t& pixel : source) pixel = static_cast<std::uint32_t>(random());
    // Lines from the centre with steps under one pixel in each direction
    // stay inside whatever their length.
    std::uniform_int_distribution<std::int32_t> step(-(1 << kLineFractionBits) / 2, (1 << kLineFractionBits) / 2);
    std::uniform_int_distribution<std::int32_t> jitter(0, (1 << kLineFractionBits) - 1);
    std::vector<quad::SourceLine> lines;
    for (std::int32_t count = 0; count <= kLongest; ++count) {
        const auto u = static_cast<std::uint32_t>((kWidth / 2 << kLineFractionBits) + jitter(random));
        const auto v = static_cast<std::uint32_t>((kHeight / 2 << kLineFractionBits) + jitter(random));
        lines.push_back({source.data(), kWidth, u, v, static_cast<std::uint32_t>(step(random)),
                         static_cast<std::uint32_t>(step(random))});
    }
    std::vector<std::uint32_t> before(static_cast<std::size_t>(kLongest + 8) * lines.size());
    for (std::uint32_t& pixel : before) pixel = static_cast<std::uint32_t>(random());
    for (std::uint32_t opacity : {1u, 77u, 255u, 256u}) {  // 256: a copy
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        std::vector<std::uint32_t> alone = before;
        std::vector<std::uint32_t> portable = before;
        std::vector<std::uint32_t> wide = before;
        std::vector<quad::LineJob> portableJobs;
        std::vector<quad::LineJob> wideJobs;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t at = i * (kLongest + 8);
            const auto count = static_cast<std::int32_t>(i);
            if (opacity == 256)
                quad::CopyLinePortable(alone.data() + at, lines[i], count);
            else
                quad::MixLinePortable(alone.data() + at, lines[i], count, opacity);
            portableJobs.push_back({portable.data() + at, lines[i], count});
            wideJobs.push_back({wide.data() + at, lines[i], count});
        }
        const auto jobs = static_cast<std::int32_t>(lines.size());
        bool ran = false;
        if (opacity == 256) {
            quad::CopyLinesPortable(portableJobs.data(), jobs);
            ran = quad::CopyLinesAvx2(wideJobs.data(), jobs);
        } else {
            quad::MixLinesPortable(portableJobs.data(), jobs, opacity);
            ran = quad::MixLinesAvx2(wideJobs.data(), jobs, opacity);
        }
        EXPECT_EQ(portable, alone);
        if (ran) {
            EXPECT_EQ(wide, alone);
        }
    }
}

// Lines picked from a tile (the source box read once into registers) give
// what the same lines walked through the picture give: boxes of every shape
// a tile takes, one at the picture's right edge (read there column by
// column), lines of every length up to forty in every direction, copied and
// mixed, and nothing written past a line's end.
TEST(QuadRowsTest, TileLinesDrawWhatTheWalkedLinesDraw) {
    using quad::kLineFractionBits;
    InitBlendTables();
    constexpr std::int32_t kWidth = 40;
    constexpr std::int32_t kHeight = 140;
    constexpr std::int32_t kLongest = 40;
    constexpr std::int32_t kRowRoom = kLongest + 8;
    std::mt19937 random(41);
    std::vector<std::uint32_t> source(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::uint32_t& pixel : source) pixel = static_cast<std::uint32_t>(random());
    const quad::TileBox boxes[] = {
        {3, 4, 1, 1},   {0, 0, 16, 8},  {7, 9, 11, 11}, {20, 2, 8, 16},
        {30, 0, 3, 40}, {2, 131, 16, 1}, {29, 100, 11, 11},  // ends at the right edge
        {24, 12, 16, 8}, {1, 3, 1, 128},
    };
    for (const quad::TileBox& box : boxes) {
        ASSERT_TRUE(quad::FitsTile(box));
        // Each line from one point of the box to another: every step's
        // coordinates lie between its ends, so inside the box.
        const auto point = [&](std::int32_t from, std::int32_t size) {
            return static_cast<std::int64_t>(from) * (1 << kLineFractionBits) +
                   static_cast<std::int64_t>(random() % (static_cast<std::uint32_t>(size) << kLineFractionBits));
        };
        std::vector<quad::SourceLine> lines;
        for (std::int32_t count = 0; count <= kLongest; ++count) {
            const std::int64_t u = point(box.left, box.width), v = point(box.top, box.height);
            const std::int64_t endU = point(box.left, box.width), endV = point(box.top, box.height);
            const std::int64_t steps = std::max(count - 1, 1);
            lines.push_back({source.data(), kWidth, static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v),
                             static_cast<std::uint32_t>((u - endU) / steps),
                             static_cast<std::uint32_t>((v - endV) / steps)});
        }
        std::vector<std::uint32_t> before(static_cast<std::size_t>(kRowRoom) * lines.size());
        for (std::uint32_t& pixel : before) pixel = static_cast<std::uint32_t>(random());
        for (std::uint32_t opacity : {1u, 128u, 254u, 255u, 256u}) {  // 256: a copy
            SCOPED_TRACE(testing::Message() << "box at " << box.left << ", " << box.top << " of " << box.width
                                            << " x " << box.height << ", opacity " << opacity);
            std::vector<std::uint32_t> walked = before;
            std::vector<std::uint32_t> tiled = before;
            std::vector<quad::LineJob> walkedJobs;
            std::vector<quad::LineJob> tiledJobs;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto count = static_cast<std::int32_t>(i);
                walkedJobs.push_back({walked.data() + i * kRowRoom, lines[i], count});
                tiledJobs.push_back({tiled.data() + i * kRowRoom, lines[i], count});
            }
            const auto jobs = static_cast<std::int32_t>(lines.size());
            bool ran = false;
            if (opacity == 256) {
                quad::CopyLinesPortable(walkedJobs.data(), jobs);
                ran = quad::CopyTileLinesAvx512(tiledJobs.data(), jobs, box);
            } else {
                quad::MixLinesPortable(walkedJobs.data(), jobs, opacity);
                ran = quad::MixTileLinesAvx512(tiledJobs.data(), jobs, opacity, box);
            }
            if (!ran) GTEST_SKIP() << "no AVX-512 here";
            ASSERT_NE(walked, before);
            ASSERT_EQ(tiled, walked);
        }
    }
}

// Boxes a tile cannot hold are refused before anything is written.
TEST(QuadRowsTest, ATileHoldsAtMostSixteenColumnsAndOneHundredTwentyEightTexels) {
    struct Case {
        quad::TileBox box;
        bool fits;
    };
    const Case cases[] = {
        {{0, 0, 16, 8}, true},  {{0, 0, 11, 11}, true}, {{0, 0, 1, 128}, true}, {{0, 0, 17, 1}, false},
        {{0, 0, 12, 11}, false}, {{0, 0, 1, 129}, false}, {{0, 0, 0, 5}, false},  {{0, 0, 5, 0}, false},
        {{0, 0, -4, -4}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quad::FitsTile(c.box), c.fits) << c.box.width << " x " << c.box.height;
        std::uint32_t pixel = 7;
        const std::uint32_t texel = 9;
        const quad::LineJob job{&pixel, {&texel, 1, 0, 0, 0, 0}, 1};
        if (!c.fits) {
            EXPECT_FALSE(quad::MixTileLinesAvx512(&job, 1, 128, c.box));
            EXPECT_FALSE(quad::CopyTileLinesAvx512(&job, 1, c.box));
            EXPECT_EQ(pixel, 7u);
        }
    }
}
