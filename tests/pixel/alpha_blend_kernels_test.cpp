// The portable alpha-blend kernels through their table entries, against
// per-channel models of their results, and their edge cases.
#include "pixel/alpha_blend_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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
using simd_harness::CheckRowKernel;
using simd_harness::Hex;

// --- Models, one per kernel, channel by channel ---

std::uint32_t StraightMix(std::uint32_t d, std::uint32_t s, int w, int alpha) {
    // Only the three colour channels are mixed. Channel 3 takes the given alpha unmixed, which
    // lets one function serve the kernels that clear, keep or look up alpha.
    return FromChannels([&](int i) { return i < 3 ? Mix(Ch(d, i), Ch(s, i), w) : alpha; });
}

std::uint32_t Alpha(std::uint32_t d, std::uint32_t s) { return StraightMix(d, s, Ch(s, 3), 0); }
std::uint32_t AlphaDa(std::uint32_t d, std::uint32_t s) { return StraightMix(d, s, Ch(s, 3), Ch(d, 3)); }
// The opacity scales the source alpha first and the product is truncated before it becomes a
// weight: alpha 2 at opacity 100 gives 200 / 256 = 0, so the colour doesn't move.
std::uint32_t AlphaOpa(std::uint32_t d, std::uint32_t s, int k) { return StraightMix(d, s, Ch(s, 3) * k / 256, 0); }
std::uint32_t AlphaDaOpa(std::uint32_t d, std::uint32_t s, int k) {
    return StraightMix(d, s, Ch(s, 3) * k / 256, Ch(d, 3));
}

std::uint32_t OverWithAlpha(std::uint32_t d, std::uint32_t s, int a) {
    // Both tables are indexed by source alpha first, destination alpha second. The weight depends
    // on both because a source over a nearly transparent destination has to dominate the colour; a
    // must lie in 0..255.
    return StraightMix(d, s, OverWeightTable[a][Ch(d, 3)], OverAlphaTable[a][Ch(d, 3)]);
}
std::uint32_t AlphaOver(std::uint32_t d, std::uint32_t s) { return OverWithAlpha(d, s, Ch(s, 3)); }
std::uint32_t AlphaOverOpa(std::uint32_t d, std::uint32_t s, int k) { return OverWithAlpha(d, s, Ch(s, 3) * k / 256); }

// Premultiplied over: colour min(255, s + floor(d * (255 - sA) / 256)).
int PremulColour(int d, int s, int sA) { return Clamp255(s + d * (255 - sA) / 256); }
int UnionAlpha(int dA, int sA) {
    // The truncated product can leave t at 256, one more than a byte holds. For two opaque pixels,
    // 255 + 255 - 65025 / 256 = 510 - 254 = 256, and subtracting t >> 8 brings it to 255. Smaller
    // sums pass unchanged.
    const int t = dA + sA - sA * dA / 256;
    return t - (t >> 8);
}
// Alpha is scaled along with the colours, so a premultiplied pixel, with no colour above its
// alpha, stays one.
std::uint32_t ScaleAll(std::uint32_t s, int k) {
    return FromChannels([&](int i) { return Ch(s, i) * k / 256; });
}
// The destination is weighed by the alpha of s, whatever alpha is stored in the result. Opacity
// variants therefore have to pass a source that is already scaled, not just a scaled alpha.
std::uint32_t PremulWithAlpha(std::uint32_t d, std::uint32_t s, int alpha) {
    return FromChannels([&](int i) { return i < 3 ? PremulColour(Ch(d, i), Ch(s, i), Ch(s, 3)) : alpha; });
}

