// The SIMD twins of the saturating add and of the constant-opacity copy
// (x86-64, SSE2). None takes a shortcut, so no result depends on how a row is
// split.
//
//  - AddLineMmx: min(255, d + s) on every byte.
//  - AddDaLineMmx: the same on the colour bytes, the destination alpha kept.
//  - AddOpaLineMmx (in AddOpaLine and AddDaOpaLine): the colour
//    min(255, d + floor(s * op / 256)), the destination alpha kept.
//    These three give the portable results.
//  - CopyOpaLineMmx: every byte, alpha included, d + floor((s - d) * op / 256),
//    where the portable kernel writes alpha 0. The MMX-extension tier
//    installs the same routine.
#pragma once

#include <cstdint>

void AddLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void AddDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void AddOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void CopyOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
