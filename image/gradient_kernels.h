// Vertical two-colour gradients laid over 32-bit straight-alpha pixels
// through a coverage: the colouring of the image effector, and of the glyph
// outlines, shadows and gradient text the font maker draws.
//
// Colours are 0xAARRGGBB words. Each channel of row y (alpha included) runs
// from the top colour at row 0 toward the bottom one in 8.8 fixed point,
// (bottom - top) x 256 / height per row. A pixel of coverage m takes the row
// colour over itself at weight sa = up(colour alpha) x m / 256 (up(x) = x + 1
// for x > 0) by the straight-alpha over rule in 8-bit fixed point; a pixel
// whose resulting alpha would be 0 stays as it is.
//
// The rectangle is width x height pixels from `destination`, rows `pitch`
// bytes apart; width or height below 1 draws nothing. The kernels touch only
// their arguments, so several threads may run them on separate areas.
#pragma once

#include <cstdint>

// Coverage from a mask of width x height bytes, rows one after another;
// pixels of mask byte 0 are skipped.
void BlendMaskGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                        std::int32_t width, std::int32_t height, std::uint32_t topColour, std::uint32_t bottomColour);

// Coverage from the alpha bytes of width x height source pixels, rows one
// after another; pixels of source alpha 0, and rows whose colour has alpha 0,
// are skipped.
void BlendMaskGradient32(std::uint32_t* destination, std::int32_t pitch, const std::uint32_t* source,
                         std::int32_t width, std::int32_t height, std::uint32_t topColour,
                         std::uint32_t bottomColour);

// Coverage from a mask as BlendMaskGradient8 takes it, rows whose colour has
// alpha 0 skipped as BlendMaskGradient32 skips them: BlendMaskGradient32 of
// source pixels whose alpha bytes are the mask.
void BlendCoverageGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                            std::int32_t width, std::int32_t height, std::uint32_t topColour,
                            std::uint32_t bottomColour);

// Full coverage over the whole rectangle.
void BlendGradient(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::uint32_t topColour, std::uint32_t bottomColour);
