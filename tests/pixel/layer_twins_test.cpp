// The layer kernels' twins: against a scalar model of their own arithmetic
// (7-bit weight, blend back over 128, overlay and hard light computed
// directly, the alpha byte blended in the plain and Opa forms) over random
// rows of every length and phase, the modes' worked pixels beside the
// portable kernels' results, and which entries take them under which word.
#include "pixel/layer_twins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "pixel/simd_selection.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/layer_entries.h"
#include "tests/pixel/channel_model.h"

namespace layer_twins_test {

using simd_harness::Hex;
using RowFn = std::function<void(std::uint32_t*, const std::uint32_t*, int)>;

// Checks the layer twins against TwinPixel, a one-pixel model of their arithmetic, which takes its
// target r from TwinResult or TableResult. TwinModelRow turns it into a row kernel and SameAsModel
// runs it beside the real one in the harness. The fixture holds a portable table and one built for
// this word without AVX2; LayerEntries lists both in method order, so the worked pixels can be run
// through each. The last test compares installed addresses and runs no kernel, so it is built on
// every platform.
constexpr std::uint32_t kMmx = 0x30000;

using channel_model::Ch;
using channel_model::FloorDiv;

// r of the computed methods, per channel (overlay and hard light up to 257).
int TwinResult(int method, int s, int d) {
    // The product is symmetric, so overlay and hard light share it and differ in which byte picks
    // the branch: overlay tests d, hard light tests s.
    const int overlayLow = s * d / 128;
    switch (method) {
        case 16: return s;
        case 17: return std::min(s + d, 255);
        case 18: return std::max(s + d - 255, 0);
        case 19: return s * d / 256;
        case 20: return s + d - s * d / 256;
        // The upper branch can leave the byte range: at s = d = 255 it is 1020 - 508 - 255 = 257.
        // It is returned unclamped, because TwinPixel clamps after the blend.
        case 21: return d < 128 ? overlayLow : 2 * (s + d) - overlayLow - 255;
        case 22: return s < 128 ? overlayLow : 2 * (s + d) - overlayLow - 255;
        case 27: return std::max(s, d);
        case 28: return std::min(s, d);
        case 29: return std::abs(s - d);
        case 31: return s + d - s * d / 128;
    }
    // TwinPixel sends 23, 24 and 26 to TableResult and works out 25 and 30 itself, so arriving
    // here means its choice of case no longer fits this switch.
    ADD_FAILURE() << "no computed result for method " << method;
    return 0;
}

int TableResult(int method, int s, int d) {
    switch (method) {
        case 23: return SoftLightTable[s][d];
        case 24: return ColorDodgeTable[s][d];
        case 26: return ColorBurnTable[s][d];
    }
    ADD_FAILURE() << "no table for method " << method;
    return 0;
}

// One pixel by the twins' steps: the weight, r per lane (the alpha lane as a
// colour lane, or sA as the target of the table modes), the blend back over
// 128 clamped to a byte; the alpha lane's weight 0 in the Da forms.
std::uint32_t TwinPixel(int method, bool withOpacity, bool destAlpha, int opacity, std::uint32_t s, std::uint32_t d) {
    const int op = std::clamp(opacity, 0, 255);
    const int sA = Ch(s, 3);
    // The weight has 7 bits, 0..127, so even source alpha 255 stops just short of r. Opacity
    // scales it again: at sA 255, opacity 128 gives 127 * 128 >> 8 = 63, and opacity 255 gives
    // 126, not the plain form's 127.
    const int w = withOpacity ? (sA >> 1) * op >> 8 : sA >> 1;
    std::uint32_t out = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const bool alphaLane = lane == 3;
        // Weight 0 is how the Da forms keep the destination's alpha: the blend adds nothing and
        // method 30 takes |dc - 0|.
        const int weight = alphaLane && destAlpha ? 0 : w;
        const int sc = Ch(s, lane), dc = Ch(d, lane);
        int value = 0;
        if (method == 25) {
            const int scaled = sc * weight / 128;
            // Here the scaled source is itself the table index and nothing is blended back. The
            // alpha lane has no table: the plain and Opa forms store the scaled sA, 255 * 127 /
            // 128 = 253, while the Da forms must copy dc, since their weight 0 would store 0.
            value = !alphaLane ? ColorDodgeTable[scaled][dc] : destAlpha ? dc : scaled;
        } else if (method == 30) {
            value = std::abs(dc - sc * weight / 128);
        } else {
            int r = 0;
            if (method == 23 || method == 24 || method == 26)
                r = alphaLane ? sc : TableResult(method, sc, dc);
            else
                r = TwinResult(method, sc, dc);
            // The division has to round down. At weight 1, going from 255 to 0 is -255 / 128,
            // which floors to -2 and gives 253; truncation would give 254. The clamp catches r
            // above 255: 255 towards 257 at weight 127 adds 1 and makes 256.
            value = std::clamp(dc + FloorDiv((r - dc) * weight, 128), 0, 255);
        }
        out |= static_cast<std::uint32_t>(value) << (8 * lane);
    }
    return out;
}

