// The largest picture a file may declare. Every reader of picture data (the
// codecs, the alpha maps) refuses a larger one before it allocates anything of
// that size, so a header alone never makes the engine reserve gigabytes.
//
// Each side is limited to 32767 pixels: the 16.16 fixed-point positions of the
// scaled blits hold up to there. The pixel block (4 bytes per pixel) is
// limited to 2^28 bytes, far above any picture the game draws.
#pragma once

#include <cstdint>

inline constexpr std::int64_t kPictureSideMax = 32767;
inline constexpr std::uint64_t kPictureBytesMax = std::uint64_t{1} << 28;

// True when a picture of width x height pixels of 4 bytes is within the limits.
// Takes 64-bit values so that header fields of any width compare without wrapping.
constexpr bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kPictureSideMax && height <= kPictureSideMax &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 <= kPictureBytesMax;
}
