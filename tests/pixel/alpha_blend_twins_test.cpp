// The SIMD twins of the straight-alpha kernels against scalar models of their
// own arithmetic and row phases, or the portable kernel where they equal it.
#include "pixel/alpha_blend_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/alpha_blend_kernels.h"
#include "pixel/pixel_tables.h"
#include "pixel/row_phases.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"
#include "tests/pixel/twin_tables.h"

namespace {

using namespace channel_model;
using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;

std::uint32_t MixAllBytes(std::uint32_t d, std::uint32_t s, int w) {
    return FromChannels([&](int i) { return Mix(Ch(d, i), Ch(s, i), w); });
}

std::uintptr_t Address(const std::uint32_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool BothAlphas(const std::uint32_t* src, int i, int alpha) {
    return Ch(src[i], 3) == alpha && Ch(src[i + 1], 3) == alpha;
}

// Kernel S: groups of two, lookahead 4, alignment on the destination.
void ModelS(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachRowPhase(
        Address(dst), count, 2, 4,
        [&](int i) { dst[i] = Ch(src[i], 3) == 255 ? src[i] : MixAllBytes(dst[i], src[i], Ch(src[i], 3)); },
        [&](int i) {
            if (BothAlphas(src, i, 255)) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            } else if (!BothAlphas(src, i, 0)) {
                for (int j = i; j < i + 2; ++j) dst[j] = MixAllBytes(dst[j], src[j], Ch(src[j], 3));
            }
        });
}

// Kernel T: a single pixel weighs by the high half of the 64-bit product of
// the whole pixel and the opacity; a group by floor(sA * op / 256).
void ModelT(std::uint32_t* dst, const std::uint32_t* src, int count, int op) {
    ForEachRowPhase(
        Address(dst), count, 2, 2,
        [&](int i) {
            const int w = static_cast<int>(static_cast<std::uint64_t>(src[i]) * static_cast<std::uint64_t>(op) >> 32);
            dst[i] = MixAllBytes(dst[i], src[i], w);
        },
        [&](int i) {
            if (BothAlphas(src, i, 0)) return;
            for (int j = i; j < i + 2; ++j) dst[j] = MixAllBytes(dst[j], src[j], Ch(src[j], 3) * op / 256);
        });
}

// Kernel V: groups of two, lookahead 1, no alignment pixel. The colour
// weight from the table; a group's alpha divided by 256, a single pixel's
// from the alpha table.
std::uint32_t OverColour(std::uint32_t d, std::uint32_t s) {
    return MixAllBytes(d, s, OverWeightTable[Ch(s, 3)][Ch(d, 3)]) & 0x00FFFFFF;
}
void ModelV(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachRowPhase(
        0, count, 2, 1,
        [&](int i) {
            dst[i] = OverColour(dst[i], src[i]) |
                     static_cast<std::uint32_t>(OverAlphaTable[Ch(src[i], 3)][Ch(dst[i], 3)]) << 24;
        },
        [&](int i) {
            if (BothAlphas(src, i, 255)) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            } else if (!BothAlphas(src, i, 0)) {
                for (int j = i; j < i + 2; ++j) {
                    const int alpha = 255 - (255 - Ch(src[j], 3)) * (255 - Ch(dst[j], 3)) / 256;
                    dst[j] = OverColour(dst[j], src[j]) | static_cast<std::uint32_t>(alpha) << 24;
                }
            }
        });
}

TEST(AlphaBlendTwins, MatchTheirModelsInEveryPhase) {
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(CheckBlendKernel(t.table.AlphaLine, ModelS)) << "kernel S";
        EXPECT_TRUE(CheckBlendOpaKernel(t.table.AlphaOpaLine, ModelT)) << "kernel T";
        EXPECT_TRUE(CheckBlendKernel(t.table.AlphaDaLine, portable::AlphaDaLine)) << "kernel U";
        EXPECT_TRUE(CheckBlendKernel(t.table.AlphaOverLine, ModelV)) << "kernel V";
        ExpectSameOnRunsRows(t.table.AlphaLine, ModelS);
        ExpectSameOnRunsRows(t.table.AlphaOpaLine, ModelT, 129);
        ExpectSameOnRunsRows(t.table.AlphaDaLine, portable::AlphaDaLine);
        ExpectSameOnRunsRows(t.table.AlphaOverLine, ModelV);
    }
}

