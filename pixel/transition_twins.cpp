#include "pixel/transition_twins.h"

#if defined(__x86_64__)

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

using std::uint32_t;

__m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m128i Load2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
void Store2(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
__m128i Load1(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }
void Store1(uint32_t* p, __m128i v) { *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

// A hint for the line 64 bytes ahead. The address is only a hint: it may lie
// past the row and is never read.
template <bool kPrefetch>
void PrefetchAhead(const void* p) {
    if constexpr (kPrefetch)
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 64), _MM_HINT_T0);
}

// Cross-fade in 16-bit lanes: (256 * a + (b - a) * t) mod 65536, shifted down
// by 8, is a + floor((b - a) * t / 256) exactly, since the true sum lies in
// 0..65280 for t in 0..256.
__m128i CrossFadeLanes(__m128i a, __m128i b, __m128i t) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), t)), 8);
}

__m128i CrossFadePixels(__m128i a, __m128i b, __m128i t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = CrossFadeLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), t);
    const __m128i hi = CrossFadeLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), t);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

template <bool kPrefetch>
void CrossFadeRow(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    const int weight = t < 0 ? 0 : t > 256 ? 256 : t;
    const __m128i tLanes = _mm_set1_epi16(static_cast<short>(weight));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        PrefetchAhead<kPrefetch>(first + i);
        PrefetchAhead<kPrefetch>(second + i);
        Store4(dst + i, CrossFadePixels(Load4(first + i), Load4(second + i), tLanes));
    }
    for (; i < count; ++i) Store1(dst + i, CrossFadePixels(Load1(first + i), Load1(second + i), tLanes));
}

// b + 2 * floor((a - b) * t / 65536) in signed 16-bit lanes: the high half of
// the signed product, doubled; packing clamps to 0..255.
__m128i RuleBlendLanes(__m128i a, __m128i b, __m128i t) {
    return _mm_add_epi16(b, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(a, b), t), 1));
}

// The weights of two pixels, each in the four lanes of its pixel.
__m128i WeightLanes(const RuleTable* table, std::uint8_t rule0, std::uint8_t rule1) {
    const short t0 = static_cast<short>(table->weights16[rule0]);
    const short t1 = static_cast<short>(table->weights16[rule1]);
    return _mm_set_epi16(t1, t1, t1, t1, t0, t0, t0, t0);
}

// Up to four pixels; the rule bytes of pixels not present are never read.
__m128i RuleBlendPixels(__m128i a, __m128i b, const RuleTable* table, const std::uint8_t* rule, int pixels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = RuleBlendLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                      WeightLanes(table, rule[0], pixels > 1 ? rule[1] : 0));
    __m128i hi = zero;
    if (pixels > 2)
        hi = RuleBlendLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                            WeightLanes(table, rule[2], pixels > 3 ? rule[3] : 0));
    return _mm_packus_epi16(lo, hi);
}

template <bool kPrefetch>
void RuleBlendRow(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                  const RuleTable* table, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        PrefetchAhead<kPrefetch>(first + i);
        PrefetchAhead<kPrefetch>(second + i);
        Store4(dst + i, RuleBlendPixels(Load4(first + i), Load4(second + i), table, rule + i, 4));
    }
    for (; i < count; ++i) Store1(dst + i, RuleBlendPixels(Load1(first + i), Load1(second + i), table, rule + i, 1));
}

// Pairs from the row's start, decided on the second pixel's rule byte first;
// a pair that lies beyond one threshold as a whole is copied as one 8-byte move.
template <bool kPrefetch>
void RuleBlendRampRow(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                      const RuleTable* table, int count, int hi, int lo) {
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        PrefetchAhead<kPrefetch>(first + i);
        PrefetchAhead<kPrefetch>(second + i);
        PrefetchAhead<kPrefetch>(rule + i);
        const int m0 = rule[i], m1 = rule[i + 1];
        if (m1 >= hi) {
            if (m0 >= hi) {
                Store2(dst + i, Load2(first + i));
                continue;
            }
        } else if (m1 < lo && m0 < lo) {
            Store2(dst + i, Load2(second + i));
            continue;
        }
        Store2(dst + i, RuleBlendPixels(Load2(first + i), Load2(second + i), table, rule + i, 2));
    }
    if (i < count) Store1(dst + i, RuleBlendPixels(Load1(first + i), Load1(second + i), table, rule + i, 1));
}

}  // namespace

void CrossFadeLineMmx(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    CrossFadeRow<false>(dst, first, second, count, t);
}

void CrossFadeLineMmxExt(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    CrossFadeRow<true>(dst, first, second, count, t);
}

void RuleBlendLineMmx(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                      const RuleTable* table, int count) {
    RuleBlendRow<false>(dst, first, second, rule, table, count);
}

void RuleBlendLineMmxExt(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                         const RuleTable* table, int count) {
    RuleBlendRow<true>(dst, first, second, rule, table, count);
}

void RuleBlendRampLineMmx(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                          const RuleTable* table, int count, int hi, int lo) {
    RuleBlendRampRow<false>(dst, first, second, rule, table, count, hi, lo);
}

void RuleBlendRampLineMmxExt(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                             const RuleTable* table, int count, int hi, int lo) {
    RuleBlendRampRow<true>(dst, first, second, rule, table, count, hi, lo);
}

#endif  // __x86_64__
