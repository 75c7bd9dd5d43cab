#include "pixel/alpha_blend_twins.h"

#if defined(__x86_64__)

#include "pixel/avx2_pixels.h"
#include "pixel/opacity.h"
#include "pixel/pixel_tables.h"
#include "pixel/sse2_pixels.h"

namespace {

using namespace sse2;

// Every byte mixed towards the source by the source pixel's own alpha.
__m128i MixByOwnAlpha(__m128i d, __m128i s) {
    const __m128i low = WidenLow(s);
    const __m128i high = WidenHigh(s);
    return Narrow(MixLanes(WidenLow(d), low, AlphaLanes(low)), MixLanes(WidenHigh(d), high, AlphaLanes(high)));
}

__m128i AlphaPairs(__m128i d, __m128i s) {
    const __m128i opaquePairs = BothOfPair(OpaqueMask(s));
    if (AllSet(opaquePairs)) return s;
    const __m128i transparentPairs = BothOfPair(TransparentMask(s));
    if (AllSet(transparentPairs)) return d;
    return Select(opaquePairs, s, Select(transparentPairs, d, MixByOwnAlpha(d, s)));
}

__m128i AlphaSingle(__m128i d, __m128i s) { return Select(OpaqueMask(s), s, MixByOwnAlpha(d, s)); }

// The weight of a single pixel at an opacity: the high half of the 64-bit
// product of the whole pixel and the opacity.
__m128i SinglePixelWeight(__m128i s, std::uint32_t opacity) {
    const std::uint64_t pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
    return _mm_set1_epi16(static_cast<short>(pixel * opacity >> 32));
}

// The 16-bit weights of four pixels, w0..w3, as the lanes of the low pair
// and of the high pair.
struct PairWeights {
    __m128i low;
    __m128i high;
};

PairWeights WeightsOf(const int (&w)[4]) {
    return {_mm_set_epi16(static_cast<short>(w[1]), static_cast<short>(w[1]), static_cast<short>(w[1]),
                          static_cast<short>(w[1]), static_cast<short>(w[0]), static_cast<short>(w[0]),
                          static_cast<short>(w[0]), static_cast<short>(w[0])),
            _mm_set_epi16(static_cast<short>(w[3]), static_cast<short>(w[3]), static_cast<short>(w[3]),
                          static_cast<short>(w[3]), static_cast<short>(w[2]), static_cast<short>(w[2]),
                          static_cast<short>(w[2]), static_cast<short>(w[2]))};
}

// sA * 256 + dA of each pixel: the index into the over tables.
void OverIndices(__m128i d, __m128i s, int (&index)[4]) {
    const __m128i sourceRows = _mm_srli_epi32(_mm_and_si128(s, AlphaBytes()), 16);
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_or_si128(sourceRows, _mm_srli_epi32(d, 24)));
    for (int i = 0; i < 4; ++i) index[i] = lanes[i];
}

// A group's alpha: 255 - floor((255 - sA) * (255 - dA) / 256), in the alpha
// byte of each pixel.
__m128i GroupOverAlpha(__m128i d, __m128i s) {
    const __m128i full = _mm_set1_epi32(255);
    const __m128i sourceLeft = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
    const __m128i destinationLeft = _mm_sub_epi32(full, _mm_srli_epi32(d, 24));
    // Both factors and their product fit the low 16 bits of each 32-bit lane.
    const __m128i uncovered = _mm_srli_epi32(_mm_mullo_epi16(sourceLeft, destinationLeft), 8);
    return _mm_slli_epi32(_mm_sub_epi32(full, uncovered), 24);
}

__m128i AlphaOverPairs(__m128i d, __m128i s) {
    const __m128i opaquePairs = BothOfPair(OpaqueMask(s));
    if (AllSet(opaquePairs)) return s;
    const __m128i transparentPairs = BothOfPair(TransparentMask(s));
    if (AllSet(transparentPairs)) return d;
    int index[4];
    OverIndices(d, s, index);
    const std::uint8_t* weights = &OverWeightTable[0][0];
    const PairWeights w = WeightsOf({weights[index[0]], weights[index[1]], weights[index[2]], weights[index[3]]});
    const __m128i colour = _mm_and_si128(MixPixels(d, s, w.low, w.high), ColourBytes());
    const __m128i over = _mm_or_si128(colour, GroupOverAlpha(d, s));
    return Select(opaquePairs, s, Select(transparentPairs, d, over));
}

__m128i AlphaOverSingle(__m128i d, __m128i s) {
    int index[4];
    OverIndices(d, s, index);
    const __m128i w = _mm_set1_epi16(static_cast<short>((&OverWeightTable[0][0])[index[0]]));
    const __m128i colour = _mm_and_si128(MixPixels(d, s, w, w), ColourBytes());
    const std::uint32_t alpha = (&OverAlphaTable[0][0])[index[0]];
    return _mm_or_si128(colour, _mm_cvtsi32_si128(static_cast<int>(alpha << 24)));
}

