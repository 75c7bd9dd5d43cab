/*
 * Resamples one picture into another with a separable three-lobe Lanczos filter, one band of
 * target rows per call. KLibLanczosBlt::Blt derives the source-to-target ratios, then gets a
 * horizontal axis for the full width and a vertical axis for its band alone. An axis holds, for
 * each target coordinate, a base source coordinate and a row of tap weights. The row functions
 * multiply the two weight rows over the source pixels; the scalar one divides by the weight it
 * actually used, so the axes need no normalising.
 */
#include "image/lanczos_blt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/bg.h"

// The product sinc(t) x sinc(t/3), cut to zero from distance 3. Zero is answered first because the
// quotients would be 0/0. Weights can be negative: t = 1.5 gives about 0.637 x -0.212 = -0.135.
double LanczosWeight(double t) {
    const double distance = std::fabs(t);
    if (distance == 0.0) return 1.0;
    if (distance >= 3.0) return 0.0;
    const double u = std::numbers::pi * distance;
    return (std::sin(u / 3.0) / (u / 3.0)) * (std::sin(u) / u);
}

namespace {

// floor((t + 0.5) x r), the source coordinate under the centre of target t.
std::int32_t CentreOf(std::int32_t t, float ratio) {
    return static_cast<std::int32_t>(std::floor((t + 0.5) * ratio));
}

// Weights lie in one flat array, tapCount per target coordinate; row 0 belongs to target
// coordinate `first`, not to 0.
LanczosAxis EmptyAxis(std::int32_t firstTap, std::int32_t tapCount, std::int32_t first, std::int32_t count) {
    LanczosAxis axis;
    axis.firstTap = firstTap;
    axis.tapCount = tapCount;
    axis.first = first;
    axis.base.resize(static_cast<std::size_t>(count));
    axis.weights.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(tapCount));
    return axis;
}

}  // namespace

