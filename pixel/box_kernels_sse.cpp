// SSE2 bodies of the box blur's twins. Sums are handled four channels at a
// time: a 16-bit column entry is 8 bytes (two entries per register), a
// 32-bit one 16 bytes. No load or store reaches past the count given.
#include "pixel/box_kernels_simd.h"

#if defined(__x86_64__)

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>

#include "pixel/box_kernels.h"
#include "pixel/pixel_tables.h"


namespace {

__m128i LoadLow(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
__m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void StoreLow(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
__m128i LoadPixel(const std::uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }

// Pixels (in the low bytes) widened to 16-bit lanes, blue lowest; with
// Weighted the colour lanes become floor(c * (a + a / 128) / 256), the
// alpha lane times 256 and back again, so it stays as it is.
template <bool Weighted>
__m128i Widen(__m128i pixels) {
    __m128i v = _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
    if constexpr (Weighted) {
        const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i alpha256 = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
        __m128i weight = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
        weight = _mm_or_si128(_mm_and_si128(weight, colourLanes), alpha256);
        v = _mm_srli_epi16(_mm_mullo_epi16(v, weight), 8);
    }
    return v;
}

// Four pixels widened, as Widen does, into two registers. Where all four
// are opaque the weighting changes nothing, and where all four are
// transparent it gives zeros, so most groups of a picture skip it.
template <bool Weighted>
void Widen4(__m128i pixels, __m128i& low, __m128i& high) {
    if constexpr (Weighted) {
        const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i alphas = _mm_and_si128(pixels, alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBytes)) == 0xFFFF) {
            Widen4<false>(pixels, low, high);
            return;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_setzero_si128())) == 0xFFFF) {
            low = high = _mm_setzero_si128();
            return;
        }
    }
    low = Widen<Weighted>(pixels);
    high = Widen<Weighted>(_mm_srli_si128(pixels, 8));
}

template <bool Weighted>
void UpdateColumns16(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i inLow, inHigh, outLow, outHigh;
        Widen4<Weighted>(Load(entering + i), inLow, inHigh);
        Widen4<Weighted>(Load(leaving + i), outLow, outHigh);
        Store(sums + 4 * i, _mm_add_epi16(Load(sums + 4 * i), _mm_sub_epi16(inLow, outLow)));
        Store(sums + 4 * i + 8, _mm_add_epi16(Load(sums + 4 * i + 8), _mm_sub_epi16(inHigh, outHigh)));
    }
    for (; i + 2 <= count; i += 2) {
        const __m128i change =
            _mm_sub_epi16(Widen<Weighted>(LoadLow(entering + i)), Widen<Weighted>(LoadLow(leaving + i)));
        Store(sums + 4 * i, _mm_add_epi16(Load(sums + 4 * i), change));
    }
    if (i < count) {
        const __m128i change =
            _mm_sub_epi16(Widen<Weighted>(LoadPixel(entering + i)), Widen<Weighted>(LoadPixel(leaving + i)));
        StoreLow(sums + 4 * i, _mm_add_epi16(LoadLow(sums + 4 * i), change));
    }
}

// The column update of a row entering and another leaving that also keeps
// the entering pixels, as they enter the sums, for when the row leaves: the
// leaving row is such a kept row, so its pixels are never weighted again.
// Without Leaves no row leaves (the leaving row is not read).
template <bool Weighted, bool Leaves = true>
void UpdateColumnsKeeping16(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                            std::uint32_t* kept, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = Load(entering + i);
        __m128i inLow, inHigh, outLow = _mm_setzero_si128(), outHigh = _mm_setzero_si128();
        Widen4<Weighted>(pixels, inLow, inHigh);
        if constexpr (Leaves) Widen4<false>(Load(leaving + i), outLow, outHigh);
        Store(kept + i, Weighted ? _mm_packus_epi16(inLow, inHigh) : pixels);
        Store(sums + 4 * i, _mm_add_epi16(Load(sums + 4 * i), _mm_sub_epi16(inLow, outLow)));
        Store(sums + 4 * i + 8, _mm_add_epi16(Load(sums + 4 * i + 8), _mm_sub_epi16(inHigh, outHigh)));
    }
    for (; i < count; ++i) {
        const __m128i in = Widen<Weighted>(LoadPixel(entering + i));
        const __m128i change = Leaves ? _mm_sub_epi16(in, Widen<false>(LoadPixel(leaving + i))) : in;
        kept[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(in, in)));
        StoreLow(sums + 4 * i, _mm_add_epi16(LoadLow(sums + 4 * i), change));
    }
}

// The keeping update's entry: a null leaving row is a row of zeros, never
// read.
template <bool Weighted>
void UpdateColumnsKeeping16Entry(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                 std::uint32_t* kept, int count) {
    if (leaving)
        UpdateColumnsKeeping16<Weighted>(sums, entering, leaving, kept, count);
    else
        UpdateColumnsKeeping16<Weighted, false>(sums, entering, nullptr, kept, count);
}

// 16-bit differences (-255..255) sign-extended to 32 bits.
__m128i Extend(__m128i differences) { return _mm_srai_epi32(_mm_unpacklo_epi16(differences, differences), 16); }

template <bool Weighted>
void UpdateColumns32(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i inLow, inHigh, outLow, outHigh;
        Widen4<Weighted>(Load(entering + i), inLow, inHigh);
        Widen4<Weighted>(Load(leaving + i), outLow, outHigh);
        const __m128i low = _mm_sub_epi16(inLow, outLow), high = _mm_sub_epi16(inHigh, outHigh);
        Store(sums + 4 * i, _mm_add_epi32(Load(sums + 4 * i), Extend(low)));
        Store(sums + 4 * i + 4, _mm_add_epi32(Load(sums + 4 * i + 4), Extend(_mm_srli_si128(low, 8))));
        Store(sums + 4 * i + 8, _mm_add_epi32(Load(sums + 4 * i + 8), Extend(high)));
        Store(sums + 4 * i + 12, _mm_add_epi32(Load(sums + 4 * i + 12), Extend(_mm_srli_si128(high, 8))));
    }
    for (; i < count; ++i) {
        const __m128i change =
            _mm_sub_epi16(Widen<Weighted>(LoadPixel(entering + i)), Widen<Weighted>(LoadPixel(leaving + i)));
        Store(sums + 4 * i, _mm_add_epi32(Load(sums + 4 * i), Extend(change)));
    }
}

// Writes the pixels of 16-bit averages (one pixel per four lanes).
template <bool Weighted>
void StoreAverages16(std::uint32_t* dst, __m128i averages, int pixels) {
    const __m128i bytes = _mm_packus_epi16(averages, averages);
    if constexpr (Weighted) {
        const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
        if (pixels == 2 && (both & 0xFF000000FF000000u) == 0xFF000000FF000000u) {
            StoreLow(dst, bytes);
            return;
        }
        dst[0] = box_blur::UnpremultipliedBytes(static_cast<std::uint32_t>(both));
        if (pixels == 2) dst[1] = box_blur::UnpremultipliedBytes(static_cast<std::uint32_t>(both >> 32));
    } else if (pixels == 2) {
        StoreLow(dst, bytes);
    } else {
        dst[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    }
}

// floor((s + h) * floor(65536 / n) / 65536) as a multiply-high; the sum
// itself for n = 1.
template <bool Weighted>
void Average16(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering, const std::uint16_t* leaving,
               int n, int count) {
    if (count <= 0) return;
    const bool unit = n == 1;
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(unit ? 0 : 65536 / n));
    const __m128i half = _mm_set1_epi16(static_cast<short>(n >> 1));
    const auto averages = [&](__m128i sums) {
        return unit ? sums : _mm_mulhi_epu16(_mm_add_epi16(sums, half), reciprocal);
    };
    __m128i s = LoadLow(window);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i change = _mm_sub_epi16(Load(entering + 4 * i), Load(leaving + 4 * i));
        const __m128i both = _mm_add_epi16(_mm_unpacklo_epi64(s, s), _mm_slli_si128(change, 8));
        StoreAverages16<Weighted>(dst + i, averages(both), 2);
        s = _mm_srli_si128(_mm_add_epi16(both, change), 8);
    }
    if (i < count) {
        StoreAverages16<Weighted>(dst + i, averages(s), 1);
        s = _mm_add_epi16(s, _mm_sub_epi16(LoadLow(entering + 4 * i), LoadLow(leaving + 4 * i)));
    }
    StoreLow(window, s);
}

