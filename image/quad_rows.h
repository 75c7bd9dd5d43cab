// The rows of the quadrilateral mappings whose source has no alpha and whose
// destination has none either: the source pixels, gathered along a span,
// mixed into the destination row at one opacity by quad::MixColour (colour
// bytes mul(w, s) + inv(w, d), byte 3 kept). The SSE2 row gives the same
// bytes as the portable one.
#pragma once

#include <cstdint>

#include "image/quad_raster.h"

namespace quad {

void MixColourRowPortable(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                          std::uint32_t opacity);
// False (nothing written) where SSE2 code cannot run.
bool MixColourRowSse2(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                      std::uint32_t opacity);
// The SSE2 row when the picture blits take their SSE2 forms, else the
// portable one.
void MixColourRow(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count, std::uint32_t opacity);

// A run of source pixels read along a straight line: the first at texture
// (u, v) (19 fraction bits), each next one at (u - su, v - sv), every one of
// them inside a source whose rows lie `pitch` pixels apart from `pixels`
// (pitch at most kSpanSourceLimit).
// With both sides of the source at most kSpanSourceLimit pixels, every
// coordinate of the run lies in [0, 2^32), so the low 32 bits of the start
// and the steps walk it exactly.
constexpr std::int32_t kSpanSourceLimit = 8192;
constexpr int kLineFractionBits = 19;

struct SourceLine {
    const std::uint32_t* pixels;
    std::int32_t pitch;
    std::uint32_t u;
    std::uint32_t v;
    std::uint32_t su;
    std::uint32_t sv;
};

// The pixels of the line written over destination[0, count): copied whole
// (CopyLine), or mixed as MixColour at one opacity (MixLine). Portable forms,
// and AVX2 forms (eight pixels a step, the source gathered into registers)
// that give the same bytes and return false, writing nothing, where AVX2
// code cannot run.
void CopyLinePortable(std::uint32_t* destination, const SourceLine& line, std::int32_t count);
void MixLinePortable(std::uint32_t* destination, const SourceLine& line, std::int32_t count, std::uint32_t opacity);
bool CopyLineAvx2(std::uint32_t* destination, const SourceLine& line, std::int32_t count);
bool MixLineAvx2(std::uint32_t* destination, const SourceLine& line, std::int32_t count, std::uint32_t opacity);

// One line of a batch: its pixels go over destination[0, count).
struct LineJob {
    std::uint32_t* destination;
    SourceLine line;
    std::int32_t count;
};

// The lines of a small quad, walked one after another as CopyLine or
// MixLine would walk each (the lines must not overlap). Lines of up to 16
// pixels take a form without a loop (one masked step for up to eight pixels,
// two beyond), so lines whose lengths change from row to row do not stall on
// mispredicted loop ends.
// Portable forms, and AVX2 forms giving the same bytes that return false,
// writing nothing, where AVX2 code cannot run.
void CopyLinesPortable(const LineJob* jobs, std::int32_t count);
void MixLinesPortable(const LineJob* jobs, std::int32_t count, std::uint32_t opacity);
bool CopyLinesAvx2(const LineJob* jobs, std::int32_t count);
bool MixLinesAvx2(const LineJob* jobs, std::int32_t count, std::uint32_t opacity);

// The source texels a batch of lines reads, every texel of every line
// inside it: a box of at most kTileWidth columns and kTilePixels texels.
struct TileBox {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};
constexpr std::int32_t kTileWidth = 16;
constexpr std::int32_t kTilePixels = 128;

inline bool FitsTile(const TileBox& box) {
    return box.width > 0 && box.height > 0 && box.width <= kTileWidth && box.height <= kTilePixels &&
           box.width * box.height <= kTilePixels;
}

// CopyLines and MixLines for lines sharing one source (rows `pitch` pixels
// long) whose texels all lie in `box` (which must FitsTile): the box is read
// once, row by row, into registers, and each pixel is picked from there
// instead of gathered from the picture. AVX-512 forms giving the same bytes;
// false, writing nothing, where that code cannot run.
bool CopyTileLinesAvx512(const LineJob* jobs, std::int32_t count, const TileBox& box);
bool MixTileLinesAvx512(const LineJob* jobs, std::int32_t count, std::uint32_t opacity, const TileBox& box);

// A small quad drawn whole from a tile: the pieces BandsOfQuad<true> cut it
// into (for a quad that FitsSmallRaster, every texture corner inside the
// source, so every span inside whole), each row's span worked out as
// RasterizeSmall works it out but eight rows at a time, and its pixels copied
// (opacity 256) or mixed from the tile into the destination rows (the
// picture's row table: rows[y] is row y). `line` gives the source's pixels
// and pitch.
// False, writing nothing, where AVX-512 code cannot run or the box does not
// FitsTile.
struct TileQuad {
    const BandRows* bands;
    std::int32_t bandCount;
    std::uint32_t* const* rows;
    KLibRect clip;
    bool openEnd;
};
bool DrawTileQuadAvx512(const TileQuad& quad, const SourceLine& line, const TileBox& box, std::uint32_t opacity);

// The SideSteps of a quad that FitsSmallRaster, its twelve divisions made
// as two of eight lanes. False, writing nothing, where AVX-512 code cannot
// run.
bool SideStepsAvx512(const Corners& c, SideSteps& sides);

// True when the picture blits take their SIMD forms and the processor runs
// AVX2: the quad mappings then walk their lines with the AVX2 forms.
bool QuadLinesUseAvx2();

}  // namespace quad
