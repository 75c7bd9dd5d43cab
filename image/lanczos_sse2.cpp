// The SSE2 form of a Lanczos row: four target pixels at once, each lane
// summing its taps in the scalar order with the same float operations (no
// fused multiply-add). A tap the scalar form skips (outside the source, or
// of weight 0) is added here with weight +0 and its address clamped into the
// source: adding +0 leaves a float sum as it was, so the bytes are the
// scalar form's.
#include "image/lanczos_blt.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLanes = 4;

inline __m128 Channel(__m128i pixels, int shift) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(255)));
}

// (min(max(sum + 0.5, 0), 255) truncated) per lane: the scalar clamp.
inline __m128i Rounded(__m128 sum) {
    const __m128 v = _mm_add_ps(sum, _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// sum / total where total is not 0, else sum.
inline __m128 Normalised(__m128 sum, __m128 total, __m128 nonZero) {
    return _mm_or_ps(_mm_and_ps(nonZero, _mm_div_ps(sum, total)), _mm_andnot_ps(nonZero, sum));
}

// Lane taps of one group: tapCount x 4 columns and weights.
void FourPixels(const LanczosPlane& source, const std::int32_t* columns, const float* weights, std::int32_t tapCount,
                std::int32_t top, const float* yWeights, std::int32_t verticalTaps, std::uint32_t* out) {
    __m128 blue = _mm_setzero_ps(), green = _mm_setzero_ps(), red = _mm_setzero_ps(), total = _mm_setzero_ps();
    const __m128 zero = _mm_setzero_ps();
    for (std::int32_t ky = 0; ky < verticalTaps; ++ky) {
        const std::int32_t sy = top + ky;
        if (sy < 0 || sy >= source.height) continue;
        const std::uint32_t* row = source.pixels + static_cast<std::ptrdiff_t>(sy) * source.pitch;
        const __m128 wy = _mm_set1_ps(yWeights[ky]);
        const std::int32_t* column = columns;
        const float* weight = weights;
        for (std::int32_t kx = 0; kx < tapCount; ++kx, column += kLanes, weight += kLanes) {
            __m128 w = _mm_mul_ps(wy, _mm_loadu_ps(weight));
            // +0 for every weight the scalar form skips (also a -0 product).
            w = _mm_andnot_ps(_mm_cmpeq_ps(w, zero), w);
            const __m128i pixels = _mm_set_epi32(static_cast<int>(row[column[3]]), static_cast<int>(row[column[2]]),
                                                 static_cast<int>(row[column[1]]), static_cast<int>(row[column[0]]));
            total = _mm_add_ps(total, w);
            blue = _mm_add_ps(blue, _mm_mul_ps(Channel(pixels, 0), w));
            green = _mm_add_ps(green, _mm_mul_ps(Channel(pixels, 8), w));
            red = _mm_add_ps(red, _mm_mul_ps(Channel(pixels, 16), w));
        }
    }
    const __m128 nonZero = _mm_cmpneq_ps(total, zero);
    const __m128i b = Rounded(Normalised(blue, total, nonZero));
    const __m128i g = Rounded(Normalised(green, total, nonZero));
    const __m128i r = Rounded(Normalised(red, total, nonZero));
    const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

}  // namespace

LanczosLaneTaps LanczosLaneTapsOf(const LanczosAxis& horizontal, std::int32_t sourceWidth, std::int32_t targetWidth) {
    const auto taps = static_cast<std::size_t>(horizontal.tapCount);
    const std::int32_t groups = targetWidth / kLanes;
    LanczosLaneTaps lanes{std::vector<std::int32_t>(groups * taps * kLanes), std::vector<float>(groups * taps * kLanes)};
    for (std::int32_t x = 0; x < groups * kLanes; ++x) {
        const std::size_t group = static_cast<std::size_t>(x / kLanes) * taps * kLanes;
        const int lane = x % kLanes;
        const std::int32_t left = horizontal.BaseOf(x) + horizontal.firstTap;
        const float* weights = horizontal.WeightsOf(x);
        for (std::size_t k = 0; k < taps; ++k) {
            const std::int32_t sx = left + static_cast<std::int32_t>(k);
            const bool inside = sx >= 0 && sx < sourceWidth;
            lanes.column[group + k * kLanes + lane] = std::clamp(sx, 0, sourceWidth - 1);
            lanes.weight[group + k * kLanes + lane] = inside ? weights[k] : 0.0f;
        }
    }
    return lanes;
}

void LanczosRowSse2(const LanczosPlane& source, const LanczosPlane& target, const LanczosAxis& horizontal,
                    const LanczosLaneTaps& lanes, const LanczosAxis& vertical, std::int32_t y) {
    const std::int32_t top = vertical.BaseOf(y) + vertical.firstTap;
    const float* yWeights = vertical.WeightsOf(y);
    std::uint32_t* out = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
    const std::int32_t groups = target.width / kLanes;
    const std::size_t groupSize = static_cast<std::size_t>(horizontal.tapCount) * kLanes;
    for (std::int32_t g = 0; g < groups; ++g) {
        FourPixels(source, lanes.column.data() + g * groupSize, lanes.weight.data() + g * groupSize,
                   horizontal.tapCount, top, yWeights, vertical.tapCount, out + g * kLanes);
    }
    // The last columns, fewer than four, one at a time.
    LanczosRowScalar(source, target, horizontal, vertical, y, groups * kLanes);
}

#endif
