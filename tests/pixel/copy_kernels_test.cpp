// The portable copy and opacity kernels through their table entries, against
// per-channel models, with the overlapping colour copy.
#include "pixel/copy_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/kernel_table.h"
#include "pixel/pixel_tables.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"

namespace {

using namespace channel_model;
using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;
using simd_harness::Hex;

// Mixes the three colour channels by w and takes alpha as given, so three of the opacity models
// below differ just in the weight and alpha they pass in.
std::uint32_t Colours(std::uint32_t d, std::uint32_t s, int w, int alpha) {
    return FromChannels([&](int i) { return i < 3 ? Mix(Ch(d, i), Ch(s, i), w) : alpha; });
}

std::uint32_t CopyDa(std::uint32_t d, std::uint32_t s) {
    return FromChannels([&](int i) { return i < 3 ? Ch(s, i) : Ch(d, 3); });
}
// The result's alpha is 0 whatever the two inputs hold, unlike CopyDaOpa, which keeps the
// destination's.
std::uint32_t CopyOpa(std::uint32_t d, std::uint32_t s, int k) { return Colours(d, s, k, 0); }
std::uint32_t CopyDaOpa(std::uint32_t d, std::uint32_t s, int k) { return Colours(d, s, k, Ch(d, 3)); }
std::uint32_t OpaqueOver(std::uint32_t, std::uint32_t s) {
    return FromChannels([&](int i) { return i < 3 ? Ch(s, i) : 255; });
}
// Both tables are indexed by opacity first and destination alpha second. Destination alpha thus
// steers the colour weight as well: with k 100 over alpha 0 the weight is 255, not 100.
std::uint32_t OpaqueOverOpa(std::uint32_t d, std::uint32_t s, int k) {
    return Colours(d, s, OverWeightTable[k][Ch(d, 3)], OverAlphaTable[k][Ch(d, 3)]);
}
// Just the destination colour is weighted; the source is added in full, so the sum needs the
// clamp. For alpha, dA 255 with k 128 gives t = 255 + 128 - 127 = 256, which t - (t >> 8) brings
// back to 255; dA 200 with k 100 gives 300 - 78 = 222, left as it is.
std::uint32_t OpaquePremulOverOpa(std::uint32_t d, std::uint32_t s, int k) {
    const int dA = Ch(d, 3);
    const int t = dA + k - k * dA / 256;
    return FromChannels(
        [&](int i) { return i < 3 ? Clamp255(Ch(s, i) + Ch(d, i) * (255 - k) / 256) : t - (t >> 8); });
}

// gtest constructs a new fixture for each test, so the portable kernels are selected before a test
// body reads g_pixelKernels, and the member lives until the body is done.
class CopyKernels : public ::testing::Test {
protected:
    ScopedPixelKernels portable{0};
};

TEST_F(CopyKernels, RowsMatchTheirModels) {
    const PixelKernelTable& t = g_pixelKernels;
    EXPECT_TRUE(CheckBlendKernel(t.CopyDaLine, ModelRow<CopyDa>)) << "CopyDaLine";
    EXPECT_TRUE(CheckBlendKernel(t.OpaqueOverLine, ModelRow<OpaqueOver>)) << "OpaqueOverLine";
    EXPECT_TRUE(CheckBlendOpaKernel(t.CopyOpaLine, ModelOpaRow<CopyOpa>)) << "CopyOpaLine";
    EXPECT_TRUE(CheckBlendOpaKernel(t.CopyDaOpaLine, ModelOpaRow<CopyDaOpa>)) << "CopyDaOpaLine";
    EXPECT_TRUE(CheckBlendOpaKernel(t.OpaqueOverOpaLine, ModelOpaRow<OpaqueOverOpa>)) << "OpaqueOverOpaLine";
    EXPECT_TRUE(CheckBlendOpaKernel(t.OpaquePremulOverOpaLine, ModelOpaRow<OpaquePremulOverOpa>))
        << "OpaquePremulOverOpaLine";
}

// Within one row the colour copy reads each pixel before it overwrites it,
// whichever way the rows are shifted; alphas stay where they were.
TEST_F(CopyKernels, ColourCopyWithinOneRowDoesNotSmear) {
    for (const int shift : {1, -1, 3, -3}) {
        std::vector<std::uint32_t> row(12);
        // Each pixel gets its own colour and alpha, so a value taken from the wrong pixel shows
        // up. With shift 1, a plain ascending loop would read pixel 1 after overwriting it and
        // carry pixel 0's colour down the row.
        for (int i = 0; i < 12; ++i) row[i] = Pixel(i, 2 * i, 3 * i, 100 + i);
        const std::vector<std::uint32_t> before = row;
        // Both offsets stay at or above 0: shift 3 copies pixels 0..7 to 3..10, shift -3 copies
        // 3..10 to 0..7, inside the 12 pixels.
        const int from = shift > 0 ? 0 : -shift;
        const int to = from + shift;
        g_pixelKernels.CopyDaLine(row.data() + to, row.data() + from, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Hex(row[to + i]), Hex((before[from + i] & 0x00FFFFFF) | (before[to + i] & 0xFF000000)))
                << "shift " << shift << ", pixel " << i;
    }
}

TEST_F(CopyKernels, EdgeCases) {
    const PixelKernelTable& t = g_pixelKernels;
    const auto opa = [](BlendOpaKernel kernel, std::uint32_t d, std::uint32_t s, int k) {
        kernel(&d, &s, 1, k);
        return d;
    };
    std::uint32_t opaque = Pixel(1, 2, 3, 4);
    const std::uint32_t source = Pixel(9, 8, 7, 0);
    t.OpaqueOverLine(&opaque, &source, 1);
    EXPECT_EQ(Hex(opaque), Hex(Pixel(9, 8, 7, 255))) << "OpaqueOverLine writes alpha 255 whatever sA";
    // Half of 255 is 127.5 and is cut to 127; the destination's alpha of 99 is replaced by 0.
    EXPECT_EQ(Hex(opa(t.CopyOpaLine, Pixel(0, 0, 0, 99), Pixel(255, 255, 255, 255), 128)),
              Hex(Pixel(127, 127, 127, 0)));
    EXPECT_EQ(Hex(opa(t.OpaqueOverOpaLine, Pixel(10, 20, 30, 0), Pixel(200, 100, 50, 0), 100)),
              Hex(Pixel(199, 99, 49, 100)))
        << "over a transparent destination the weight is 255 and the alpha the opacity";
    EXPECT_EQ(Hex(opa(t.OpaquePremulOverOpaLine, 0, Pixel(255, 255, 255, 0), 100)), Hex(Pixel(255, 255, 255, 100)))
        << "the source colour is added unscaled";
}

}  // namespace
