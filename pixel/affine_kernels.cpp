/*
 * Draws one span of a destination row from a source picture crossed on a slanted path. A public
 * kernel prepares its opacity once, then hands a small per-pixel operation to PointSpan or
 * BilinearSpan; these choose the sampler and share the loop in Span, which steps a Walk, samples
 * the source and stores what the operation makes of the old destination pixel and the sample.
 * Nothing here checks a position against the source picture, so the trimming done by the span
 * steppers has to come first. The two Clear functions stand apart and ignore the source.
 */
#include "pixel/affine_kernels.h"

#include <cstddef>

#include "pixel/opacity.h"
#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

// The widened opacity of the bilinear opacity kernels: 128 and up gain 1.
std::uint32_t Widened(std::uint32_t k) { return k + (k >> 7); }

// A 16.16 position that steps in wrap-around arithmetic (the step past the
// last pixel may leave the 32-bit range without harm).
struct Walk {
    // Unsigned because signed overflow is undefined in C++. A negative step still works through
    // its two's complement form: du = -65536 is held as 0xFFFF0000, and adding it lowers the
    // column by exactly one.
    std::uint32_t u, v, du, dv;
    void Step() {
        u += du;
        v += dv;
    }
    // The cast back to signed makes the shift round down, so a position of -1 lies in column -1,
    // not in column 0 or 65535.
    int Column() const { return static_cast<std::int32_t>(u) >> 16; }
    int Row() const { return static_cast<std::int32_t>(v) >> 16; }
};

Walk StartWalk(int u, int v, int du, int dv) {
    // The casts are spelled out because brace initialisation rejects an implicit conversion from
    // int to unsigned.
    return {static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(du),
            static_cast<std::uint32_t>(dv)};
}

const std::uint32_t* RowAt(const std::uint32_t* src, int row, int pitch) {
    // The pitch counts bytes, hence the detour through a byte pointer. The row is widened before
    // the multiplication so that the product is not formed in int; a negative pitch works as well.
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src) +
                                                  static_cast<std::ptrdiff_t>(row) * pitch);
}

std::uint32_t PointSample(const std::uint32_t* src, const Walk& w, int pitch) {
    // Takes the pixel the position falls in without rounding; a caller that wants the nearest
    // pixel adds 32768 to u and v beforehand, as the point stepper of the span code does.
    return RowAt(src, w.Row(), pitch)[w.Column()];
}

std::uint32_t BilinearAt(const std::uint32_t* src, const Walk& w, int pitch) {
    // All four neighbours are read whatever the fractions are, so the column to the right and the
    // row below must exist even where their weight is 0.
    const std::uint32_t* upper = RowAt(src, w.Row(), pitch) + w.Column();
    const std::uint32_t* lower = RowAt(src, w.Row() + 1, pitch) + w.Column();
    // Only the upper 8 of the 16 fraction bits count: u = 0x00028040 is column 2 with fx = 128.
    return BilinearSample(upper[0], upper[1], lower[0], lower[1], (w.u >> 8) & 255, (w.v >> 8) & 255);
}

// Runs op(destination pixel, sample) over the span.
template <typename Sample, typename Op>
void Span(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch,
          Sample sample, Op op) {
    Walk w = StartWalk(u, v, du, dv);
    // The destination pixel is read before it is overwritten, also for operations that ignore it.
    for (int i = 0; i < count; ++i, w.Step()) dst[i] = op(dst[i], sample(src, w, pitch));
}

template <typename Op>
void PointSpan(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch,
               Op op) {
    Span(dst, count, src, u, v, du, dv, pitch, PointSample, op);
}

template <typename Op>
void BilinearSpan(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch,
                  Op op) {
    // The operation receives the finished mix, so the alpha it sees is interpolated from the four
    // neighbours just like the colour.
    Span(dst, count, src, u, v, du, dv, pitch, BilinearAt, op);
}

std::uint32_t KeepAlpha(std::uint32_t colour, std::uint32_t d) {
    return (colour & packed::kColour) | (d & packed::kAlpha);
}

// Straight alpha over through the over tables for the effective alpha a.
std::uint32_t OverByTables(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
    const std::uint32_t dA = AlphaOf(d);
    // Both tables take the effective alpha first and the destination alpha second, so a must stay
    // within 0..255. Mix leaves the alpha byte 0, which lets the table's alpha be ORed in. The
    // cast comes before the shift because an alpha of 128 or more moved up 24 bits would not fit a
    // signed int.
    return packed::Mix(d, s, OverWeightTable[a][dA]) | static_cast<std::uint32_t>(OverAlphaTable[a][dA]) << 24;
}

}  // namespace

std::uint32_t BilinearSample(std::uint32_t upperLeft, std::uint32_t upperRight, std::uint32_t lowerLeft,
                             std::uint32_t lowerRight, std::uint32_t fx, std::uint32_t fy) {
    // Both rows are mixed horizontally first and the two results vertically. The intermediate
    // pixels are already rounded to bytes, so changing the order could change the result;
    // BilinearPair in the SSE2 code keeps the same order. A fraction of 127 weighs 127, 128 weighs
    // 129 and 255 weighs 256.
    const std::uint32_t wx = Widened(fx);
    return LerpPixel(LerpPixel(upperLeft, upperRight, wx), LerpPixel(lowerLeft, lowerRight, wx), Widened(fy));
}

