// Row kernels of the picture adjustments: exchanging and reversing rows,
// grey, and levels with gamma. The levels table is 768 bytes, three maps of
// 256 entries in the order blue, green, red; its builder reads a
// LevelsParams record (channels red, green, blue).
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

namespace portable {

// Exchanges two byte ranges through a 256-byte buffer, 256 bytes at a time.
void SwapBytes(std::uint8_t* a, std::uint8_t* b, int bytes);
void SwapLine(std::uint32_t* a, std::uint32_t* b, int count);
// Reverses count bytes, or count pixels, in place.
void MirrorLine8(std::uint8_t* row, int count);
void MirrorLine(std::uint32_t* row, int count);
// B = G = R = floor((54 R + 183 G + 19 B) / 256); alpha kept.
void GreyLine(std::uint32_t* row, int count);

// Entry i of each channel's map: pow(i / 255, 1 / gamma) * (high - low)
// + 0.5 + low, in double precision, clamped to 0..255 (NaN as 0) and
// truncated.
void BuildLevelsTable(std::uint8_t* table, const LevelsParams* params);
// The table lives on its user's stack: nothing to release.
void ReleaseLevelsTable(std::uint8_t* table);
// Straight pixels: alpha 0 left as it is; else each colour byte through its
// map, alpha kept.
void LevelsLine(std::uint32_t* row, int count, const std::uint8_t* table);
// Premultiplied pixels: opaque ones mapped directly, 0x00000000 kept, the
// others un-premultiplied through Reciprocal15Table, mapped and
// premultiplied again by a + a / 128; a colour byte above the alpha keeps
// its excess over the map's top entry.
void LevelsPmLine(std::uint32_t* row, int count, const std::uint8_t* table);

}  // namespace portable

// One colour byte of a premultiplied pixel of alpha a (not 0 or 255 cases
// of the pixel as a whole) through its map.
std::uint32_t LevelsPmByte(std::uint32_t c, std::uint32_t a, const std::uint8_t* map);

// The record that changes nothing: gamma 1, low 0, high 255 for all three.
inline constexpr LevelsParams kIdentityLevels = {{1.0f, 0, 255}, {1.0f, 0, 255}, {1.0f, 0, 255}};