// The mix by an opaque source's weight 255 in bytes, the destination alpha
// kept: a colour byte d + floor((s - d) * 255 / 256) is s - 1 where s > d
// and s elsewhere, so s less min(s - d, 1) in saturating bytes; in the
// alpha byte s is 255 and 255 - d saturates to no less, so s less min(s - d,
// 255) there leaves d.
constexpr int kOpaqueStepBytes = static_cast<int>(0xFF010101u);

__m128i MixByOpaqueKeepingAlpha(__m128i d, __m128i s) {
    return _mm_subs_epu8(s, _mm_min_epu8(_mm_subs_epu8(s, d), _mm_set1_epi32(kOpaqueStepBytes)));
}

// The colour mixed by the source's own alpha, the destination alpha kept. A
// transparent source leaves the destination as it is, so blocks of
// transparent pixels are passed by; blocks of opaque ones take the byte form.
__m128i AlphaKeepingAlpha(__m128i d, __m128i s) {
    if (AllSet(TransparentMask(s))) return d;
    if (AllSet(OpaqueMask(s))) return MixByOpaqueKeepingAlpha(d, s);
    return Select(AlphaBytes(), d, MixByOwnAlpha(d, s));
}

// Eight pixels at a time.
PIXEL_AVX2 __m256i MixByOwnAlpha8(__m256i d, __m256i s) {
    const __m256i low = avx2::WidenLow(s);
    const __m256i high = avx2::WidenHigh(s);
    return avx2::Narrow(avx2::MixLanes(avx2::WidenLow(d), low, avx2::AlphaLanes(low)),
                        avx2::MixLanes(avx2::WidenHigh(d), high, avx2::AlphaLanes(high)));
}

struct AlphaPairs8 {
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i opaquePairs = avx2::BothOfPair(avx2::OpaqueMask(s));
        if (avx2::AllSet(opaquePairs)) return s;
        const __m256i transparentPairs = avx2::BothOfPair(avx2::TransparentMask(s));
        if (avx2::AllSet(transparentPairs)) return d;
        return avx2::Select(opaquePairs, s, avx2::Select(transparentPairs, d, MixByOwnAlpha8(d, s)));
    }
};

PIXEL_AVX2 __m256i MixByOpaqueKeepingAlpha8(__m256i d, __m256i s) {
    return _mm256_subs_epu8(s, _mm256_min_epu8(_mm256_subs_epu8(s, d), _mm256_set1_epi32(kOpaqueStepBytes)));
}

// Eight pixels of the destination-alpha blend, by what their sources hold:
// one test of the alpha bytes tells opaque blocks (mixed in bytes) and
// transparent ones (passed by: they leave the destination as it is) from
// the rest.
PIXEL_AVX2 inline void AlphaKeepingAlphaBlock8(std::uint32_t* dst, const std::uint32_t* src) {
    const __m256i s = avx2::Load8(src);
    const __m256i alphas = avx2::AlphaBytes();
    if (_mm256_testc_si256(s, alphas)) {
        const __m256i d = avx2::Load8(dst);
        avx2::Store8(dst, MixByOpaqueKeepingAlpha8(d, s));
    } else if (!_mm256_testz_si256(s, alphas)) {
        const __m256i d = avx2::Load8(dst);
        avx2::Store8(dst, avx2::Select(alphas, d, MixByOwnAlpha8(d, s)));
    }
}

// Groups of the opacity blend, four pairs at a time: w = floor(sA * op / 256),
// transparent pairs left alone.
struct AlphaOpaPairs8 {
    short k;
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i transparentPairs = avx2::BothOfPair(avx2::TransparentMask(s));
        if (avx2::AllSet(transparentPairs)) return d;
        const __m256i op = _mm256_set1_epi16(k);
        const __m256i low = avx2::WidenLow(s);
        const __m256i high = avx2::WidenHigh(s);
        const __m256i mixed =
            avx2::Narrow(avx2::MixLanes(avx2::WidenLow(d), low, avx2::ScaleLanes(avx2::AlphaLanes(low), op)),
                         avx2::MixLanes(avx2::WidenHigh(d), high, avx2::ScaleLanes(avx2::AlphaLanes(high), op)));
        return avx2::Select(transparentPairs, d, mixed);
    }
};

PIXEL_AVX2 void AlphaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    avx2::ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 4, AlphaPairs8{},
                           avx2::AllTransparent8{}, AlphaPairs, AlphaSingle, AllTransparent{});
}

