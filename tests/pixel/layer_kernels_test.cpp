// The portable layer kernels (methods 16 to 31) against a per-channel model
// of the table of modes, over random rows through their table entries, and
// the modes' hand-worked pixels.
#include "pixel/layer_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/layer_entries.h"
#include "tests/pixel/channel_model.h"

namespace layer_kernels_test {

using simd_harness::Hex;
using RowFn = std::function<void(std::uint32_t*, const std::uint32_t*, int)>;

using channel_model::Ch;
using channel_model::FloorDiv;

// r of the table of modes for one channel (not for the direct modes 25, 30).
int ModeResult(int method, int s, int d) {
    switch (method) {
        case 16: return s;
        case 17: return std::min(s + d, 255);
        case 18: return std::max(s + d - 255, 0);
        case 19: return s * d / 256;
        case 20: return s + d - s * d / 256;
        case 21: return OverlayTable[s][d];
        case 22: return OverlayTable[d][s];
        case 23: return SoftLightTable[s][d];
        case 24: return ColorDodgeTable[s][d];
        case 26: return ColorBurnTable[s][d];
        case 27: return std::max(s, d);
        case 28: return std::min(s, d);
        case 29: return std::abs(s - d);
        case 31: return s + d - s * d / 128;
    }
    ADD_FAILURE() << "no mixed result for method " << method;
    return 0;
}

// One pixel as the modes' table says: the effective alpha, then each colour
// channel mixed towards r (or, for 25 and 30, r from the scaled source).
std::uint32_t ModelPixel(int method, bool withOpacity, bool destAlpha, int opacity, std::uint32_t s, std::uint32_t d) {
    const int op = std::clamp(opacity, 0, 255);
    const int sA = Ch(s, 3);
    const int a = withOpacity ? sA * op / 256 : sA;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int sc = Ch(s, i), dc = Ch(d, i);
        int value = 0;
        if (method == 25)
            value = ColorDodgeTable[sc * a / 256][dc];
        else if (method == 30)
            value = std::abs(sc * a / 256 - dc);
        else
            value = dc + FloorDiv((ModeResult(method, sc, dc) - dc) * a, 256);
        out |= static_cast<std::uint32_t>(value) << (8 * i);
    }
    if (destAlpha || method == 30) out |= d & 0xFF000000u;
    return out;
}

RowFn ModelRow(int method, bool withOpacity, bool destAlpha, int opacity) {
    return [=](std::uint32_t* dst, const std::uint32_t* src, int count) {
        for (int i = 0; i < count; ++i) dst[i] = ModelPixel(method, withOpacity, destAlpha, opacity, src[i], dst[i]);
    };
}

bool SameAsModel(const RowFn& routine, const RowFn& model, const std::string& arguments) {
    simd_harness::RowKernelOptions options;
    options.arguments = arguments;
    return simd_harness::CheckRowKernel(
        routine, model,
        [](const RowFn& kernel, std::uint32_t* dst, const std::uint32_t* src, int count) { kernel(dst, src, count); },
        options);
}

class LayerKernelsTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelLibrary(); }
    const PixelKernelTable portable = PortableKernelTable();
};

// Every mode and variant over random rows of every length and phase, in
// place too, at opacities inside and outside 0..255.
TEST_F(LayerKernelsTest, EveryModeFollowsTheTableOfModes) {
    const int opacities[] = {0, 1, 64, 127, 128, 200, 254, 255, -3, 300};
    for (const LayerKernels& k : LayerEntries(portable)) {
        SCOPED_TRACE(k.mode);
        ASSERT_TRUE(SameAsModel(k.plain, ModelRow(k.method, false, false, 255), "plain"));
        ASSERT_TRUE(SameAsModel(k.destAlpha, ModelRow(k.method, false, true, 255), "Da"));
        for (int op : opacities) {
            const std::string at = " at opacity " + std::to_string(op);
            const RowFn opacity = [&k, op](std::uint32_t* d, const std::uint32_t* s, int n) { k.opacity(d, s, n, op); };
            const RowFn both = [&k, op](std::uint32_t* d, const std::uint32_t* s, int n) { k.both(d, s, n, op); };
            ASSERT_TRUE(SameAsModel(opacity, ModelRow(k.method, true, false, op), "Opa" + at));
            ASSERT_TRUE(SameAsModel(both, ModelRow(k.method, true, true, op), "DaOpa" + at));
        }
    }
}

