// The SIMD twins of blend methods 5, 6, 8, 9 and 10 (SSE2 giving the MMX
// tier's results). Per byte, for source s over destination d:
//
//   Subtract  max(0, d + s - 255)
//   Multiply  floor(d * s / 256)
//   Darken    min(d, s)
//   Lighten   max(d, s)
//   Screen    255 - floor((255 - d) * (255 - s) / 256)
//
// The opacity forms first move s towards the byte that leaves d as it is:
// 255 - floor((255 - s) * op / 256) for Subtract and Multiply,
// floor(s * op / 256) for Screen. The colour bytes are the portable
// kernels'; the Da forms keep the destination alpha, and so does the
// Subtract opacity form (its alpha factor is 0), which serves both opacity
// entries. The others work the alpha byte like a colour byte, where the
// portable kernels for a destination without alpha write 0 or 255.
#pragma once

#include <cstdint>

#if defined(__x86_64__)

void SubtractLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void SubtractOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void SubtractDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void MultiplyLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void MultiplyOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void MultiplyDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void MultiplyDaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void DarkenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void DarkenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void LightenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void LightenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void ScreenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void ScreenOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void ScreenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void ScreenDaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

#endif
