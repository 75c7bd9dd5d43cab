/*
 * Supplies the unscaled rows as plain one-pixel loops and picks, on each request, between them and
 * the SSE2 or AVX2 sets. The feature word is tested first and the AVX2 answer second, so clearing
 * the SSE2 flag brings back the portable rows even on an AVX2 processor. The portable loops also
 * define the bytes the SIMD forms must reproduce, so a change to the arithmetic has to be made in
 * both.
 */
#include "image/blt_rows.h"

#include "image/blt_pixels.h"
#include "image/blt_weights.h"
#include "pixel/cpu_features.h"
#include "platform/system/cpu.h"

using namespace blt;

namespace {

void ArgbRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        // An opaque pixel keeps its byte 3 of 255, whereas a mixed one ends with byte 3 at 0.
        if (a == 255) {
            d[i] = s[i];
        } else if (a != 0) {
            d[i] = HighByteMix(s[i], a, d[i], 256 - a);
        }
    }
}

void ArgbOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    const WeightCache& weights = NormalWeights(static_cast<std::uint32_t>(opacity));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        // Transparent pixels are skipped, not mixed at weight 0, because the mix would clear byte
        // 3.
        if (a != 0) d[i] = HighByteMix(s[i], weights.source[a], d[i], weights.dest[a]);
    }
}

void XrgbOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = LaneMixPixel(d[i], s[i], static_cast<std::uint32_t>(opacity));
}

void XrgbAddRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    // Even at opacity 0 the row changes: non-zero colour bytes drop by 1 and byte 3 becomes 0.
    for (int i = 0; i < n; ++i) d[i] = HighByteMix(s[i], static_cast<std::uint32_t>(opacity), d[i], 255);
}

void ArgbAddRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    const WeightCache& weights = AdditiveWeights(static_cast<std::uint32_t>(opacity));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = s[i] >> 24;
        if (a != 0) d[i] = HighByteMix(s[i], weights.source[a], d[i], weights.dest[a]);
    }
}

void ArgbDaRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], s[i] >> 24);
}

void ArgbDaOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], BlendMul(static_cast<std::uint32_t>(opacity), s[i] >> 24));
}

void XrgbDaRow(std::uint32_t* d, const std::uint32_t* s, int n, int) {
    for (int i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
}

void XrgbDaOpaRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity) {
    // The opacity stands in for the source alpha, so byte 3 of the source is not used.
    for (int i = 0; i < n; ++i) d[i] = OverPixel(d[i], s[i], static_cast<std::uint32_t>(opacity));
}

// The entries follow the field order of BltRowSet. They all have the same signature, so the
// compiler would not notice two swapped.
constexpr BltRowSet kPortableRows{ArgbRow,   ArgbOpaRow, XrgbOpaRow,   XrgbAddRow,  ArgbAddRow,
                                  ArgbDaRow, ArgbDaOpaRow, XrgbDaRow, XrgbDaOpaRow};

// Each byte plus the same byte of `added`, at most 255.
std::uint32_t AddBytes(std::uint32_t d, std::uint32_t added) {
    std::uint32_t sum = 0;
    for (int b = 0; b < 4; ++b) {
        // Summing byte by byte stops a carry from reaching the next channel: 240 + 32 gives 255
        // and leaves its neighbour alone.
        const std::uint32_t byte = ByteOf(d, b) + ByteOf(added, b);
        sum |= (byte > 255 ? 255 : byte) << (8 * b);
    }
    return sum;
}

void MixAddRow(std::uint32_t* d, const std::uint32_t* s, int n, int opacity, std::uint32_t added) {
    // The mix is clamped before `added` goes on, and both steps cover byte 3 as well.
    for (int i = 0; i < n; ++i) d[i] = AddBytes(LaneMixPixel(d[i], s[i], static_cast<std::uint32_t>(opacity)), added);
}

void AddRow(std::uint32_t* d, int n, std::uint32_t added) {
    for (int i = 0; i < n; ++i) d[i] = AddBytes(d[i], added);
}

constexpr MixAddRows kPortableMixAddRows{MixAddRow, AddRow};

// Read once: the blits ask for their rows on every call.
bool RowsUseAvx2() {
    // The null test comes first, so the processor is asked only where AVX2 rows were built.
    static const bool avx2 = Avx2BltRows() != nullptr && platform::SupportsAvx2();
    return avx2;
}

}  // namespace

const BltRowSet& PortableBltRows() { return kPortableRows; }

// The flag word is read on each call, so a change to it takes effect at the next request for rows.
bool PictureBltUsesSse2() { return Sse2BltRows() && (CpuFeatureFlags & kCpuSse2) != 0; }

const BltRowSet& ChosenBltRows() {
    if (!PictureBltUsesSse2()) return kPortableRows;
    return RowsUseAvx2() ? *Avx2BltRows() : *Sse2BltRows();
}

const MixAddRows& PortableMixAddRows() { return kPortableMixAddRows; }

const MixAddRows& ChosenMixAddRows() {
    if (!PictureBltUsesSse2() || !Sse2MixAddRows()) return kPortableMixAddRows;
    // RowsUseAvx2 tests only Avx2BltRows for null; that covers this set too, as both are built
    // under the same condition.
    return RowsUseAvx2() ? *Avx2MixAddRows() : *Sse2MixAddRows();
}