std::uint32_t PremulAlpha(std::uint32_t d, std::uint32_t s) { return PremulWithAlpha(d, s, Ch(s, 3)); }
std::uint32_t PremulAlphaDa(std::uint32_t d, std::uint32_t s) { return PremulWithAlpha(d, s, Ch(d, 3)); }
std::uint32_t PremulAlphaOpa(std::uint32_t d, std::uint32_t s, int k) {
    const std::uint32_t scaled = ScaleAll(s, k);
    return PremulWithAlpha(d, scaled, Ch(scaled, 3));
}
std::uint32_t PremulAlphaDaOpa(std::uint32_t d, std::uint32_t s, int k) {
    return PremulWithAlpha(d, ScaleAll(s, k), Ch(d, 3));
}
std::uint32_t PremulAlphaOver(std::uint32_t d, std::uint32_t s) {
    return PremulWithAlpha(d, s, UnionAlpha(Ch(d, 3), Ch(s, 3)));
}
std::uint32_t PremulAlphaOverOpa(std::uint32_t d, std::uint32_t s, int k) { return PremulAlphaOver(d, ScaleAll(s, k)); }

// Alpha is a separate argument so that an opacity can be folded in before the colours are
// multiplied. Rounding depends on that order: colour 255, alpha 255 and opacity 128 give alpha 127
// and colour 126, while premultiplying first and scaling afterwards would give 127.
std::uint32_t Premultiplied(std::uint32_t s, int alpha) {
    return FromChannels([&](int i) { return i < 3 ? Ch(s, i) * alpha / 256 : alpha; });
}
// A fully transparent source is not a no-op here: the destination colour is still multiplied by
// 255 / 256, so 200 becomes 199, while its alpha is kept.
std::uint32_t AlphaPremulOver(std::uint32_t d, std::uint32_t s) {
    return PremulAlphaOver(d, Premultiplied(s, Ch(s, 3)));
}
std::uint32_t AlphaPremulOverOpa(std::uint32_t d, std::uint32_t s, int k) {
    return PremulAlphaOver(d, Premultiplied(s, Ch(s, 3) * k / 256));
}

struct BlendCase {
    const char* name;
    // A pointer to member rather than a kernel address: the kernel is looked up in g_pixelKernels
    // when the test runs, not when this static table is initialised.
    BlendKernel PixelKernelTable::*entry;
    BlendKernel model;
};

struct BlendOpaCase {
    const char* name;
    BlendOpaKernel PixelKernelTable::*entry;
    BlendOpaKernel model;
};

const BlendCase kBlendCases[] = {
    {"AlphaLine", &PixelKernelTable::AlphaLine, ModelRow<Alpha>},
    {"AlphaDaLine", &PixelKernelTable::AlphaDaLine, ModelRow<AlphaDa>},
    {"AlphaOverLine", &PixelKernelTable::AlphaOverLine, ModelRow<AlphaOver>},
    {"PremulAlphaLine", &PixelKernelTable::PremulAlphaLine, ModelRow<PremulAlpha>},
    {"PremulAlphaDaLine", &PixelKernelTable::PremulAlphaDaLine, ModelRow<PremulAlphaDa>},
    {"PremulAlphaOverLine", &PixelKernelTable::PremulAlphaOverLine, ModelRow<PremulAlphaOver>},
    {"AlphaPremulOverLine", &PixelKernelTable::AlphaPremulOverLine, ModelRow<AlphaPremulOver>},
};

const BlendOpaCase kBlendOpaCases[] = {
    {"AlphaOpaLine", &PixelKernelTable::AlphaOpaLine, ModelOpaRow<AlphaOpa>},
    {"AlphaDaOpaLine", &PixelKernelTable::AlphaDaOpaLine, ModelOpaRow<AlphaDaOpa>},
    {"AlphaOverOpaLine", &PixelKernelTable::AlphaOverOpaLine, ModelOpaRow<AlphaOverOpa>},
    {"PremulAlphaOpaLine", &PixelKernelTable::PremulAlphaOpaLine, ModelOpaRow<PremulAlphaOpa>},
    {"PremulAlphaDaOpaLine", &PixelKernelTable::PremulAlphaDaOpaLine, ModelOpaRow<PremulAlphaDaOpa>},
    {"PremulAlphaOverOpaLine", &PixelKernelTable::PremulAlphaOverOpaLine, ModelOpaRow<PremulAlphaOverOpa>},
    {"AlphaPremulOverOpaLine", &PixelKernelTable::AlphaPremulOverOpaLine, ModelOpaRow<AlphaPremulOverOpa>},
};