struct WorkedPixel {
    const char* what;
    BlendKernel PixelKernelTable::*plain;
    BlendOpaKernel PixelKernelTable::*opacity;  // used when plain is null
    int op;
    std::uint32_t source, destination, expected;
};

TEST_F(LayerKernelsTest, HandWorkedPixels) {
    using T = PixelKernelTable;
    const WorkedPixel cases[] = {
        // Alpha 255 does not quite reach the source: white over black gives 254.
        {"normal, white over black", &T::LayerNormalLine, nullptr, 0, 0xFFFFFFFF, 0xFF000000, 0x00FEFEFE},
        {"normal Da, over alpha 128", &T::LayerNormalDaLine, nullptr, 0, 0xFFFFFFFF, 0x80000000, 0x80FEFEFE},
        // Opacity 128 and 254 at sA 255 give a = 127 and 253: 255 * a / 256.
        {"normal Opa 128", nullptr, &T::LayerNormalOpaLine, 128, 0xFFFFFFFF, 0xFF000000, 0x007E7E7E},
        {"normal DaOpa 254", nullptr, &T::LayerNormalDaOpaLine, 254, 0xFFFFFFFF, 0x40000000, 0x40FCFCFC},
        // Overlay reads the table at (200, 64) = 100, hard light at (64, 200) = 173.
        {"overlay, s 200 d 64", &T::LayerOverlayLine, nullptr, 0, 0xFF0000C8, 0x00000040, 0x00000063},
        {"hard light, s 200 d 64", &T::LayerHardLightLine, nullptr, 0, 0xFF0000C8, 0x00000040, 0x000000AC},
        // Screen at s = d = 255 stays 255 (r would be 256); exclusion gives 2 there, 254 over 0.
        {"screen, 255 over 255", &T::LayerScreenLine, nullptr, 0, 0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF},
        {"exclusion, 255 over 255 and 0", &T::LayerExclusionLine, nullptr, 0, 0xFFFFFFFF, 0x0000FF00, 0x00FE02FE},
        // An opacity outside 0..255 counts as the nearest end (255: a = 254).
        {"normal Opa 300 as 255", nullptr, &T::LayerNormalOpaLine, 300, 0xFFFFFFFF, 0xFF000000, 0x00FDFDFD},
        {"normal Opa -9 as 0", nullptr, &T::LayerNormalOpaLine, -9, 0xFFFFFFFF, 0xFF102030, 0x00102030},
    };
    for (const WorkedPixel& c : cases) {
        std::uint32_t row[2] = {c.destination, 0x12345678};
        const std::uint32_t source[2] = {c.source, 0xFFFFFFFF};
        if (c.plain)
            (portable.*c.plain)(row, source, 1);
        else
            (portable.*c.opacity)(row, source, 1, c.op);
        EXPECT_EQ(Hex(row[0]), Hex(c.expected)) << c.what;
        EXPECT_EQ(row[1], 0x12345678u) << c.what << ": the pixel after the row";
    }
}

// A transparent source leaves every colour as it was; the plain and Opa
// kernels still write alpha 0, except difference premul, which keeps it.
TEST_F(LayerKernelsTest, ATransparentSourceLeavesTheColour) {
    const std::uint32_t destinations[] = {0x80FF7F00, 0x11020304, 0xFFFFFFFF, 0x00000000};
    for (const LayerKernels& k : LayerEntries(portable)) {
        for (std::uint32_t d : destinations) {
            const std::uint32_t source = 0x00F0A050 ^ (d & 0x00FFFFFF);
            const std::uint32_t keptAlpha = k.method == 30 ? d : d & 0x00FFFFFF;
            std::uint32_t row = d;
            k.plain(&row, &source, 1);
            EXPECT_EQ(Hex(row), Hex(keptAlpha)) << k.mode << " plain";
            row = d;
            k.opacity(&row, &source, 1, 200);
            EXPECT_EQ(Hex(row), Hex(keptAlpha)) << k.mode << " Opa";
            row = d;
            k.destAlpha(&row, &source, 1);
            EXPECT_EQ(Hex(row), Hex(d)) << k.mode << " Da";
            row = d;
            k.both(&row, &source, 1, 200);
            EXPECT_EQ(Hex(row), Hex(d)) << k.mode << " DaOpa";
        }
    }
}

}  // namespace layer_kernels_test
