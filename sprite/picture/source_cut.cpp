/*
 * Cuts a requested source rectangle to its picture and carries the same cut over to the
 * destination. CutToPicture comes first and records the surviving part as fractions of the
 * request; CutBox or CutQuad then applies those fractions to a box or a four-cornered shape.
 * Coordinates computed in double return to 32 bits through TruncCoordinate.
 */
#include "sprite/picture/source_cut.h"

#include <cmath>
#include <limits>

// The cut is written only on success. For a request from -10 to 30 on a picture 20 wide, the
// inside is 0 to 20, left is 10 / 40 = 0.25 and right is 30 / 40 = 0.75.
bool CutToPicture(const KLibRect& rect, const KLibSize& picture, SourceCut& cut) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
    KLibRect inside;
    if (!RectIntersect(inside, rect, KLibRect{0, 0, picture.width, picture.height})) return false;
    const double width = static_cast<double>(rect.right) - rect.left;
    const double height = static_cast<double>(rect.bottom) - rect.top;
    cut.source = inside;
    cut.left = (static_cast<double>(inside.left) - rect.left) / width;
    cut.right = (static_cast<double>(inside.right) - rect.left) / width;
    cut.top = (static_cast<double>(inside.top) - rect.top) / height;
    cut.bottom = (static_cast<double>(inside.bottom) - rect.top) / height;
    return true;
}

std::int32_t TruncCoordinate(double value) {
    if (std::isnan(value)) return 0;
    // Converting a double outside the 32-bit range to an integer is undefined in C++, so both
    // limits are tested before the cast.
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

namespace {

std::int32_t Rounded(double value) { return TruncCoordinate(std::floor(value + 0.5)); }

}  // namespace

KLibRect CutBox(const SourceCut& cut, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    if (cut.IsWhole()) {
        return KLibRect{x, y, TruncCoordinate(static_cast<double>(x) + width),
                        TruncCoordinate(static_cast<double>(y) + height)};
    }
    // With left 0.25 and right 0.75, a box at x = 100 of width 80 becomes 120 to 160.
    return KLibRect{Rounded(x + cut.left * width), Rounded(y + cut.top * height), Rounded(x + cut.right * width),
                    Rounded(y + cut.bottom * height)};
}

void CutQuad(const SourceCut& cut, const QuadCorners& quad, KLibPoint out[4]) {
    // An uncut shape skips the weighting, whose floating-point error could push a corner below a
    // whole number and lose a pixel in the truncation.
    if (cut.IsWhole()) {
        for (int k = 0; k < 4; ++k) out[k] = KLibPoint{TruncCoordinate(quad.x[k]), TruncCoordinate(quad.y[k])};
        return;
    }
    const double us[4] = {cut.left, cut.right, cut.left, cut.right};
    const double vs[4] = {cut.top, cut.top, cut.bottom, cut.bottom};
    for (int k = 0; k < 4; ++k) {
        const double u = us[k];
        const double v = vs[k];
        const double wTL = (1.0 - u) * (1.0 - v);
        const double wTR = u * (1.0 - v);
        const double wBL = (1.0 - u) * v;
        const double wBR = u * v;
        out[k].x = TruncCoordinate(wTL * quad.x[0] + wTR * quad.x[1] + wBL * quad.x[2] + wBR * quad.x[3]);
        out[k].y = TruncCoordinate(wTL * quad.y[0] + wTR * quad.y[1] + wBL * quad.y[2] + wBR * quad.y[3]);
    }
}
