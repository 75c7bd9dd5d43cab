/*
 * Fills four blend tables by evaluating one formula per table for each pair of bytes i (first
 * index) and j (second index). Kernels that look blend results up here need BuildLayerModeTables
 * to have run first.
 */
#include "pixel/pixel_tables.h"

#include <cmath>

namespace {

std::uint8_t Overlay(int i, int j) {
    const int product = 2 * i * j / 255;
    return static_cast<std::uint8_t>(j < 128 ? product : 2 * i + 2 * j - product - 255);
}

std::uint8_t ColorBurn(int i, int j) {
    // The first test also catches i = 0, so the division never meets a zero divisor.
    return static_cast<std::uint8_t>(i <= 255 - j ? 0 : 255 - 255 * (255 - j) / i);
}

std::uint8_t ColorDodge(int i, int j) {
    return static_cast<std::uint8_t>(j >= 255 - i ? 255 : 255 * j / (255 - i));
}

// pow of the C library in double precision; the entry is the low byte of the
// truncated value.
std::uint8_t SoftLight(int i, int j) {
    const double exponent = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
    const double value = std::pow(j / 255.0, exponent) * 255.0;
    return static_cast<std::uint8_t>(static_cast<int>(value) & 0xFF);
}

}  // namespace

void BuildLayerModeTables() {
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            OverlayTable[i][j] = Overlay(i, j);
            ColorBurnTable[i][j] = ColorBurn(i, j);
            ColorDodgeTable[i][j] = ColorDodge(i, j);
            SoftLightTable[i][j] = SoftLight(i, j);
        }
}
