// Source rectangles that reach outside their picture (a negative cell, a
// layer rectangle past the edge, a frame part larger than the picture) are
// cut to the picture before a blit; the part inside is drawn where it would
// have landed, the destination cut in the same proportion.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

struct SourceCut {
    KLibRect source;  // the part inside the picture
    // Where its edges lie in the requested rectangle, as fractions of its
    // width and height (0 ... 1).
    double left = 0.0;
    double top = 0.0;
    double right = 1.0;
    double bottom = 1.0;

    bool IsWhole() const { return left == 0.0 && top == 0.0 && right == 1.0 && bottom == 1.0; }
};

// False when the rectangle is empty or nothing of it lies inside the picture.
bool CutToPicture(const KLibRect& rect, const KLibSize& picture, SourceCut& cut);

// The box at (x, y) of the given size cut in the cut's proportion, corners
// rounded to whole pixels.
KLibRect CutBox(const SourceCut& cut, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// Corners top-left, top-right, bottom-left, bottom-right of a four-cornered
// shape, and the same shape cut in the cut's proportion (bilinear, which is
// exact for a parallelogram), each corner truncated toward zero.
struct QuadCorners {
    double x[4];
    double y[4];
};
void CutQuad(const SourceCut& cut, const QuadCorners& quad, KLibPoint out[4]);

// A coordinate truncated toward zero and saturated to the 32-bit range (NaN
// gives 0).
std::int32_t TruncCoordinate(double value);
