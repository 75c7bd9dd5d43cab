/*
 * Keeps the running sums of a sliding box and turns them into pixels, four interleaved channels at
 * a time. The column update adds one row's channels and subtracts another's; the average reads
 * those column sums, writes a row of pixels and slides a window sum along it. Two templates hold
 * the arithmetic, and the portable functions fix their sum width and their plain or alpha-weighted
 * form. The global functions of the same names go through g_pixelKernels instead. Column sums must
 * be up to date before a row is averaged from them.
 */
#include "pixel/box_kernels.h"

#include <cstdint>

#include "pixel/kernel_table.h"
#include "pixel/pixel_tables.h"

namespace {

using ChannelsOf = void (*)(std::uint32_t pixel, std::uint32_t out[4]);

// The leaving pixels go through the same channel function as the entering ones, so what is
// subtracted is exactly what was once added. This holds only if the leaving row still has the
// values it entered with.
template <typename Sum>
void UpdateColumns(Sum* sums, const std::uint32_t* entering, const std::uint32_t* leaving, int count,
                   ChannelsOf channels) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t in[4], out[4];
        channels(entering[i], in);
        channels(leaving[i], out);
        // The unsigned arithmetic may wrap midway, yet the narrowed result is right as long as the
        // true sum fits Sum: 10 + 5 - 12 leaves 3.
        for (int c = 0; c < 4; ++c) sums[4 * i + c] = static_cast<Sum>(sums[4 * i + c] + in[c] - out[c]);
    }
}

// Before the first pixel, the window must already hold the full sum of that pixel's box. Both
// column pointers are read for each of the count pixels, the last included, so both need count
// readable columns.
template <typename Sum, typename Average, typename Assemble>
void AverageRow(std::uint32_t* dst, Sum* window, const Sum* entering, const Sum* leaving, int n, int count,
                Average average, Assemble assemble) {
    if (count <= 0) return;
    Sum s[4] = {window[0], window[1], window[2], window[3]};
    for (int i = 0; i < count; ++i) {
        std::uint32_t averages[4];
        for (int c = 0; c < 4; ++c) averages[c] = average(s[c], static_cast<std::uint32_t>(n));
        dst[i] = assemble(averages);
        // Sliding comes after the write, so pixel i never sees its own change: a window of 500 is
        // averaged first, then becomes 500 + 30 - 80 = 450 for pixel i + 1.
        for (int c = 0; c < 4; ++c) s[c] = static_cast<Sum>(s[c] + entering[4 * i + c] - leaving[4 * i + c]);
    }
    // The stored window belongs to the pixel after the last one written, so another call can carry
    // on along the row from there.
    for (int c = 0; c < 4; ++c) window[c] = s[c];
}

}  // namespace

namespace box_blur {

// Nothing is masked here: an average above 255 would spill into the next channel's byte.
std::uint32_t PlainPixel(const std::uint32_t averages[4]) {
    return averages[0] | averages[1] << 8 | averages[2] << 16 | averages[3] << 24;
}

std::uint32_t UnpremultipliedPixel(const std::uint32_t averages[4]) {
    const std::uint32_t a = averages[3];
    // The averaged alpha picks the row and each averaged colour indexes it, so all four must be
    // below 256; alpha itself is stored unchanged.
    const std::uint8_t* row = UnpremultiplyTable[a];
    return row[averages[0]] | static_cast<std::uint32_t>(row[averages[1]]) << 8 |
           static_cast<std::uint32_t>(row[averages[2]]) << 16 | a << 24;
}

}  // namespace box_blur

namespace portable {

void BoxColumnUpdateLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                         int count) {
    UpdateColumns(sums, entering, leaving, count, box_blur::Channels);
}

void BoxColumnUpdateDaLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count) {
    UpdateColumns(sums, entering, leaving, count, box_blur::WeightedChannels);
}

void BoxColumnUpdate32Line(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count) {
    UpdateColumns(sums, entering, leaving, count, box_blur::Channels);
}

void BoxColumnUpdate32DaLine(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                             int count) {
    UpdateColumns(sums, entering, leaving, count, box_blur::WeightedChannels);
}

// For n up to 255 the rounded sum fits 16 bits: 255 * 255 + 127 = 65152. With n = 9 and nine
// channels of 255, (2295 + 4) * 7281 / 65536 truncates to 255.
void BoxAverageLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                    const std::uint16_t* leaving, int n, int count) {
    AverageRow(dst, window, entering, leaving, n, count, box_blur::Average16, box_blur::PlainPixel);
}

void BoxAverageDaLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                      const std::uint16_t* leaving, int n, int count) {
    AverageRow(dst, window, entering, leaving, n, count, box_blur::Average16, box_blur::UnpremultipliedPixel);
}

// Even at n = 2^24 the largest sum plus n / 2 is 4286578688, still below 2^32, so the rounding
// cannot wrap.
void BoxAverage32Line(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                      const std::uint32_t* leaving, int n, int count) {
    AverageRow(dst, window, entering, leaving, n, count, box_blur::Average32, box_blur::PlainPixel);
}

void BoxAverage32DaLine(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                        const std::uint32_t* leaving, int n, int count) {
    AverageRow(dst, window, entering, leaving, n, count, box_blur::Average32, box_blur::UnpremultipliedPixel);
}

}  // namespace portable

// The table entry must not be this forwarder itself, or the call would recurse without end; the
// portable routine of the same name is a separate function.
void BoxColumnUpdateLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving, int count) {
    g_pixelKernels.BoxColumnUpdateLine(sums, entering, leaving, count);
}

void BoxColumnUpdateDaLine(std::uint16_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count) {
    g_pixelKernels.BoxColumnUpdateDaLine(sums, entering, leaving, count);
}

void BoxColumnUpdate32Line(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                           int count) {
    g_pixelKernels.BoxColumnUpdate32Line(sums, entering, leaving, count);
}

void BoxColumnUpdate32DaLine(std::uint32_t* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                             int count) {
    g_pixelKernels.BoxColumnUpdate32DaLine(sums, entering, leaving, count);
}

void BoxAverageLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                    const std::uint16_t* leaving, int n, int count) {
    g_pixelKernels.BoxAverageLine(dst, window, entering, leaving, n, count);
}

void BoxAverageDaLine(std::uint32_t* dst, std::uint16_t* window, const std::uint16_t* entering,
                      const std::uint16_t* leaving, int n, int count) {
    g_pixelKernels.BoxAverageDaLine(dst, window, entering, leaving, n, count);
}

void BoxAverage32Line(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                      const std::uint32_t* leaving, int n, int count) {
    g_pixelKernels.BoxAverage32Line(dst, window, entering, leaving, n, count);
}

void BoxAverage32DaLine(std::uint32_t* dst, std::uint32_t* window, const std::uint32_t* entering,
                        const std::uint32_t* leaving, int n, int count) {
    g_pixelKernels.BoxAverage32DaLine(dst, window, entering, leaving, n, count);
}