class AlphaBlendKernels : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this member exists before the body runs
    // and is gone after it. Entries of g_pixelKernels should be read inside the test bodies.
    ScopedPixelKernels portable{0};
};

TEST_F(AlphaBlendKernels, BlendRowsMatchTheirModels) {
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CheckBlendKernel(g_pixelKernels.*c.entry, c.model));
    }
    for (const BlendOpaCase& c : kBlendOpaCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CheckBlendOpaKernel(g_pixelKernels.*c.entry, c.model));
    }
}

// The constant colour plays the destination and the row's pixel the source. The colour's own alpha
// has no influence, and the result is opaque.
std::uint32_t Flatten(std::uint32_t colour, std::uint32_t p) { return StraightMix(colour, p, Ch(p, 3), 255); }
std::uint32_t Unpremultiply(std::uint32_t p) {
    const int a = Ch(p, 3);
    // Alpha 0 is tested before the division. The cap matters for pixels whose colour exceeds their
    // alpha, which random rows can contain: colour 200 at alpha 100 would give 510.
    return FromChannels([&](int i) { return i == 3 ? a : a == 0 ? 0 : std::min(255, Ch(p, i) * 255 / a); });
}

TEST_F(AlphaBlendKernels, InPlaceRowsMatchTheirModels) {
    // The colours differ in their top byte as well, which must not affect the result.
    for (const std::uint32_t colour : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x00FF8001u}) {
        simd_harness::RowKernelOptions options;
        options.arguments = "colour " + Hex(colour);
        const auto model = [](std::uint32_t* row, std::uint32_t c, int count) {
            for (int i = 0; i < count; ++i) row[i] = Flatten(c, row[i]);
        };
        // The casts turn the captureless lambdas into plain function pointers, so that model and
        // kernel share one type. The adapter supplies the arguments the harness doesn't know and
        // ignores the source row, as these kernels work in place.
        EXPECT_TRUE(CheckRowKernel(
            g_pixelKernels.FlattenOnColorLine, static_cast<ConstantKernel>(model),
            [colour](ConstantKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) {
                kernel(dst, colour, count);
            },
            options));
    }
    const auto inPlace = [](InPlaceKernel kernel, std::uint32_t* dst, const std::uint32_t*, int count) {
        kernel(dst, count);
    };
    const auto unpremultiply = [](std::uint32_t* row, int count) {
        for (int i = 0; i < count; ++i) row[i] = Unpremultiply(row[i]);
    };
    const auto premultiply = [](std::uint32_t* row, int count) {
        for (int i = 0; i < count; ++i) row[i] = Premultiplied(row[i], Ch(row[i], 3));
    };
    EXPECT_TRUE(CheckRowKernel(g_pixelKernels.UnpremultiplyLine, static_cast<InPlaceKernel>(unpremultiply), inPlace));
    EXPECT_TRUE(CheckRowKernel(g_pixelKernels.PremultiplyLine, static_cast<InPlaceKernel>(premultiply), inPlace));
}

// One pixel through a kernel.
std::uint32_t Blend(BlendKernel kernel, std::uint32_t d, std::uint32_t s) {
    // d and s are by-value parameters, so the kernel writes to a local copy and the caller's
    // pixels can be reused in later cases.
    kernel(&d, &s, 1);
    return d;
}
std::uint32_t BlendOpa(BlendOpaKernel kernel, std::uint32_t d, std::uint32_t s, int k) {
    kernel(&d, &s, 1, k);
    return d;
}

