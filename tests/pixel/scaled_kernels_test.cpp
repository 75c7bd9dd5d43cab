// The portable scaled kernels against a per-channel model of their table,
// over random rows, positions and steps, forward and mirrored; then the
// edge cases their weights make.
#include "pixel/scaled_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixel/kernel_types.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"

namespace {

using Channels = std::array<int, 4>;  // blue, green, red, alpha

// Channels come out as ints, so the models can form negative differences and sums above 255
// without wrapping. 0x80402010 gives {16, 32, 64, 128}.
Channels Split(std::uint32_t p) {
    return {static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p >> 16 & 0xFF),
            static_cast<int>(p >> 24)};
}

// Nothing is masked here, so each channel must already lie in 0..255 or it would spill into its
// neighbour. Alpha is made unsigned before its shift because 255 << 24 does not fit a signed int.
std::uint32_t Join(const Channels& c) {
    return static_cast<std::uint32_t>(c[0] | c[1] << 8 | c[2] << 16) | static_cast<std::uint32_t>(c[3]) << 24;
}

// d + floor((s - d) * w / 256), the shift rounding towards minus infinity.
int Mix(int d, int s, int w) { return d + ((s - d) * w >> 8); }
// Only the upper end is cut, which is enough for AddScaled, whose two terms are never negative.
int Sat(int v) { return v > 255 ? 255 : v; }

// A kernel's result for one pixel: destination d, sample s, opacity.
using Model = std::function<Channels(const Channels& d, const Channels& s, int opacity)>;

// Mixes the three colours by w and stores alpha as given, so each caller decides what becomes of
// it. A weight of 256 yields s exactly, while 255 falls short: from d 0 and s 255 it gives 254.
Channels MixColour(const Channels& d, const Channels& s, int w, int alpha) {
    return {Mix(d[0], s[0], w), Mix(d[1], s[1], w), Mix(d[2], s[2], w), alpha};
}

// The source's effective alpha picks the row and the destination's alpha the column, so both must
// be bytes. The tables must be filled by InitPixelLibrary before a model that comes through here
// is run.
Channels OverTables(const Channels& d, const Channels& s, int a) {
    return MixColour(d, s, OverWeightTable[a][d[3]], OverAlphaTable[a][d[3]]);
}

// sat(p.c + ((d.c x (255 - weightAlpha)) >> 8)).
Channels AddScaled(const Channels& d, const Channels& p, int weightAlpha, int alpha) {
    Channels out;
    // The destination's share is rounded down before the sum, so even a weight alpha of 0 darkens
    // it: 255 * 255 >> 8 is 254. With p 200, d 200 and weight alpha 100 the sum is 200 + 121,
    // which saturates to 255.
    for (int c = 0; c < 3; ++c) out[c] = Sat(p[c] + (d[c] * (255 - weightAlpha) >> 8));
    out[3] = alpha;
    return out;
}

// The union of two coverages, a + dA less their product. The sum can reach 256, as 255 and 255
// give 510 - 254, and the last step folds that back to 255; smaller sums pass unchanged.
int OverAlpha(int a, int dA) {
    const int x = a + dA - (a * dA >> 8);
    return x - (x >> 8);
}

// Alpha is scaled along with the colours, so a premultiplied pixel stays premultiplied. A k of 255
// is not the identity: it turns 255 into 254.
Channels ScaleAll(const Channels& s, int k) { return {s[0] * k >> 8, s[1] * k >> 8, s[2] * k >> 8, s[3] * k >> 8}; }

// Every point-sampling argument list and every bilinear one run through a
// common call: (dst, count, upper, lower, fy, x, step, opacity).
using Run = std::function<void(std::uint32_t*, int, const std::uint32_t*, const std::uint32_t*, int, int, int, int)>;

// Drops the lower row, fy and the opacity, which a plain point kernel has no use for. The kernel
// is captured by value because the returned Run outlives this parameter.
Run Point(StretchKernel k) {
    return [k](std::uint32_t* d, int n, const std::uint32_t* s, const std::uint32_t*, int, int x, int step, int) {
        k(d, n, s, x, step);
    };
}
// The opacity is handed on unclamped, so the out-of-range test reaches the kernel's own handling
// of it.
Run PointOpa(StretchOpaKernel k) {
    return [k](std::uint32_t* d, int n, const std::uint32_t* s, const std::uint32_t*, int, int x, int step, int op) {
        k(d, n, s, x, step, op);
    };
}
Run Bilinear(BilinearKernel k) {
    return [k](std::uint32_t* d, int n, const std::uint32_t* u, const std::uint32_t* l, int fy, int x, int step,
               int) { k(d, n, u, l, fy, x, step); };
}
Run BilinearOpa(BilinearOpaKernel k) {
    return [k](std::uint32_t* d, int n, const std::uint32_t* u, const std::uint32_t* l, int fy, int x, int step,
               int op) { k(d, n, u, l, fy, x, step, op); };
}

