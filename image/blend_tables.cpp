/*
 * Precomputes both product tables in integers, rounding down: x = 128, y = 200 gives 100 and 99,
 * not summing to 200.
 */
#include "image/blend_tables.h"

std::uint8_t BlendMulTable[256][256];
std::uint8_t BlendInvTable[256][256];

void InitBlendTables() {
    for (std::uint32_t x = 0; x < 256; ++x) {
        for (std::uint32_t y = 0; y < 256; ++y) {
            BlendMulTable[x][y] = static_cast<std::uint8_t>(x * y / 255);
            BlendInvTable[x][y] = static_cast<std::uint8_t>(y * (255 - x) / 255);
        }
    }
}
