// Fills, 1:1 copies and halftone stretches between draw contexts: clipped to
// both contexts, area averages when shrinking, bilinear when growing, flat
// colours kept exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/present/gdi_blit.h"

namespace {

// A picture with its draw context; every pixel starts as `fill`.
struct Pixels {
    Pixels(std::int32_t width, std::int32_t height, std::uint32_t fill = 0)
        : data(static_cast<std::size_t>(width) * height, fill),
          context{data.data(), width * 4, width, height} {}

    std::uint32_t& At(std::int32_t x, std::int32_t y) { return data[static_cast<std::size_t>(y) * context.width + x]; }

    std::vector<std::uint32_t> data;
    platform::DrawContext context;
};

TEST(GdiBlitTest, FillsAndCopiesAreClippedToBothContexts) {
    Pixels target(8, 6, 0x11111111);
    platform::FillRect(target.context, {-5, 4, 3, 100}, platform::kBlackBrush);
    EXPECT_EQ(target.At(0, 4), platform::kBlackBrush);
    EXPECT_EQ(target.At(2, 5), platform::kBlackBrush);
    EXPECT_EQ(target.At(3, 5), 0x11111111u);
    EXPECT_EQ(target.At(0, 3), 0x11111111u);

    Pixels source(4, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x) source.At(x, y) = static_cast<std::uint32_t>(y * 16 + x);
    // A source rectangle past the source's left and top, placed so that it
    // also runs past the target's right.
    platform::BitBlt(target.context, 6, 0, source.context, {-1, -1, 3, 3});
    EXPECT_EQ(target.At(6, 0), 0x11111111u);  // would be source (-1, -1)
    EXPECT_EQ(target.At(7, 1), 0u);           // source (0, 0)
    EXPECT_EQ(target.At(7, 2), 16u);          // source (0, 1)
    EXPECT_EQ(target.At(5, 1), 0x11111111u);
}

TEST(GdiBlitTest, ShrinkingAveragesTheAreaEachPixelCovers) {
    Pixels source(4, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 4; ++x) source.At(x, y) = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    Pixels target(2, 1);
    platform::StretchBltHalftone(target.context, {0, 0, 2, 1}, source.context, {0, 0, 4, 2});
    EXPECT_EQ(target.At(0, 0), 0xFF808080u);
    EXPECT_EQ(target.At(1, 0), 0xFF808080u);

    // A third of a pixel's area: 1 x 3 pixels of 0, 0, 0xFF blue into one.
    Pixels column(1, 3);
    column.At(0, 2) = 0xFF0000FFu;
    Pixels one(1, 1);
    platform::StretchBltHalftone(one.context, {0, 0, 1, 1}, column.context, {0, 0, 1, 3});
    EXPECT_EQ(one.At(0, 0) & 0xFFu, 0x55u);
}

TEST(GdiBlitTest, GrowingBlendsNeighboursBilinearly) {
    Pixels source(2, 1);
    source.At(0, 0) = 0xFF000000u;
    source.At(1, 0) = 0xFF0000C8u;  // blue 200
    Pixels target(4, 1);
    platform::StretchBltHalftone(target.context, {0, 0, 4, 1}, source.context, {0, 0, 2, 1});
    EXPECT_EQ(target.At(0, 0), 0xFF000000u);
    EXPECT_EQ(target.At(1, 0), 0xFF000032u);  // a quarter of 200
    EXPECT_EQ(target.At(2, 0), 0xFF000096u);  // three quarters
    EXPECT_EQ(target.At(3, 0), 0xFF0000C8u);
}

TEST(GdiBlitTest, FlatColoursKeepTheirExactValueAtAnyScale) {
    const std::uint32_t colour = 0xFF6FA8DCu;
    Pixels source(192, 108, colour);
    struct Row {
        std::int32_t width, height;
    };
    for (const Row& row : {Row{128, 72}, Row{87, 49}, Row{400, 300}, Row{192, 50}, Row{1, 1}}) {
        Pixels target(row.width, row.height);
        platform::StretchBltHalftone(target.context, {0, 0, row.width, row.height}, source.context, {0, 0, 192, 108});
        for (std::uint32_t pixel : target.data) ASSERT_EQ(pixel, colour) << row.width << " x " << row.height;
    }
}

TEST(GdiBlitTest, AClippedStretchDrawsWhatTheWholeStretchWouldThere) {
    Pixels source(30, 20);
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 30; ++x) source.At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(x * 8 + y * 0x0900);
    Pixels whole(20, 13);
    platform::StretchBltHalftone(whole.context, {0, 0, 20, 13}, source.context, {0, 0, 30, 20});
    // The same destination rectangle half outside a smaller target.
    Pixels part(12, 8, 0x12345678u);
    platform::StretchBltHalftone(part.context, {-4, -3, 16, 10}, source.context, {0, 0, 30, 20});
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 12; ++x) {
            const std::uint32_t expected = (x < 16 && y < 10) ? whole.At(x + 4, y + 3) : 0x12345678u;
            ASSERT_EQ(part.At(x, y), expected) << x << "," << y;
        }
}