// Pairs one kernel with the model it must equal. The model gets an already sampled source pixel,
// so it describes blending alone and Sample accounts for position and step.
struct KernelCase {
    const char* name;
    Run run;
    // Must agree with the adapter used for run: it makes Sample interpolate over both rows instead
    // of taking one pixel of the upper row.
    bool bilinear;
    // Decides whether a random opacity is drawn for the case and whether the out-of-range test
    // covers it.
    bool takesOpacity;
    Model model;
};

// The models read the over tables when they are called, not while this list is built. In the plain
// copy and alpha blends with opacity the result's alpha is 0, and the Da forms keep the
// destination's instead.
std::vector<KernelCase> Cases() {
    using namespace portable;
    return {
        {"CopyStretchLine", Point(CopyStretchLine), false, false, [](auto&, auto& s, int) { return s; }},
        {"CopyStretchDaLine", Point(CopyStretchDaLine), false, false,
         [](auto& d, auto& s, int) { return Channels{s[0], s[1], s[2], d[3]}; }},
        {"CopyStretchOpaLine", PointOpa(CopyStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) { return MixColour(d, s, op, 0); }},
        {"CopyStretchDaOpaLine", PointOpa(CopyStretchDaOpaLine), false, true,
         [](auto& d, auto& s, int op) { return MixColour(d, s, op, d[3]); }},
        {"CopyBilinearLine", Bilinear(CopyBilinearLine), true, false, [](auto&, auto& s, int) { return s; }},
        {"CopyBilinearOpaLine", BilinearOpa(CopyBilinearOpaLine), true, true,
         [](auto& d, auto& s, int op) {
             // The same widened weight also mixes alpha here, unlike in CopyStretchOpaLine, which
             // stores 0. Full opacity becomes 256 and so gives the sample exactly.
             const int w = op > 7 ? op + 1 : op;
             return MixColour(d, s, w, Mix(d[3], s[3], w));
         }},
        {"OpaqueOverStretchLine", Point(OpaqueOverStretchLine), false, false,
         [](auto&, auto& s, int) { return Channels{s[0], s[1], s[2], 255}; }},
        {"OpaqueOverStretchOpaLine", PointOpa(OpaqueOverStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) { return OverTables(d, s, s[3] * (op > 128 ? op + 1 : op) >> 8); }},
        {"AlphaStretchLine", Point(AlphaStretchLine), false, false,
         [](auto& d, auto& s, int) { return MixColour(d, s, s[3], 0); }},
        {"AlphaStretchDaLine", Point(AlphaStretchDaLine), false, false,
         [](auto& d, auto& s, int) { return MixColour(d, s, s[3], d[3]); }},
        {"AlphaStretchOpaLine", PointOpa(AlphaStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) { return MixColour(d, s, s[3] * op >> 8, 0); }},
        {"AlphaStretchDaOpaLine", PointOpa(AlphaStretchDaOpaLine), false, true,
         [](auto& d, auto& s, int op) { return MixColour(d, s, s[3] * op >> 8, d[3]); }},
        {"AlphaOverStretchLine", Point(AlphaOverStretchLine), false, false,
         [](auto& d, auto& s, int) { return OverTables(d, s, s[3]); }},
        {"AlphaOverStretchOpaLine", PointOpa(AlphaOverStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) { return OverTables(d, s, s[3] * op >> 8); }},
        {"PremulAlphaStretchLine", Point(PremulAlphaStretchLine), false, false,
         [](auto& d, auto& s, int) { return AddScaled(d, s, s[3], s[3]); }},
        {"PremulAlphaBilinearLine", Bilinear(PremulAlphaBilinearLine), true, false,
         [](auto& d, auto& s, int) { return AddScaled(d, s, s[3], s[3]); }},
        {"PremulAlphaStretchDaLine", Point(PremulAlphaStretchDaLine), false, false,
         [](auto& d, auto& s, int) { return AddScaled(d, s, s[3], d[3]); }},
        {"PremulAlphaStretchOpaLine", PointOpa(PremulAlphaStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) {
             // Opacity is applied before blending, so the scaled alpha both weighs the destination
             // and becomes the result. Alpha 200 at opacity 128 gives 100, leaving the destination
             // a factor of 155.
             const Channels p = ScaleAll(s, op);
             return AddScaled(d, p, p[3], p[3]);
         }},
        {"PremulAlphaBilinearOpaLine", BilinearOpa(PremulAlphaBilinearOpaLine), true, true,
         [](auto& d, auto& s, int op) {
             // The sample has been interpolated and rounded before it is scaled by the opacity;
             // swapping the two would round differently.
             const Channels p = ScaleAll(s, op);
             return AddScaled(d, p, p[3], p[3]);
         }},
        {"PremulAlphaStretchDaOpaLine", PointOpa(PremulAlphaStretchDaOpaLine), false, true,
         [](auto& d, auto& s, int op) {
             // The scaled source alpha still weighs the destination's colours, though the
             // destination's own alpha is what gets stored.
             const Channels p = ScaleAll(s, op);
             return AddScaled(d, p, p[3], d[3]);
         }},
        {"PremulAlphaOverStretchLine", Point(PremulAlphaOverStretchLine), false, false,
         [](auto& d, auto& s, int) { return AddScaled(d, s, s[3], OverAlpha(s[3], d[3])); }},
        {"PremulAlphaOverStretchOpaLine", PointOpa(PremulAlphaOverStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) {
             const Channels p = ScaleAll(s, op);
             return AddScaled(d, p, p[3], OverAlpha(p[3], d[3]));
         }},
        {"AlphaPremulOverStretchLine", Point(AlphaPremulOverStretchLine), false, false,
         [](auto& d, auto& s, int) {
             // The source is straight alpha, so its colours are multiplied here while alpha stays
             // as it is. Even at alpha 255 a colour of 255 drops to 254.
             const Channels p{s[0] * s[3] >> 8, s[1] * s[3] >> 8, s[2] * s[3] >> 8, s[3]};
             return AddScaled(d, p, p[3], OverAlpha(p[3], d[3]));
         }},
        {"AlphaPremulOverStretchOpaLine", PointOpa(AlphaPremulOverStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) {
             // Opacity goes into the alpha first and the colours are multiplied by that product.
             // The order shows in the rounding: colour 255, alpha 255 and opacity 128 give a 127
             // and colour 126, while scaling by alpha and then by opacity would give 127.
             const int a = s[3] * op >> 8;
             const Channels p{s[0] * a >> 8, s[1] * a >> 8, s[2] * a >> 8, a};
             return AddScaled(d, p, a, OverAlpha(a, d[3]));
         }},
        {"OpaquePremulOverStretchOpaLine", PointOpa(OpaquePremulOverStretchOpaLine), false, true,
         [](auto& d, auto& s, int op) { return AddScaled(d, s, op, OverAlpha(op, d[3])); }},
        {"ClearStretchLine", Point(ClearStretchLine), false, false,
         [](auto&, auto&, int) { return Channels{0, 0, 0, 0}; }},
        {"ClearStretchOpaLine", PointOpa(ClearStretchOpaLine), false, true,
         [](auto&, auto&, int) { return Channels{0, 0, 0, 0}; }},
    };
}