// Everything is captured by value, so the row function can outlive the call. Both pixels are read
// before dst[i] is written, so the model also holds when source and destination are the same row.
RowFn TwinModelRow(int method, bool withOpacity, bool destAlpha, int opacity) {
    return [=](std::uint32_t* dst, const std::uint32_t* src, int count) {
        for (int i = 0; i < count; ++i) dst[i] = TwinPixel(method, withOpacity, destAlpha, opacity, src[i], dst[i]);
    };
}

// RowFn gives kernel pointers, lambdas with a bound opacity and models a single type, so one
// harness call serves them all.
bool SameAsModel(const RowFn& routine, const RowFn& model, const std::string& arguments) {
    simd_harness::RowKernelOptions options;
    options.arguments = arguments;
    return simd_harness::CheckRowKernel(
        routine, model,
        [](const RowFn& kernel, std::uint32_t* dst, const std::uint32_t* src, int count) { kernel(dst, src, count); },
        options);
}

class LayerTwinsTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelLibrary(); }
    // Both tables are built with the fixture, before SetUp runs. Building them must therefore not
    // depend on the library's set-up; running the kernels may.
    const PixelKernelTable portable = PortableKernelTable();
    const PixelKernelTable twins = MakePixelKernelTable(kMmx, false);
};

#if defined(__x86_64__)

TEST_F(LayerTwinsTest, EveryTwinFollowsItsOwnArithmetic) {
    // 300 and 70000 count as 255: the opacity is clamped, not cut to 16 bits.
    const int opacities[] = {0, 1, 2, 3, 64, 127, 128, 129, 200, 254, 255, 300, 70000, -4};
    for (const LayerKernels& k : LayerEntries(twins)) {
        SCOPED_TRACE(k.mode);
        ASSERT_TRUE(SameAsModel(k.plain, TwinModelRow(k.method, false, false, 255), "plain"));
        ASSERT_TRUE(SameAsModel(k.destAlpha, TwinModelRow(k.method, false, true, 255), "Da"));
        for (int op : opacities) {
            const std::string at = " at opacity " + std::to_string(op);
            const RowFn opacity = [&k, op](std::uint32_t* d, const std::uint32_t* s, int n) { k.opacity(d, s, n, op); };
            const RowFn both = [&k, op](std::uint32_t* d, const std::uint32_t* s, int n) { k.both(d, s, n, op); };
            ASSERT_TRUE(SameAsModel(opacity, TwinModelRow(k.method, true, false, op), "Opa" + at));
            ASSERT_TRUE(SameAsModel(both, TwinModelRow(k.method, true, true, op), "DaOpa" + at));
        }
    }
}