// floor((s + h) * R / 2^32) with R = floor(2^32 / n), from unsigned 64-bit
// products; the sum itself for n = 1, whose reciprocal would not fit.
template <bool Weighted>
void Average32(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering, const std::uint32_t* leaving,
               int n, int count) {
    if (count <= 0) return;
    const bool unit = n == 1;
    const auto r = static_cast<std::uint32_t>(unit ? 0 : (std::uint64_t{1} << 32) / static_cast<std::uint32_t>(n));
    const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(r));
    const __m128i half = _mm_set1_epi32(n >> 1);
    const __m128i highHalves = _mm_set_epi32(-1, 0, -1, 0);
    __m128i s = Load(window);
    for (int i = 0; i < count; ++i) {
        __m128i q = s;
        if (!unit) {
            const __m128i v = _mm_add_epi32(s, half);
            const __m128i even = _mm_mul_epu32(v, reciprocal);
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), reciprocal);
            q = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highHalves));
        }
        const __m128i words = _mm_packs_epi32(q, q);
        const auto averaged = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        dst[i] = Weighted ? box_blur::UnpremultipliedBytes(averaged) : averaged;
        s = _mm_add_epi32(s, _mm_sub_epi32(Load(entering + 4 * i), Load(leaving + 4 * i)));
    }
    Store(window, s);
}


// The AVX2 bodies: the same bits, eight 32-bit or sixteen 16-bit lanes at a
// time. Before a row's end goes to an SSE2 form they clear the registers'
// upper halves, or every SSE2 instruction there pays for the mixed state.
// The weighted averages leave the colour premultiplied only until the end:
// c * 255 / a, truncated and held to 255, is the unpremultiply table's
// entry, computed in float lanes (integers below 2^16 over one below 256:
// the rounded quotient never reaches the next whole number where the result
// is below 256), so no pixel goes through the table.
#define BOX_AVX2 __attribute__((target("avx2")))

// Two pixels of channel values (below 256) in 32-bit lanes, alpha lanes 3
// and 7: the colour lanes unpremultiplied, alpha kept.
BOX_AVX2 inline __m256i Unpremultiply8(__m256i q) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_shuffle_epi32(q, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(alpha, _mm256_set1_epi32(1)));
    const __m256i scaled = _mm256_sub_epi32(_mm256_slli_epi32(q, 8), q);
    __m256i colour = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(scaled), divisor));
    colour = _mm256_min_epi32(colour, _mm256_set1_epi32(255));
    colour = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, zero), colour);
    return _mm256_blend_epi32(colour, q, 0x88);
}

// Four pixels widened to sixteen 16-bit lanes in pixel order, weighted as
// Widen weights them.
template <bool Weighted>
BOX_AVX2 inline __m256i Widen16(const std::uint32_t* pixels) {
    __m256i v = _mm256_cvtepu8_epi16(Load(pixels));
    if constexpr (Weighted) {
        // Each pixel's alpha in its colour lanes and 0 in its alpha lane, which
        // then weighs 256.
        const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1, 6, 7, 6, 7,
                                                6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1);
        const __m256i alpha256 = _mm256_set1_epi64x(0x0100000000000000ll);
        const __m256i a = _mm256_shuffle_epi8(v, spread);
        const __m256i weight = _mm256_add_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 7)), alpha256);
        v = _mm256_srli_epi16(_mm256_mullo_epi16(v, weight), 8);
    }
    return v;
}

BOX_AVX2 inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
BOX_AVX2 inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

template <bool Weighted>
BOX_AVX2 void UpdateColumns16Avx2(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i change = _mm256_sub_epi16(Widen16<Weighted>(entering + i), Widen16<Weighted>(leaving + i));
        Store256(sums + 4 * i, _mm256_add_epi16(Load256(sums + 4 * i), change));
    }
    if (i < count) {
        _mm256_zeroupper();
        UpdateColumns16<Weighted>(sums + 4 * i, entering + i, leaving + i, count - i);
    }
}

// The column update of a row leaving with none entering: the sums less the
// leaving pixels, with no row of zeros read and widened beside them.
template <bool Weighted>
BOX_AVX2 void SubtractColumns16Avx2(std::uint16_t* sums, const std::uint32_t* leaving, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4)
        Store256(sums + 4 * i, _mm256_sub_epi16(Load256(sums + 4 * i), Widen16<Weighted>(leaving + i)));
    if (i < count) _mm256_zeroupper();
    for (; i < count; ++i)
        StoreLow(sums + 4 * i, _mm_sub_epi16(LoadLow(sums + 4 * i), Widen<Weighted>(LoadPixel(leaving + i))));
}

// Eight pixels as they enter 16-bit sums: widened in pixel order as Widen16
// widens them (pixels 0 .. 3 low, 4 .. 7 high), and packed back to bytes
// for the row kept. Where all eight are opaque the weighting changes
// nothing, and where all eight are transparent it gives zeros, so most
// blocks of a picture with alpha skip it.
struct Entering8 {
    __m256i low, high, kept;
};

template <bool Weighted>
BOX_AVX2 inline Entering8 Enter8(const std::uint32_t* pixels) {
    const __m256i bytes = Load256(pixels);
    if constexpr (Weighted) {
        const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        if (!_mm256_testc_si256(bytes, alphaBytes)) {
            if (_mm256_testz_si256(bytes, alphaBytes)) {
                const __m256i zero = _mm256_setzero_si256();
                return {zero, zero, zero};
            }
            const __m256i low = Widen16<true>(pixels), high = Widen16<true>(pixels + 4);
            return {low, high, _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0))};
        }
    }
    return {Widen16<false>(pixels), Widen16<false>(pixels + 4), bytes};
}

template <bool Weighted, bool Leaves>
BOX_AVX2 void UpdateColumnsKeeping16Avx2(std::uint16_t* sums, const std::uint32_t* entering,
                                         const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // The leaving pixels are read before the kept ones are written:
        // they may be the same row.
        __m256i out0 = _mm256_setzero_si256(), out1 = _mm256_setzero_si256();
        if constexpr (Leaves) out0 = Widen16<false>(leaving + i), out1 = Widen16<false>(leaving + i + 4);
        const Entering8 in = Enter8<Weighted>(entering + i);
        Store256(kept + i, in.kept);
        Store256(sums + 4 * i, _mm256_add_epi16(Load256(sums + 4 * i), _mm256_sub_epi16(in.low, out0)));
        Store256(sums + 4 * i + 16, _mm256_add_epi16(Load256(sums + 4 * i + 16), _mm256_sub_epi16(in.high, out1)));
    }
    if (i < count) {
        _mm256_zeroupper();
        UpdateColumnsKeeping16<Weighted, Leaves>(sums + 4 * i, entering + i, Leaves ? leaving + i : nullptr,
                                                 kept + i, count - i);
    }
}

template <bool Weighted>
BOX_AVX2 void UpdateColumnsKeeping16Avx2Entry(std::uint16_t* sums, const std::uint32_t* entering,
                                              const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    if (leaving)
        UpdateColumnsKeeping16Avx2<Weighted, true>(sums, entering, leaving, kept, count);
    else
        UpdateColumnsKeeping16Avx2<Weighted, false>(sums, entering, nullptr, kept, count);
}

