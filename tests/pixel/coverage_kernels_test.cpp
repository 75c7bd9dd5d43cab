// Coverage rows: scaling and adding with the signed 32-bit product, the
// distance estimate, and the spread against a model that sums every
// contribution of the cone.
#include "pixel/coverage_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/fixtures/scoped_pixel_kernels.h"

namespace {

TEST(ApproxDistance, WorkedValues) {
    struct Case {
        int dx, dy, want;
    };
    const Case cases[] = {
        {3, 4, 5}, {4, 3, 5}, {-3, 4, 5}, {3, -4, 5}, {10, 0, 10}, {0, -10, 10}, {0, 0, 0},
        // 200 and 100: t = 150; 37 + 2 - 1 - 6 + 200.
        {200, 100, 232},
        // Magnitudes of the whole int range do not overflow.
        {INT32_MIN, 0, static_cast<int>(2147483648LL - 2147483648LL / 128 - 2147483648LL / 32)},
    };
    for (const Case& c : cases) EXPECT_EQ(ApproxDistance(c.dx, c.dy), c.want) << c.dx << ", " << c.dy;
}

TEST(CoverageRows, ScaleAndAdd) {
    std::vector<std::uint8_t> levels(65);
    for (int i = 0; i <= 64; ++i) levels[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> out(65, 7);

    portable::ScaleCoverageLine(out.data(), levels.data(), 65, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 65) << "scale 0 clears";
    portable::ScaleCoverageLine(out.data(), levels.data(), 65, 262144);
    EXPECT_EQ(out, levels) << "262144 passes the coverage through";
    portable::ScaleCoverageLine(out.data(), levels.data(), 65, 1048576);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(out[i], std::min(64, 4 * i)) << i;

    std::vector<std::uint8_t> sum(65, 40);
    portable::AddCoverageLine(sum.data(), levels.data(), 65, 131072);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(sum[i], std::min(64, 40 + i / 2)) << i;

    // The product taken as a signed 32-bit value: 64 x 0x7FFFFFFF wraps to
    // -64, which shifts to -1; the byte keeps it.
    const std::uint8_t full = 64;
    std::uint8_t wrapped = 0;
    portable::ScaleCoverageLine(&wrapped, &full, 1, 0x7fffffff);
    EXPECT_EQ(wrapped, 0xff);
    std::uint8_t untouched = 9;
    portable::AddCoverageLine(&untouched, &full, 0, 262144);
    EXPECT_EQ(untouched, 9);
}

// Each destination byte is min(64, the sum of its contributions), each
// contribution (source * weight) >> 18 with the cone's weight.
std::vector<std::uint8_t> SpreadModel(const std::vector<std::uint8_t>& src, int width, int rows, int radius,
                                      int strength) {
    const int outWidth = width + 2 * radius, outRows = rows + 2 * radius;
    std::int64_t total = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (ApproxDistance(dx, dy) <= radius) total += radius - ApproxDistance(dx, dy) + 1;
    const std::int64_t norm = total ? 262144 / total : 262144;
    std::vector<int> sums(static_cast<std::size_t>(outWidth * outRows), 0);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int d = ApproxDistance(dx, dy);
            if (d > radius) continue;
            const std::int64_t weight = (radius - d + 1) * norm * strength >> 8;
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < width; ++i)
                    sums[(dy + radius + j) * outWidth + dx + radius + i] +=
                        static_cast<int>(src[j * width + i] * weight >> 18);
        }
    std::vector<std::uint8_t> out(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<std::uint8_t>(std::min(64, sums[i]));
    return out;
}

TEST(SpreadCoverage, AgreesWithTheSumOfItsCone) {
    ScopedPixelKernels kernels(0);
    std::mt19937 random(3);
    const int width = 9, rows = 6;
    std::vector<std::uint8_t> src(width * rows);
    for (auto& c : src) c = static_cast<std::uint8_t>(random() % 65);
    struct Case {
        int radius, strength;
    };
    for (const Case c : {Case{0, 256}, Case{1, 256}, Case{3, 256}, Case{2, 900}, Case{4, 64}}) {
        const int outWidth = width + 2 * c.radius, outRows = rows + 2 * c.radius;
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(outWidth * outRows), 0xee);
        g_pixelKernels.SpreadCoverage(dst.data(), outWidth, outRows, src.data(), width, width, rows, c.radius,
                                      c.strength);
        EXPECT_EQ(dst, SpreadModel(src, width, rows, c.radius, c.strength))
            << "radius " << c.radius << ", strength " << c.strength;
        if (c.radius == 0) {
            EXPECT_EQ(dst, src) << "radius 0 at 256 leaves the source as it is";
        }
    }
}

// A destination too small for the cone takes what fits and nothing beyond.
TEST(SpreadCoverage, StaysInsideASmallDestination) {
    ScopedPixelKernels kernels(0);
    const std::vector<std::uint8_t> src(8 * 8, 64);
    std::vector<std::uint8_t> dst(5 * 4, 0xee);  // exact size: the sanitizer sees any overrun
    g_pixelKernels.SpreadCoverage(dst.data(), 5, 4, src.data(), 8, 8, 8, 3, 4096);
    const std::vector<std::uint8_t> model = SpreadModel(src, 8, 8, 3, 4096);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst[y * 5 + x], model[y * 14 + x]) << x << ", " << y;
}

}  // namespace