// The AVX2 bodies of the overlay twins give the SSE2 twins' bits, and are
// the ones installed where AVX2 code may run.
TEST_F(LayerTwinsTest, TheOverlayAvx2BodiesGiveTheSameBits) {
    // AVX2 is requested by argument, so these address checks hold on a processor without it. The
    // kernels themselves may run only after the SupportsAvx2 test below.
    const PixelKernelTable wide = MakePixelKernelTable(kMmx, true);
    EXPECT_EQ(wide.LayerOverlayLine, &LayerOverlayLineMmxAvx2);
    EXPECT_EQ(wide.LayerOverlayDaOpaLine, &LayerOverlayDaOpaLineMmxAvx2);
    EXPECT_EQ(wide.LayerScreenLine, &LayerScreenLineMmx);  // no AVX2 body
    if (!platform::SupportsAvx2()) GTEST_SKIP() << "the processor runs no AVX2 code";
    ASSERT_TRUE(simd_harness::CheckBlendKernel(LayerOverlayLineMmxAvx2, LayerOverlayLineMmx));
    ASSERT_TRUE(simd_harness::CheckBlendKernel(LayerOverlayDaLineMmxAvx2, LayerOverlayDaLineMmx));
    const int opacities[] = {0, 1, 3, 128, 254, 255, 300, -1};
    ASSERT_TRUE(simd_harness::CheckBlendOpaKernel(LayerOverlayOpaLineMmxAvx2, LayerOverlayOpaLineMmx, true, opacities));
    ASSERT_TRUE(
        simd_harness::CheckBlendOpaKernel(LayerOverlayDaOpaLineMmxAvx2, LayerOverlayDaOpaLineMmx, true, opacities));
}

enum class Variant { Plain, Opacity, DestAlpha, Both };

// Each argument must lie in 0..255, or it spills into the next channel. The casts come before the
// shifts because an alpha of 128 or more would not fit a signed int.
std::uint32_t Bgra(int b, int g, int r, int a) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

struct WorkedPixel {
    const char* what;
    int method;
    Variant variant;
    // Used by the Opacity and Both variants; the other cases leave it 0.
    int opacity;
    std::uint32_t source, destination;
    std::uint32_t twin;
    // A separate flag is needed because 0 is a real result: the portable darken case expects
    // exactly that.
    bool portableGiven;
    std::uint32_t portable;
};

std::uint32_t RunOne(const LayerKernels& k, Variant variant, int opacity, std::uint32_t s, std::uint32_t d) {
    // The second pixel is a sentinel. The count is 1, so a kernel that works in wider steps has to
    // treat the single pixel as a tail and leave this one alone.
    std::uint32_t row[2] = {d, 0xA5A5A5A5};
    const std::uint32_t source[2] = {s, 0xFFFFFFFF};
    switch (variant) {
        case Variant::Plain: k.plain(row, source, 1); break;
        case Variant::Opacity: k.opacity(row, source, 1, opacity); break;
        case Variant::DestAlpha: k.destAlpha(row, source, 1); break;
        case Variant::Both: k.both(row, source, 1, opacity); break;
    }
    EXPECT_EQ(row[1], 0xA5A5A5A5u) << "the pixel after the row";
    return row[0];
}

