// The SIMD twins of the premultiplied-over kernels against scalar models of
// their own arithmetic and row phases.
#include "pixel/premul_over_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/row_phases.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"
#include "tests/pixel/twin_tables.h"

namespace premul_over_twins_test {

using namespace channel_model;
using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;

// F(s, d, a) = min(255, s + d - floor(d * a / 256)) on every byte.
std::uint32_t PremulOverAllBytes(std::uint32_t d, std::uint32_t s, int a) {
    // Dividing by 256 instead of 255 means an opaque source doesn't quite replace the destination:
    // floor(d * 255 / 256) is d - 1 for d from 1 to 255, so the result is s + 1. With s = 100, d =
    // 10, a = 255 it is 100 + 10 - 9 = 101. The clamp is needed for the same reason, since s = 255
    // would give 256. Alpha goes through the same sum as the colours.
    return FromChannels([&](int i) { return Clamp255(Ch(s, i) + Ch(d, i) - Ch(d, i) * a / 256); });
}

std::uintptr_t Address(const std::uint32_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Kernel P: groups of two (lookahead 2, alignment on the destination); a
// group of two zero pixels is left, two opaque ones are copied.
void ModelP(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // The phases have to be modelled because they change the bytes: an opaque pixel inside a group
    // is copied as s, but on its own, before or after the groups, it goes through the formula and
    // can become s + 1.
    ForEachRowPhase(
        Address(dst), count, 2, 2, [&](int i) { dst[i] = PremulOverAllBytes(dst[i], src[i], Ch(src[i], 3)); },
        [&](int i) {
            // Skipping gives the same bytes as the formula, since a zero source with alpha 0
            // yields d.
            if (src[i] == 0 && src[i + 1] == 0) return;
            // Both pixels must be opaque. If one isn't, the pair falls through to the formula and
            // the opaque one may come out as s + 1.
            if (Ch(src[i], 3) == 255 && Ch(src[i + 1], 3) == 255) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
                return;
            }
            for (int j = i; j < i + 2; ++j) dst[j] = PremulOverAllBytes(dst[j], src[j], Ch(src[j], 3));
        });
}

// Kernel Q: every byte of the source scaled by op + (op >> 7) first.
std::uint32_t ModelQPixel(std::uint32_t d, std::uint32_t s, int op) {
    // Stretches 0..255 to 0..256 so that 255 becomes 256 and leaves the source unscaled. The extra
    // one starts at 128: 127 stays 127, 128 becomes 129.
    const int stretched = op + (op >> 7);
    const std::uint32_t scaled = FromChannels([&](int i) { return Ch(s, i) * stretched / 256; });
    // The destination is weakened by the scaled alpha, not the original one; otherwise a faint
    // source would darken what is below it.
    return PremulOverAllBytes(d, scaled, Ch(scaled, 3));
}

// Kernel R: the colour bytes of F, the destination alpha.
std::uint32_t ModelRPixel(std::uint32_t d, std::uint32_t s) {
    // There is no copy shortcut here, so an opaque source gives s + 1 over a nonzero destination
    // wherever the pixel lies in the row.
    return (PremulOverAllBytes(d, s, Ch(s, 3)) & 0x00FFFFFF) | (d & 0xFF000000);
}

TEST(PremulOverTwins, MatchTheirModelsInEveryPhase) {
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        // PremulAlphaLine and PremulAlphaOverLine are held to one model, so a change to either
        // must keep their results equal.
        EXPECT_TRUE(CheckBlendKernel(t.table.PremulAlphaLine, ModelP)) << "kernel P";
        EXPECT_TRUE(CheckBlendKernel(t.table.PremulAlphaOverLine, ModelP)) << "kernel P for method 12";
        EXPECT_TRUE(CheckBlendOpaKernel(t.table.PremulAlphaOpaLine, ModelOpaRow<ModelQPixel>)) << "kernel Q";
        EXPECT_TRUE(CheckBlendKernel(t.table.PremulAlphaDaLine, ModelRow<ModelRPixel>)) << "kernel R";
        ExpectSameOnRunsRows(t.table.PremulAlphaLine, ModelP);
        ExpectSameOnRunsRows(t.table.PremulAlphaOpaLine, ModelOpaRow<ModelQPixel>, 77);
        ExpectSameOnRunsRows(t.table.PremulAlphaDaLine, ModelRow<ModelRPixel>);
    }
}

TEST(PremulOverTwins, Examples) {
    const std::uint32_t s = Pixel(100, 100, 100, 255);
    const std::uint32_t d = Pixel(10, 20, 30, 40);
    const std::uint32_t copied = s, computed = Pixel(101, 101, 101, 255);
    const std::vector<std::uint32_t> four(4, d), sources(4, s);
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        const PixelKernelTable& k = t.table;
        // All pixels are alike, so the result shows which phase handled each one: 100 was copied
        // in a group, 101 was computed. The number after the source row is the destination's
        // offset from 8-byte alignment; 4 puts one single pixel before the first group. A group is
        // taken here only while more than two pixels are left.
        EXPECT_EQ(RunRow(k.PremulAlphaLine, four, sources, 0),
                  (std::vector<std::uint32_t>{copied, copied, computed, computed}))
            << "a group, then two tail pixels";
        EXPECT_EQ(RunRow(k.PremulAlphaLine, four, sources, 4),
                  (std::vector<std::uint32_t>{computed, copied, copied, computed}))
            << "alignment pixel, a group, a tail pixel";
        EXPECT_EQ(RunRow(k.PremulAlphaLine, {d, d, d}, {s, s, s}, 4),
                  (std::vector<std::uint32_t>{computed, computed, computed}))
            << "L + 1 pixels at 4 mod 8: no group";
        for (const auto kernel : {k.PremulAlphaLine, k.PremulAlphaDaLine})
            EXPECT_EQ(RunRow(kernel, {d, d, d, d, d}, std::vector<std::uint32_t>(5, 0), 0),
                      std::vector<std::uint32_t>(5, d))
                << "a zero source leaves the destination";
        EXPECT_EQ(RunRow(k.PremulAlphaOpaLine, {d}, {0}, 0, 100), std::vector<std::uint32_t>{d});

        const std::uint32_t qd = Pixel(40, 80, 120, 160), qs = Pixel(200, 100, 50, 200);
        using Row = std::vector<std::uint32_t>;
        // Opacity 128 stretches to 129, and the source scales to 100, 50, 25 with alpha 100. The
        // first byte is then 100 + 40 - floor(40 * 100 / 256) = 140 - 15 = 125. At 127 there is no
        // stretch, the scaled source is 99, 49, 24 with alpha 99, and the same byte is 99 + 40 -
        // 15 = 124.
        EXPECT_EQ(RunRow(k.PremulAlphaOpaLine, {qd}, {qs}, 0, 128), Row{Pixel(125, 99, 99, 198)});
        EXPECT_EQ(RunRow(k.PremulAlphaOpaLine, {qd}, {qs}, 0, 127), Row{Pixel(124, 99, 98, 198)});
        // Per byte: 9 + 0 - 0 = 9, 9 + 20 - 19 = 10, 9 + 254 - 253 = 10.
        EXPECT_EQ(RunRow(k.PremulAlphaDaLine, {Pixel(0, 20, 254, 77)}, {Pixel(9, 9, 9, 255)}, 0),
                  std::vector<std::uint32_t>{Pixel(9, 10, 10, 77)})
            << "kernel R: an opaque source gives s + 1 where d is not 0; alpha kept";
    }
}

}  // namespace premul_over_twins_test
