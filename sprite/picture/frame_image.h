// Frame pictures rebuilt at any size: the nine-slice resize, in which the
// corners are copied and the edges and the middle are stretched or tiled,
// and its reading of a picture's "%zoom" layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

// The two words of a "%zoom" option: the first for the edges, the second for
// the middle; the word "false" in any letter case tiles, anything else
// (a missing word included) stretches.
struct ZoomOption {
    bool stretchEdges = true;
    bool stretchMiddle = true;
};

// Splits the option as the scan "%[^;];%s" reads it: the first word is the
// text before the first ";" (all of it without one); when that word is empty
// both words are; the second is what follows the ";", leading blanks skipped,
// up to the next blank. Words of any length are compared whole.
ZoomOption ParseZoomOption(std::string_view option);

// A new picture of width x height (with alpha when the source has it) built
// from the source part (null: the whole source) by its "%zoom" layer: the
// layer's rectangle is the middle, in the coordinates of one cell, and its
// option says what is stretched. Without a "%zoom" rectangle the whole part
// is stretched. E_FAIL when the source has no info tree or the picture cannot
// be made; `out` gets one reference on success.
HRESULT CreateZoomFrame(IKBg* source, const KLibRect* part, std::int32_t width, std::int32_t height, IKBg** out);

// The nine-slice resize with explicit margins. A slice or a span of zero or
// negative size draws nothing, stretched or tiled; corners are copied
// clipped to the new picture; source slices are cut to the source picture
// (a stretched slice's destination in the same proportion). E_FAIL when the
// picture cannot be made.
HRESULT StretchFrameImage(IKBg* source, const KLibRect* part, std::int32_t width, std::int32_t height,
                          std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                          bool stretchEdges, bool stretchMiddle, IKBg** out);

// StretchFrameImage into a reference: empty when the resize fails.
ref_ptr<IKBg>& CreateFrameBg(ref_ptr<IKBg>& out, IKBg* source, const KLibRect* part, std::int32_t width,
                             std::int32_t height, std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom, bool stretchEdges, bool stretchMiddle);
