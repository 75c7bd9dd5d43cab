// The SSE2 forms of the blit rows: four pixels at a time in 16-bit lanes,
// each lane computing exactly the portable form's arithmetic; and AVX2 forms
// of the busiest (the two alpha rows the page draws most, for standing
// pictures and the message window, and the opacity row), eight pixels at a
// time, each 128-bit half worked as the SSE2 form works it.
#include "image/blt_rows.h"

#if defined(__x86_64__)

#include "pixel/avx2_pixels.h"
#include "pixel/sse2_pixels.h"

using namespace sse2;

namespace {

// Per lane min(255, floor(s * u / 256) + floor(d * v / 256)): the products
// stay below 65536, the sum below 512, and narrowing saturates it.
inline __m128i HighByteLanes(__m128i s, __m128i u, __m128i d, __m128i v) {
    return _mm_adds_epu16(ScaleLanes(s, u), ScaleLanes(d, v));
}

// The source weight per lane: floor(a * op / 256), op where a is 255.
inline __m128i OpacityWeightLanes(__m128i alpha, __m128i opacity) {
    const __m128i opaque = _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255));
    return Select(opaque, opacity, ScaleLanes(alpha, opacity));
}

// One block of ArgbRow: where the source is opaque it is copied whole,
// where transparent the destination stays, elsewhere the mix with the
// colour bytes only. Whole opaque blocks are stored without reading the
// destination.
void ArgbRow(std::uint32_t* dst, const std::uint32_t* src, int count, int) {
    const __m128i k256 = _mm_set1_epi16(256);
    auto block = [k256](__m128i d, __m128i s) {
        const __m128i sl = WidenLow(s);
        const __m128i sh = WidenHigh(s);
        const __m128i al = AlphaLanes(sl);
        const __m128i ah = AlphaLanes(sh);
        const __m128i mixed =
            _mm_and_si128(Narrow(HighByteLanes(sl, al, WidenLow(d), _mm_sub_epi16(k256, al)),
                                 HighByteLanes(sh, ah, WidenHigh(d), _mm_sub_epi16(k256, ah))),
                          ColourBytes());
        return Select(OpaqueMask(s), s, Select(TransparentMask(s), d, mixed));
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load4(src + i);
        if (AllSet(TransparentMask(s))) continue;
        Store4(dst + i, AllSet(OpaqueMask(s)) ? s : block(Load4(dst + i), s));
    }
    if (i < count) ForEachBlock(dst + i, src + i, count - i, block, AllTransparent{});
}

void ArgbOpaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i k255 = _mm_set1_epi16(255);
    ForEachBlock(
        dst, src, count,
        [op, k255](__m128i d, __m128i s) {
            const __m128i sl = WidenLow(s);
            const __m128i sh = WidenHigh(s);
            const __m128i wl = OpacityWeightLanes(AlphaLanes(sl), op);
            const __m128i wh = OpacityWeightLanes(AlphaLanes(sh), op);
            const __m128i mixed =
                _mm_and_si128(Narrow(HighByteLanes(sl, wl, WidenLow(d), _mm_sub_epi16(k255, wl)),
                                     HighByteLanes(sh, wh, WidenHigh(d), _mm_sub_epi16(k255, wh))),
                              ColourBytes());
            return Select(TransparentMask(s), d, mixed);
        },
        AllTransparent{});
}

// d + 2 * floor((s - d) * op / 512) per byte: the signed high product with
// op * 128 is that floor exactly; narrowing clamps to 0..255.
inline __m128i LaneMixLanes(__m128i d, __m128i s, __m128i op128) {
    const __m128i half = _mm_mulhi_epi16(_mm_sub_epi16(s, d), op128);
    return _mm_add_epi16(d, _mm_add_epi16(half, half));
}

void XrgbOpaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op128 = _mm_set1_epi16(static_cast<short>(opacity * 128));
    ForEachBlock(
        dst, src, count,
        [op128](__m128i d, __m128i s) {
            return Narrow(LaneMixLanes(WidenLow(d), WidenLow(s), op128),
                          LaneMixLanes(WidenHigh(d), WidenHigh(s), op128));
        },
        Never{});
}

