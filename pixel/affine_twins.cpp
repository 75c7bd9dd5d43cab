/*
 * Blends slanted source spans with SSE2 on x86-64, several pixels per round. PointRow gathers four
 * samples one by one and blends them together as packed bytes; BilinearRow mixes two samples at a
 * time in 16-bit lanes and packs the result back to bytes. The functions at the end prepare an
 * opacity register where they need one and pass a blend to one of these two loops. Positions are
 * not checked against the source, so spans must arrive already trimmed.
 */
#include "pixel/affine_twins.h"

#if defined(__x86_64__)

#include <cstddef>
#include <cstring>

#include "pixel/opacity.h"
#include "pixel/sse2_pixels.h"

using namespace sse2;

namespace {

// A 16.16 position stepping in wrap-around arithmetic.
struct Walk {
    std::uint32_t u, v, du, dv;
    Walk(int u0, int v0, int du0, int dv0)
        : u(static_cast<std::uint32_t>(u0)), v(static_cast<std::uint32_t>(v0)), du(static_cast<std::uint32_t>(du0)),
          dv(static_cast<std::uint32_t>(dv0)) {}
    void Step() {
        u += du;
        v += dv;
    }
    int Column() const { return static_cast<std::int32_t>(u) >> 16; }
    int Row() const { return static_cast<std::int32_t>(v) >> 16; }
    // The fraction is at most 255 and its widened form at most 256, so both fit a signed 16-bit
    // lane.
    short Fx() const { return static_cast<short>((u >> 8) & 255); }
    short Fy() const { return static_cast<short>((v >> 8) & 255); }
};

const std::uint32_t* Pixel(const std::uint32_t* src, int pitch, int row, int column) {
    // The row offset is in bytes and the column offset in pixels, so the column is added only
    // after the cast back.
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src) +
                                                  static_cast<std::ptrdiff_t>(row) * pitch) +
           column;
}

std::uint32_t PointSample(const std::uint32_t* src, int pitch, const Walk& w) {
    return *Pixel(src, pitch, w.Row(), w.Column());
}

short Widen(short f) { return static_cast<short>(f + (f >> 7)); }

// The bilinear samples of two pixels as 16-bit lanes (the second pixel in
// the high four lanes). The left and right neighbours of both come in one
// register each, the weights widened so that 255 counts as 256.
__m128i BilinearPair(const std::uint32_t* src, int pitch, const Walk& a, const Walk& b) {
    // Each pointer leads to a pixel and its right neighbour, which Load2 fetches together; the
    // column to the right must therefore be readable even at fraction 0.
    const std::uint32_t* ua = Pixel(src, pitch, a.Row(), a.Column());
    const std::uint32_t* ub = Pixel(src, pitch, b.Row(), b.Column());
    const std::uint32_t* la = Pixel(src, pitch, a.Row() + 1, a.Column());
    const std::uint32_t* lb = Pixel(src, pitch, b.Row() + 1, b.Column());
    const __m128i upper = _mm_unpacklo_epi64(Load2(ua), Load2(ub));  // left a, right a, left b, right b
    const __m128i lower = _mm_unpacklo_epi64(Load2(la), Load2(lb));
    // The shuffle swaps the two middle pixels, giving left a, left b, right a, right b. The low
    // half then holds both left neighbours and the high half both right ones.
    const auto lefts = [](__m128i x) { return WidenLow(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0))); };
    const auto rights = [](__m128i x) { return WidenHigh(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0))); };
    const short wxa = Widen(a.Fx()), wxb = Widen(b.Fx()), wya = Widen(a.Fy()), wyb = Widen(b.Fy());
    // _mm_set_epi16 lists the highest lane first, so b's weights come first to land in the high
    // four lanes, where b's pixels are.
    const __m128i wx = _mm_set_epi16(wxb, wxb, wxb, wxb, wxa, wxa, wxa, wxa);
    const __m128i wy = _mm_set_epi16(wyb, wyb, wyb, wyb, wya, wya, wya, wya);
    const __m128i top = MixLanes(lefts(upper), rights(upper), wx);
    const __m128i bottom = MixLanes(lefts(lower), rights(lower), wx);
    return MixLanes(top, bottom, wy);
}