namespace portable {

void CopyAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                    int pitch) {
    // The sample replaces the whole pixel, its alpha byte included.
    PointSpan(dst, count, src, u, v, du, dv, pitch, [](std::uint32_t, std::uint32_t s) { return s; });
}

void CopyAffineDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                      int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch, [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(s, d); });
}

void CopyAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                       int pitch, int opacity) {
    // Clamped once outside the loop and captured by value. Unlike in the bilinear opacity kernels,
    // the weight is not widened, so an opacity of 255 stays 255.
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, k); });
}

void CopyAffineDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                         int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Mix gives alpha 0, so the destination's own alpha has to be put back after it.
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return KeepAlpha(packed::Mix(d, s, k), d); });
}

void CopyAffineBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                            int pitch) {
    BilinearSpan(dst, count, src, u, v, du, dv, pitch, [](std::uint32_t, std::uint32_t s) { return s; });
}

void CopyAffineBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                               int pitch, int opacity) {
    // Widening lets full opacity reach a weight of 256, where the mix is the sample itself; an
    // opacity of 100 stays 100 and 200 becomes 201.
    const std::uint32_t w = Widened(ClampOpacity(opacity));
    BilinearSpan(dst, count, src, u, v, du, dv, pitch,
                 [w](std::uint32_t d, std::uint32_t s) { return LerpPixel(d, s, w); });
}

void OpaqueOverAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                          int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch, [](std::uint32_t, std::uint32_t s) { return s | packed::kAlpha; });
}

void OpaqueOverAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                             int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The opacity alone serves as the effective alpha, so a source pixel with alpha 0 still
    // contributes its colour.
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return OverByTables(d, s, k); });
}

void AlphaAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                     int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s)); });
}

void AlphaAffineDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                       int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(packed::Mix(d, s, AlphaOf(s)), d); });
}

void AlphaAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                        int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The product is formed before the shift: alpha 128 at opacity 128 gives 64. Two values of 255
    // give 65025 >> 8 = 254, so this kernel at opacity 255 does not quite equal AlphaAffineLine.
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s) * k >> 8); });
}

void AlphaAffineDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                          int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch, [k](std::uint32_t d, std::uint32_t s) {
        return KeepAlpha(packed::Mix(d, s, AlphaOf(s) * k >> 8), d);
    });
}

void AlphaOverAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                         int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [](std::uint32_t d, std::uint32_t s) { return OverByTables(d, s, AlphaOf(s)); });
}

void AlphaOverAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                            int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The scaled alpha is at most 254, so it stays a valid first index of the over tables.
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return OverByTables(d, s, AlphaOf(s) * k >> 8); });
}

void PremulAlphaAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                           int pitch) {
    // The pixel function already takes destination and sample in the order Span passes them, so it
    // needs no lambda.
    PointSpan(dst, count, src, u, v, du, dv, pitch, PremulAlphaPixel);
}

void PremulAlphaAffineDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                             int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch, PremulAlphaDaPixel);
}

void PremulAlphaAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                              int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, k); });
}

void PremulAlphaAffineDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                                int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaDaOpaPixel(d, s, k); });
}

void PremulAlphaAffineBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                   int dv, int pitch) {
    // Colour and alpha are interpolated with the same weights, so a mix of premultiplied
    // neighbours is itself premultiplied and can go straight into the blend.
    BilinearSpan(dst, count, src, u, v, du, dv, pitch, PremulAlphaPixel);
}

void PremulAlphaAffineBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                      int dv, int pitch, int opacity) {
    // The widened opacity reaches 256, so PremulAlphaOpaPixel gets a wider range here than the
    // 0..255 of the point kernel.
    const std::uint32_t w = Widened(ClampOpacity(opacity));
    BilinearSpan(dst, count, src, u, v, du, dv, pitch,
                 [w](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, w); });
}

void PremulAlphaOverAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                               int pitch) {
    PointSpan(dst, count, src, u, v, du, dv, pitch, PremulAlphaOverPixel);
}

void PremulAlphaOverAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                  int dv, int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOverOpaPixel(d, s, k); });
}

void AlphaPremulOverAffineLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                               int pitch) {
    // The samples are straight alpha; the pixel function does the premultiplying, so the source
    // must not be premultiplied beforehand.
    PointSpan(dst, count, src, u, v, du, dv, pitch, AlphaPremulOverPixel);
}

void AlphaPremulOverAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                  int dv, int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch,
              [k](std::uint32_t d, std::uint32_t s) { return AlphaPremulOverOpaPixel(d, s, k); });
}

void OpaquePremulOverAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                   int dv, int pitch, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointSpan(dst, count, src, u, v, du, dv, pitch, [k](std::uint32_t d, std::uint32_t s) {
        // The opacity and its complement share out 255: k = 200 leaves 55 for the destination. The
        // clamp keeps 255 - k from wrapping below 0 in unsigned arithmetic. The source alpha is
        // masked off so that only colour bits reach the blend.
        return PremulColorOverPixel(d, k, 255 - k, s & packed::kColour);
    });
}

}  // namespace portable

// The unused parameters keep the signature of the other kernels, so this can be called in their
// place. The source pointer is never read and the position may lie anywhere.
void ClearAffineLine(std::uint32_t* dst, int count, const std::uint32_t*, int, int, int, int, int) {
    for (int i = 0; i < count; ++i) dst[i] = 0;
}

void ClearAffineOpaLine(std::uint32_t* dst, int count, const std::uint32_t*, int, int, int, int, int, int) {
    for (int i = 0; i < count; ++i) dst[i] = 0;
}