// The worked pixels of the twins' descriptions (bytes blue, green, red,
// alpha), and the portable kernels' results for the same input.
TEST_F(LayerTwinsTest, WorkedPixelsBesideThePortableKernels) {
    using enum Variant;
    // The "normal" case traced: sA 255 gives weight 127. Blue goes from 0 towards 255 by 32385 /
    // 128 = 253; green goes from 255 towards 0 by -32385 / 128, floored to -254, leaving 1; alpha
    // rises from 0 to 253. At opacity 128 the weight is 63, and 255 * 63 / 128 gives 125.
    const WorkedPixel cases[] = {
        // Weight 1 (sA 2): 1 to 128 below r drops 1, more than 128 below drops 2.
        {"normal, sA 2", 16, Plain, 0, Bgra(0, 0, 0, 2), Bgra(255, 129, 128, 0), Bgra(253, 127, 127, 0), false, 0},
        {"normal", 16, Plain, 0, Bgra(255, 0, 0, 255), Bgra(0, 255, 0, 0), Bgra(253, 1, 0, 253), true,
         Bgra(254, 0, 0, 0)},
        {"normal, opacity 128", 16, Opacity, 128, Bgra(255, 255, 255, 255), Bgra(0, 0, 0, 0), Bgra(125, 125, 125, 125),
         true, Bgra(126, 126, 126, 0)},
        {"normal, sA 1", 16, Plain, 0, Bgra(0, 255, 100, 1), Bgra(200, 10, 100, 40), Bgra(200, 10, 100, 40), true,
         Bgra(199, 10, 100, 0)},
        {"normal, Da", 16, DestAlpha, 0, Bgra(0, 255, 100, 255), Bgra(200, 10, 100, 40), Bgra(1, 253, 100, 40), true,
         Bgra(0, 254, 100, 40)},
        {"overlay, clamped from 256", 21, Plain, 0, Bgra(255, 255, 0, 255), Bgra(255, 127, 128, 0),
         Bgra(255, 252, 1, 0), true, Bgra(255, 253, 1, 0)},
        {"overlay, black", 21, Plain, 0, Bgra(0, 0, 0, 255), Bgra(128, 128, 128, 128), Bgra(1, 1, 1, 255), true,
         Bgra(1, 1, 1, 0)},
        {"linear burn", 18, Plain, 0, Bgra(200, 100, 0, 255), Bgra(100, 100, 100, 100), Bgra(45, 0, 0, 100), true,
         Bgra(45, 0, 0, 0)},
        {"add", 17, Plain, 0, Bgra(200, 100, 0, 255), Bgra(100, 100, 100, 100), Bgra(253, 199, 100, 253), true,
         Bgra(254, 199, 100, 0)},
        {"multiply", 19, Plain, 0, Bgra(255, 128, 0, 255), Bgra(255, 200, 200, 0), Bgra(254, 100, 1, 0), true,
         Bgra(254, 100, 0, 0)},
        {"screen", 20, Plain, 0, Bgra(255, 128, 0, 255), Bgra(255, 200, 200, 0), Bgra(255, 227, 200, 253), true,
         Bgra(255, 227, 200, 0)},
        {"hard light, clamped from 257", 22, Plain, 0, Bgra(255, 127, 0, 255), Bgra(255, 255, 128, 0),
         Bgra(255, 253, 1, 253), true, Bgra(255, 254, 0, 0)},
        {"hard light, sA 2", 22, Plain, 0, Bgra(200, 100, 50, 2), Bgra(10, 120, 250, 60), Bgra(11, 119, 248, 59), false,
         0},
        {"soft light", 23, Plain, 0, Bgra(0, 255, 128, 255), Bgra(128, 64, 200, 0), Bgra(64, 126, 200, 253), false, 0},
        {"colour dodge", 24, Plain, 0, Bgra(128, 0, 255, 255), Bgra(100, 100, 1, 0), Bgra(199, 100, 253, 253), true,
         Bgra(199, 100, 254, 0)},
        {"colour dodge, opacity 128", 24, Opacity, 128, Bgra(128, 0, 255, 255), Bgra(100, 100, 1, 0),
         Bgra(149, 100, 126, 125), true, Bgra(149, 100, 127, 0)},
        {"colour dodge premul", 25, Plain, 0, Bgra(128, 0, 255, 255), Bgra(100, 100, 1, 0), Bgra(199, 100, 127, 253),
         true, Bgra(199, 100, 255, 0)},
        {"colour dodge premul, Da", 25, DestAlpha, 0, Bgra(128, 0, 255, 255), Bgra(100, 100, 1, 77),
         Bgra(199, 100, 127, 77), false, 0},
        {"colour burn", 26, Plain, 0, Bgra(128, 255, 0, 255), Bgra(200, 100, 255, 0), Bgra(146, 100, 1, 253), true,
         Bgra(146, 100, 0, 0)},
        {"colour burn, both at 100", 26, Both, 100, Bgra(128, 255, 0, 255), Bgra(200, 100, 255, 9),
         Bgra(179, 100, 157, 9), true, Bgra(179, 100, 156, 9)},
        {"lighten", 27, Plain, 0, Bgra(255, 0, 0, 255), Bgra(0, 0, 0, 0), Bgra(253, 0, 0, 253), true,
         Bgra(254, 0, 0, 0)},
        {"darken", 28, Plain, 0, Bgra(0, 0, 0, 255), Bgra(255, 255, 255, 255), Bgra(1, 1, 1, 255), true,
         Bgra(0, 0, 0, 0)},
        {"difference premul", 30, Plain, 0, Bgra(255, 255, 255, 255), Bgra(255, 255, 255, 255), Bgra(2, 2, 2, 2), true,
         Bgra(1, 1, 1, 255)},
        {"exclusion", 31, Plain, 0, Bgra(255, 128, 0, 254), Bgra(255, 128, 0, 10), Bgra(3, 128, 0, 243), true,
         Bgra(3, 128, 0, 0)},
        {"difference, Da", 29, DestAlpha, 0, Bgra(10, 200, 100, 255), Bgra(200, 10, 100, 40), Bgra(190, 188, 0, 40),
         true, Bgra(190, 189, 0, 40)},
    };
    const std::vector<LayerKernels> twinEntries = LayerEntries(twins);
    const std::vector<LayerKernels> portableEntries = LayerEntries(portable);
    for (const WorkedPixel& c : cases) {
        const int index = c.method - 16;
        EXPECT_EQ(Hex(RunOne(twinEntries[index], c.variant, c.opacity, c.source, c.destination)), Hex(c.twin))
            << c.what;
        if (c.portableGiven) {
            EXPECT_EQ(Hex(RunOne(portableEntries[index], c.variant, c.opacity, c.source, c.destination)),
                      Hex(c.portable))
                << c.what << " (portable)";
        }
    }
}

