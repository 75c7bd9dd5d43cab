// The portable row kernels of the per-channel arithmetic blend methods: Add,
// Subtract, Multiply, Dodge, Darken, Lighten and Screen, four variants each,
// and the erasing of alpha through a coverage mask. The source alpha is
// ignored except where a plain form works on all four bytes; an opacity
// weakens the source towards the value that leaves the destination alone
// (Darken and Lighten mix their result in instead).
//
// The destination row may be the source row itself; no other overlap.
#pragma once

#include <cstdint>

namespace portable {

// Saturating add: all four bytes in the plain form; the destination alpha
// kept in the others; the source scaled by the opacity in the Opa form, which
// keeps the destination alpha and so serves the AddDaOpaLine entry too.
void AddLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AddDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void AddOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// The complement of the source subtracted, clamped at 0. The Opa form keeps
// the destination alpha and serves the SubtractDaOpaLine entry too.
void SubtractLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void SubtractDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void SubtractOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// floor(d * s / 256); alpha 0 or kept.
void MultiplyLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void MultiplyDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void MultiplyOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void MultiplyDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// d divided by (255 - s) through the reciprocal table, clamped at 255.
void DodgeLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void DodgeDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void DodgeOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void DodgeDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// Per-byte minimum and maximum.
void DarkenLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void DarkenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void DarkenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void DarkenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void LightenLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void LightenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void LightenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void LightenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// 255 - (255 - d)(255 - s) / 256; alpha 255 or kept.
void ScreenLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void ScreenDaLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void ScreenOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void ScreenDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

// Each alpha byte lowered by its mask byte m (coverage 0..64; a byte above 64
// counts as 64) at the strength (0..255, widened to 256 at the top):
// floor(dA * (16384 - m * k') / 16384); colours kept.
void MaskEraseAlphaLine(std::uint32_t* dst, const std::uint8_t* mask, int count, int strength);

}  // namespace portable