// Runs pair(d lanes, S lanes) over the span two pixels at a time; a last odd
// pixel takes the pair's first half (its partner sampled again at its own
// position).
template <typename Blend>
void BilinearRow(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch,
                 Blend blend) {
    Walk w(u, v, du, dv);
    for (int i = 0; i < count; i += 2) {
        // Copied before the step, so that first and w are two successive positions.
        const Walk first = w;
        w.Step();
        const bool two = i + 1 < count;
        // An odd last pixel must not sample at w, which is one step past the span and may lie
        // outside the source.
        const __m128i s = BilinearPair(src, pitch, first, two ? w : first);
        if (two) {
            w.Step();
            Store2(dst + i, Narrow(blend(WidenLow(Load2(dst + i)), s), _mm_setzero_si128()));
        } else {
            // One pixel is loaded and stored, so the memory after the span is not touched.
            Store1(dst + i, Narrow(blend(WidenLow(Load1(dst + i)), s), _mm_setzero_si128()));
        }
    }
}

// Premultiplied s over d in lanes: colour min(255, s + floor(d (255 - sA) / 256)),
// alpha sA.
__m128i PremulOverLanes(__m128i d, __m128i s) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), AlphaLanes(s));
    // Lanes 3 and 7 hold the alphas. Clearing them in the scaled destination leaves the source
    // alpha alone in the sum.
    const __m128i colourOnly = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    // A lane can reach 510 here, which 16 bits hold; the cap at 255 comes from Narrow in
    // BilinearRow. For d = 200, s = 100 and sA = 128, the weight is 127, the scaled destination 99
    // and the sum 199.
    return _mm_add_epi16(_mm_and_si128(ScaleLanes(d, keep), colourOnly), s);
}

// The four point samples of four pixels.
template <typename Blend>
void PointRow(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch,
              Blend blend) {
    Walk w(u, v, du, dv);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t s[4];
        for (auto& sample : s) {
            sample = PointSample(src, pitch, w);
            w.Step();
        }
        __m128i samples;
        // The array is only guaranteed the alignment of its elements, so it is copied instead of
        // being read through an __m128i pointer.
        std::memcpy(&samples, s, sizeof samples);
        Store4(dst + i, blend(Load4(dst + i), samples));
    }
    // Up to three pixels remain; w already stands at the first of them. They go through the same
    // blend, one per register.
    for (; i < count; ++i, w.Step()) {
        const std::uint32_t sample = PointSample(src, pitch, w);
        Store1(dst + i, blend(Load1(dst + i), Load1(&sample)));
    }
}

}  // namespace

void CopyAffineLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                       int pitch) {
    PointRow(dst, count, src, u, v, du, dv, pitch, [](__m128i, __m128i s) { return s; });
}

void CopyAffineOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                          int pitch, int opacity) {
    const __m128i op = _mm_set1_epi16(static_cast<short>(ClampOpacity(opacity)));
    // The opacity is the same for all pixels, so both weight arguments are op. The mask clears the
    // alpha byte, giving alpha 0 as the portable kernel does.
    PointRow(dst, count, src, u, v, du, dv, pitch,
             [op](__m128i d, __m128i s) { return _mm_and_si128(MixPixels(d, s, op, op), ColourBytes()); });
}

void CopyAffineBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                               int pitch) {
    BilinearRow(dst, count, src, u, v, du, dv, pitch, [](__m128i, __m128i s) { return s; });
}

void CopyAffineBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                  int dv, int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Widened as in the portable kernel, so opacity 255 weighs 256.
    const __m128i w = _mm_set1_epi16(static_cast<short>(k + (k >> 7)));
    BilinearRow(dst, count, src, u, v, du, dv, pitch, [w](__m128i d, __m128i s) { return MixLanes(d, s, w); });
}

void PremulAlphaAffineBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                      int dv, int pitch) {
    BilinearRow(dst, count, src, u, v, du, dv, pitch, PremulOverLanes);
}

void PremulAlphaAffineBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v,
                                         int du, int dv, int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    const __m128i w = _mm_set1_epi16(static_cast<short>(k + (k >> 7)));
    // The sample's alpha is scaled with its colour before the blend, so the destination's share
    // follows the scaled alpha: alpha 200 at opacity 128 is 200 * 129 >> 8 = 100, which leaves a
    // weight of 155.
    BilinearRow(dst, count, src, u, v, du, dv, pitch,
                [w](__m128i d, __m128i s) { return PremulOverLanes(d, ScaleLanes(s, w)); });
}

#endif