TEST_F(AlphaBlendKernels, EdgeCases) {
    const PixelKernelTable& t = g_pixelKernels;
    struct Case {
        const char* what;
        std::uint32_t result, expected;
    };
    const std::uint32_t d = Pixel(10, 20, 30, 40);
    const std::uint32_t s = Pixel(200, 100, 50, 0);
    // The kernels run while this array is being built; the loop at the end only compares. In the
    // saturating case each colour is 255 + 255 * 255 / 256 = 509, held to 255.
    const Case cases[] = {
        {"AlphaLine: opaque 255 over 0 moves only 255/256 of the way", Blend(t.AlphaLine, Pixel(0, 0, 0, 77),
                                                                             Pixel(255, 255, 255, 255)),
         Pixel(254, 254, 254, 0)},
        {"AlphaLine: transparent source keeps the colour, alpha 0", Blend(t.AlphaLine, d, s), Pixel(10, 20, 30, 0)},
        {"AlphaDaLine: transparent source keeps the pixel", Blend(t.AlphaDaLine, d, s), d},
        {"AlphaOverLine: sA 0 over dA > 0 keeps colour and alpha", Blend(t.AlphaOverLine, d, s), d},
        {"AlphaOverLine: sA 0 over dA 0 mixes by 255, alpha 0", Blend(t.AlphaOverLine, Pixel(10, 20, 30, 0), s),
         Pixel(199, 99, 49, 0)},
        {"AlphaOverOpaLine: sA * k below 256 is table row 0",
         BlendOpa(t.AlphaOverOpaLine, d, Pixel(99, 99, 99, 2), 100), d},
        {"AlphaOverOpaLine: row 0 over dA 0 still mixes", BlendOpa(t.AlphaOverOpaLine, Pixel(10, 20, 30, 0),
                                                                   Pixel(200, 100, 50, 2), 100),
         Pixel(199, 99, 49, 0)},
        {"PremulAlphaOverLine: both opaque gives s", Blend(t.PremulAlphaOverLine, Pixel(9, 9, 9, 255),
                                                           Pixel(100, 150, 200, 255)),
         Pixel(100, 150, 200, 255)},
        {"PremulAlphaLine: colour over alpha 0 saturates", Blend(t.PremulAlphaLine, 0xFFFFFFFF, 0x00FFFFFF),
         0x00FFFFFF},
        {"UnpremultiplyLine at alpha 0 clears the colour", [] {
             std::uint32_t p = Pixel(9, 8, 7, 0);
             g_pixelKernels.UnpremultiplyLine(&p, 1);
             return p;
         }(),
         0},
        {"Premultiply then unpremultiply truncates twice", [] {
             // At alpha 100, colours 100 and 101 both become 39 and return as 39 * 255 / 100 = 99;
             // 255 becomes 99 and returns as 252. The loss is expected, so the round trip must not
             // be tested as an identity.
             std::uint32_t p = Pixel(100, 101, 255, 100);
             g_pixelKernels.PremultiplyLine(&p, 1);
             g_pixelKernels.UnpremultiplyLine(&p, 1);
             return p;
         }(),
         Pixel(99, 99, 252, 100)},
        {"FlattenOnColorLine: half alpha over the colour", [] {
             // Weight 128 is exactly half: 0 rises to 100, 200 falls to 100, and equal values stay
             // put. Alpha comes out as 255, not the colour's 7.
             std::uint32_t p = Pixel(200, 0, 100, 128);
             g_pixelKernels.FlattenOnColorLine(&p, Pixel(0, 200, 100, 7), 1);
             return p;
         }(),
         Pixel(100, 100, 100, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.result), Hex(c.expected)) << c.what;
}

TEST(ClearLine, ZeroesExactlyCountPixels) {
    std::uint32_t row[5] = {1, 2, 3, 4, 5};
    // Starting one pixel in leaves an untouched neighbour on each side, so a write too early or
    // too late shows up. The source argument is null because clearing needs no source.
    ClearLine(row + 1, nullptr, 3);
    EXPECT_EQ(std::vector<std::uint32_t>(row, row + 5), (std::vector<std::uint32_t>{1, 0, 0, 0, 5}));
    ClearLine(row, nullptr, 0);
    // A negative count must behave like zero and write nothing, rather than be taken for a huge
    // unsigned length.
    ClearLine(row, nullptr, -4);
    EXPECT_EQ(row[0], 1u);
}

}  // namespace
