// The AVX2 column sums of the shading-off blur: the same wrapping 16-bit sums
// as the SSE2 rows, eight pixels a step. Only this file is compiled for AVX2,
// so none of it runs unless the platform says AVX2 code may.
#include "director/transitions/box_blur_rows.h"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace box_blur11 {

std::int32_t UpdateColumnSumsAvx2(std::uint16_t* sums, const std::uint32_t* in, const std::uint32_t* out,
                                  std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(sums + 4 * static_cast<std::size_t>(x));
        __m256i low = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
        __m256i high = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4)));
        if (out) {
            low = _mm256_sub_epi16(low, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x))));
            high = _mm256_sub_epi16(
                high, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x + 4))));
        }
        _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), low));
        _mm256_storeu_si256(at + 1, _mm256_add_epi16(_mm256_loadu_si256(at + 1), high));
    }
    return x;
}

}  // namespace box_blur11

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace box_blur11 {

std::int32_t UpdateColumnSumsAvx2(std::uint16_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t) {
    return 0;
}

}  // namespace box_blur11

#endif