// Channels near the ends of their range half the time.
std::uint32_t RandomPixel(std::mt19937& random) {
    std::uint32_t p = 0;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t pick = random() % 4;
        // One branch runs per channel, so each channel uses exactly two draws: 0..2, 253..255, or,
        // for the other two picks, any byte.
        const std::uint32_t v = pick == 0 ? random() % 3 : pick == 1 ? 253 + random() % 3 : random() % 256;
        p |= v << (8 * c);
    }
    return p;
}

// The model's sample for destination pixel i: point or bilinear.
Channels Sample(const KernelCase& c, const std::vector<std::uint32_t>& upper, const std::vector<std::uint32_t>& lower,
                int fy, std::int64_t x) {
    // Positions are 16.16 fixed point, so 98304 is 1.5: index 1, with a fraction of 128 below. The
    // position must not be negative, as it indexes the row directly.
    const int i = static_cast<int>(x >> 16);
    if (!c.bilinear) return Split(upper[i]);
    const int fx = static_cast<int>(x >> 8 & 255);
    // The right-hand neighbours are read even when fx is 0, so a bilinear position needs one more
    // pixel after it in both rows.
    const Channels a = Split(upper[i]), b = Split(upper[i + 1]), l = Split(lower[i]), r = Split(lower[i + 1]);
    Channels s;
    // Columns are mixed within each row first, then the rows, and each step rounds down, so the
    // order matters. fy gains 1 from 128 up, making 255 a full 256, while fx is used as it is.
    for (int ch = 0; ch < 4; ++ch) s[ch] = Mix(Mix(a[ch], b[ch], fx), Mix(l[ch], r[ch], fx), fy + (fy >> 7));
    return s;
}