// min(255, floor(s * op / 256) + floor(d * 255 / 256)) per byte, in bytes:
// floor(d * 255 / 256) is d - 1 above 0 and 0 at 0, a saturating
// subtraction of 1; floor(s * op / 256) is the unsigned high product of
// s * 256 (the byte moved to the lane's high half) with op; their sum
// saturates at 255.
void XrgbAddRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i one = _mm_set1_epi8(1);
    ForEachBlock(
        dst, src, count,
        [op, one](__m128i d, __m128i s) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i scaled = _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, s), op),
                                                    _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, s), op));
            return _mm_and_si128(_mm_adds_epu8(scaled, _mm_subs_epu8(d, one)), ColourBytes());
        },
        Never{});
}

void ArgbAddRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i k255 = _mm_set1_epi16(255);
    ForEachBlock(
        dst, src, count,
        [op, k255](__m128i d, __m128i s) {
            const __m128i sl = WidenLow(s);
            const __m128i sh = WidenHigh(s);
            const __m128i mixed =
                _mm_and_si128(Narrow(HighByteLanes(sl, OpacityWeightLanes(AlphaLanes(sl), op), WidenLow(d), k255),
                                     HighByteLanes(sh, OpacityWeightLanes(AlphaLanes(sh), op), WidenHigh(d), k255)),
                              ColourBytes());
            return Select(TransparentMask(s), d, mixed);
        },
        AllTransparent{});
}

// floor(x * y / 255) per 16-bit lane for x, y in 0..255, as
// (p + 1 + (p >> 8)) >> 8 with p = x * y; lanes holding 0 stay 0, so it
// also works on 32-bit lanes whose values are below 256.
inline __m128i Mul255(__m128i x, __m128i y) {
    const __m128i p = _mm_mullo_epi16(x, y);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(1)), _mm_srli_epi16(p, 8)), 8);
}

// floor(255 * n / total) per 32-bit lane (n <= total <= 255, total >= 1):
// a float quotient of such integers is never rounded up to the next whole
// number, so truncating it is exact.
inline __m128i Share255(__m128i n, __m128 total) {
    const __m128i scaled = _mm_mullo_epi16(n, _mm_set1_epi32(255));
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(scaled), total));
}

// A per-pixel weight (32-bit lanes below 256) in the three colour lanes of
// its pixel, as bytes.
inline __m128i ColourWeightBytes(__m128i w) {
    return _mm_or_si128(w, _mm_or_si128(_mm_slli_epi32(w, 8), _mm_slli_epi32(w, 16)));
}

// The over rule for four pixels with source weights a (32-bit lanes):
// t = mul(d.a, 255 - a), A = a + t; colour mul(255a/A, s) + mul(255t/A, d)
// and alpha A, or the colour kept (alpha 0) where A is 0.
inline __m128i OverPixels(__m128i d, __m128i s, __m128i a) {
    const __m128i k255 = _mm_set1_epi32(255);
    const __m128i t = Mul255(_mm_srli_epi32(d, 24), _mm_sub_epi32(k255, a));
    const __m128i total = _mm_add_epi32(a, t);
    const __m128 divisor = _mm_cvtepi32_ps(_mm_max_epi16(total, _mm_set1_epi32(1)));
    const __m128i ws = ColourWeightBytes(Share255(a, divisor));
    const __m128i wd = ColourWeightBytes(Share255(t, divisor));
    const __m128i low = _mm_add_epi16(Mul255(WidenLow(ws), WidenLow(s)), Mul255(WidenLow(wd), WidenLow(d)));
    const __m128i high = _mm_add_epi16(Mul255(WidenHigh(ws), WidenHigh(s)), Mul255(WidenHigh(wd), WidenHigh(d)));
    const __m128i mixed = _mm_or_si128(_mm_and_si128(Narrow(low, high), ColourBytes()), _mm_slli_epi32(total, 24));
    return Select(_mm_cmpeq_epi32(total, _mm_setzero_si128()), _mm_and_si128(d, ColourBytes()), mixed);
}

void ArgbDaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int) {
    ForEachBlock(
        dst, src, count, [](__m128i d, __m128i s) { return OverPixels(d, s, _mm_srli_epi32(s, 24)); },
        AllTransparent{});
}

void ArgbDaOpaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi32(opacity);
    ForEachBlock(
        dst, src, count,
        [op](__m128i d, __m128i s) { return OverPixels(d, s, Mul255(op, _mm_srli_epi32(s, 24))); },
        AllTransparent{});
}

void XrgbDaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int) {
    ForEachBlock(dst, src, count, [](__m128i, __m128i s) { return _mm_or_si128(s, AlphaBytes()); }, Never{});
}

void XrgbDaOpaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi32(opacity);
    ForEachBlock(dst, src, count, [op](__m128i d, __m128i s) { return OverPixels(d, s, op); }, Never{});
}


// The AVX2 forms. ----------------------------------------------------------

PIXEL_AVX2 inline __m256i ColourBytes8() { return _mm256_set1_epi32(0x00FFFFFF); }

PIXEL_AVX2 inline __m256i HighByteLanes8(__m256i s, __m256i u, __m256i d, __m256i v) {
    return _mm256_adds_epu16(avx2::ScaleLanes(s, u), avx2::ScaleLanes(d, v));
}

PIXEL_AVX2 inline __m256i OpacityWeightLanes8(__m256i alpha, __m256i opacity, __m256i k255) {
    return avx2::Select(_mm256_cmpeq_epi16(alpha, k255), opacity, avx2::ScaleLanes(alpha, opacity));
}

PIXEL_AVX2 void ArgbRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    using namespace avx2;
    const __m256i k256 = _mm256_set1_epi16(256);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load8(src + i);
        const __m256i transparent = TransparentMask(s);
        if (AllSet(transparent)) continue;
        const __m256i opaque = OpaqueMask(s);
        if (AllSet(opaque)) {
            Store8(dst + i, s);
            continue;
        }
        const __m256i d = Load8(dst + i);
        const __m256i sl = WidenLow(s);
        const __m256i sh = WidenHigh(s);
        const __m256i al = AlphaLanes(sl);
        const __m256i ah = AlphaLanes(sh);
        const __m256i mixed =
            _mm256_and_si256(Narrow(HighByteLanes8(sl, al, WidenLow(d), _mm256_sub_epi16(k256, al)),
                                    HighByteLanes8(sh, ah, WidenHigh(d), _mm256_sub_epi16(k256, ah))),
                             ColourBytes8());
        Store8(dst + i, Select(opaque, s, Select(transparent, d, mixed)));
    }
    if (i < count) ArgbRow(dst + i, src + i, count - i, opacity);
}

PIXEL_AVX2 void ArgbOpaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    using namespace avx2;
    const __m256i op = _mm256_set1_epi16(static_cast<short>(opacity));
    const __m256i k255 = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load8(src + i);
        const __m256i transparent = TransparentMask(s);
        if (AllSet(transparent)) continue;
        const __m256i d = Load8(dst + i);
        const __m256i sl = WidenLow(s);
        const __m256i sh = WidenHigh(s);
        const __m256i wl = OpacityWeightLanes8(AlphaLanes(sl), op, k255);
        const __m256i wh = OpacityWeightLanes8(AlphaLanes(sh), op, k255);
        const __m256i mixed =
            _mm256_and_si256(Narrow(HighByteLanes8(sl, wl, WidenLow(d), _mm256_sub_epi16(k255, wl)),
                                    HighByteLanes8(sh, wh, WidenHigh(d), _mm256_sub_epi16(k255, wh))),
                             ColourBytes8());
        Store8(dst + i, Select(transparent, d, mixed));
    }
    if (i < count) ArgbOpaRow(dst + i, src + i, count - i, opacity);
}

constexpr BltRowSet kSse2Rows{ArgbRow,   ArgbOpaRow,   XrgbOpaRow, XrgbAddRow,  ArgbAddRow,
                              ArgbDaRow, ArgbDaOpaRow, XrgbDaRow,  XrgbDaOpaRow};

