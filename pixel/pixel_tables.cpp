#include "pixel/pixel_tables.h"

std::uint8_t OverWeightTable[256][256];
std::uint8_t OverAlphaTable[256][256];
std::uint8_t OverWeight65Table[65][256];
std::uint8_t OverAlpha65Table[65][256];
std::uint8_t UnpremultiplyTable[256][256];
std::uint32_t ReciprocalTable[256];
std::uint16_t Reciprocal15Table[256];
std::uint8_t LowestSetBitTable[4096];
std::uint8_t RunClassTable[1024][4];
std::uint8_t Rgb565DitherTable[32][512];
std::uint8_t PaletteDitherTable[3][4][4][256];
std::uint8_t DitherPalette[3][256];
std::uint8_t OverlayTable[256][256];
std::uint8_t ColorBurnTable[256][256];
std::uint8_t ColorDodgeTable[256][256];
std::uint8_t SoftLightTable[256][256];

namespace {

// The source colour's share, out of 255, when a source of opacity fa goes over
// a destination of alpha b. The precisions are part of the result: fa, fb and
// their quotient in single precision, the share in double, scaled in single.
std::uint8_t OverWeight(float fa, int b) {
    if (b == 0) return 255;
    const float fb = static_cast<float>(b) / 255.0f;
    const float q = fa / fb;
    const double share = static_cast<double>(q) / ((1.0 - static_cast<double>(fa)) + static_cast<double>(q));
    const int entry = static_cast<int>(static_cast<float>(share) * 255.0f);
    return static_cast<std::uint8_t>(entry >= 256 ? 255 : entry);
}

std::uint8_t OverAlpha(int a, int b) { return static_cast<std::uint8_t>(255 - (255 - a) * (255 - b) / 255); }

void BuildOverTables() {
    for (int a = 0; a < 256; ++a) {
        const float fa = static_cast<float>(a) / 255.0f;
        for (int b = 0; b < 256; ++b) {
            OverWeightTable[a][b] = OverWeight(fa, b);
            OverAlphaTable[a][b] = OverAlpha(a, b);
        }
    }
}

// Coverage level k counts as alpha k / 64 for the weight and as 4k / 255 for
// the alpha, except level 64, which both count as opaque.
void BuildOver65Tables() {
    for (int k = 0; k <= 64; ++k) {
        const float fa = static_cast<float>(k) * 0.015625f;
        const int a4 = k < 64 ? 4 * k : 255;
        for (int b = 0; b < 256; ++b) {
            OverWeight65Table[k][b] = OverWeight(fa, b);
            OverAlpha65Table[k][b] = OverAlpha(a4, b);
        }
    }
}

void BuildUnpremultiplyTable() {
    for (int c = 0; c < 256; ++c) UnpremultiplyTable[0][c] = 0;
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const int value = c * 255 / a;
            UnpremultiplyTable[a][c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
        }
}

}  // namespace

void BuildLowestSetBitTable() {
    LowestSetBitTable[0] = 0;
    for (int n = 1; n < 4096; ++n) LowestSetBitTable[n] = static_cast<std::uint8_t>(1 + __builtin_ctz(n));
}

void BuildPixelTables() {
    BuildOverTables();
    BuildOver65Tables();
    BuildUnpremultiplyTable();
    BuildDitherTables();
    BuildLowestSetBitTable();
    BuildRunClassTable();
    BuildLayerModeTables();
}
