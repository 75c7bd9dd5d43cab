/*
 * Builds a resized copy of a picture by walking the destination pixels and mapping each one to a
 * block of source pixels. ResampleBg checks its arguments, makes the destination and derives the
 * block bounds with BlockEdge; BlockMean then averages a block that holds pixels, and an empty one
 * is replaced by a single source pixel. Pixels are handled as 32-bit words with one channel per
 * byte.
 */
#include "sprite/picture/resample_bg.h"

#include <cstdint>

#include "image/bg_helpers.h"
#include "kernel/ref_ptr.h"

namespace {

// floor(i * length / parts) for 0 <= i <= parts.
std::int64_t BlockEdge(std::int64_t i, std::int64_t length, std::int64_t parts) { return i * length / parts; }

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast to 32-bit
// pixels.
const std::uint32_t* Row(IKBg& picture, std::int64_t y) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(picture.GetPixels());
    return reinterpret_cast<const std::uint32_t*>(first + y * picture.GetPitch());
}

std::uint32_t* MutableRow(IKBg& picture, std::int64_t y) {
    auto* first = reinterpret_cast<std::uint8_t*>(picture.GetPixels());
    return reinterpret_cast<std::uint32_t*>(first + y * picture.GetPitch());
}

// The per-byte mean of the block; byte 3 only when `withAlpha`, else 0.
std::uint32_t BlockMean(IKBg& source, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                        bool withAlpha) {
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint32_t* row = Row(source, y);
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint32_t pixel = row[x];
            sums[0] += pixel & 0xFF;
            sums[1] += (pixel >> 8) & 0xFF;
            sums[2] += (pixel >> 16) & 0xFF;
            sums[3] += pixel >> 24;
        }
    }
    // The caller passes only blocks with x1 > x0 and y1 > y0, so n is at least 1 and the divisions
    // below are defined.
    const std::uint64_t n = static_cast<std::uint64_t>((x1 - x0) * (y1 - y0));
    std::uint32_t result = static_cast<std::uint32_t>(sums[0] / n) | static_cast<std::uint32_t>(sums[1] / n) << 8 |
                           static_cast<std::uint32_t>(sums[2] / n) << 16;
    if (withAlpha) result |= static_cast<std::uint32_t>(sums[3] / n) << 24;
    return result;
}

}  // namespace

HRESULT ResampleBg(IKBg* source, const KLibSize* size, IKBg** out) {
    if (!source || !size || !out) return E_FAIL;
    const KLibSize extent = *source->GetExtent();
    if (extent.width < 1 || extent.height < 1 || !source->GetPixels()) return E_FAIL;
    ref_ptr<IKBg> destination;
    if (FAILED(CreateBg(destination, size->width, size->height, source->HasAlpha(), false))) return E_FAIL;

    const bool withAlpha = destination->HasAlpha();
    const std::int64_t sw = extent.width;
    const std::int64_t sh = extent.height;
    const std::int64_t w = size->width;
    const std::int64_t h = size->height;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t y0 = BlockEdge(y, sh, h);
        // This row's end is the next row's start, so blocks neither overlap nor leave gaps: 5
        // source rows into 2 give 0 to 2 and 2 to 5.
        const std::int64_t y1 = BlockEdge(y + 1, sh, h);
        std::uint32_t* target = MutableRow(*destination, y);
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t x0 = BlockEdge(x, sw, w);
            const std::int64_t x1 = BlockEdge(x + 1, sw, w);
            // Enlarging 2 columns to 4 gives the edges 0, 0, 1, 1, 2: column 0 has an empty block
            // and copies source column 0, column 1 averages the block 0 to 1. One empty axis is
            // enough to copy, even when the other spans several pixels.
            if (x1 == x0 || y1 == y0) {
                target[x] = Row(*source, y0)[x0];
            } else {
                target[x] = BlockMean(*source, x0, x1, y0, y1, withAlpha);
            }
        }
    }
    return destination.CopyTo(out);
}
