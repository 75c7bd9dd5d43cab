// The portable fill, width-doubling and channel kernels through their table
// entries, against models of their rows.
#include "pixel/fill_channel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/kernel_table.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"

namespace {

using namespace channel_model;
using simd_harness::CheckRowKernel;
using simd_harness::GuardedRow;
using simd_harness::Hex;
using simd_harness::RowKernelOptions;

// Averages all four channels, alpha included, rounding down. Each channel is summed on its own, so
// no carry reaches a neighbour: 0x30 and 0xFF give 0x12F / 2 = 0x97.
std::uint32_t Average(std::uint32_t a, std::uint32_t b) {
    return FromChannels([&](int i) { return (Ch(a, i) + Ch(b, i)) / 2; });
}

// The tests read their kernels from g_pixelKernels, so the portable member has to exist before the
// test body runs; gtest builds the fixture anew for each test.
class FillChannelKernels : public ::testing::Test {
protected:
    ScopedPixelKernels portable{0};
};

TEST_F(FillChannelKernels, FillsMatchTheirModels) {
    const auto fill = [](std::uint32_t* row, int count, std::uint32_t value) {
        for (int i = 0; i < count; ++i) row[i] = value;
    };
    // The top byte of the colour is dropped and the row's own alpha survives, so unlike the plain
    // fill this model reads its destination.
    const auto fillKeepingAlpha = [](std::uint32_t* row, int count, std::uint32_t colour) {
        for (int i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000) | (colour & 0x00FFFFFF);
    };
    // The pixel's alpha is masked off before the comparison but the key's top byte is not, so a
    // key such as 0x12345678 matches no pixel and the whole row becomes opaque.
    const auto colourKey = [](std::uint32_t* row, int count, std::uint32_t key) {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t colour = row[i] & 0x00FFFFFF;
            row[i] = colour | (colour == key ? 0 : 0xFF000000);
        }
    };
    // Kernel and model share one function type, to which captureless lambdas convert, so the same
    // adapter can drive both.
    struct Case {
        const char* name;
        FillKernel kernel, model;
    };
    const PixelKernelTable& t = g_pixelKernels;
    const Case cases[] = {{"FillLine", t.FillLine, fill},
                          {"FillLargeLine", t.FillLargeLine, fill},
                          {"FillDaLine", t.FillDaLine, fillKeepingAlpha},
                          {"ColorKeyAlphaLine", t.ColorKeyAlphaLine, colourKey}};
    for (const Case& c : cases) {
        for (const std::uint32_t value : {0x00000000u, 0x12345678u, 0x00FF00FFu, 0x0000FC03u}) {
            RowKernelOptions options;
            options.arguments = std::string(c.name) + " of " + Hex(value);
            EXPECT_TRUE(CheckRowKernel(
                c.kernel, c.model,
                [value](FillKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) {
                    kernel(dst, count, value);
                },
                options));
        }
    }
}

// Both doublers read ceil(count / 2) source pixels; the mirror form is
// handed the rightmost of them and reads leftward.
TEST_F(FillChannelKernels, WidthDoublersMatchTheirModels) {
    // An odd count needs one source pixel more than its truncated half: 5 outputs read 3. The
    // harness learns this through sourceLength.
    const auto sourceLength = [](int count) { return (count + 1) / 2; };
    const auto model = [](std::uint32_t* dst, int count, const std::uint32_t* src) {
        const int n = (count + 1) / 2;
        // Even pixels are source pixels; odd ones average their neighbours
        // while a right-hand neighbour is left, then repeat the last.
        for (int i = 0; i < count; ++i) {
            // For count 4, n is 2: output 1 averages pixels 0 and 1, while output 3 has k = 1 and
            // no right-hand neighbour, so it repeats pixel 1. For count 5, output 3 averages
            // pixels 1 and 2 and output 4 ends on pixel 2.
            const int k = i / 2;
            dst[i] = i % 2 == 1 && k + 1 < n ? Average(src[k], src[k + 1]) : src[k];
        }
    };
    RowKernelOptions options;
    options.sourceLength = sourceLength;
    EXPECT_TRUE(CheckRowKernel(
        g_pixelKernels.DoubleWidthLine, static_cast<DoubleWidthKernel>(model),
        [](DoubleWidthKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            kernel(dst, count, src);
        },
        options));
    // The mirror against the forward doubler run on the source reversed.
    const auto mirrorModel = [](std::uint32_t* dst, int count, const std::uint32_t* src) {
        const int n = (count + 1) / 2;
        // A negative count can make n negative, and converted to size_t that would ask for an
        // enormous vector; the clamp makes it empty.
        std::vector<std::uint32_t> reversed(static_cast<std::size_t>(std::max(n, 0)));
        // src is the rightmost source pixel here, hence the negative index. Reversing first lets
        // the forward doubler, checked above, serve as the model.
        for (int k = 0; k < n; ++k) reversed[k] = src[-k];
        portable::DoubleWidthLine(dst, count, reversed.data());
    };
    EXPECT_TRUE(CheckRowKernel(
        g_pixelKernels.DoubleWidthMirrorLine, static_cast<DoubleWidthKernel>(mirrorModel),
        [](DoubleWidthKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            // Points at the last source pixel, src + 2 for count 5. A count of 0 would give an
            // offset of -1, so it is clamped to 0.
            kernel(dst, count, src + std::max(0, (count + 1) / 2 - 1));
        },
        options));
}

