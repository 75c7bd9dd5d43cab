// Several whole pictures drawn one after another onto one target, as a
// transition that copies a picture and adds others onto it does each frame.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "image/bg.h"

// One whole-picture blit at (0, 0): the source at `level` in `mode`
// (kBltNormal or kBltAdditive).
struct WholePictureBlt {
    IKBg* source = nullptr;
    std::uint8_t level = 0;
    std::int32_t mode = kBltNormal;
};

// Draws the steps in order, each as
//   target.Blt(step.source, 0, 0, step.level, nullptr, nullptr, clip, step.mode)
// and a step without a source or at level 0 draws nothing. Where the target
// has no alpha and every step draws an unscaled picture without alpha over
// the same rectangle, the steps run row by row instead, every step on one row
// before the next row: the pixels are the same, and the frame is read and
// written once instead of once per step.
void BltWholePictures(IKBg& target, const KLibRect* clip, std::initializer_list<WholePictureBlt> steps);
