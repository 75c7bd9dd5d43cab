// The area-averaging resample: block boundaries, enlargement, alpha and the
// failures that leave the caller's reference alone.
#include <gtest/gtest.h>

#include "sprite/picture/resample_bg.h"
#include "tests/sprite/layered_picture_support.h"

namespace {

// Checks ResampleBg with pictures whose colours encode their coordinates, so a result pixel tells
// which source pixels went into it. The helper serves the succeeding cases: it expects S_OK and
// releases the reference that came with the result once the smart pointer holds its own. The
// failing cases call ResampleBg directly, because they look at the untouched output pointer.
ref_ptr<IKBg> Resampled(IKBg* source, KLibSize size) {
    IKBg* out = nullptr;
    EXPECT_EQ(ResampleBg(source, &size, &out), S_OK);
    ref_ptr<IKBg> held;
    held.ResetCom(out);
    if (out) out->Release();
    return held;
}

TEST(ResampleBgTest, ReductionAveragesFloorBoundedBlocks) {
    ref_ptr<IKBg> source = NewPicture(100, 100, true);
    // Blue = column, green = row, red constant, alpha = column * 2.
    Paint(*source, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x * 2) << 24 | 0x00400000u | static_cast<std::uint32_t>(y) << 8 |
               static_cast<std::uint32_t>(x);
    });
    ref_ptr<IKBg> small = Resampled(source.Get(), {30, 30});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->HasAlpha());
    // Columns 0-2 (mean 1), 3-5 (4), 6-9 (7.5 -> 7), ..., 96-99 (97.5 -> 97); rows alike.
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::uint32_t expected;
    };
    // Block i runs from floor(i * 100 / 30) up to floor((i + 1) * 100 / 30), so block 2 is columns
    // 6 to 9. Its blue mean 7.5 truncates to 07, while its alpha mean is exactly 15, or 0F: each
    // channel is averaged and truncated by itself, not derived from another.
    const Case cases[] = {
        {0, 0, 0x02400101u}, {1, 0, 0x08400104u}, {2, 2, 0x0F400707u}, {29, 29, 0xC3406161u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(HexPixel(PixelAt(*small, c.x, c.y)), HexPixel(c.expected));
    }
}

TEST(ResampleBgTest, EnlargementCopiesOrAveragesSinglePixels) {
    ref_ptr<IKBg> source = NewPicture(10, 10, false);
    // Byte 3 set in a picture without alpha shows which pixels were copied
    // (kept) and which averaged (0).
    Paint(*source, [](std::int32_t x, std::int32_t y) {
        return 0xAB000000u | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y);
    });
    ref_ptr<IKBg> big = Resampled(source.Get(), {20, 20});
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->HasAlpha());
    for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            // At double size, an even index gives an empty block, such as 0 to 0 for index 0, and
            // an odd one gives a block one pixel wide. Either way index / 2 is the source pixel.
            const std::uint32_t colour = PixelAt(*source, x / 2, y / 2) & 0x00FFFFFFu;
            // Odd x and odd y: a block of one pixel, averaged.
            const bool averaged = (x % 2 == 1) && (y % 2 == 1);
            const std::uint32_t expected = averaged ? colour : (colour | 0xAB000000u);
            ASSERT_EQ(HexPixel(PixelAt(*big, x, y)), HexPixel(expected)) << x << "," << y;
        }
    }
}

TEST(ResampleBgTest, AnEmptySourceOrTargetFailsAndLeavesOutAlone) {
    ref_ptr<IKBg> empty = NewPicture();
    ref_ptr<IKBg> source = PictureOf(8, 8, true, 0xFF102030u);
    struct Case {
        const char* name;
        IKBg* picture;
        KLibSize size;
    };
    const Case cases[] = {
        {"empty source", empty.Get(), {4, 4}},
        {"zero width", source.Get(), {0, 5}},
        {"negative height", source.Get(), {5, -1}},
        {"no source", nullptr, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker address that is only compared, not dereferenced. Starting from null would hide
        // a call that resets the pointer on failure.
        IKBg* out = reinterpret_cast<IKBg*>(0x1);
        EXPECT_EQ(ResampleBg(c.picture, &c.size, &out), E_FAIL);
        EXPECT_EQ(out, reinterpret_cast<IKBg*>(0x1));
    }
    // The same source still works after the failures, and averaging 64 equal pixels gives back
    // their exact colour.
    ref_ptr<IKBg> same = Resampled(source.Get(), {1, 1});
    EXPECT_EQ(HexPixel(PixelAt(*same, 0, 0)), "FF102030");
}

}  // namespace
