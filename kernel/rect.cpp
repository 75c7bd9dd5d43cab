/*
 * Computes overlap, containment and union of rectangles purely by comparing their edges.
 */
#include "kernel/rect.h"

#include <algorithm>

bool RectIntersect(KLibRect& out, const KLibRect& a, const KLibRect& b) {
    // Finished before out is written, since out may alias an input. Spans 0 to 10 and 10 to 20
    // meet at 10 to 10, which counts as empty.
    const KLibRect meet{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                        std::min(a.bottom, b.bottom)};
    if (meet.left < meet.right && meet.top < meet.bottom) {
        out = meet;
        return true;
    }
    out = KLibRect{};
    return false;
}

bool RectInside(const KLibRect& inner, const KLibRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

KLibRect RectUnion(const KLibRect& a, const KLibRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