// Rows of opaque sources, where the alpha-keeping blend works whole blocks
// in bytes: every pair of source and destination values in every colour
// channel, with destination alphas of all kinds, against the portable kernel.
TEST(AlphaBlendTwins, OpaqueBlocksKeepingAlphaGiveThePortableBytesForEveryPair) {
    const auto spread = [](int v) {
        return static_cast<std::uint32_t>(v) << 16 | static_cast<std::uint32_t>((v + 85) & 255) << 8 |
               static_cast<std::uint32_t>((v + 170) & 255);
    };
    std::vector<std::uint32_t> dst(256), src(256);
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        int wrong = 0;
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                src[d] = 0xFF000000u | spread(s);
                dst[d] = static_cast<std::uint32_t>(d * 7 & 255) << 24 | spread(d);
            }
            for (const int phase : simd_harness::kPhases)
                if (RunRow(t.table.AlphaDaLine, dst, src, phase) != RunRow(portable::AlphaDaLine, dst, src, phase))
                    ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A destination overlapping its source further along sees the source as the
// pixels to its right have left it: the alpha-keeping blend works from the
// right there. (Blocks of up to eight pixels read before they write, so the
// overlaps tried are eight pixels or more.)
TEST(AlphaBlendTwins, AlphaKeepingRowsOverlappingTheirSourceGoFromTheRight) {
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        for (const int count : {61, 64})
            for (const int shift : {8, 9, 13, 40})
                for (const bool destinationAfter : {false, true}) {
                    const std::vector<std::uint32_t> start = RunsRow(static_cast<std::uint32_t>(count + shift),
                                                                      count + shift);
                    const int dstAt = destinationAfter ? shift : 0;
                    const int srcAt = destinationAfter ? 0 : shift;
                    std::vector<std::uint32_t> expected = start;
                    for (int i = count - 1; i >= 0; --i)
                        portable::AlphaDaLine(&expected[dstAt + i], &expected[srcAt + i], 1);
                    std::vector<std::uint32_t> actual = start;
                    t.table.AlphaDaLine(&actual[dstAt], &actual[srcAt], count);
                    EXPECT_EQ(actual, expected) << count << " pixels, shift " << shift << ", destination "
                                                << (destinationAfter ? "after" : "before") << " its source";
                }
    }
}

TEST(AlphaBlendTwins, Examples) {
    using Row = std::vector<std::uint32_t>;
    const std::uint32_t sd = Pixel(40, 80, 120, 160), ss = Pixel(200, 100, 50, 255);
    const std::uint32_t td = 0xFFFFFFFF, ts = Pixel(241, 7, 252, 1);
    const std::uint32_t vd = Pixel(40, 80, 120, 0), vs = Pixel(200, 100, 50, 0);
    const std::uint32_t vd2 = Pixel(40, 80, 120, 100), vs2 = Pixel(200, 100, 50, 255);
    const std::uint32_t half = Pixel(0, 0, 0, 100);
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        const PixelKernelTable& k = t.table;
        EXPECT_EQ(RunRow(k.AlphaLine, {sd}, {ss}, 0), Row{ss}) << "S: a single opaque pixel is copied";
        EXPECT_EQ(RunRow(k.AlphaLine, Row(6, sd), {ss, half, ss, ss, ss, ss}, 0)[0], Pixel(199, 99, 50, 254))
            << "S: in a group beside a pixel of alpha 100 it is mixed";
        EXPECT_EQ(RunRow(k.AlphaOpaLine, {td}, {ts}, 0, 129), Row{Pixel(254, 254, 254, 254)})
            << "T: a single pixel weighs 1";
        EXPECT_EQ(RunRow(k.AlphaOpaLine, Row(3, td), Row(3, ts), 0, 129), (Row{td, td, Pixel(254, 254, 254, 254)}))
            << "T: a group weighs 0, the tail pixel 1";
        EXPECT_EQ(RunRow(k.AlphaOverLine, {vd, vd}, {vs, vs}, 0), (Row{vd, vd})) << "V: a transparent pair";
        EXPECT_EQ(RunRow(k.AlphaOverLine, {vd}, {vs}, 0), Row{Pixel(199, 99, 50, 0)}) << "V: a single pixel";
        EXPECT_EQ(RunRow(k.AlphaOverLine, {vd2, vd2}, {vs2, vs2}, 4), (Row{vs2, vs2}))
            << "V: an opaque pair, no alignment pixel";
        EXPECT_EQ(RunRow(k.AlphaOverLine, {vd2}, {vs2}, 4), Row{Pixel(199, 99, 50, 255)}) << "V: a single pixel";
        const Row kept = RunRow(k.AlphaDaLine, {sd, vd2, td}, {half, ss, ts}, 4);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Ch(kept[i], 3), Ch(Row{sd, vd2, td}[i], 3)) << "U keeps alpha";
    }
}

}  // namespace
