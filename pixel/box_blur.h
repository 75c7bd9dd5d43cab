// The in-place box blur: every pixel of a target rectangle becomes the
// average of the pixels of a box of offsets around it that lie in the
// picture. Column sums slide down one row per row and a window sum slides
// across one column per pixel, so the cost per pixel does not grow with the
// box. Target rows are kept in a ring, as they entered the sums, until they
// leave them, so finished rows go straight to the picture while every read
// sees the picture as it was.
#pragma once

#include <cstdint>

#include "pixel/pixel_view.h"

// Kernel sets: the channels averaged as they are, or the colour weighted by
// alpha (a transparent pixel lends no colour).
enum BoxKernelSet : std::int32_t { kBoxPlain = 0, kBoxAlphaWeighted = 1 };

// Clips the target to the picture (false when nothing is left), orders the
// box and stretches it to hold its centre (an edge that points the wrong way
// reaches nothing on that side), answers false for the box of the pixel
// alone and true, untouched, for a box of 2^24 pixels or more; otherwise
// runs the 16-bit pass below 256 box pixels, the 32-bit pass from there.
// False also when its working memory cannot be had (the picture untouched).
bool BoxBlurDriver(const PixelView& view, PixelRect target, PixelRect box, std::int32_t kernelSet);

// The passes, on a target inside the picture and a box that holds its
// centre (16-bit sums need a box below 256 pixels); false, untouched, when
// their memory cannot be had.
bool BoxBlurSmall(const PixelView& view, const PixelRect* target, const PixelRect* box);
bool BoxBlurLarge(const PixelView& view, const PixelRect* target, const PixelRect* box);
bool BoxBlurSmallDa(const PixelView& view, const PixelRect* target, const PixelRect* box);
bool BoxBlurLargeDa(const PixelView& view, const PixelRect* target, const PixelRect* box);
