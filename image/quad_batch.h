// Many quads of one source drawn onto one picture in a single call: the
// checks and views a QuadBlt makes per call (the picture's kind, the clip,
// the two pictures' rows) are made once for the whole run. Transitions that
// cut a picture into thousands of small quads spend much of their time there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bg.h"
#include "kernel/rect.h"

namespace quad {

// One quad: source corners and destination corners in the vertex order of
// IKBg::QuadBlt, and its opacity.
struct QuadDraw {
    KLibPoint source[4];
    KLibPoint drawn[4];
    std::uint8_t opacity;
};

// Draws quads[0, count) in order, each exactly as
// target.QuadBlt(&source, q.source, q.drawn, q.opacity, clip, openEnd, mode)
// would (later quads over earlier ones). S_OK, or the failure of a quad
// that QuadBlt would refuse (the others are still drawn).
HRESULT DrawQuads(IKBg& target, IKBg& source, const QuadDraw* quads, std::size_t count, const KLibRect* clip,
                  bool openEnd, std::int32_t mode);

}  // namespace quad