TEST(ScaledKernels, EveryKernelMatchesItsModel) {
    InitPixelLibrary();  // the over tables
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(321);
    // In 16.16 these are whole, fractional and double steps, a nearly still one, a repeated pixel,
    // and three mirrored walks.
    const int steps[] = {65536, 32768, 21845, 100000, 131072, 1, 0, -65536, -40000, -98304};
    const int counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 63, 64, 65};
    // The values sit on both sides of the points where some kernels widen the opacity, 7 to 8 and
    // 128 to 129.
    const int opacities[] = {1, 7, 8, 64, 127, 128, 129, 200, 254};
    // Long enough for the widest walks from the middle: 64 steps of 131072 reach pixel 278, whose
    // neighbour is 279, and 64 steps of -98304 go back no further than pixel 54.
    constexpr int kSourceLength = 300;
    for (const KernelCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The first mismatch ends the checks for this kernel only. The rounds it skips draw no
        // numbers, so later kernels then see other data than in a passing run.
        int failures = 0;
        for (int step : steps)
            for (int count : counts)
                for (int round = 0; round < 3 && failures == 0; ++round) {
                    // The destination has one pixel more than the count, a guard that also keeps
                    // the row non-empty at count 0.
                    std::vector<std::uint32_t> upper(kSourceLength), lower(kSourceLength), dst(count + 1);
                    for (auto& p : upper) p = RandomPixel(random);
                    for (auto& p : lower) p = RandomPixel(random);
                    for (auto& p : dst) p = RandomPixel(random);
                    const int x = (kSourceLength / 2) * 65536 + static_cast<int>(random() % 65536);
                    const int fy = static_cast<int>(random() % 256);
                    const int opacity = c.takesOpacity ? opacities[random() % std::size(opacities)] : 255;
                    // The kernel blends in place, so the model needs the destination as it was.
                    const std::vector<std::uint32_t> before = dst;
                    c.run(dst.data(), count, upper.data(), lower.data(), fy, x, step, opacity);
                    for (int i = 0; i < count && failures == 0; ++i) {
                        const std::int64_t position = x + static_cast<std::int64_t>(i) * step;
                        const std::uint32_t expected =
                            Join(c.model(Split(before[i]), Sample(c, upper, lower, fy, position), opacity));
                        if (dst[i] != expected) {
                            ++failures;
                            ADD_FAILURE() << "pixel " << i << " of " << count << ", step " << step << ", x " << x
                                          << ", fy " << fy << ", opacity " << opacity << ": destination " << std::hex
                                          << before[i] << ", expected " << expected << ", got " << dst[i];
                        }
                    }
                    EXPECT_EQ(dst[count], before[count]) << "wrote past its count";
                }
    }
}

// An opacity outside 0..255 counts as its nearest end: a wider one would
// read past the over tables or carry a packed weight into the next channel.
TEST(ScaledKernels, OpacityOutsideAByteCountsAsItsEnd) {
    InitPixelLibrary();
    std::mt19937 random(4);
    std::vector<std::uint32_t> upper(64), lower(64), dst(16);
    for (auto& p : upper) p = RandomPixel(random);
    for (auto& p : lower) p = RandomPixel(random);
    for (auto& p : dst) p = RandomPixel(random);
    for (const KernelCase& c : Cases()) {
        // An adapter without opacity ignores the argument, so comparing two runs would prove
        // nothing.
        if (!c.takesOpacity) continue;
        const auto run = [&](int opacity) {
            // Each run starts from a fresh copy, so only the opacity can make two results differ.
            std::vector<std::uint32_t> out = dst;
            // Sixteen steps from here end in pixel 36, so even the bilinear neighbour stays inside
            // the 64-pixel rows.
            c.run(out.data(), 16, upper.data(), lower.data(), 77, 20 * 65536 + 123, 70000, opacity);
            return out;
        };
        // Cutting the opacity to its low byte would fail here: 300 would become 44, and 1 << 20
        // would become 0.
        EXPECT_EQ(run(300), run(255)) << c.name;
        EXPECT_EQ(run(1 << 20), run(255)) << c.name;
        EXPECT_EQ(run(-7), run(0)) << c.name;
    }
}

TEST(ScaledKernels, NegativeCountWritesNothing) {
    std::uint32_t dst[2] = {5, 6};
    const std::uint32_t src[4] = {1, 2, 3, 4};
    for (const KernelCase& c : Cases()) {
        c.run(dst, -3, src, src, 0, 0, 65536, 128);
        EXPECT_EQ(dst[0], 5u) << c.name;
    }
}

