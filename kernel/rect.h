// A point, a size and a rectangle in whole pixels, shared by the job tree,
// the pictures and the sprites. Rectangles exclude their right and bottom
// edges.
#pragma once

#include <cstdint>

struct KLibPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct KLibSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct KLibRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// out = {max of the lefts, max of the tops, min of the rights, min of the
// bottoms}. True when that is not empty (left < right and top < bottom);
// otherwise out becomes {0, 0, 0, 0} and the result is false. out may be a
// or b.
bool RectIntersect(KLibRect& out, const KLibRect& a, const KLibRect& b);

// Whether every pixel of inner lies in outer: its edges on or within outer's.
bool RectInside(const KLibRect& inner, const KLibRect& outer);

// The smallest rectangle holding both: the smaller lefts and tops, the larger
// rights and bottoms (empty rectangles count as their corners do).
KLibRect RectUnion(const KLibRect& a, const KLibRect& b);
