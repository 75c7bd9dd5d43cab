// The rows the quadrilateral mappings mix gathered source pixels with: the
// SSE2 row against the portable one and the per-pixel rule, for every
// opacity and row lengths around the four-pixel blocks.
#include "image/quad_rows.h"

#include <gtest/gtest.h>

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

}  // namespace