// The opacity row's mix on four pixels, then a saturating add of `added`.
inline __m128i MixAddPixels(__m128i d, __m128i s, __m128i op128, __m128i added) {
    return _mm_adds_epu8(Narrow(LaneMixLanes(WidenLow(d), WidenLow(s), op128),
                                LaneMixLanes(WidenHigh(d), WidenHigh(s), op128)),
                         added);
}

void MixAddRow(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity, std::uint32_t added) {
    const __m128i op128 = _mm_set1_epi16(static_cast<short>(opacity * 128));
    const __m128i constant = _mm_set1_epi32(static_cast<int>(added));
    ForEachBlock(
        dst, src, count,
        [op128, constant](__m128i d, __m128i s) { return MixAddPixels(d, s, op128, constant); }, Never{});
}

void AddRow(std::uint32_t* dst, int count, std::uint32_t added) {
    const __m128i constant = _mm_set1_epi32(static_cast<int>(added));
    // The row is its own source: the block ignores it.
    ForEachBlock(
        dst, dst, count, [constant](__m128i d, __m128i) { return _mm_adds_epu8(d, constant); }, Never{});
}

constexpr MixAddRows kSse2MixAddRows{MixAddRow, AddRow};

// The AVX2 forms: 16-bit lanes within each 128-bit half, as the SSE2 forms.
PIXEL_AVX2 inline __m256i LaneMixLanes8(__m256i d, __m256i s, __m256i op128) {
    const __m256i half = _mm256_mulhi_epi16(_mm256_sub_epi16(s, d), op128);
    return _mm256_add_epi16(d, _mm256_add_epi16(half, half));
}

PIXEL_AVX2 inline __m256i MixAddPixels8(__m256i d, __m256i s, __m256i op128, __m256i added) {
    return _mm256_adds_epu8(avx2::Narrow(LaneMixLanes8(avx2::WidenLow(d), avx2::WidenLow(s), op128),
                                         LaneMixLanes8(avx2::WidenHigh(d), avx2::WidenHigh(s), op128)),
                            added);
}

// Eight pixels at a time, the rest (fewer than eight) by the SSE2 form.
PIXEL_AVX2 void MixAddRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity,
                              std::uint32_t added) {
    const __m256i op128 = _mm256_set1_epi16(static_cast<short>(opacity * 128));
    const __m256i constant = _mm256_set1_epi32(static_cast<int>(added));
    int i = 0;
    for (; i + 8 <= count; i += 8)
        avx2::Store8(dst + i, MixAddPixels8(avx2::Load8(dst + i), avx2::Load8(src + i), op128, constant));
    if (i < count) MixAddRow(dst + i, src + i, count - i, opacity, added);
}

PIXEL_AVX2 void AddRowAvx2(std::uint32_t* dst, int count, std::uint32_t added) {
    const __m256i constant = _mm256_set1_epi32(static_cast<int>(added));
    int i = 0;
    for (; i + 8 <= count; i += 8) avx2::Store8(dst + i, _mm256_adds_epu8(avx2::Load8(dst + i), constant));
    if (i < count) AddRow(dst + i, count - i, added);
}

PIXEL_AVX2 void XrgbOpaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    MixAddRowAvx2(dst, src, count, opacity, 0);
}

constexpr BltRowSet kAvx2Rows{ArgbRowAvx2, ArgbOpaRowAvx2, XrgbOpaRowAvx2, XrgbAddRow,  ArgbAddRow,
                              ArgbDaRow,   ArgbDaOpaRow,   XrgbDaRow,      XrgbDaOpaRow};
constexpr MixAddRows kAvx2MixAddRows{MixAddRowAvx2, AddRowAvx2};

}  // namespace

const BltRowSet* Sse2BltRows() { return &kSse2Rows; }
const BltRowSet* Avx2BltRows() { return &kAvx2Rows; }
const MixAddRows* Sse2MixAddRows() { return &kSse2MixAddRows; }
const MixAddRows* Avx2MixAddRows() { return &kAvx2MixAddRows; }

#else

const BltRowSet* Sse2BltRows() { return nullptr; }
const BltRowSet* Avx2BltRows() { return nullptr; }
const MixAddRows* Sse2MixAddRows() { return nullptr; }
const MixAddRows* Avx2MixAddRows() { return nullptr; }

#endif
