#include "image/gradient_kernels.h"

#include <array>
#include <cstddef>

namespace {

std::uint32_t Up(std::uint32_t x) { return x > 0 ? x + 1 : 0; }

std::uint32_t Channel(std::uint32_t colour, int k) { return (colour >> (8 * k)) & 255u; }

// The colour of each row: per channel, 256 x top + y x step, where the step
// is (bottom - top) x 256 / height rounded toward zero; the colour is that
// over 256, rounded down.
class RowColours {
public:
    RowColours(std::uint32_t top, std::uint32_t bottom, std::int32_t height) {
        for (int k = 0; k < 4; ++k) {
            m_value[k] = static_cast<std::int32_t>(Channel(top, k)) * 256;
            m_step[k] = (static_cast<std::int32_t>(Channel(bottom, k)) - static_cast<std::int32_t>(Channel(top, k))) *
                        256 / height;
        }
    }
    std::uint32_t Current() const {
        std::uint32_t colour = 0;
        for (int k = 0; k < 4; ++k) colour |= static_cast<std::uint32_t>(m_value[k] >> 8) << (8 * k);
        return colour;
    }
    void NextRow() {
        for (int k = 0; k < 4; ++k) m_value[k] += m_step[k];
    }

private:
    std::int32_t m_value[4];
    std::int32_t m_step[4];
};

// 65536 / alpha for every alpha the blend reaches: da + sa - t lies within
// 0 ... 510 (sa and da at most 255, t at most da). Looked up, not divided:
// the division was most of a glyph's tint.
constexpr std::array<std::uint32_t, 511> kReciprocals = [] {
    std::array<std::uint32_t, 511> table{};
    for (std::uint32_t alpha = 1; alpha < table.size(); ++alpha) table[alpha] = 65536u / alpha;
    return table;
}();

// The colour of weight sa = up(colour alpha) x m / 256 over the pixel.
std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t colour, std::uint32_t m) {
    const std::uint32_t da = d >> 24;
    const std::uint32_t sa = Up(colour >> 24) * m >> 8;
    const std::uint32_t t = Up(sa) * da >> 8;
    const std::uint32_t alpha = da + sa - t;
    if (alpha == 0) return d;
    const std::uint32_t reciprocal = kReciprocals[alpha];
    std::uint32_t out = alpha << 24;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t dc = Channel(d, k);
        const std::uint32_t premultiplied = (Up(da) * dc >> 8) + (Up(sa) * Channel(colour, k) >> 8) - (Up(t) * dc >> 8);
        const std::uint32_t c = premultiplied * reciprocal >> 8;
        out |= (c > 255 ? 255 : c) << (8 * k);
    }
    return out;
}

std::uint32_t* RowAt(std::uint32_t* first, std::int32_t pitch, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(first) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
}

// coverage(y, x) gives m, 0 to skip the pixel; skipRow(colour) skips a row.
template <class Coverage, class SkipRow>
void BlendRows(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
               std::uint32_t top, std::uint32_t bottom, Coverage coverage, SkipRow skipRow) {
    if (!destination || width < 1 || height < 1) return;
    RowColours colours(top, bottom, height);
    for (std::int32_t y = 0; y < height; ++y, colours.NextRow()) {
        const std::uint32_t colour = colours.Current();
        if (skipRow(colour)) continue;
        std::uint32_t* row = RowAt(destination, pitch, y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t m = coverage(y, x);
            if (m != 0) row[x] = BlendPixel(row[x], colour, m);
        }
    }
}

}  // namespace

void BlendMaskGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                        std::int32_t width, std::int32_t height, std::uint32_t topColour, std::uint32_t bottomColour) {
    if (!mask) return;
    BlendRows(
        destination, pitch, width, height, topColour, bottomColour,
        [mask, width](std::int32_t y, std::int32_t x) { return mask[static_cast<std::size_t>(y) * width + x]; },
        [](std::uint32_t) { return false; });
}

void BlendMaskGradient32(std::uint32_t* destination, std::int32_t pitch, const std::uint32_t* source,
                         std::int32_t width, std::int32_t height, std::uint32_t topColour,
                         std::uint32_t bottomColour) {
    if (!source) return;
    BlendRows(
        destination, pitch, width, height, topColour, bottomColour,
        [source, width](std::int32_t y, std::int32_t x) { return source[static_cast<std::size_t>(y) * width + x] >> 24; },
        [](std::uint32_t colour) { return (colour >> 24) == 0; });
}

void BlendGradient(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::uint32_t topColour, std::uint32_t bottomColour) {
    BlendRows(
        destination, pitch, width, height, topColour, bottomColour, [](std::int32_t, std::int32_t) { return 255u; },
        [](std::uint32_t) { return false; });
}
