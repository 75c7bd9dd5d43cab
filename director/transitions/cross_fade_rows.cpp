/*
 * Mixes rows of an old and a new 32-bit picture, with one weight for the whole row or one looked
 * up per pixel through a rule byte. BlendRow and BlendRuleRow choose the path at run time: they
 * try the SSE2 row if the processor options allow it, and a false return sends them on to the
 * portable row. The SSE2 rows leave their last zero to three pixels to the portable ones, so both
 * paths must round and clamp alike.
 */
#include "director/transitions/cross_fade_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/cpu.h"

namespace cross_fade {
namespace {

std::uint32_t BlendPixel(std::uint32_t old, std::uint32_t now, std::int32_t weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::int32_t o = static_cast<std::int32_t>((old >> shift) & 0xFF);
        const std::int32_t n = static_cast<std::int32_t>((now >> shift) & 0xFF);
        // The product fits easily: 255 * 32640 is 8323200. Old 100, new 200 and weight 16320 give
        // -1632000, which floors to t = -25 and ends as 200 - 50 = 150. Plain division would
        // truncate to -24 and part from the SSE2 result.
        const std::int32_t product = (o - n) * weight;
        // Floor division by 65536 (the shift of a negative value rounds down).
        const std::int32_t t = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
        std::int32_t value = n + 2 * t;
        // Flooring can overshoot by one: old 0, new 255 at weight 32640 gives t = -128 and 255 -
        // 256 = -1, which must become 0 before the unsigned cast.
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        out |= static_cast<std::uint32_t>(value) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// Four pixels: the bytes widened to 16 bits, the difference times the
// weights' high halves (a signed multiply's high 16 bits are its floor
// divided by 65536), doubled, added and packed with unsigned saturation.
inline __m128i BlendFour(__m128i old, __m128i now, __m128i weightLow, __m128i weightHigh) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i oldLow = _mm_unpacklo_epi8(old, zero);
    const __m128i oldHigh = _mm_unpackhi_epi8(old, zero);
    const __m128i nowLow = _mm_unpacklo_epi8(now, zero);
    const __m128i nowHigh = _mm_unpackhi_epi8(now, zero);
    // The weights are signed here, so one above 32767 would turn negative and no longer match the
    // portable row.
    __m128i tLow = _mm_mulhi_epi16(_mm_sub_epi16(oldLow, nowLow), weightLow);
    __m128i tHigh = _mm_mulhi_epi16(_mm_sub_epi16(oldHigh, nowHigh), weightHigh);
    tLow = _mm_add_epi16(nowLow, _mm_add_epi16(tLow, tLow));
    tHigh = _mm_add_epi16(nowHigh, _mm_add_epi16(tHigh, tHigh));
    // Packing the low half before the high half undoes the unpacking, so the pixels keep their
    // order.
    return _mm_packus_epi16(tLow, tHigh);
}

// The weights of two pixels, each over its four bytes.
inline __m128i PairWeights(std::uint16_t first, std::uint16_t second) {
    const auto a = static_cast<short>(first);
    const auto b = static_cast<short>(second);
    // The arguments run from the highest lane down, so the first pixel's weight comes last to land
    // in the low four lanes.
    return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

inline __m128i Load(const std::uint32_t* pixels) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)); }
inline void Store(std::uint32_t* pixels, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), value); }
#endif

}  // namespace

void BlendRowPortable(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
                      std::uint16_t weight) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = BlendPixel(old[i], now[i], weight);
}

void BlendRuleRowPortable(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                          const std::uint16_t* table, std::uint32_t* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = BlendPixel(old[i], now[i], table[rule[i]]);
}

bool BlendRowSse2(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
                  std::uint16_t weight) {
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi16(static_cast<short>(weight));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) Store(out + i, BlendFour(Load(old + i), Load(now + i), weights, weights));
    // With a count of 10 the loop stops at i = 8 and two pixels are left for this call.
    BlendRowPortable(old + i, now + i, out + i, count - i, weight);
    return true;
#else
    (void)old, (void)now, (void)out, (void)count, (void)weight;
    return false;
#endif
}

bool BlendRuleRowSse2(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                      const std::uint16_t* table, std::uint32_t* out, std::int32_t count) {
#if defined(__SSE2__)
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The table needs an entry for every byte value the rule row holds, 256 for an arbitrary
        // rule.
        const __m128i low = PairWeights(table[rule[i]], table[rule[i + 1]]);
        const __m128i high = PairWeights(table[rule[i + 2]], table[rule[i + 3]]);
        Store(out + i, BlendFour(Load(old + i), Load(now + i), low, high));
    }
    BlendRuleRowPortable(old + i, now + i, rule + i, table, out + i, count - i);
    return true;
#else
    (void)old, (void)now, (void)rule, (void)table, (void)out, (void)count;
    return false;
#endif
}

void BlendRow(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
              std::uint16_t weight) {
    if (GetCPU().IsSseEnabled() && BlendRowSse2(old, now, out, count, weight)) return;
    BlendRowPortable(old, now, out, count, weight);
}

void BlendRuleRow(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                  const std::uint16_t* table, std::uint32_t* out, std::int32_t count) {
    if (GetCPU().IsSseEnabled() && BlendRuleRowSse2(old, now, rule, table, out, count)) return;
    BlendRuleRowPortable(old, now, rule, table, out, count);
}

}  // namespace cross_fade
