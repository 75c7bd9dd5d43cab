// A brute-force box blur for the tests: each target pixel averaged over
// its window of the original picture, by the formula of the pass the box's
// area picks. With `spanReciprocal`, the pixels whose window lies inside the
// picture across (the span the average kernel writes) of a 32-bit pass use
// the reciprocal quotient of the SIMD tiers, floor((s + h) * floor(2^32 / n)
// / 2^32) for n of 3 or more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "pixel/pixel_tables.h"
#include "pixel/pixel_view.h"

namespace box_reference {

inline std::uint32_t Quotient16(std::uint64_t s, std::uint64_t n) {
    return static_cast<std::uint32_t>((s + n / 2) * (65536 / n) >> 16);
}
inline std::uint32_t Quotient32(std::uint64_t s, std::uint64_t n) {
    return static_cast<std::uint32_t>((s + n / 2) / n);
}
inline std::uint32_t QuotientReciprocal(std::uint64_t s, std::uint64_t n) {
    if (n <= 2) return Quotient32(s, n);
    const std::uint64_t r = (std::uint64_t{1} << 32) / n;
    return static_cast<std::uint32_t>(((s + n / 2) & 0xFFFFFFFF) * r >> 32);
}

// The picture as a plain array, blurred by the rules.
inline std::vector<std::uint32_t> Blur(const std::vector<std::uint32_t>& pixels, int width, int height,
                                       PixelRect target, PixelRect box, bool weighted, bool spanReciprocal = false) {
    std::vector<std::uint32_t> out = pixels;
    target.left = std::max(target.left, 0);
    target.top = std::max(target.top, 0);
    target.right = std::min(target.right, width);
    target.bottom = std::min(target.bottom, height);
    if (target.right <= target.left || target.bottom <= target.top) return out;
    if (box.right < box.left) std::swap(box.left, box.right);
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    box.left = std::min(box.left, 0);
    box.top = std::min(box.top, 0);
    box.right = std::max(box.right, 0);
    box.bottom = std::max(box.bottom, 0);
    const std::int64_t area = (static_cast<std::int64_t>(box.right) - box.left + 1) *
                              (static_cast<std::int64_t>(box.bottom) - box.top + 1);
    if (area == 1 || area >= (1 << 24)) return out;
    const bool wide = area >= 256;

    for (int y = target.top; y < target.bottom; ++y)
        for (int x = target.left; x < target.right; ++x) {
            std::uint64_t sums[4] = {};
            std::uint64_t n = 0;
            const int x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(x) + box.left);
            const int x1 = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(x) + box.right);
            const int y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(y) + box.top);
            const int y1 = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(y) + box.bottom);
            for (int wy = y0; wy <= y1; ++wy)
                for (int wx = x0; wx <= x1; ++wx) {
                    const std::uint32_t p = pixels[static_cast<std::size_t>(wy) * width + wx];
                    const std::uint32_t a = p >> 24;
                    for (int c = 0; c < 4; ++c) {
                        std::uint32_t v = p >> (8 * c) & 0xFF;
                        if (weighted && c < 3) v = v * (a + a / 128) / 256;
                        sums[c] += v;
                    }
                    ++n;
                }
            // The kernel's span: the window inside across, and the column
            // after it too (the right run starts where that one leaves).
            const bool inSpan = static_cast<std::int64_t>(x) + box.left >= 0 &&
                                static_cast<std::int64_t>(x) + box.right + 1 < width;
            std::uint32_t averages[4];
            for (int c = 0; c < 4; ++c) {
                if (!wide)
                    averages[c] = Quotient16(sums[c], n);
                else if (spanReciprocal && inSpan)
                    averages[c] = QuotientReciprocal(sums[c], n);
                else
                    averages[c] = Quotient32(sums[c], n);
            }
            std::uint32_t result = averages[3] << 24;
            for (int c = 0; c < 3; ++c)
                result |= static_cast<std::uint32_t>(weighted ? UnpremultiplyTable[averages[3]][averages[c]]
                                                               : averages[c])
                          << (8 * c);
            out[static_cast<std::size_t>(y) * width + x] = result;
        }
    return out;
}

}  // namespace box_reference