LanczosAxis LanczosAxis::Enlarge(float ratio, std::int32_t first, std::int32_t count) {
    LanczosAxis axis = EmptyAxis(-2, 5, first, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t t = first + i;
        const double centre = (t + 0.5) * ratio;
        const double base = std::floor(centre);
        axis.base[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(base);
        float* row = axis.weights.data() + static_cast<std::size_t>(i) * 5;
        for (std::int32_t k = -2; k <= 2; ++k)
            row[k + 2] = static_cast<float>(LanczosWeight(std::fabs(base + k + 0.5 - centre)));
    }
    return axis;
}

// The tap range widens with the ratio so that skipped source pixels still contribute; the casts
// truncate toward zero. Ratio 2.5 gives taps -5 to 5, eleven in all, and ratio 1.3 gives -2 to 2.
LanczosAxis LanczosAxis::Reduce(float ratio, std::int32_t first, std::int32_t count) {
    const auto start = static_cast<std::int32_t>(ratio * -2.0);
    const auto end = static_cast<std::int32_t>(ratio * 2.0);
    LanczosAxis axis = EmptyAxis(start, end - start + 1, first, count);
    for (std::int32_t i = 0; i < count; ++i) {
        // The table row of source coordinate s = the centre of target t:
        // distances in target pixels from the centre of the target pixel D
        // that s maps into.
        const std::int32_t s = CentreOf(first + i, ratio);
        axis.base[static_cast<std::size_t>(i)] = s;
        // For ratio 2.5 and target 1, s is 3 and the centre is floor(3.5 / 2.5) + 0.5 = 1.5. Tap 0
        // is then |1.4 - 1.5| = 0.1 away, and tap 5 is |3.4 - 1.5| = 1.9 away.
        const double target = std::floor((s + 0.5) / ratio) + 0.5;
        float* row = axis.weights.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(axis.tapCount);
        for (std::int32_t k = start; k <= end; ++k)
            row[k - start] = static_cast<float>(LanczosWeight(std::fabs((s + k + 0.5) / ratio - target)));
    }
    return axis;
}

// Writes row y from firstColumn to the right edge, leaving earlier columns untouched. y is a
// target coordinate and must lie in the range the vertical axis was built for.
void LanczosRowScalar(const LanczosPlane& source, const LanczosPlane& target, const LanczosAxis& horizontal,
                      const LanczosAxis& vertical, std::int32_t y, std::int32_t firstColumn) {
    const std::int32_t top = vertical.BaseOf(y) + vertical.firstTap;
    const float* yWeights = vertical.WeightsOf(y);
    std::uint32_t* out = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
    for (std::int32_t x = firstColumn; x < target.width; ++x) {
        const std::int32_t left = horizontal.BaseOf(x) + horizontal.firstTap;
        const float* xWeights = horizontal.WeightsOf(x);
        float blue = 0.0f, green = 0.0f, red = 0.0f, total = 0.0f;
        for (std::int32_t ky = 0; ky < vertical.tapCount; ++ky) {
            const std::int32_t sy = top + ky;
            // Taps outside the source are dropped rather than clamped to the edge; leaving them
            // out of `total` keeps borders from darkening.
            if (sy < 0 || sy >= source.height) continue;
            const std::uint32_t* row = source.pixels + static_cast<std::ptrdiff_t>(sy) * source.pitch;
            for (std::int32_t kx = 0; kx < horizontal.tapCount; ++kx) {
                const std::int32_t sx = left + kx;
                if (sx < 0 || sx >= source.width) continue;
                const float w = yWeights[ky] * xWeights[kx];
                if (w == 0.0f) continue;
                const std::uint32_t p = row[sx];
                total += w;
                blue += static_cast<float>(p & 255u) * w;
                green += static_cast<float>((p >> 8) & 255u) * w;
                red += static_cast<float>((p >> 16) & 255u) * w;
            }
        }
        // With no usable tap the sums are still zero, so the pixel comes out black instead of
        // dividing by zero.
        if (total != 0.0f) {
            blue /= total;
            green /= total;
            red /= total;
        }
        // Negative weights can push a sum outside 0 to 255, and converting a negative float to
        // unsigned is undefined, so the clamp precedes the cast. Adding 0.5 turns truncation into
        // rounding: 99.6 becomes 100.
        const auto channel = [](float sum) {
            return static_cast<std::uint32_t>(std::clamp(sum + 0.5f, 0.0f, 255.0f));
        };
        // The top byte is written as zero; source alpha is never read.
        out[x] = channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
}

namespace {

// The picture's pitch is in bytes and the plane's in 32-bit pixels, hence the division. The plane
// only borrows the pixel pointer.
LanczosPlane PlaneOf(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    return {picture.GetPixels(), picture.GetPitch() / 4, extent.width, extent.height};
}

}  // namespace

// chunkCount must not be zero, and chunkIndex runs from 0 to chunkCount - 1.
HRESULT KLibLanczosBlt::Blt(IKBg* source, IKBg* target, std::int32_t chunkCount, std::int32_t chunkIndex) {
    if (!source || !target) return E_FAIL;
    const LanczosPlane from = PlaneOf(*source);
    const LanczosPlane to = PlaneOf(*target);
    const std::int64_t height = to.height;
    // Both bounds use the same rounding, so neighbouring bands meet without gap or overlap: 10
    // rows in 3 chunks give 0-3, 3-6 and 6-10, end excluded. The 64-bit height keeps the products
    // from overflowing.
    const auto firstRow = static_cast<std::int32_t>(chunkIndex * height / chunkCount);
    const auto endRow = static_cast<std::int32_t>((chunkIndex + 1) * height / chunkCount);
    const float ratio = static_cast<float>(from.width) / static_cast<float>(to.width);
    const float verticalRatio = static_cast<float>(from.height) / static_cast<float>(to.height);
    const LanczosAxis horizontal = HorizontalAxis(ratio, to.width);
    const LanczosAxis vertical = LanczosAxis::For(verticalRatio, firstRow, endRow - firstRow);
#if defined(__x86_64__)
    if (m_sse) {
        // The lane taps depend only on the horizontal axis and the widths, so one set serves every
        // row of the band.
        const LanczosLaneTaps lanes = LanczosLaneTapsOf(horizontal, from.width, to.width);
        for (std::int32_t y = firstRow; y < endRow; ++y) LanczosRowSse2(from, to, horizontal, lanes, vertical, y);
        return S_OK;
    }
#endif
    for (std::int32_t y = firstRow; y < endRow; ++y) LanczosRowScalar(from, to, horizontal, vertical, y);
    return S_OK;
}