// Rows entering one after another with none leaving, each kept as it
// enters: eight columns' sums held in registers across all the rows, so
// the sums are read and written once, not once a row.
template <bool Weighted>
BOX_AVX2 void EnterKeptRows16Avx2(std::uint16_t* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                                  std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count) {
    const auto rowAt = [first, pitch](int row) {
        return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(first) + row * pitch);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i low = Load256(sums + 4 * i), high = Load256(sums + 4 * i + 16);
        for (int row = 0; row < rows; ++row) {
            const Entering8 in = Enter8<Weighted>(rowAt(row) + i);
            Store256(kept + row * keptStride + i, in.kept);
            low = _mm256_add_epi16(low, in.low);
            high = _mm256_add_epi16(high, in.high);
        }
        Store256(sums + 4 * i, low);
        Store256(sums + 4 * i + 16, high);
    }
    if (i < count) {
        _mm256_zeroupper();
        for (int row = 0; row < rows; ++row)
            UpdateColumnsKeeping16<Weighted, false>(sums + 4 * i, rowAt(row) + i, nullptr,
                                                    kept + row * keptStride + i, count - i);
    }
}

template <bool Weighted>
BOX_AVX2 void UpdateColumns32Avx2(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i change = _mm256_sub_epi16(Widen16<Weighted>(entering + i), Widen16<Weighted>(leaving + i));
        Store256(sums + 4 * i,
                 _mm256_add_epi32(Load256(sums + 4 * i), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(change))));
        Store256(sums + 4 * i + 8, _mm256_add_epi32(Load256(sums + 4 * i + 8),
                                                    _mm256_cvtepi16_epi32(_mm256_extracti128_si256(change, 1))));
    }
    if (i < count) {
        _mm256_zeroupper();
        UpdateColumns32<Weighted>(sums + 4 * i, entering + i, leaving + i, count - i);
    }
}

// Two pixels of channel values (32-bit lanes) stored as bytes.
BOX_AVX2 inline void StorePixels8(std::uint32_t* dst, __m256i q) {
    const __m256i words = _mm256_packs_epi32(q, q);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    dst[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    dst[1] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
}

// Two pixels' quotients of weighted sums made colours again. Opaque and
// transparent pairs need no division: the table's rows for 255 and 0 give
// the colour and zero.
BOX_AVX2 inline __m256i UnpremultipliedQuotients8(__m256i q) {
    const int opaque = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(q, _mm256_set1_epi32(255))));
    const int clear = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(q, _mm256_setzero_si256())));
    if ((clear & 0x88) == 0x88) return _mm256_setzero_si256();
    if ((opaque & 0x88) != 0x88) q = Unpremultiply8(q);
    return q;
}

// The quotients of two pixels' window sums (32-bit lanes, pixel by
// 128-bit half), unpremultiplied when weighted.
template <bool Weighted>
BOX_AVX2 inline __m256i Quotients8(__m256i sums, bool unit, __m256i half, __m256i reciprocal) {
    __m256i q = sums;
    if (!unit) {
        const __m256i highHalves = _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull));
        const __m256i v = _mm256_add_epi32(sums, half);
        const __m256i even = _mm256_mul_epu32(v, reciprocal);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(v, 32), reciprocal);
        q = _mm256_or_si256(_mm256_srli_epi64(even, 32), _mm256_and_si256(odd, highHalves));
    }
    return Weighted ? UnpremultipliedQuotients8(q) : q;
}

// Four pixels at a time: the window sums of pixels i .. i + 3 slid by the
// changes one after another, two pixels to a register; the quotients packed
// to bytes and put back in pixel order.
template <bool Weighted>
BOX_AVX2 void Average32Avx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                            const std::uint32_t* leaving, int n, int count) {
    if (count <= 0) return;
    const bool unit = n == 1;
    const auto r = static_cast<std::uint32_t>(unit ? 0 : (std::uint64_t{1} << 32) / static_cast<std::uint32_t>(n));
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(r));
    const __m256i half = _mm256_set1_epi32(n >> 1);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
    __m128i s = Load(window);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i first = _mm256_sub_epi32(Load256(entering + 4 * i), Load256(leaving + 4 * i));
        const __m256i second = _mm256_sub_epi32(Load256(entering + 4 * i + 8), Load256(leaving + 4 * i + 8));
        const __m128i s1 = _mm_add_epi32(s, _mm256_castsi256_si128(first));
        const __m128i s2 = _mm_add_epi32(s1, _mm256_extracti128_si256(first, 1));
        const __m128i s3 = _mm_add_epi32(s2, _mm256_castsi256_si128(second));
        const __m256i q01 =
            Quotients8<Weighted>(_mm256_inserti128_si256(_mm256_castsi128_si256(s), s1, 1), unit, half, reciprocal);
        const __m256i q23 =
            Quotients8<Weighted>(_mm256_inserti128_si256(_mm256_castsi128_si256(s2), s3, 1), unit, half, reciprocal);
        const __m256i words = _mm256_packs_epi32(q01, q23);       // per half: pixel 0 | 2, pixel 1 | 3
        const __m256i bytes = _mm256_packus_epi16(words, words);  // per half: 0 2 0 2, 1 3 1 3
        Store(dst + i, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order)));
        s = _mm_add_epi32(s3, _mm256_extracti128_si256(second, 1));
    }
    Store(window, s);
    if (i < count) {
        _mm256_zeroupper();
        Average32<Weighted>(dst + i, window, entering + 4 * i, leaving + 4 * i, n, count - i);
    }
}

// The weighted 16-bit averages as Average16 forms them, unpremultiplied in
// lanes.
BOX_AVX2 void Average16DaAvx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                              const std::uint16_t* leaving, int n, int count) {
    if (count <= 0) return;
    const bool unit = n == 1;
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(unit ? 0 : 65536 / n));
    const __m128i half = _mm_set1_epi16(static_cast<short>(n >> 1));
    __m128i s = LoadLow(window);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i change = _mm_sub_epi16(Load(entering + 4 * i), Load(leaving + 4 * i));
        const __m128i both = _mm_add_epi16(_mm_unpacklo_epi64(s, s), _mm_slli_si128(change, 8));
        const __m128i averages = unit ? both : _mm_mulhi_epu16(_mm_add_epi16(both, half), reciprocal);
        const __m128i bytes = _mm_packus_epi16(averages, averages);
        // Opaque and transparent pairs, most of a picture, need no division:
        // the table's rows for 255 and 0 give the colour and zero.
        const std::uint64_t alphas = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes)) & 0xFF000000FF000000u;
        if (alphas == 0xFF000000FF000000u)
            StoreLow(dst + i, bytes);
        else if (alphas == 0)
            StoreLow(dst + i, _mm_setzero_si128());
        else
            StorePixels8(dst + i, Unpremultiply8(_mm256_cvtepu8_epi32(bytes)));
        s = _mm_srli_si128(_mm_add_epi16(both, change), 8);
    }
    StoreLow(window, s);
    if (i < count) {
        _mm256_zeroupper();
        Average16<true>(dst + i, window, entering + 4 * i, leaving + 4 * i, n, count - i);
    }
}

// The averages of long rows run as two halves side by side, one per 128-bit
// lane: the second half starts from the window slid across the first (a
// sum of the column changes), so no step waits on more than one addition of
// the other half's and no pixel crosses a lane. Rows shorter than this take
// the forms above.
constexpr int kMinHalf = 8;

BOX_AVX2 inline __m256i LoadHalves(const void* low, const void* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(low)), Load(high), 1);
}

BOX_AVX2 inline void StoreHalves(void* low, void* high, __m256i v) {
    Store(low, _mm256_castsi256_si128(v));
    Store(high, _mm256_extracti128_si256(v, 1));
}

// Four registers of channel values (32-bit lanes, below 256), register k
// holding pixel k of each lane's four, packed to bytes in pixel order.
BOX_AVX2 inline __m256i PackPixels(__m256i q0, __m256i q1, __m256i q2, __m256i q3) {
    return _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
}

