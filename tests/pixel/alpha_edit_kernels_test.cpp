// The alpha edits against per-pixel models of their formulas over random
// rows of every length and phase, and their hand-worked cases.
#include "pixel/alpha_edit_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "pixel/kernel_table.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/side_rows.h"

namespace {

using simd_harness::Hex;

std::uint32_t WithAlpha(std::uint32_t p, std::uint32_t a) { return (p & 0x00FFFFFF) | a << 24; }

// Wraps an alpha formula as a whole-row kernel that leaves the colour bits alone. The formula is
// copied into the returned lambda, but the lambdas passed in below capture loop locals by
// reference, so a model must not outlive its iteration.
SideKernel Model(std::function<std::uint32_t(std::uint32_t a, std::uint8_t m)> alpha) {
    return [alpha](std::uint32_t* dst, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m, int n) {
        for (int i = 0; i < n; ++i) dst[i] = WithAlpha(dst[i], alpha(dst[i] >> 24, m[i]));
    };
}

// Values outside 0..255 are included because the kernels treat them differently: for 256,
// SetAlphaLine uses the low byte 0 while the fading and erasing kernels clamp to 255; for -1 they
// use 255 and 0.
const int kValues[] = {0, 1, 127, 128, 200, 254, 255, 256, -1, 300, 0x1FF};

TEST(AlphaEditKernels, FollowTheirFormulas) {
    const PixelKernelTable t = PortableKernelTable();
    for (int value : kValues) {
        const std::string at = " at " + std::to_string(value);
        const std::uint32_t low = static_cast<std::uint32_t>(value) & 0xFF;
        const std::uint32_t clamped = static_cast<std::uint32_t>(std::clamp(value, 0, 255));
        // Stretches 0..255 to 0..256 so that full strength is a whole 256: 127 stays 127, 128
        // becomes 129 and 255 becomes 256.
        const std::uint32_t strength = clamped > 127 ? clamped + 1 : clamped;
        const auto valued = [value](AlphaValueKernel k) {
            return [k, value](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*, const std::uint8_t*,
                              int n) { k(d, n, value); };
        };
        ASSERT_TRUE(CheckSideKernel(valued(t.SetAlphaLine), Model([&](std::uint32_t, std::uint8_t) { return low; }),
                                    AnyByte, "SetAlphaLine" + at));
        // Dividing by 256 means that even a fade by 0 costs a nonzero alpha one step: 200 * 255 /
        // 256 = 199.
        ASSERT_TRUE(CheckSideKernel(valued(t.FadeAlphaLine),
                                    Model([&](std::uint32_t a, std::uint8_t) { return a * (255 - clamped) / 256; }),
                                    AnyByte, "FadeAlphaLine" + at));
        // The largest m * strength is 255 * 256 = 65280, so the unsigned subtraction can't wrap,
        // and the remaining factor 255 takes any alpha to 0. With m = 0 the factor 65535 still
        // lowers a nonzero alpha by one.
        ASSERT_TRUE(
            CheckSideKernel([&](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m,
                                int n) { t.EraseMaskOpaLine(d, m, n, value); },
                            Model([&](std::uint32_t a, std::uint8_t m) { return a * (65535 - m * strength) / 65536; }),
                            AnyByte, "EraseMaskOpaLine" + at));
    }
    ASSERT_TRUE(CheckSideKernel([&](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m,
                                    int n) { t.EraseMaskLine(d, m, n); },
                                Model([](std::uint32_t a, std::uint8_t m) { return a * (255u - m) / 256; }), AnyByte,
                                "EraseMaskLine"));
    // With 64 as the divisor, coverage 0 leaves alpha exactly as it was, and 32 halves it, 200 to
    // 100. The minimum comes before the subtraction because a byte above 64 would otherwise wrap
    // around in unsigned arithmetic.
    ASSERT_TRUE(CheckSideKernel(
        [&](std::uint32_t* d, const std::uint32_t*, const std::uint32_t*, const std::uint8_t* m, int n) {
            t.EraseMask65Line(d, m, n);
        },
        Model([](std::uint32_t a, std::uint8_t m) { return a * (64u - std::min<std::uint32_t>(m, 64)) / 64; }),
        Coverage65Byte, "EraseMask65Line"));
}

TEST(AlphaEditKernels, HandWorkedPixels) {
    const PixelKernelTable t = PortableKernelTable();
    const struct {
        const char* what;
        std::function<void(std::uint32_t*, const std::uint8_t*)> run;
        std::uint8_t coverage;
        std::uint32_t expected;
    } cases[] = {
        // o' = 256 at o = 255: full coverage erases to 0.
        {"erase, m 255 at o 255", [&](std::uint32_t* d, const std::uint8_t* m) { t.EraseMaskOpaLine(d, m, 1, 255); },
         255, 0x00405060},
        {"erase, 65-level byte 200 as 64", [&](std::uint32_t* d, const std::uint8_t* m) { t.EraseMask65Line(d, m, 1); },
         200, 0x00405060},
        {"erase, 8-bit 255", [&](std::uint32_t* d, const std::uint8_t* m) { t.EraseMaskLine(d, m, 1); }, 255,
         0x00405060},
        {"fade by 255", [&](std::uint32_t* d, const std::uint8_t*) { t.FadeAlphaLine(d, 1, 255); }, 0, 0x00405060},
        {"fade by 128", [&](std::uint32_t* d, const std::uint8_t*) { t.FadeAlphaLine(d, 1, 128); }, 0, 0x7D405060},
        {"set the low byte of 0x1C3", [&](std::uint32_t* d, const std::uint8_t*) { t.SetAlphaLine(d, 1, 0x1C3); }, 0,
         0xC3405060},
    };
    for (const auto& c : cases) {
        // The start alpha is 0xFD, 253, so fading by 128 gives 253 * 127 / 256 = 125, which is
        // 0x7D. The second pixel is a guard: the kernels are told to handle one pixel and must
        // leave it unchanged.
        std::uint32_t row[2] = {0xFD405060, 0xA5A5A5A5};
        // The guard pixel gets full coverage, so a mask kernel that ran one pixel too far would
        // erase its alpha and be noticed.
        const std::uint8_t coverage[2] = {c.coverage, 255};
        c.run(row, coverage);
        EXPECT_EQ(Hex(row[0]), Hex(c.expected)) << c.what;
        EXPECT_EQ(row[1], 0xA5A5A5A5u) << c.what;
    }
}

}  // namespace
