// The picture blits' two 256 x 256 product tables, stored row after row
// (T[x][y] is byte x * 256 + y). Filled once by InitBlendTables while the
// built-in classes are registered, before any picture exists; only read
// afterwards, by any thread.
#pragma once

#include <cstdint>

// floor(x * y / 255): mul(x, y).
extern std::uint8_t BlendMulTable[256][256];
// floor(y * (255 - x) / 255): inv(x, y).
extern std::uint8_t BlendInvTable[256][256];

// Fills both tables; running it again writes the same values.
void InitBlendTables();

inline std::uint32_t BlendMul(std::uint32_t x, std::uint32_t y) { return BlendMulTable[x][y]; }
inline std::uint32_t BlendInv(std::uint32_t x, std::uint32_t y) { return BlendInvTable[x][y]; }
