/*
 * Scales rows of coverage bytes, with results capped at 64, and spreads a coverage bitmap outwards
 * in a soft cone. The spread gives each offset within the radius a weight that falls with
 * distance, then adds the whole source, shifted by that offset, into a cleared destination.
 * Weights are fixed point with 18 fraction bits: 262144 stands for 1, which the shift by 18 in the
 * row functions takes out again.
 */
#include "pixel/coverage_kernels.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pixel/kernel_table.h"

namespace {

// The coverage byte times the scale as a signed 32-bit value, shifted right
// arithmetically by 18.
std::int32_t ScaledCoverage(std::uint8_t coverage, int scale) {
    // The product is formed in 64 bits and cut to 32, so a large scale wraps rather than
    // overflowing a signed int. A scale of 262144 returns the coverage itself.
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        static_cast<std::int64_t>(coverage) * scale));
    return wrapped >> 18;
}

std::uint8_t CappedAt64(std::int32_t value) { return static_cast<std::uint8_t>(std::min<std::int32_t>(64, value)); }

// (r - d + 1) * norm * strength >> 8 in 64 bits, kept within 32 bits.
int ConeWeight(int radius, int distance, std::int64_t norm, int strength) {
    // The centre weighs radius + 1 and the rim 1, before norm and strength; a strength of 256
    // leaves the weight unchanged.
    const std::int64_t weight = (static_cast<std::int64_t>(radius) - distance + 1) * norm * strength >> 8;
    return static_cast<int>(std::clamp<std::int64_t>(weight, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Estimates the length without a square root: (3, 4) has t = 3 + 1 = 4 and gives 1 + 4 = 5, while
// (0, 100) gives 100 - 3 = 97.
int ApproxDistance(int dx, int dy) {
    const std::int64_t ax = dx < 0 ? -static_cast<std::int64_t>(dx) : dx;
    const std::int64_t ay = dy < 0 ? -static_cast<std::int64_t>(dy) : dy;
    const std::int64_t big = std::max(ax, ay);
    const std::int64_t small = std::min(ax, ay);
    const std::int64_t t = small + small / 2;
    return static_cast<int>(t / 4 + t / 64 - big / 128 - big / 32 + big);
}

namespace portable {

void ScaleCoverageLine(std::uint8_t* dst, const std::uint8_t* src, int count, int scale) {
    for (int i = 0; i < count; ++i) dst[i] = CappedAt64(ScaledCoverage(src[i], scale));
}

void AddCoverageLine(std::uint8_t* dst, const std::uint8_t* src, int count, int scale) {
    for (int i = 0; i < count; ++i) dst[i] = CappedAt64(dst[i] + ScaledCoverage(src[i], scale));
}

void SpreadCoverage(std::uint8_t* dst, int dstPitch, int dstRows, const std::uint8_t* src, int srcPitch, int width,
                    int rows, int radius, int strength) {
    if (dstPitch > 0 && dstRows > 0)
        std::memset(dst, 0, static_cast<std::size_t>(dstPitch) * static_cast<std::size_t>(dstRows));
    std::int64_t total = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int distance = ApproxDistance(dx, dy);
            if (distance <= radius) total += radius - distance + 1;
        }
    // Radius 1 totals 2 + 8 * 1 = 10, so norm is 26214. A negative radius totals 0, and the test
    // avoids dividing by it.
    const std::int64_t norm = total == 0 ? 262144 : 262144 / total;
    if (dstPitch <= 0 || dstRows <= 0 || width <= 0) return;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int distance = ApproxDistance(dx, dy);
            if (distance > radius) continue;
            const int weight = ConeWeight(radius, distance, norm, strength);
            // Offsets are moved by the radius so that they start at 0: source pixel (0, 0) is
            // centred on column and row radius of dst. Holding the full spread takes width + 2 *
            // radius columns and rows + 2 * radius rows; what exceeds dst is clipped.
            const std::int64_t column = static_cast<std::int64_t>(dx) + radius;
            const int count = static_cast<int>(std::min<std::int64_t>(width, dstPitch - column));
            for (int j = 0; j < rows; ++j) {
                const std::int64_t row = static_cast<std::int64_t>(dy) + radius + j;
                // Rows only grow with j, so the remaining ones lie outside too.
                if (row >= dstRows) break;
                const std::uint8_t* sourceRow = src + static_cast<std::int64_t>(j) * srcPitch;
                g_pixelKernels.AddCoverageLine(dst + row * dstPitch + column, sourceRow, count, weight);
            }
        }
}

}  // namespace portable
