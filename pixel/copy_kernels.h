// The portable row kernels of the blend methods that ignore the source
// alpha: the colour copy and opacity mixes of Copy, and the source taken as
// an opaque layer whose alpha is the opacity, straight over (OpaqueOver) or
// premultiplied over (OpaquePremulOver).
#pragma once

#include <cstdint>

namespace portable {

// The source colour with the destination alpha kept. Source and destination
// may overlap anywhere within one row: the copy runs backwards when the
// destination lies above the source.
void CopyDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);

// The colour mixed towards the source by the opacity; alpha 0, or kept in
// the Da form.
void CopyOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void CopyDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// The source colour, alpha 255.
void OpaqueOverLine(std::uint32_t* dst, const std::uint32_t* src, int count);

// The source as a layer of alpha = opacity, straight over through the over
// tables.
void OpaqueOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// The source colour, taken as already premultiplied by the opacity, over the
// destination with the alphas composited.
void OpaquePremulOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

}  // namespace portable