// Weight 0 (sA 0 or 1, or opacity 1 or 2) leaves all four bytes, except that
// colour dodge premul writes alpha 0 in the plain and Opa forms.
TEST_F(LayerTwinsTest, WeightZeroLeavesTheDestination) {
    const std::uint32_t destinations[] = {0x80FF7F00, 0x11020304, 0xFFFFFFFF, 0x00000000};
    // The first two have sA 0 and 1, which halve to weight 0 without any opacity. The third has sA
    // 255 and counts only in the opacity loop, where 127 * 2 >> 8 is still 0.
    const std::uint32_t sources[] = {0x00F0A050, 0x01FFFFFF, 0xFF10E080};
    for (const LayerKernels& k : LayerEntries(twins)) {
        for (std::uint32_t d : destinations) {
            // Method 25 stores the scaled source alpha rather than blending it, so weight 0 clears
            // the byte.
            const std::uint32_t plainExpected = k.method == 25 ? d & 0x00FFFFFF : d;
            for (std::uint32_t s : sources) {
                if (s >> 24 < 2) {
                    EXPECT_EQ(Hex(RunOne(k, Variant::Plain, 0, s, d)), Hex(plainExpected)) << k.mode;
                    EXPECT_EQ(Hex(RunOne(k, Variant::DestAlpha, 0, s, d)), Hex(d)) << k.mode;
                }
                for (int op : {1, 2}) {
                    EXPECT_EQ(Hex(RunOne(k, Variant::Opacity, op, s, d)), Hex(plainExpected)) << k.mode << " " << op;
                    EXPECT_EQ(Hex(RunOne(k, Variant::Both, op, s, d)), Hex(d)) << k.mode << " " << op;
                }
            }
        }
    }
}

