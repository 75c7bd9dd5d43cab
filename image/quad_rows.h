// The rows of the quadrilateral mappings whose source has no alpha and whose
// destination has none either: the source pixels, gathered along a span,
// mixed into the destination row at one opacity by quad::MixColour (colour
// bytes mul(w, s) + inv(w, d), byte 3 kept). The SSE2 row gives the same
// bytes as the portable one.
#pragma once

#include <cstdint>

namespace quad {

void MixColourRowPortable(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                          std::uint32_t opacity);
// False (nothing written) where SSE2 code cannot run.
bool MixColourRowSse2(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                      std::uint32_t opacity);
// The SSE2 row when the picture blits take their SSE2 forms, else the
// portable one.
void MixColourRow(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count, std::uint32_t opacity);

}  // namespace quad