// The byte shuffle that moves channel c of each pixel to the low byte of
// the pixel's 32-bit lane, the other three bytes cleared.
BOX_AVX2 inline __m256i ChannelSpread(char c) {
    constexpr char kClear = -1;
    const __m128i spread = _mm_setr_epi8(c, kClear, kClear, kClear, static_cast<char>(c + 4), kClear, kClear, kClear,
                                         static_cast<char>(c + 8), kClear, kClear, kClear, static_cast<char>(c + 12),
                                         kClear, kClear, kClear);
    return _mm256_broadcastsi128_si256(spread);
}

// Colours (32-bit lanes) times their pixels' scales, truncated.
BOX_AVX2 inline __m256i Scaled(__m256i colours, __m256 scales) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(colours), scales));
}

// Eight pixels' bytes made colours again as UnpremultiplyTable makes them:
// min(255, floor(c * 255 / a)), and 0 for alpha 0, from c times (255 +
// 2^-12) / a in float, truncated. The scale stands 2^-20 above 255 / a,
// several times the error of the float division and product, so a whole
// quotient never comes out a hair low; and below 256 that lifts a quotient
// by at most 2^-11 while one that is not whole lies at least 1/255 below
// the next whole number. Each channel is scaled in the 32-bit lane of its
// own pixel, where the pixel's scale already stands (three registers of
// eight colours, none for the alphas), and the bytes are put back in their
// order by saturating packs (a colour above its alpha ends at 255) and one
// byte shuffle. Opaque and transparent runs, most of a picture, need none
// of it: the table's rows for 255 and 0 give the colour and zero.
BOX_AVX2 inline __m256i UnpremultiplyPixels8(__m256i bytes) {
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    if (_mm256_testc_si256(bytes, alphaBytes)) return bytes;                  // every alpha 255
    if (_mm256_testz_si256(bytes, alphaBytes)) return _mm256_setzero_si256();  // every alpha 0
    // A transparent pixel's scale is infinite (the division's exceptions
    // are masked): its colours, infinite or not a number, truncate to the
    // integer indefinite, which the saturating packs make 0, and its alpha
    // is 0, so the pixel comes out cleared with no mask of its own.
    const __m256i alpha = _mm256_srli_epi32(bytes, 24);
    const __m256 scales = _mm256_div_ps(_mm256_set1_ps(255.0f + 1.0f / 4096), _mm256_cvtepi32_ps(alpha));
    const __m256i blue = _mm256_and_si256(bytes, _mm256_set1_epi32(0xFF));
    const __m256i green = _mm256_shuffle_epi8(bytes, ChannelSpread(1));
    const __m256i red = _mm256_shuffle_epi8(bytes, ChannelSpread(2));
    // Per lane: the four pixels' blues, greens, reds and alphas, then each
    // pixel's four bytes together again.
    const __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(Scaled(blue, scales), Scaled(green, scales)),
                                               _mm256_packs_epi32(Scaled(red, scales), alpha));
    const __m256i order =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    return _mm256_shuffle_epi8(planes, order);
}

// The column changes after pixels i .. i + 3 of each half of a row run as
// two halves, two pixels of each to a register: those after i and i + 1
// and after half + i and half + i + 1 in `early`, the next two of each in
// `late`. Four columns of each half load at once and swap lanes, which
// costs fewer loads than two columns of each half to a register.
struct HalvesChanges16 {
    __m256i early, late;
};

BOX_AVX2 inline HalvesChanges16 LoadHalvesChanges16(const std::uint16_t* entering, const std::uint16_t* leaving, int i,
                                                    int half) {
    const __m256i first = _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i));
    const __m256i second = _mm256_sub_epi16(Load256(entering + 4 * (half + i)), Load256(leaving + 4 * (half + i)));
    return {_mm256_permute2x128_si256(first, second, 0x20), _mm256_permute2x128_si256(first, second, 0x31)};
}

// Two pixels per lane of a row run as two halves, given the changes after
// them: pixels i and i + 1 of the first half and half + i and half + i + 1:
// their averages, the window `s` (holding h) slid past them.
BOX_AVX2 inline __m256i Halves16Step(__m256i& s, __m256i change, bool unit, __m256i reciprocal) {
    const __m256i before = _mm256_slli_si256(change, 8);
    const __m256i sums = _mm256_add_epi16(s, before);
    const __m256i both = _mm256_add_epi16(change, before);
    s = _mm256_add_epi16(s, _mm256_unpackhi_epi64(both, both));
    return unit ? sums : _mm256_mulhi_epu16(sums, reciprocal);
}

// The 16-bit window of the second half's first pixel (in the low four
// lanes): the first window slid across the first half, or, where the window
// is known to be `width` leaving columns from its own and that is fewer
// columns, their sum. Sums wrap modulo 65536 either way, and a window's own
// sum stays below it, so both give its sums.
BOX_AVX2 inline __m128i SecondHalfWindow16(__m128i first, const std::uint16_t* entering,
                                           const std::uint16_t* leaving, int half, int width, int count) {
    __m256i sums = _mm256_setzero_si256();
    const bool summed = width > 0 && width < half && half + width <= count;
    int k = 0;
    if (summed) {
        const std::uint16_t* const columns = leaving + 4 * half;
        for (; k + 4 <= width; k += 4) sums = _mm256_add_epi16(sums, Load256(columns + 4 * k));
    } else {
        for (int i = 0; i < half; i += 4)
            sums = _mm256_add_epi16(sums, _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i)));
    }
    __m128i total = _mm_add_epi16(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    total = _mm_add_epi16(total, _mm_srli_si128(total, 8));
    if (!summed) return _mm_add_epi16(first, total);
    for (; k < width; ++k) total = _mm_add_epi16(total, LoadLow(leaving + 4 * (half + k)));
    return total;
}

template <bool Weighted>
BOX_AVX2 void Average16Avx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                            const std::uint16_t* leaving, int n, int count, int width = 0) {
    const int half = count / 2 & ~3;
    if (half < kMinHalf) {
        if constexpr (Weighted)
            Average16DaAvx2(dst, window, entering, leaving, n, count);
        else
            Average16<false>(dst, window, entering, leaving, n, count);
        return;
    }
    const bool unit = n == 1;
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<short>(unit ? 0 : 65536 / n));
    const __m256i rounding = _mm256_set1_epi16(static_cast<short>(n >> 1));
    const __m128i first = LoadLow(window);
    const __m128i second = SecondHalfWindow16(first, entering, leaving, half, width, count);
    // Each lane holds its half's window in both 64-bit halves, plus h (below
    // 65536 with it) until the end.
    __m256i s = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(first, first)),
                                        _mm_unpacklo_epi64(second, second), 1);
    s = _mm256_add_epi16(s, rounding);
    for (int i = 0; i < half; i += 4) {
        const HalvesChanges16 changes = LoadHalvesChanges16(entering, leaving, i, half);
        const __m256i a = Halves16Step(s, changes.early, unit, reciprocal);
        const __m256i b = Halves16Step(s, changes.late, unit, reciprocal);
        __m256i bytes = _mm256_packus_epi16(a, b);
        if constexpr (Weighted) {
            bytes = UnpremultiplyPixels8(bytes);
        }
        StoreHalves(dst + i, dst + half + i, bytes);
    }
    StoreLow(window, _mm_sub_epi16(_mm256_extracti128_si256(s, 1), _mm256_castsi256_si128(rounding)));
    const int done = 2 * half;
    if (done < count) {
        if constexpr (Weighted)
            Average16DaAvx2(dst + done, window, entering + 4 * done, leaving + 4 * done, n, count - done);
        else {
            _mm256_zeroupper();
            Average16<false>(dst + done, window, entering + 4 * done, leaving + 4 * done, n, count - done);
        }
    }
}