// A source byte of 128 in soft light, 0 in colour dodge, 255 in colour burn
// gives r = d: the channel keeps its value at any weight.
TEST_F(LayerTwinsTest, NeutralSourceBytesKeepTheChannel) {
    const struct {
        int method;
        int neutral;
    } cases[] = {{23, 128}, {24, 0}, {26, 255}};
    const std::vector<LayerKernels> entries = LayerEntries(twins);
    for (const auto& c : cases) {
        // The three alphas give weights 1, 38 and 127, so a table entry off by one shows at least
        // at the heavier weights.
        for (int d = 0; d < 256; ++d)
            for (int sA : {2, 77, 255}) {
                const std::uint32_t out =
                    RunOne(entries[c.method - 16], Variant::Plain, 0, Bgra(c.neutral, 0, 0, sA), Bgra(d, 0, 0, 0));
                // Blue alone is compared; alpha moves towards sA and is not neutral.
                ASSERT_EQ(Ch(out, 0), d) << "method " << c.method << ", d " << d << ", sA " << sA;
            }
    }
}

#endif  // __x86_64__

// Under the MMX bit every layer entry takes its twin (overlay's AVX2 body
// where AVX2 may run), whatever the extension and SSE bits; without it every
// entry keeps its portable kernel.
TEST_F(LayerTwinsTest, TheTwinsAreInstalledByTheMmxBitAlone) {
    const std::vector<LayerKernels> portableEntries = LayerEntries(portable);
    std::vector<LayerKernels> twinNames;
#if defined(__x86_64__)
    // An empty table supplies the mode names and method numbers; the macro below overwrites all
    // four kernel pointers of each entry.
    twinNames = LayerEntries({});
    {
        int index = 0;
// It expands over the same mode list as LayerEntries, which keeps index in step. The increment
// belongs in the last of the four assignments, so that they all fill one entry.
#define PIXEL_LAYER_TWIN_ENTRY(mode)                     \
    twinNames[index].plain = Layer##mode##LineMmx;       \
    twinNames[index].opacity = Layer##mode##OpaLineMmx;  \
    twinNames[index].destAlpha = Layer##mode##DaLineMmx; \
    twinNames[index++].both = Layer##mode##DaOpaLineMmx;
        PIXEL_LAYER_MODES(PIXEL_LAYER_TWIN_ENTRY)
#undef PIXEL_LAYER_TWIN_ENTRY
    }
#else
    twinNames = portableEntries;  // no twins elsewhere
#endif
    // The words marked true share the bit 0x20000, and those marked false lack it. 0x80000 and
    // 0x400000 change nothing alone, nor when joined to it in 0x4A0000.
    const struct {
        std::uint32_t word;
        bool twins;
    } words[] = {{0, false},       {0x80000, false}, {0x400000, false}, {0x30000, true},
                 {0x420000, true}, {0x4A0000, true}, {0x1DB0016, true}};
    for (const auto& w : words) {
        for (bool avx2 : {false, true}) {
            const std::vector<LayerKernels> installed = LayerEntries(MakePixelKernelTable(w.word, avx2));
            // A copy, so the overlay changes below do not carry over into the next round.
            std::vector<LayerKernels> expected = w.twins ? twinNames : portableEntries;
#if defined(__x86_64__)
            if (w.twins && avx2) {
                // Index 5 is overlay, method 21. It is the one mode whose entries change with the
                // AVX2 flag, and then only when the word selects the twins.
                expected[5].plain = LayerOverlayLineMmxAvx2;
                expected[5].opacity = LayerOverlayOpaLineMmxAvx2;
                expected[5].destAlpha = LayerOverlayDaLineMmxAvx2;
                expected[5].both = LayerOverlayDaOpaLineMmxAvx2;
            }
#endif
            for (std::size_t i = 0; i < installed.size(); ++i) {
                EXPECT_EQ(installed[i].plain, expected[i].plain) << installed[i].mode << std::hex << " 0x" << w.word;
                EXPECT_EQ(installed[i].opacity, expected[i].opacity) << installed[i].mode;
                EXPECT_EQ(installed[i].destAlpha, expected[i].destAlpha) << installed[i].mode;
                EXPECT_EQ(installed[i].both, expected[i].both) << installed[i].mode;
            }
        }
    }
}

}  // namespace layer_twins_test
