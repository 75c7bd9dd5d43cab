/*
 * Spreads a picture's alpha outward by e pixels: each mask byte is the alpha sum over a box 2e + 1
 * pixels square, capped at 255. Running column sums and a window sliding across them keep the work
 * per mask pixel independent of e.
 */
#include "image/effect_mask.h"

#include <cstddef>
#include <vector>

// The mask must hold (width + 2e) * (height + 2e) bytes, and the source rows must follow one
// another without padding.
void BuildOutlineMask(const std::uint32_t* source, std::int32_t width, std::int32_t height, std::int32_t e,
                      std::uint8_t* mask) {
    const std::int64_t reach = 2 * std::int64_t{e};
    const std::int64_t maskWidth = width + reach;
    const std::int64_t maskHeight = height + reach;
    // Per source column, the alpha summed over the rows v of the box,
    // y - 2e <= v <= y, that lie in the source.
    std::vector<std::uint64_t> columns(static_cast<std::size_t>(width), 0);
    auto alphaAt = [&](std::int64_t u, std::int64_t v) {
        return std::uint64_t{source[static_cast<std::size_t>(v) * width + static_cast<std::size_t>(u)] >> 24};
    };
    for (std::int64_t y = 0; y < maskHeight; ++y) {
        if (y < height)
            for (std::int64_t u = 0; u < width; ++u) columns[u] += alphaAt(u, y);
        // With e = 1, mask row 3 drops source row 0, which leaves rows 1 to 3 in the sums.
        const std::int64_t leaving = y - reach - 1;
        if (leaving >= 0 && leaving < height)
            for (std::int64_t u = 0; u < width; ++u) columns[u] -= alphaAt(u, leaving);

        std::uint8_t* out = mask + static_cast<std::size_t>(y * maskWidth);
        std::uint64_t window = 0;
        for (std::int64_t x = 0; x < maskWidth; ++x) {
            if (x < width) window += columns[x];
            const std::int64_t left = x - reach - 1;
            if (left >= 0 && left < width) window -= columns[left];
            out[x] = static_cast<std::uint8_t>(window > 255 ? 255 : window);
        }
    }
}