// The 32-bit reciprocal quotients of one pixel per lane, from window sums
// that already hold the rounding term h.
BOX_AVX2 inline __m256i BiasedQuotients(__m256i biased, bool unit, __m256i reciprocal) {
    if (unit) return biased;
    const __m256i even = _mm256_mul_epu32(biased, reciprocal);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(biased, 32), reciprocal);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// Pixel i of the first half and half + i of the second: their quotients,
// the window `s` slid past them.
BOX_AVX2 inline __m256i Halves32Step(__m256i& s, const std::uint32_t* entering, const std::uint32_t* leaving, int i,
                                     int half, bool unit, __m256i reciprocal) {
    const __m256i q = BiasedQuotients(s, unit, reciprocal);
    s = _mm256_add_epi32(s, _mm256_sub_epi32(LoadHalves(entering + 4 * i, entering + 4 * (half + i)),
                                             LoadHalves(leaving + 4 * i, leaving + 4 * (half + i))));
    return q;
}

template <bool Weighted>
BOX_AVX2 void Average32HalvesAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                                  const std::uint32_t* leaving, int n, int count) {
    const int half = count / 2 & ~3;
    if (half < kMinHalf) {
        Average32Avx2<Weighted>(dst, window, entering, leaving, n, count);
        return;
    }
    const bool unit = n == 1;
    const auto r = static_cast<std::uint32_t>(unit ? 0 : (std::uint64_t{1} << 32) / static_cast<std::uint32_t>(n));
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(r));
    const __m256i rounding = _mm256_set1_epi32(n >> 1);
    __m256i slide = _mm256_setzero_si256();
    for (int i = 0; i < half; i += 2)
        slide = _mm256_add_epi32(slide, _mm256_sub_epi32(Load256(entering + 4 * i), Load256(leaving + 4 * i)));
    const __m128i first = Load(window);
    const __m128i second =
        _mm_add_epi32(first, _mm_add_epi32(_mm256_castsi256_si128(slide), _mm256_extracti128_si256(slide, 1)));
    // The windows hold h from here on, and give it back at the end.
    __m256i s = _mm256_add_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), rounding);
    for (int i = 0; i < half; i += 4) {
        const __m256i q0 = Halves32Step(s, entering, leaving, i, half, unit, reciprocal);
        const __m256i q1 = Halves32Step(s, entering, leaving, i + 1, half, unit, reciprocal);
        const __m256i q2 = Halves32Step(s, entering, leaving, i + 2, half, unit, reciprocal);
        const __m256i q3 = Halves32Step(s, entering, leaving, i + 3, half, unit, reciprocal);
        __m256i bytes = PackPixels(q0, q1, q2, q3);
        if constexpr (Weighted) bytes = UnpremultiplyPixels8(bytes);
        StoreHalves(dst + i, dst + half + i, bytes);
    }
    Store(window, _mm_sub_epi32(_mm256_extracti128_si256(s, 1), _mm256_castsi256_si128(rounding)));
    const int done = 2 * half;
    if (done < count)
        Average32Avx2<Weighted>(dst + done, window, entering + 4 * done, leaving + 4 * done, n, count - done);
}

// The 32-bit averages of a pass whose column sums are kept in 16 bits
// (boxes of at most 128 rows, so a column's sum stays below 2^15 and the
// change of one column to the next fits a signed 16-bit lane): the window
// sums and quotients of Average32HalvesAvx2 from half the memory, and the
// column update of the 16-bit passes.
BOX_AVX2 inline __m256i Widen32Low(__m256i differences) {
    return _mm256_srai_epi32(_mm256_unpacklo_epi16(differences, differences), 16);
}
BOX_AVX2 inline __m256i Widen32High(__m256i differences) {
    return _mm256_srai_epi32(_mm256_unpackhi_epi16(differences, differences), 16);
}

// The 32-bit reciprocal quotients as AVX2 lanes: the integer products of
// BiasedQuotients, or, for n up to 4096, a float product of three
// operations that gives the same bits. There floor(v * R / 2^32) is
// floor(v / n) except where n divides a v above 0 and is not a power of two
// (one below): floor((v - 1) / n) for such n, and the truncated float
// product of v - 1 (its window holds h - 1 instead of h) and (1 + 2^-21) / n
// is that. v stays below 2^20, so the lift of 2^-21 (less the roundings,
// about 2^-23) makes a whole quotient come out at least whole, and adds
// less than 2^-12 to one below 256, which stands at least 1 / n below the
// next whole number. Checked for every n up to 4096 and every v up to
// 255 n + n / 2; v - 1 = -1 truncates to 0.
struct IntegerQuotients {
    bool unit;
    __m256i reciprocal;
    BOX_AVX2 __m256i operator()(__m256i biased) const { return BiasedQuotients(biased, unit, reciprocal); }
};

struct FloatQuotients {
    static constexpr int kMaxDivisor = 4096;
    __m256 inverse;
    BOX_AVX2 __m256i operator()(__m256i biased) const {
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(biased), inverse));
    }
};

// The same float product in two operations where the processor fuses
// multiply and add: the window's lanes hold 2^23 + v as integers (v below
// 2^23), whose bits are the float 2^23 + v, so no conversion is needed, and
// (2^23 + v) x + (-2^23 x) is exactly v x before its one rounding, -2^23 x
// being x moved by a power of two. The rounded product, and so every
// quotient, is FloatQuotients's.
#define BOX_AVX2_FMA __attribute__((target("avx2,fma")))

constexpr int kFloatBias = 0x4B000000;  // the bits of 2^23

struct FusedQuotients {
    __m256 inverse;
    __m256 unbias;  // -2^23 times inverse
    BOX_AVX2_FMA __m256i operator()(__m256i biased) const {
        return _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_castsi256_ps(biased), inverse, unbias));
    }
};

// Adds the first whole eights of `count` 16-bit columns (each column's sums
// below 2^15) from `first` on into the 32-bit `sums`, eight columns a step:
// two columns added in 16 bits before they widen. Returns the columns added.
BOX_AVX2 inline int AddColumnsByEights(const std::uint16_t* first, int count, __m256i& sums) {
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i pairs = _mm256_add_epi16(Load256(first + 4 * k), Load256(first + 4 * k + 16));
        sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_unpacklo_epi16(pairs, zero),
                                                       _mm256_unpackhi_epi16(pairs, zero)));
    }
    return k;
}

// The window sums of the second half's first pixel: the first window slid
// across the first half, or, where the window is known to be `width`
// leaving columns from its own and that is fewer columns, their sum.
BOX_AVX2 inline __m128i SecondHalfWindow(__m128i first, const std::uint16_t* entering, const std::uint16_t* leaving,
                                         int half, int width, int count) {
    __m256i sums = _mm256_setzero_si256();
    if (width > 0 && width < half && half + width <= count) {
        const __m256i zero = _mm256_setzero_si256();
        const std::uint16_t* const columns = leaving + 4 * half;
        int k = AddColumnsByEights(columns, width, sums);
        for (; k + 4 <= width; k += 4) {
            const __m256i four = Load256(columns + 4 * k);
            sums = _mm256_add_epi32(sums, _mm256_add_epi32(_mm256_unpacklo_epi16(four, zero),
                                                           _mm256_unpackhi_epi16(four, zero)));
        }
        __m128i total = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        for (; k < width; ++k) total = _mm_add_epi32(total, _mm_cvtepu16_epi32(LoadLow(columns + 4 * k)));
        return total;
    }
    for (int i = 0; i < half; i += 4) {
        const __m256i change = _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i));
        sums = _mm256_add_epi32(sums, _mm256_add_epi32(Widen32Low(change), Widen32High(change)));
    }
    return _mm_add_epi32(first, _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
}

