// A picture as the pixel library sees it: 32-bit pixels 0xAARRGGBB (bytes
// blue, green, red, alpha), rows pitch bytes apart. The view owns nothing.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

// A rectangle of pixels; right and bottom are exclusive. A rectangle whose
// right lies left of its left (or bottom above its top) is inverted.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct PixelView {
    std::uint32_t* pixels = nullptr;  // first pixel of the top row
    std::int32_t pitch = 0;           // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Picture adjustments through the kernel table. Each works on the part of
    // its rectangle that lies in the picture (nothing when that is empty).
    //
    // Swaps the rectangle's rows top + k and bottom - 1 - k; an odd middle row
    // stays.
    void FlipVertical(const PixelRect* rect) const;
    // Reverses the columns of each row of the rectangle.
    void Mirror(const PixelRect* rect) const;
    void Grey(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const;
    // Levels with gamma on straight (ApplyLevels) or premultiplied
    // (ApplyLevelsPm) pixels; the identity record changes nothing and builds
    // no table.
    void ApplyLevels(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     const LevelsParams* params) const;
    void ApplyLevelsPm(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                       const LevelsParams* params) const;
    // The whole picture premultiplied by, or divided by, its alpha.
    void Unpremultiply() const;
    void Premultiply() const;
};
