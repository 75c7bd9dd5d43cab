// The program's window icons, drawn by the game itself: a kettle on a round
// badge, at the size asked for.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::int32_t kBigIconSize = 256;
inline constexpr std::int32_t kSmallIconSize = 32;

// The icon's pixels, size x size, 0xAARRGGBB, rows top to bottom.
std::vector<std::uint32_t> DrawGameIcon(std::int32_t size);
// A platform icon object of those pixels (the caller destroys it); null for
// a size below 1.
void* CreateGameIcon(std::int32_t size);

// The jump list's icons of the three save kinds (normal, quick, automatic):
// a sheet with a coloured band, size x size, as DrawGameIcon.
enum class SaveKindIcon { Normal, Quick, Auto };
inline constexpr std::int32_t kSaveKindIconSize = 16;
std::vector<std::uint32_t> DrawSaveKindIcon(SaveKindIcon kind, std::int32_t size);