TEST(ScaledKernels, PointSamplingWalksTheSourceByTheStep) {
    const std::uint32_t src[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    std::uint32_t dst[4] = {};
    // The fraction of 9 is dropped and a step of 0 never leaves pixel 2, so it is written four
    // times.
    portable::CopyStretchLine(dst, 4, src, 2 * 65536 + 9, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(dst, dst + 4), std::vector<std::uint32_t>(4, src[2]));
    // Starts at the last position still inside pixel 3, so whole steps back visit 3, 2, 1 and 0.
    portable::CopyStretchLine(dst, 4, src, 4 * 65536 - 1, -65536);
    EXPECT_EQ(std::vector<std::uint32_t>(dst, dst + 4), (std::vector<std::uint32_t>{src[3], src[2], src[1], src[0]}));
    portable::CopyStretchLine(dst, 4, src, 0, 32768);
    EXPECT_EQ(std::vector<std::uint32_t>(dst, dst + 4), (std::vector<std::uint32_t>{src[0], src[0], src[1], src[1]}));
}

TEST(ScaledKernels, BilinearWeightsAtTheirEnds) {
    const std::uint32_t upper[2] = {0x00000000, 0xFFFFFFFF};
    const std::uint32_t lower[2] = {0x40506070, 0x80808080};
    std::uint32_t dst = 0;
    // fy 255 is widened to 256: the lower row exactly (fx 0).
    portable::CopyBilinearLine(&dst, 1, upper, lower, 255, 0, 0);
    EXPECT_EQ(dst, lower[0]);
    // fx 255 keeps 1/256 of the left column: 0 + floor(255 * 255 / 256) = 254.
    portable::CopyBilinearLine(&dst, 1, upper, lower, 0, 255 << 8, 0);
    EXPECT_EQ(dst, 0xFEFEFEFEu);
}

// The opacity's own adjustments: the bilinear copy weighs by op + 1 from 8
// up, the scaled opaque-over by op + 1 above 128.
TEST(ScaledKernels, OpacityAdjustments) {
    struct Case {
        int opacity, weight;
    };
    // Two pixels, as the bilinear kernel also reads the right-hand neighbour. With all of them
    // white the sample is 255 whatever the weights.
    const std::uint32_t white[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    for (const Case c : {Case{7, 7}, Case{8, 9}, Case{127, 128}, Case{254, 255}}) {
        std::uint32_t dst = 0;
        portable::CopyBilinearOpaLine(&dst, 1, white, white, 0, 0, 0, c.opacity);
        // Over a zero destination the byte shows the weight: opacity 8 gives 8 when weighed by 9,
        // but would give 7 if left at 8.
        const std::uint32_t byte = static_cast<std::uint32_t>(255 * c.weight >> 8);
        EXPECT_EQ(dst, byte * 0x01010101u) << c.opacity;
    }
    InitPixelLibrary();
    for (const Case c : {Case{128, 128}, Case{129, 130}}) {
        std::uint32_t dst = 0xFF000000;
        const std::uint32_t src = 0xFFFFFFFF;
        portable::OpaqueOverStretchOpaLine(&dst, 1, &src, 0, 0, c.opacity);
        // Opacity 128 gives alpha 127. Opacity 129 counts as 130 and gives 129, where an unwidened
        // 129 would give 128 and pick another table row.
        const int a = 255 * c.weight >> 8;
        EXPECT_EQ(dst & 0xFF, static_cast<std::uint32_t>(255 * OverWeightTable[a][255] >> 8)) << c.opacity;
    }
}

TEST(ScaledKernels, DestinationAlphaKeptOnEveryPixel) {
    std::vector<std::uint32_t> src(70), dst(70);
    for (int i = 0; i < 70; ++i) {
        // The product wraps modulo 2^32, which unsigned arithmetic allows, and varies the source's
        // alpha as well as its colours.
        src[i] = 0x11223344u * static_cast<std::uint32_t>(i + 1);
        // The alpha peaks at 69 * 3 = 207, so it fits its byte and differs on every pixel.
        dst[i] = static_cast<std::uint32_t>(i * 3) << 24 | 0x00ABCDEF;
    }
    // A whole step from position 0 pairs src[i] with dst[i], so the checks can compare by index.
    portable::CopyStretchDaLine(dst.data(), 70, src.data(), 0, 65536);
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(dst[i] >> 24, static_cast<std::uint32_t>(i * 3));
        EXPECT_EQ(dst[i] & 0xFFFFFF, src[i] & 0xFFFFFF);
    }
}

}  // namespace
