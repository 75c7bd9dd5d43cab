/*
 * Widens coordinates to 64 bits before calculating and clamps the result afterwards, so extreme
 * rectangles stop at the ends of the range.
 */
#include "ui/picture_cells.h"

#include <algorithm>
#include <limits>

#include "kernel/saturate.h"

namespace {

}  // namespace

std::int32_t CellStep(const KLibRect& cell, std::int32_t index) {
    // The width stays below 2^32 in magnitude, so its product with a 32-bit index still fits 64
    // bits.
    const std::int64_t width = static_cast<std::int64_t>(cell.right) - cell.left;
    return SaturateToInt32(width * index);
}

KLibRect ShiftRect(const KLibRect& rect, std::int32_t dx) {
    return KLibRect{SaturateToInt32(static_cast<std::int64_t>(rect.left) + dx), rect.top,
                    SaturateToInt32(static_cast<std::int64_t>(rect.right) + dx), rect.bottom};
}

std::int32_t Difference(std::int32_t a, std::int32_t b) { return SaturateToInt32(static_cast<std::int64_t>(a) - b); }

std::int32_t PositiveSpan(std::int32_t from, std::int32_t to) {
    return SaturateToInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(to) - from));
}

std::int32_t RoundUpToTile(std::int32_t length, std::int32_t tile) {
    if (tile <= 0 || length <= 0) return length;
    // Length 50 with tile 16 gives 65 / 16 = 4 tiles, hence 64.
    const std::int64_t tiles = (static_cast<std::int64_t>(length) + tile - 1) / tile;
    return SaturateToInt32(tiles * tile);
}
