#include "pixel/fill_twins.h"

// Integer code for any processor: the alpha byte chosen by a mask made from
// the comparison, no branch per pixel.
void ColorKeyAlphaLineCmov(std::uint32_t* row, int count, std::uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = row[i] & 0x00ffffffu;
        const std::uint32_t opaque = static_cast<std::uint32_t>(colour != key) * 0xff000000u;
        row[i] = colour | opaque;
    }
}
