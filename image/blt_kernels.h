// The nearest-neighbour kernels of the picture blit, one per destination
// kind (with or without alpha), source kind and opacity (255 or below), and
// the additive and mask kernels. Each draws exactly the geometry's
// destination rectangle; the geometry (SurfaceBase::SetupGeometry) has
// already kept it inside both pictures.
//
// Destinations with alpha step their scaled source before each pixel
// ("pre-step"), the others after it ("post-step"): a 2-pixel row drawn 4 wide
// reads columns 0, 0, 1, 1 in the first case and 0, 0, 0, 1 in the second.
#pragma once

#include <cstdint>

#include "image/blt_geometry.h"

// Destination with alpha: the over rule with the source weight s.a,
// mul(op, s.a), 255 and op.
void BltArgbDa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g);
void BltArgbDaOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);
void BltXrgbDa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g);
void BltXrgbDaOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);

// Destination without alpha.
void BltXrgb(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g);
void BltXrgbOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);
void BltArgb(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g);
void BltArgbOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);
void BltXrgbAdd(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);
void BltArgbAdd(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity);

// Mode 0 onto a destination without alpha: BltArgb, BltArgbOpa, BltXrgb or
// BltXrgbOpa by the source's kind and the opacity.
void BltNormal(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
               const BltGeometry& g);

// A colour 0x00RRGGBB through the mask's alpha at weight
// a = floor(m.a * op / 256). Without destination alpha the colour bytes
// become HighByteSum(colour, a, d, 256 - a) and byte 3 is 0; with it, the
// over rule with source weight a.
void FillAlphaMask(const SurfaceBase& dst, const SurfaceBase& mask, const BltGeometry& g, std::uint32_t colour,
                   std::uint32_t opacity, bool destinationHasAlpha);