TEST_F(FillChannelKernels, DoubleWidthExamples) {
    const std::uint32_t s0 = 0x10203040, s1 = 0x30405060, s2 = 0xFFFFFFFF;
    const std::uint32_t a01 = Average(s0, s1), a12 = Average(s1, s2);
    const std::uint32_t source[3] = {s0, s1, s2};
    struct Case {
        int count;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {{1, {s0}}, {2, {s0, s0}}, {4, {s0, a01, s1, s1}}, {5, {s0, a01, s1, a12, s2}}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> out(c.count);
        g_pixelKernels.DoubleWidthLine(out.data(), c.count, source);
        EXPECT_EQ(out, c.expected) << "count " << c.count;
        // The mirror call overwrites out, so the forward result has to be compared before it. It
        // is handed the last source pixel in use and must equal the forward doubler run on a
        // reversed copy.
        g_pixelKernels.DoubleWidthMirrorLine(out.data(), c.count, source + (c.count + 1) / 2 - 1);
        std::vector<std::uint32_t> reversed(source, source + (c.count + 1) / 2);
        std::reverse(reversed.begin(), reversed.end());
        std::vector<std::uint32_t> forward(c.count);
        g_pixelKernels.DoubleWidthLine(forward.data(), c.count, reversed.data());
        EXPECT_EQ(out, forward) << "mirror, count " << c.count;
    }
    // (1 + 2) / 2 is cut to 1 in each byte, whereas halving the whole 32-bit sum 0x03030303 would
    // give 0x01818181. The all-ones pair checks a sum that does not fit in 32 bits.
    EXPECT_EQ(AveragePixel(0x01010101, 0x02020202), 0x01010101u);
    EXPECT_EQ(AveragePixel(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(FillChannelKernels, AverageAndAlphaRowsMatchTheirModels) {
    RowKernelOptions twoRows;
    // The harness supplies one source row, so it is asked for twice the length, and the adapter
    // uses the first half as row a and the second as row b.
    twoRows.sourceLength = [](int count) { return 2 * count; };
    const auto average = [](std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b) {
        for (int i = 0; i < count; ++i) dst[i] = Average(a[i], b[i]);
    };
    EXPECT_TRUE(CheckRowKernel(
        g_pixelKernels.AverageRowsLine, static_cast<AverageRowsKernel>(average),
        [](AverageRowsKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            // Each row in a block of its own.
            GuardedRow<std::uint32_t> a(count, 0), b(count, 4);
            for (int i = 0; i < a.size(); ++i) a[i] = src[i], b[i] = src[count + i];
            kernel(dst, count, a.data(), b.data());
        },
        twoRows));

    const auto copyAlpha = [](std::uint32_t* dst, const std::uint32_t* src, int count) {
        for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFF) | (src[i] & 0xFF000000);
    };
    EXPECT_TRUE(simd_harness::CheckBlendKernel(g_pixelKernels.CopyAlphaLine, static_cast<BlendKernel>(copyAlpha)));

    const auto maskToAlpha = [](std::uint32_t* dst, const std::uint8_t* mask, int count) {
        // The cast has to come before the shift: a mask byte of 128 or more moved up by 24 as an
        // int would reach the sign bit.
        for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFF) | static_cast<std::uint32_t>(mask[i]) << 24;
    };
    EXPECT_TRUE(CheckRowKernel(
        g_pixelKernels.MaskToAlphaLine, static_cast<MaskKernel>(maskToAlpha),
        [](MaskKernel kernel, std::uint32_t* dst, const std::uint32_t* src, int count) {
            GuardedRow<std::uint8_t> mask(count, 4);
            // Mask bytes come from bits 8 to 15 of the harness's source pixels: 0x12345678 gives
            // 0x56.
            for (int i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(src[i] >> 8);
            kernel(dst, mask.data(), count);
        }));
}

// Within one row, each pixel takes its own source alpha, whichever way the
// rows are shifted.
TEST_F(FillChannelKernels, AlphaCopyWithinOneRowDoesNotSmear) {
    for (const int shift : {1, -1, 2, -2}) {
        std::vector<std::uint32_t> row(10);
        // The alphas run from 0 to 90 in steps of 10, so an alpha read after it was overwritten
        // differs from the expected one.
        for (int i = 0; i < 10; ++i) row[i] = Pixel(i, i, i, 10 * i);
        const std::vector<std::uint32_t> before = row;
        const int from = shift > 0 ? 0 : -shift;
        const int to = from + shift;
        g_pixelKernels.CopyAlphaLine(row.data() + to, row.data() + from, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Hex(row[to + i]), Hex((before[to + i] & 0x00FFFFFF) | (before[from + i] & 0xFF000000)))
                << "shift " << shift << ", pixel " << i;
    }
}

TEST_F(FillChannelKernels, ColourKeyMatchesTheWholeKey) {
    // One pixel has the key's colour under alpha 0x12, one is off by 1 in its lowest byte, and one
    // is black under alpha 0x80; the old alpha has no bearing on the outcome.
    std::uint32_t row[3] = {0x12FF00FF, 0x00FF00FE, 0x80000000};
    g_pixelKernels.ColorKeyAlphaLine(row, 3, 0x00FF00FF);
    EXPECT_EQ(Hex(row[0]), Hex(0x00FF00FF)) << "magenta turns transparent, colour kept";
    EXPECT_EQ(Hex(row[1]), Hex(0xFFFF00FE));
    EXPECT_EQ(Hex(row[2]), Hex(0xFF000000));
    // Were the key's top byte masked away, 0x01000000 would become 0 and both black pixels would
    // turn transparent.
    std::uint32_t black[2] = {0x00000000, 0x7F000000};
    g_pixelKernels.ColorKeyAlphaLine(black, 2, 0x01000000);
    EXPECT_EQ(Hex(black[0]), Hex(0xFF000000)) << "a key with a top byte matches nothing";
    EXPECT_EQ(Hex(black[1]), Hex(0xFF000000));
}

}  // namespace