TEST(GdiBlitTest, ASourceRectanglePastTheSourceReadsOnlyPixelsInside) {
    Pixels source(4, 4, 0xFF202020u);
    Pixels target(16, 16);
    platform::StretchBltHalftone(target.context, {0, 0, 16, 16}, source.context, {-4, -4, 8, 8});
    for (std::uint32_t pixel : target.data) EXPECT_EQ(pixel, 0xFF202020u);
    // Same size along one axis, past the edge along the other.
    Pixels row(4, 1, 0xFF101010u);
    Pixels wide(8, 2);
    platform::StretchBltHalftone(wide.context, {0, 0, 8, 2}, row.context, {-2, 0, 6, 1});
    for (std::uint32_t pixel : wide.data) EXPECT_EQ(pixel, 0xFF101010u);
}

// Every byte of every stretch stays what it was when these hashes were
// recorded: shrinking by 1.5 (the 720p presentation's two taps each way),
// by more than 2 (three and four taps), growing, one axis at 1:1, clipped
// destinations and a source rectangle past the source. The source's four
// channels vary independently so that a channel mixed into its neighbour
// shows.
TEST(GdiBlitTest, StretchesKeepTheirRecordedBytes) {
    Pixels source(301, 171);
    std::uint32_t state = 12345u;
    for (std::uint32_t& pixel : source.data) {
        state = state * 1103515245u + 12345u;
        pixel = state ^ (state >> 15);
    }
    for (std::int32_t x = 40; x < 120; ++x) source.At(x, 60) = 0xFFFFFFFFu;  // a hard edge among the noise
    struct Case {
        std::int32_t targetWidth, targetHeight;
        platform::WindowRect destination, from;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {200, 114, {0, 0, 200, 114}, {0, 0, 300, 171}, 0xe95992edc9e58536ull},
        {97, 61, {0, 0, 97, 61}, {0, 0, 301, 171}, 0xc31227b2aea25e8aull},
        {41, 23, {0, 0, 41, 23}, {3, 5, 301, 171}, 0x9ff48648454e87f0ull},
        {450, 300, {0, 0, 450, 300}, {0, 0, 301, 171}, 0x2359b83537307534ull},
        {301, 57, {0, 0, 301, 57}, {0, 0, 301, 171}, 0x535e28bda86bf414ull},
        {123, 171, {0, 0, 123, 171}, {0, 0, 301, 171}, 0x750644f835d241cfull},
        {150, 90, {-13, -7, 187, 107}, {0, 0, 300, 171}, 0x45cdde75d4e7c16dull},
        {120, 80, {0, 0, 120, 80}, {-20, -10, 330, 190}, 0x009e3b6da0ab35f9ull},
    };
    for (const Case& c : cases) {
        Pixels target(c.targetWidth, c.targetHeight, 0x5A5A5A5Au);
        platform::StretchBltHalftone(target.context, c.destination, source.context, c.from);
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (std::uint32_t pixel : target.data)
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (pixel >> shift) & 0xFF;
                hash *= 0x100000001b3ull;
            }
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.hash) << c.targetWidth << " x " << c.targetHeight << ": " << text;
    }
}

TEST(GdiBlitTest, EmptyOrMissingContextsDrawNothing) {
    Pixels target(4, 4, 7);
    platform::DrawContext none{};
    platform::StretchBltHalftone(target.context, {0, 0, 4, 4}, none, {0, 0, 4, 4});
    platform::BitBlt(target.context, 0, 0, none, {0, 0, 4, 4});
    platform::StretchBltHalftone(target.context, {0, 0, 0, 4}, target.context, {0, 0, 2, 2});
    platform::FillRect(none, {0, 0, 4, 4}, 0);
    for (std::uint32_t pixel : target.data) EXPECT_EQ(pixel, 7u);
}

}  // namespace
