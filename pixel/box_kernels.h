// The row kernels of the box blur. Sums are kept per column in the pixel's
// byte order (blue, green, red, alpha): four 16-bit sums per column for
// boxes below 256 pixels, four 32-bit sums up to 2^24.
//
// Column update (sums, entering row, leaving row, count): for each of count
// columns, add the channels of the entering pixel and subtract those of the
// leaving one (16-bit sums wrap modulo 65536).
//
// Average (destination, window sums, entering column sums, leaving column
// sums, n, count): for each of count pixels, write the average of the window
// sums over n pixels, then add the entering column's sums and subtract the
// leaving column's (both advance one column per pixel); the window sums end
// up slid across the row. A count of 0 or below changes nothing.
//
// Averages: with h = n / 2, 16-bit sums give floor((s + h) * floor(65536 / n)
// / 65536), 32-bit sums floor((s + h) / n). The Da kernels weigh each colour
// byte c of a pixel with alpha a as floor(c * (a + a / 128) / 256) when it
// enters or leaves a sum, and un-premultiply the averaged colour by the
// averaged alpha through UnpremultiplyTable.
#pragma once

#include <cstdint>

#include "pixel/pixel_tables.h"

namespace portable {

void BoxColumnUpdateLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                         int count);
void BoxColumnUpdateDaLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count);
void BoxColumnUpdate32Line(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count);
void BoxColumnUpdate32DaLine(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                             int count);
void BoxAverageLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                    const std::uint16_t* leaving, int n, int count);
void BoxAverageDaLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                      const std::uint16_t* leaving, int n, int count);
void BoxAverage32Line(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                      const std::uint32_t* leaving, int n, int count);
void BoxAverage32DaLine(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                        const std::uint32_t* leaving, int n, int count);

}  // namespace portable

// The per-pixel forms the kernels and the blur's edge pixels share.
namespace box_blur {

// A pixel's four channels as they enter a sum: as they are, or with the
// colour weighted by alpha.
inline void Channels(std::uint32_t pixel, std::uint32_t out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = pixel >> (8 * c) & 0xFF;
}

inline void WeightedChannels(std::uint32_t pixel, std::uint32_t out[4]) {
    const std::uint32_t a = pixel >> 24;
    const std::uint32_t weight = a + (a >> 7);
    for (int c = 0; c < 3; ++c) out[c] = (pixel >> (8 * c) & 0xFF) * weight >> 8;
    out[3] = a;
}

// A pixel as it enters the weighted sums, packed back to bytes (each
// channel stays below 256).
inline std::uint32_t WeightedPixel(std::uint32_t pixel) {
    std::uint32_t channels[4];
    WeightedChannels(pixel, channels);
    return channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
}

// The average of one channel sum over n pixels.
inline std::uint32_t Average16(std::uint32_t sum, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(sum + n / 2) * (65536 / n)) >> 16);
}

inline std::uint32_t Average32(std::uint32_t sum, std::uint32_t n) { return (sum + n / 2) / n; }

// Average32 in float, for windows of columns x rows pixels where n, their
// product, is at most 4096, as the SIMD passes take it at a row's edges:
// 1 / n as the float product of 1 / columns and 1 / rows (each rounded to
// float), and the quotient of s + n / 2 (below 2^20, a whole float) as its
// float product with that plus 2^-13, truncated. The three roundings of
// the inverse and the product's put the product within 2^-14 of the
// quotient (below 256); the lift of 2^-13 raises a whole quotient computed
// a hair low, while one that is not whole lies at least 1 / n (2^-12) below
// the next whole number.
inline float EdgeInverse(float columnInverse, float rowInverse) { return columnInverse * rowInverse; }
inline std::uint32_t EdgeQuotient(std::uint32_t biasedSum, float inverse) {
    return static_cast<std::uint32_t>(static_cast<float>(biasedSum) * inverse + 1.0f / 8192);
}

// The same quotient with nothing of a pixel's own made again when the row
// count changes: the sum s itself (below 2^20) times 1 / rows, rounded,
// then times 1 / columns plus a lift, truncated. The lift stands for
// n / 2 over n, 1 / 2, less 1 / (2 n) where n is odd: half 1 / columns
// where the columns are odd (a pixel's part, kept for the pass) times
// -1 / rows where the rows are odd (the row's part, 0 for even rows), plus
// 1 / 2 and the 2^-13 that raises a whole quotient computed a hair low.
// The roundings of the two inverses, of the scaled sum and of the product
// stay within 2^-14 of the quotient, those of the lift within 2^-24, so a
// quotient that is not whole (at least 1 / n, 2^-12, below the next whole
// number) never reaches it. Exact for every such n and s, as is the form
// with the lift's and the quotient's product and sum each fused.
inline float EdgeOddHalfInverse(std::uint32_t columns, float columnInverse) {
    return columns % 2 ? 0.5f * columnInverse : 0.0f;
}
inline float EdgeRowTerm(std::uint32_t rows, float rowInverse) { return rows % 2 ? -rowInverse : 0.0f; }
inline float EdgeLift(float oddHalfInverse, float rowTerm) {
    return oddHalfInverse * rowTerm + (0.5f + 1.0f / 8192);
}
inline std::uint32_t EdgeScaledQuotient(std::uint32_t sum, float rowInverse, float columnInverse, float lift) {
    const float scaled = static_cast<float>(sum) * rowInverse;
    return static_cast<std::uint32_t>(scaled * columnInverse + lift);
}

// Assembles the output pixel from the four channel averages (blue first),
// or un-premultiplies the colour by the alpha average.
std::uint32_t PlainPixel(const std::uint32_t averages[4]);
std::uint32_t UnpremultipliedPixel(const std::uint32_t averages[4]);

// A pixel of averaged bytes (the colour premultiplied) through
// UnpremultiplyTable. Its rows for alpha 255 and 0 are the colour itself and
// 0, which most pixels of a picture with alpha take without the lookups.
inline std::uint32_t UnpremultipliedBytes(std::uint32_t averaged) {
    const std::uint32_t alpha = averaged >> 24;
    if (alpha == 255) return averaged;
    if (alpha == 0) return 0;
    const std::uint8_t* row = UnpremultiplyTable[alpha];
    return row[averaged & 0xFF] | static_cast<std::uint32_t>(row[averaged >> 8 & 0xFF]) << 8 |
           static_cast<std::uint32_t>(row[averaged >> 16 & 0xFF]) << 16 | (averaged & 0xFF000000u);
}

}  // namespace box_blur

// Forwarding entry points: each calls whatever routine its kernel-table
// entry holds.
void BoxColumnUpdateLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving, int count);
void BoxColumnUpdateDaLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count);
void BoxColumnUpdate32Line(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count);
void BoxColumnUpdate32DaLine(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                             int count);
void BoxAverageLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                    const std::uint16_t* leaving, int n, int count);
void BoxAverageDaLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                      const std::uint16_t* leaving, int n, int count);
void BoxAverage32Line(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                      const std::uint32_t* leaving, int n, int count);
void BoxAverage32DaLine(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                        const std::uint32_t* leaving, int n, int count);
