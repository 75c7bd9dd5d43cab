// AVX2 bodies of the four overlay twins, the layer mode the game draws with:
// the same bits as the SSE2 twins, eight pixels a step. Only this file's own
// functions are compiled for AVX2 (no inline function it could share with
// other files), so nothing of it runs unless the platform says AVX2 code may.
#include "pixel/layer_twins.h"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

using std::uint32_t;

// Lanes as in the SSE2 twins, two pixels per 128-bit half.
__m256i ColourLanes() { return _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1); }

template <bool kOpacity, bool kDestAlpha>
__m256i Weights(__m256i s, __m256i opacity) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i w = _mm256_srli_epi16(alpha, 1);
    if constexpr (kOpacity) w = _mm256_srli_epi16(_mm256_mullo_epi16(w, opacity), 8);
    if constexpr (kDestAlpha) w = _mm256_and_si256(w, ColourLanes());
    return w;
}

// r: below 128 floor(s * d / 128), else 2 * (s + d) - floor(s * d / 128) - 255,
// chosen by the destination byte; then d + floor((r - d) * w / 128).
__m256i OverlayLanes(__m256i s, __m256i d, __m256i w) {
    const __m256i product = _mm256_srli_epi16(_mm256_mullo_epi16(s, d), 7);
    const __m256i upper = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_add_epi16(s, d), 1), product),
                                           _mm256_set1_epi16(255));
    const __m256i high = _mm256_cmpgt_epi16(d, _mm256_set1_epi16(127));
    const __m256i r = _mm256_blendv_epi8(product, upper, high);
    return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(r, d), w), 7));
}

template <bool kOpacity, bool kDestAlpha>
__m256i OverlayPixels8(__m256i s, __m256i d, __m256i opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
    const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
    const __m256i lo = OverlayLanes(sLo, dLo, Weights<kOpacity, kDestAlpha>(sLo, opacity));
    const __m256i hi = OverlayLanes(sHi, dHi, Weights<kOpacity, kDestAlpha>(sHi, opacity));
    return _mm256_packus_epi16(lo, hi);
}

// Groups of eight; the last pixels (fewer than eight) go to the SSE2 twin.
template <bool kOpacity, bool kDestAlpha>
int OverlayRow(uint32_t* dst, const uint32_t* src, int count, int opacity) {
    const int op = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
    const __m256i opacityLanes = _mm256_set1_epi16(static_cast<short>(op));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            OverlayPixels8<kOpacity, kDestAlpha>(s, d, opacityLanes));
    }
    _mm256_zeroupper();
    return i;
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void LayerOverlayLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    const int done = OverlayRow<false, false>(dst, src, count, 255);
    LayerOverlayLineMmx(dst + done, src + done, count - done);
}

void LayerOverlayOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const int done = OverlayRow<true, false>(dst, src, count, opacity);
    LayerOverlayOpaLineMmx(dst + done, src + done, count - done, opacity);
}

void LayerOverlayDaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    const int done = OverlayRow<false, true>(dst, src, count, 255);
    LayerOverlayDaLineMmx(dst + done, src + done, count - done);
}

void LayerOverlayDaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const int done = OverlayRow<true, true>(dst, src, count, opacity);
    LayerOverlayDaOpaLineMmx(dst + done, src + done, count - done, opacity);
}

#endif  // __x86_64__
