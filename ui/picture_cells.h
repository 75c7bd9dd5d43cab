// Rectangle arithmetic of the picture buttons, whose rectangles come from
// the pictures' info trees and so may be empty, inverted or far outside the
// picture: every result saturates to the 32-bit range instead of overflowing.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

// The distance from cell 0 to cell `index` of a strip whose cells are as wide
// as `cell`.
std::int32_t CellStep(const KLibRect& cell, std::int32_t index);
// The rectangle moved right by dx.
KLibRect ShiftRect(const KLibRect& rect, std::int32_t dx);
// a - b.
std::int32_t Difference(std::int32_t a, std::int32_t b);
// to - from, or 0 when that is negative.
std::int32_t PositiveSpan(std::int32_t from, std::int32_t to);
// The length rounded up to a whole multiple of the tile; a tile of zero or
// negative length, or a length below 1, leaves it as it is.
std::int32_t RoundUpToTile(std::int32_t length, std::int32_t tile);