// The halves of AverageNarrowColumnsAvx2: pixels 0 .. 2 half - 1, the
// window's sums biased by `rounding` while they run. Called once a row, not
// inlined: it may hold fused operations, which only FusedQuotients brings
// (float contraction is off in this project, so with the other quotients
// it runs where AVX2 does).
template <bool Weighted, typename Quotients>
BOX_AVX2_FMA void NarrowColumnHalves(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                 const std::uint16_t* leaving, int half, int width, int count, __m256i rounding,
                                 Quotients quotients) {
    const __m128i first = Load(window);
    const __m128i second = SecondHalfWindow(first, entering, leaving, half, width, count);
    // The windows hold the bias from here on, and give it back at the end.
    __m256i s = _mm256_add_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), rounding);
    for (int i = 0; i < half; i += 4) {
        // The changes of four columns of each half, subtracted where they
        // lie; then per lane the changes of two columns, then of the next
        // two, each beside its sign for the widening.
        const __m256i first = _mm256_sub_epi16(Load256(entering + 4 * i), Load256(leaving + 4 * i));
        const __m256i second =
            _mm256_sub_epi16(Load256(entering + 4 * (half + i)), Load256(leaving + 4 * (half + i)));
        const __m256i a = _mm256_permute2x128_si256(first, second, 0x20);
        const __m256i b = _mm256_permute2x128_si256(first, second, 0x31);
        const __m256i signsA = _mm256_srai_epi16(a, 15), signsB = _mm256_srai_epi16(b, 15);
        // The four windows slid first, so each is left to its quotient
        // alone (a fused multiply-add may then overwrite it).
        const __m256i s0 = s;
        const __m256i s1 = _mm256_add_epi32(s0, _mm256_unpacklo_epi16(a, signsA));
        const __m256i s2 = _mm256_add_epi32(s1, _mm256_unpackhi_epi16(a, signsA));
        const __m256i s3 = _mm256_add_epi32(s2, _mm256_unpacklo_epi16(b, signsB));
        s = _mm256_add_epi32(s3, _mm256_unpackhi_epi16(b, signsB));
        const __m256i q0 = quotients(s0), q1 = quotients(s1), q2 = quotients(s2), q3 = quotients(s3);
        __m256i bytes = PackPixels(q0, q1, q2, q3);
        if constexpr (Weighted) bytes = UnpremultiplyPixels8(bytes);
        StoreHalves(dst + i, dst + half + i, bytes);
    }
    Store(window, _mm_sub_epi32(_mm256_extracti128_si256(s, 1), _mm256_castsi256_si128(rounding)));
}

template <bool Weighted, bool Fused>
BOX_AVX2 void AverageNarrowColumnsAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                       const std::uint16_t* leaving, int n, int count, int width) {
    if (count <= 0) return;
    const bool unit = n == 1;
    const auto r = static_cast<std::uint32_t>(unit ? 0 : (std::uint64_t{1} << 32) / static_cast<std::uint32_t>(n));
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(r));
    const __m256i rounding = _mm256_set1_epi32(n >> 1);
    const int half = count / 2 & ~3;
    int done = 0;
    if (half >= kMinHalf) {
        if (n <= FloatQuotients::kMaxDivisor) {
            const bool powerOfTwo = (n & (n - 1)) == 0;
            const int bias = (n >> 1) - (powerOfTwo ? 0 : 1);
            const auto inverse = static_cast<float>((1.0 + 0x1p-21) / n);
            if constexpr (Fused) {
                const FusedQuotients quotients{_mm256_set1_ps(inverse), _mm256_set1_ps(-0x1p23f * inverse)};
                NarrowColumnHalves<Weighted>(dst, window, entering, leaving, half, width, count,
                                             _mm256_set1_epi32(bias + kFloatBias), quotients);
            } else {
                NarrowColumnHalves<Weighted>(dst, window, entering, leaving, half, width, count,
                                             _mm256_set1_epi32(bias), FloatQuotients{_mm256_set1_ps(inverse)});
            }
        } else {
            NarrowColumnHalves<Weighted>(dst, window, entering, leaving, half, width, count, rounding,
                                         IntegerQuotients{unit, reciprocal});
        }
        done = 2 * half;
    }
    // The rest, and short rows, one pixel at a time.
    const __m128i highHalves = _mm_set_epi32(-1, 0, -1, 0);
    __m128i s = Load(window);
    for (int i = done; i < count; ++i) {
        __m128i q = s;
        if (!unit) {
            const __m128i v = _mm_add_epi32(s, _mm256_castsi256_si128(rounding));
            const __m128i even = _mm_mul_epu32(v, _mm256_castsi256_si128(reciprocal));
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), _mm256_castsi256_si128(reciprocal));
            q = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highHalves));
        }
        const __m128i words = _mm_packs_epi32(q, q);
        const auto averaged = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        dst[i] = Weighted ? box_blur::UnpremultipliedBytes(averaged) : averaged;
        const __m128i change = _mm_sub_epi16(LoadLow(entering + 4 * i), LoadLow(leaving + 4 * i));
        s = _mm_add_epi32(s, _mm_srai_epi32(_mm_unpacklo_epi16(change, change), 16));
    }
    Store(window, s);
}

// The edge pixels of a pass of 32-bit windows over 16-bit columns, two
// neighbouring pixels to a register (the first in the low half): the pair
// slides two pixels at a time by the changes of two neighbouring columns
// in each half, so the windows wait on one addition per two pixels and no
// lane crosses. The sums are divided by the rows and then by the columns,
// the rounding's lift made from the pixel's entry and the row's term in the
// walk itself, so a row count that changes costs the row nothing and a
// quotient is four float operations (with fused multiply-adds). Eight
// pixels go at a time (a weighted kernel unpremultiplies them together). A
// run reads up to six columns past its last change and up to seven pixels'
// table entries past its last pixel; the pass keeps those in its memory.

// Sides: both columns read, or only the entering one, or only the leaving
// one (the other past the picture's side, zeros, and its pointer null).
enum class EdgeSides { kBoth, kEntering, kLeaving };

// The changes after pixels k and k + 1, one a half, as the windows take
// them: EdgeSlide adds them, or, with only leaving columns, subtracts them.
// A column's own sums stay below 2^15, so they widen unsigned.
template <EdgeSides Sides>
BOX_AVX2 inline __m256i EdgePairChange(const std::uint16_t* entering, const std::uint16_t* leaving, int k) {
    if constexpr (Sides == EdgeSides::kEntering)
        return _mm256_cvtepu16_epi32(Load(entering + 4 * k));
    else if constexpr (Sides == EdgeSides::kLeaving)
        return _mm256_cvtepu16_epi32(Load(leaving + 4 * k));
    else
        return _mm256_cvtepi16_epi32(_mm_sub_epi16(Load(entering + 4 * k), Load(leaving + 4 * k)));
}

// The changes after pixels k and k + 1 in the low half and after k + 1 and
// k + 2 in the high half: what slides a pair two pixels on. Two columns'
// sums stay below 2^16, so one side's add in 16 bits before widening.
template <EdgeSides Sides>
BOX_AVX2 inline __m256i EdgeTwoStep(const std::uint16_t* entering, const std::uint16_t* leaving, int k) {
    if constexpr (Sides == EdgeSides::kBoth) {
        return _mm256_add_epi32(EdgePairChange<Sides>(entering, leaving, k),
                                EdgePairChange<Sides>(entering, leaving, k + 1));
    } else {
        const std::uint16_t* const columns = Sides == EdgeSides::kEntering ? entering : leaving;
        return _mm256_cvtepu16_epi32(_mm_add_epi16(Load(columns + 4 * k), Load(columns + 4 * k + 4)));
    }
}

template <EdgeSides Sides>
BOX_AVX2 inline __m256i EdgeSlide(__m256i pair, __m256i change) {
    return Sides == EdgeSides::kLeaving ? _mm256_sub_epi32(pair, change) : _mm256_add_epi32(pair, change);
}

// The row's parts of the quotients, in every lane: 1 / rows, its term of
// the lift, and -2^23 / rows, which takes the bias of a fused kernel's
// windows back out of their product.
struct EdgeRows {
    __m256 inverse;
    __m256 term;
    __m256 unbias;
};

