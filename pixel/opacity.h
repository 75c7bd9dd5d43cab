// The opacity or strength a kernel receives is an int that the drivers hand
// on unchecked; every kernel that takes one brings it into 0..255 once per
// call, so a value above 255 never indexes past a 256-row table nor carries
// a packed weight into the neighbouring channel.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t ClampOpacity(int opacity) {
    return opacity < 0 ? 0u : opacity > 255 ? 255u : static_cast<std::uint32_t>(opacity);
}
