// A constant colour laid onto a row through a coverage row (anti-aliased
// glyphs and shapes), or at a constant opacity. The colour's alpha byte is
// not read. Coverage rows are 8-bit (0..255) or 65-level (0..64, 64 full;
// a byte above 64 counts as 64). The coverage c of a pixel is its byte m, or
// floor(m * opacity / 256) in the Opa forms; an opacity outside 0..255 counts
// as the nearest end.
//
//   FillMask...      colour d + floor((colour - d) * c / 256) (65-level: / 64),
//                    alpha 0
//   FillMaskKeep...  the same colour, alpha kept
//   FillMaskDa...    straight-alpha over: weight W[c][a_d], alpha A[c][a_d]
//                    (the 8-bit or 65-level over tables)
//   FillMaskPm...    premultiplied over: e = c (65-level 4c - 4c / 256),
//                    colour min(255, floor(d * (255 - e) / 256) +
//                    floor(colour * c / 256)) (65-level colour * c / 64),
//                    alpha a_d + e - floor(a_d * e / 256) (256 becomes 255)
#pragma once

#include <cstdint>

#define PIXEL_MASK_FILL_KINDS(X) X() X(Keep) X(Da) X(Pm)

#define PIXEL_DECLARE_MASK_FILLS(kind)                                                                                \
    void FillMask##kind##Line(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t colour);     \
    void FillMask##kind##OpaLine(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t colour,   \
                                 int opacity);                                                                        \
    void FillMask65##kind##Line(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t colour);   \
    void FillMask65##kind##OpaLine(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t colour, \
                                   int opacity);
PIXEL_MASK_FILL_KINDS(PIXEL_DECLARE_MASK_FILLS)
#undef PIXEL_DECLARE_MASK_FILLS

// A colour at opacity o over every pixel:
// colour floor((d * (255 - o) + colour * o) / 256), alpha kept.
void FillKeepOpaLine(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
// Straight-alpha over: colour by OverWeightTable[o][a_d], alpha
// 255 - floor((255 - a_d) * (255 - o) / 256).
void FillDaOpaLine(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
// Premultiplied over: colour min(255, floor(d * (255 - o) / 256) +
// floor(colour * o / 256)), alpha a_d + o - floor(a_d * o / 256) (256 becomes 255).
void FillPmOpaLine(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
