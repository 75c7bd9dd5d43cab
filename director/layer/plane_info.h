// The placement of one display plane or standing picture, as a page's
// "plane_info" node gives it: position, opacity and zoom.
#pragma once

#include <cstdint>

struct IKCDBNode;

// Zoom factors are in 1/4096 units (4096 = 100 %). y counts from the bottom
// edge of the screen: 0 puts the picture's bottom edge on the screen's.
struct PlaneInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t alpha = 255;  // the low 8 bits are the opacity
    std::int32_t zoomX = 4096;
    std::int32_t zoomY = 4096;

    friend bool operator==(const PlaneInfo&, const PlaneInfo&) = default;
};

inline constexpr std::int32_t kPlaneZoomOne = 4096;

// Fills *out (when not null) from a "plane_info" node: the defaults, then
// "pos" (x, y) and "zoom" (x, y) from integer arrays and "alpha" (its low 8
// bits) from an integer. A value of another kind, or absent (or a null node),
// keeps the default; a one-element array gives 0 for its second field. 0.
std::int32_t ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out);
