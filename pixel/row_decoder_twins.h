// The plain-processor twins of the compressed-row decoders: integer code,
// installed whatever the processor offers (the Golomb pair also under the
// names of the MMX and MMX-extension tiers, which run the same routine).
//
//  - LzssRingDecodeX86: LzssRingDecode's results, bounds and returned ring
//    position, copying each reference as one block where it does not read
//    bytes it writes, as a repeating pattern where it does.
//  - GolombDecodeWordsX86, GolombDecodeLaneX86: the stream format and values
//    of the portable decoders, each unary part found by one bit scan over a
//    32-bit window, so a run-length code must end within its window (and its
//    value bits within the next); the lane form leaves the bytes of zero runs
//    untouched. False, besides where the portable decoders say so, for such a
//    length code and for a run that passes the count (decoded up to the count).
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

int LzssRingDecodeX86(std::uint8_t* dst, const std::uint8_t* src, int srcLength, std::uint8_t* ring, int position,
                      int dstCapacity, int* written);
bool GolombDecodeWordsX86(std::uint32_t* dst, int count, const std::uint8_t* stream, int streamLength);
bool GolombDecodeLaneX86(std::uint8_t* dst, int count, const std::uint8_t* stream, int streamLength);

inline constexpr GolombWordsKernel GolombDecodeWordsMmx = GolombDecodeWordsX86;
inline constexpr GolombWordsKernel GolombDecodeWordsMmxExt = GolombDecodeWordsX86;
inline constexpr GolombLaneKernel GolombDecodeLaneMmx = GolombDecodeLaneX86;
inline constexpr GolombLaneKernel GolombDecodeLaneMmxExt = GolombDecodeLaneX86;
