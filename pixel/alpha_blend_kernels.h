// The portable row kernels of the alpha-compositing blend methods (straight
// alpha, straight over, premultiplied over and straight-premultiplied-on-the-
// fly over), with flattening onto a colour and the conversions between
// straight and premultiplied rows. They define the results; the SIMD twins of
// some of them differ as their own descriptions say.
//
// The destination row may be the source row itself; no other overlap.
#pragma once

#include <cstdint>

namespace portable {

// Straight alpha: the colour mixed towards the source by its alpha (scaled
// by the opacity in the Opa forms); alpha 0, or the destination's in the Da
// forms.
void AlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void AlphaDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// Straight over a destination with alpha: weight and new alpha from the over
// tables, indexed by the (opacity-scaled) source alpha and the destination
// alpha.
void AlphaOverLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// Premultiplied source over: the destination colour scaled by 255 - sA plus
// the source, saturated. The plain form writes sA, the Da forms keep dA, the
// Over forms composite the two alphas.
void PremulAlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void PremulAlphaDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void PremulAlphaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void PremulAlphaDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void PremulAlphaOverLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void PremulAlphaOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// A straight source premultiplied on the fly, then premultiplied over.
void AlphaPremulOverLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaPremulOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// Each pixel of the row mixed into the colour by its own alpha; alpha 255.
void FlattenOnColorLine(std::uint32_t* row, std::uint32_t colour, int count);

// In place: premultiplied to straight through the unpremultiply table, and
// straight to premultiplied; alpha kept.
void UnpremultiplyLine(std::uint32_t* row, int count);
void PremultiplyLine(std::uint32_t* row, int count);

}  // namespace portable

// Every destination pixel becomes 0. A plain function, not a table entry:
// nothing replaces it. The source is not read.
void ClearLine(std::uint32_t* dst, const std::uint32_t* src, int count);
