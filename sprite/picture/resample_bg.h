// Area-averaging resample of a whole picture, used for blurred backgrounds
// and thumbnails.
#pragma once

#include "image/bg.h"
#include "kernel/rect.h"

// A new picture of the size (with alpha when the source has it) whose every
// pixel averages its block of source pixels, columns
// floor(x * sw / W) ... floor((x + 1) * sw / W) and rows alike; where the
// block is empty along an axis (an enlargement) the pixel is a copy of the
// block's first source pixel. Without alpha byte 3 of averaged pixels is 0.
// E_FAIL, `out` unchanged, when the source is empty or the picture cannot be
// made (a size below 1).
HRESULT ResampleBg(IKBg* source, const KLibSize* size, IKBg** out);