// Blocks of two or four pixels of the destination-alpha blend, transparent
// blocks passed by (they leave the destination as it is).
void AlphaKeepingAlpha4(std::uint32_t* dst, const std::uint32_t* src) {
    const __m128i s = Load4(src);
    if (!AllTransparent{}(s)) Store4(dst, AlphaKeepingAlpha(Load4(dst), s));
}
void AlphaKeepingAlpha2(std::uint32_t* dst, const std::uint32_t* src) {
    const __m128i s = Load2(src);
    if (!AllTransparent{}(s)) Store2(dst, AlphaKeepingAlpha(Load2(dst), s));
}

// Every pixel's result is its own, however the row is cut, so the order
// of the work shows only where a destination overlaps its source further
// along. Rows apart (or the same row) go from the left, as the memory
// prefetchers like best: single pixels until the blocks of eight start on a
// 32-byte boundary of the destination (no block then straddles two cache
// lines), eight pixels at a time, then the rest through the right-to-left
// steps below.
PIXEL_AVX2 void AlphaKeepingAlphaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    int i = count;
    if (count > 8 && (dst == src || dst + count <= src || src + count <= dst)) {
        int first = 0;
        for (; first < 7 && reinterpret_cast<std::uintptr_t>(dst + first) % 32 != 0; ++first)
            Store1(dst + first, AlphaKeepingAlpha(Load1(dst + first), Load1(src + first)));
        for (; first + 8 <= count; first += 8) AlphaKeepingAlphaBlock8(dst + first, src + first);
        // What is left, from `first` on, goes as a row of its own.
        dst += first;
        src += first;
        i = count - first;
    }
    for (; i >= 8; i -= 8) AlphaKeepingAlphaBlock8(dst + i - 8, src + i - 8);
    avx2::LeaveWideCode();
    if (i >= 4) {
        i -= 4;
        AlphaKeepingAlpha4(dst + i, src + i);
    }
    if (i >= 2) {
        i -= 2;
        AlphaKeepingAlpha2(dst + i, src + i);
    }
    if (i == 1) Store1(dst, AlphaKeepingAlpha(Load1(dst), Load1(src)));
}

}  // namespace

void AlphaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) { AlphaRowAvx2(dst, src, count); }

void AlphaDaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    AlphaKeepingAlphaRowAvx2(dst, src, count);
}

void AlphaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 4, AlphaPairs, AlphaSingle,
                     AllTransparent{});
}

namespace {

// The pair and single-pixel steps of the opacity blend.
struct AlphaOpaPairs {
    __m128i op;
    __m128i operator()(__m128i d, __m128i s) const {
        const __m128i transparentPairs = BothOfPair(TransparentMask(s));
        if (AllSet(transparentPairs)) return d;
        const __m128i low = WidenLow(s);
        const __m128i high = WidenHigh(s);
        const __m128i mixed = Narrow(MixLanes(WidenLow(d), low, ScaleLanes(AlphaLanes(low), op)),
                                     MixLanes(WidenHigh(d), high, ScaleLanes(AlphaLanes(high), op)));
        return Select(transparentPairs, d, mixed);
    }
};

struct AlphaOpaSingle {
    std::uint32_t k;
    __m128i operator()(__m128i d, __m128i s) const {
        const __m128i w = SinglePixelWeight(s, k);
        return MixPixels(d, s, w, w);
    }
};

PIXEL_AVX2 void AlphaOpaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t k) {
    avx2::ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 2,
                           AlphaOpaPairs8{static_cast<short>(k)}, avx2::AllTransparent8{},
                           AlphaOpaPairs{_mm_set1_epi16(static_cast<short>(k))}, AlphaOpaSingle{k},
                           AllTransparent{});
}

}  // namespace

void AlphaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 2,
                     AlphaOpaPairs{_mm_set1_epi16(static_cast<short>(k))}, AlphaOpaSingle{k}, AllTransparent{});
}

void AlphaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    AlphaOpaRowAvx2(dst, src, count, ClampOpacity(opacity));
}

void AlphaDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // From the right: four pixels at a time, then two, then one.
    int i = count;
    for (; i >= 4; i -= 4) AlphaKeepingAlpha4(dst + i - 4, src + i - 4);
    if (i >= 2) {
        i -= 2;
        AlphaKeepingAlpha2(dst + i, src + i);
    }
    if (i == 1) Store1(dst, AlphaKeepingAlpha(Load1(dst), Load1(src)));
}

void AlphaOverLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // No alignment pixel: the phases are taken as if the row were aligned.
    ForEachPairPhase(dst, src, count, 0, 1, AlphaOverPairs, AlphaOverSingle, AllTransparent{});
}

#endif
