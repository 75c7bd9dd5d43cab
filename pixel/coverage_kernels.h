// Operations on 65-level coverage rows (one byte per pixel, 0..64, the
// anti-aliased glyph format): scaling a row, adding a scaled row into
// another, and spreading a whole coverage image outwards by a cone, which
// turns glyph coverage into a soft, widened outline.
//
// A coverage byte times the scale is taken as a signed 32-bit value (the
// product is formed in 64 bits and wrapped to 32) and shifted right
// arithmetically by 18, so a scale of 262144 passes the coverage through.
#pragma once

#include <cstdint>

namespace portable {

// dst[i] = min(64, (src[i] * scale) >> 18).
void ScaleCoverageLine(std::uint8_t* dst, const std::uint8_t* src, int count, int scale);
// dst[i] = min(64, dst[i] + ((src[i] * scale) >> 18)).
void AddCoverageLine(std::uint8_t* dst, const std::uint8_t* src, int count, int scale);

// Clears dstPitch * dstRows bytes of the destination, then adds the source
// (width x rows) once for every offset (dx, dy) of the cone of radius
// `radius`, through the table's AddCoverageLine, at destination column
// dx + radius and row dy + radius, weighted by the offset's distance from
// the centre and the strength (256: the weights sum to about 262144). The
// destination wants width + 2 radius columns and rows + 2 radius rows; parts
// of a contribution that fall outside dstPitch columns or dstRows rows are
// dropped.
void SpreadCoverage(std::uint8_t* dst, int dstPitch, int dstRows, const std::uint8_t* src, int srcPitch, int width,
                    int rows, int radius, int strength);

}  // namespace portable

// About 0.96 max(|dx|, |dy|) + 0.40 min(|dx|, |dy|), in whole steps:
// with M the greater and m the smaller magnitude and t = m + m / 2,
// t / 4 + t / 64 - M / 128 - M / 32 + M (each division truncated).
int ApproxDistance(int dx, int dy);