// The quotients of a pair's windows, box_blur::EdgeScaledQuotient: the
// lift from the pixel's entry and the row's term, the sums scaled by
// 1 / rows, then times 1 / columns plus the lift, truncated. Fused, each
// product and sum is one fused multiply-add, and the windows' lanes hold
// 2^23 + s as integers (kFloatBias, as in the middle), whose bits are the
// float 2^23 + s: (2^23 + s) / rows - 2^23 / rows is s / rows before its
// one rounding, as the plain form's conversion and product give it. The
// two forms' quotients are both exact.
template <bool Fused>
BOX_AVX2_FMA inline __m256i EdgeQuotients(__m256i pair, const float* oddHalfInverses, const float* columnInverses,
                                          const EdgeRows& rows) {
    const __m256 halfLift = _mm256_set1_ps(0.5f + 1.0f / 8192);
    const __m256 oddHalves = _mm256_loadu_ps(oddHalfInverses);
    const __m256 columns = _mm256_loadu_ps(columnInverses);
    if constexpr (Fused) {
        const __m256 lift = _mm256_fmadd_ps(oddHalves, rows.term, halfLift);
        const __m256 scaled = _mm256_fmadd_ps(_mm256_castsi256_ps(pair), rows.inverse, rows.unbias);
        return _mm256_cvttps_epi32(_mm256_fmadd_ps(scaled, columns, lift));
    } else {
        const __m256 lift = _mm256_add_ps(_mm256_mul_ps(oddHalves, rows.term), halfLift);
        const __m256 scaled = _mm256_mul_ps(_mm256_cvtepi32_ps(pair), rows.inverse);
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(scaled, columns), lift));
    }
}

// Eight pixels' windows as four pairs, from the pair of the first two.
struct EdgePairs {
    __m256i pair[4];
};

template <EdgeSides Sides>
BOX_AVX2 inline EdgePairs SlidePairs(__m256i first, const std::uint16_t* entering, const std::uint16_t* leaving,
                                     int i) {
    EdgePairs pairs{{first}};
    for (int k = 1; k < 4; ++k)
        pairs.pair[k] = EdgeSlide<Sides>(pairs.pair[k - 1], EdgeTwoStep<Sides>(entering, leaving, i + 2 * k - 2));
    return pairs;
}

// The eight pixels' bytes in pixel order, unpremultiplied together (one
// division for the eight) when weighted.
template <bool Weighted, bool Fused>
BOX_AVX2_FMA inline __m256i EdgePixels8(const EdgePairs& pairs, const float* oddHalfInverses,
                                        const float* columnInverses, const EdgeRows& rows) {
    __m256i q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = EdgeQuotients<Fused>(pairs.pair[k], oddHalfInverses + 8 * k, columnInverses + 8 * k, rows);
    __m256i bytes = PackPixels(q[0], q[1], q[2], q[3]);  // per half: pixels 0 2 4 6, 1 3 5 7
    if constexpr (Weighted) bytes = UnpremultiplyPixels8(bytes);
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

BOX_AVX2 inline void StorePixels(std::uint32_t* dst, __m128i pixels, int count) {
    if (count >= 4) {
        Store(dst, pixels);
        return;
    }
    if (count >= 2) {
        StoreLow(dst, pixels);
        if (count == 3) dst[2] = static_cast<std::uint32_t>(_mm_extract_epi32(pixels, 2));
        return;
    }
    dst[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixels));
}

template <bool Weighted, EdgeSides Sides, bool Fused>
BOX_AVX2_FMA void EdgeAveragesAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                   const std::uint16_t* leaving, const float* oddHalfInverses,
                                   const float* columnInverses, float rowInverse, float rowTerm, int count) {
    if (count <= 0) return;
    const EdgeRows rows{_mm256_set1_ps(rowInverse), _mm256_set1_ps(rowTerm), _mm256_set1_ps(-0x1p23f * rowInverse)};
    const __m128i bias = _mm_set1_epi32(Fused ? kFloatBias : 0);
    // The pair of pixels 0 and 1: the window, and the window slid by the
    // first change.
    const __m128i first = _mm_add_epi32(Load(window), bias);
    const __m256i firstChange =
        _mm256_permute2x128_si256(EdgePairChange<Sides>(entering, leaving, 0), _mm256_setzero_si256(), 0x08);
    __m256i pair = EdgeSlide<Sides>(_mm256_broadcastsi128_si256(first), firstChange);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const EdgePairs pairs = SlidePairs<Sides>(pair, entering, leaving, i);
        Store256(dst + i,
                 EdgePixels8<Weighted, Fused>(pairs, oddHalfInverses + 4 * i, columnInverses + 4 * i, rows));
        pair = EdgeSlide<Sides>(pairs.pair[3], EdgeTwoStep<Sides>(entering, leaving, i + 6));
    }
    // The last one to seven pixels, and the window after the run: the low
    // or high half of the pair at the run's end.
    const int left = count - i;
    __m128i last = _mm256_castsi256_si128(pair);
    if (left > 0) {
        const EdgePairs pairs = SlidePairs<Sides>(pair, entering, leaving, i);
        const __m256i pixels =
            EdgePixels8<Weighted, Fused>(pairs, oddHalfInverses + 4 * i, columnInverses + 4 * i, rows);
        if (left > 4) {
            Store(dst + i, _mm256_castsi256_si128(pixels));
            StorePixels(dst + i + 4, _mm256_extracti128_si256(pixels, 1), left - 4);
        } else {
            StorePixels(dst + i, _mm256_castsi256_si128(pixels), left);
        }
        const __m256i end = pairs.pair[left / 2];
        last = left % 2 ? _mm256_extracti128_si256(end, 1) : _mm256_castsi256_si128(end);
    }
    Store(window, _mm_sub_epi32(last, bias));
}

}  // namespace

void BoxColumnUpdateLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                            int count) {
    UpdateColumns16<false>(sums, entering, leaving, count);
}

void BoxColumnUpdateDaLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                              int count) {
    UpdateColumns16<true>(sums, entering, leaving, count);
}

void BoxColumnUpdate32LineMmx(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                              int count) {
    UpdateColumns32<false>(sums, entering, leaving, count);
}

void BoxColumnUpdate32DaLineMmx(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                int count) {
    UpdateColumns32<true>(sums, entering, leaving, count);
}

void BoxAverageLineMmx(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                       const std::uint16_t* leaving, int n, int count) {
    Average16<false>(dst, window, entering, leaving, n, count);
}

void BoxAverageDaLineMmx(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                         const std::uint16_t* leaving, int n, int count) {
    Average16<true>(dst, window, entering, leaving, n, count);
}

void BoxAverage32LineMmx(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                         const std::uint32_t* leaving, int n, int count) {
    Average32<false>(dst, window, entering, leaving, n, count);
}

void BoxAverage32DaLineMmx(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                           const std::uint32_t* leaving, int n, int count) {
    Average32<true>(dst, window, entering, leaving, n, count);
}

void BoxColumnUpdateLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                int count) {
    UpdateColumns16Avx2<false>(sums, entering, leaving, count);
}

void BoxColumnUpdateDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count) {
    UpdateColumns16Avx2<true>(sums, entering, leaving, count);
}

void BoxColumnUpdate32LineMmxAvx2(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                  int count) {
    UpdateColumns32Avx2<false>(sums, entering, leaving, count);
}

void BoxColumnUpdate32DaLineMmxAvx2(std::uint32_t* sums, const std::uint32_t* entering,
                                    const std::uint32_t* leaving, int count) {
    UpdateColumns32Avx2<true>(sums, entering, leaving, count);
}

void BoxAverageDaLineMmxAvx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                             const std::uint16_t* leaving, int n, int count) {
    Average16Avx2<true>(dst, window, entering, leaving, n, count);
}

