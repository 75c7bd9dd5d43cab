#include "ui/picture_cells.h"

#include <algorithm>
#include <limits>

namespace {

std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t CellStep(const KLibRect& cell, std::int32_t index) {
    const std::int64_t width = static_cast<std::int64_t>(cell.right) - cell.left;
    return Saturate(width * index);
}

KLibRect ShiftRect(const KLibRect& rect, std::int32_t dx) {
    return KLibRect{Saturate(static_cast<std::int64_t>(rect.left) + dx), rect.top,
                    Saturate(static_cast<std::int64_t>(rect.right) + dx), rect.bottom};
}

std::int32_t Difference(std::int32_t a, std::int32_t b) { return Saturate(static_cast<std::int64_t>(a) - b); }

std::int32_t PositiveSpan(std::int32_t from, std::int32_t to) {
    return Saturate(std::max<std::int64_t>(0, static_cast<std::int64_t>(to) - from));
}

std::int32_t RoundUpToTile(std::int32_t length, std::int32_t tile) {
    if (tile <= 0 || length <= 0) return length;
    const std::int64_t tiles = (static_cast<std::int64_t>(length) + tile - 1) / tile;
    return Saturate(tiles * tile);
}