void BoxAverageLineMmxAvx2(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                           const std::uint16_t* leaving, int n, int count) {
    Average16Avx2<false>(dst, window, entering, leaving, n, count);
}

BoxAverageKnownWidthKernel BoxAverageKnownWidthTwinOf(BoxAverageKernel kernel) {
    if (kernel == BoxAverageLineMmxAvx2) return Average16Avx2<false>;
    if (kernel == BoxAverageDaLineMmxAvx2) return Average16Avx2<true>;
    return nullptr;
}

void BoxAverage32LineMmxAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                             const std::uint32_t* leaving, int n, int count) {
    Average32HalvesAvx2<false>(dst, window, entering, leaving, n, count);
}

void BoxAverage32DaLineMmxAvx2(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                               const std::uint32_t* leaving, int n, int count) {
    Average32HalvesAvx2<true>(dst, window, entering, leaving, n, count);
}

void BoxColumnUpdateKeepingLineMmx(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                                   std::uint32_t* kept, int count) {
    UpdateColumnsKeeping16Entry<false>(sums, entering, leaving, kept, count);
}

void BoxColumnUpdateKeepingDaLineMmx(std::uint16_t* sums, const std::uint32_t* entering,
                                     const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    UpdateColumnsKeeping16Entry<true>(sums, entering, leaving, kept, count);
}

void BoxColumnUpdateKeepingLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering,
                                       const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    UpdateColumnsKeeping16Avx2Entry<false>(sums, entering, leaving, kept, count);
}

void BoxColumnUpdateKeepingDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* entering,
                                         const std::uint32_t* leaving, std::uint32_t* kept, int count) {
    UpdateColumnsKeeping16Avx2Entry<true>(sums, entering, leaving, kept, count);
}

void BoxColumnEnterKeptRowsLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                                       std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count) {
    EnterKeptRows16Avx2<false>(sums, first, pitch, kept, keptStride, rows, count);
}

void BoxColumnEnterKeptRowsDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                                         std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count) {
    EnterKeptRows16Avx2<true>(sums, first, pitch, kept, keptStride, rows, count);
}

BoxColumnEnterKeptRowsKernel BoxColumnEnterKeptRowsTwinOf(BoxColumnUpdateKernel update, bool weighted) {
    if (update == BoxColumnUpdateLineMmxAvx2)
        return weighted ? BoxColumnEnterKeptRowsDaLineMmxAvx2 : BoxColumnEnterKeptRowsLineMmxAvx2;
    return nullptr;
}

void BoxColumnSubtractLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* leaving, int count) {
    SubtractColumns16Avx2<false>(sums, leaving, count);
}

void BoxColumnSubtractDaLineMmxAvx2(std::uint16_t* sums, const std::uint32_t* leaving, int count) {
    SubtractColumns16Avx2<true>(sums, leaving, count);
}

BoxColumnSubtractKernel BoxColumnSubtractTwinOf(BoxColumnUpdateKernel update) {
    if (update == BoxColumnUpdateLineMmxAvx2) return BoxColumnSubtractLineMmxAvx2;
    if (update == BoxColumnUpdateDaLineMmxAvx2) return BoxColumnSubtractDaLineMmxAvx2;
    return nullptr;
}

BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingTwinOf(BoxColumnUpdateKernel update, bool weighted) {
    if (update == BoxColumnUpdateLineMmxAvx2)
        return weighted ? BoxColumnUpdateKeepingDaLineMmxAvx2 : BoxColumnUpdateKeepingLineMmxAvx2;
    if (update == BoxColumnUpdateLineMmx)
        return weighted ? BoxColumnUpdateKeepingDaLineMmx : BoxColumnUpdateKeepingLineMmx;
    return nullptr;
}

namespace {

// The sums of `count` 16-bit columns (each below 2^15) from `first` on,
// eight columns a step: two columns' sums added in 16 bits before they
// widen.
BOX_AVX2 void SumColumnsAvx2(const std::uint16_t* first, int count, std::uint32_t* out) {
    __m256i sums = _mm256_setzero_si256();
    int k = AddColumnsByEights(first, count, sums);
    for (; k + 2 <= count; k += 2) {
        const __m256i two = _mm256_cvtepu16_epi32(Load(first + 4 * k));
        sums = _mm256_add_epi32(sums, two);
    }
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    if (k < count) total = _mm_add_epi32(total, _mm_cvtepu16_epi32(LoadLow(first + 4 * k)));
    Store(out, total);
}

// A null column pointer is a run of columns of zeros, never read.
template <bool Weighted, bool Fused>
BOX_AVX2_FMA void EdgeAveragesEntry(std::uint32_t* dst, std::uint32_t* window, const std::uint16_t* entering,
                                    const std::uint16_t* leaving, const float* oddHalfInverses,
                                    const float* columnInverses, float rowInverse, float rowTerm, int count) {
    if (!leaving)
        EdgeAveragesAvx2<Weighted, EdgeSides::kEntering, Fused>(dst, window, entering, leaving, oddHalfInverses,
                                                                columnInverses, rowInverse, rowTerm, count);
    else if (!entering)
        EdgeAveragesAvx2<Weighted, EdgeSides::kLeaving, Fused>(dst, window, entering, leaving, oddHalfInverses,
                                                               columnInverses, rowInverse, rowTerm, count);
    else
        EdgeAveragesAvx2<Weighted, EdgeSides::kBoth, Fused>(dst, window, entering, leaving, oddHalfInverses,
                                                            columnInverses, rowInverse, rowTerm, count);
}

}  // namespace

BoxEdgeAveragesKernel BoxEdgeAveragesTwinOf(BoxAverage32Kernel kernel, bool fused) {
    if (kernel == BoxAverage32LineMmxAvx2)
        return fused ? EdgeAveragesEntry<false, true> : EdgeAveragesEntry<false, false>;
    if (kernel == BoxAverage32DaLineMmxAvx2)
        return fused ? EdgeAveragesEntry<true, true> : EdgeAveragesEntry<true, false>;
    return nullptr;
}

BoxColumnsSumKernel BoxColumnsSumTwinOf(BoxAverage32Kernel kernel) {
    return BoxEdgeAveragesTwinOf(kernel, false) ? SumColumnsAvx2 : nullptr;
}

BoxEdgeAveragesKernel BoxEdgeAveragesTwinOf(BoxAverage32Kernel kernel) {
    return BoxEdgeAveragesTwinOf(kernel, BoxFusedMultiplyAddRuns());
}

BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsTwinOf(BoxAverage32Kernel kernel, bool fused) {
    if (kernel == BoxAverage32LineMmxAvx2)
        return fused ? AverageNarrowColumnsAvx2<false, true> : AverageNarrowColumnsAvx2<false, false>;
    if (kernel == BoxAverage32DaLineMmxAvx2)
        return fused ? AverageNarrowColumnsAvx2<true, true> : AverageNarrowColumnsAvx2<true, false>;
    return nullptr;
}

bool BoxFusedMultiplyAddRuns() {
    // The compiler's query sets FMA only where the wide registers are saved.
    static const bool fused = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return fused;
}

BoxAverageNarrowColumnsKernel BoxAverageNarrowColumnsTwinOf(BoxAverage32Kernel kernel) {
    return BoxAverageNarrowColumnsTwinOf(kernel, BoxFusedMultiplyAddRuns());
}

#else

BoxAverageKnownWidthKernel BoxAverageKnownWidthTwinOf(BoxAverageKernel) { return nullptr; }

BoxColumnUpdateKeepingKernel BoxColumnUpdateKeepingTwinOf(BoxColumnUpdateKernel, bool) { return nullptr; }

BoxColumnEnterKeptRowsKernel BoxColumnEnterKeptRowsTwinOf(BoxColumnUpdateKernel, bool) { return nullptr; }

BoxColumnSubtractKernel BoxColumnSubtractTwinOf(BoxColumnUpdateKernel) { return nullptr; }

#endif
