// Inside the font service: the measuring rules both backends share, and the
// backends themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fonts/font_service.h"

namespace platform::font_detail {

// A face's vertical and horizontal measures in font units.
struct FaceUnits {
    std::int32_t unitsPerEm = 0;
    std::int32_t ascent = 0;   // usWinAscent, else the hhea ascender
    std::int32_t descent = 0;  // usWinDescent, else minus the hhea descender
    std::int32_t averageWidth = 0;
    std::int32_t maxAdvance = 0;
};

// Rounds a × b / c to the nearest integer, halves away from zero; 0 for c 0.
std::int32_t ScaleRounded(std::int64_t a, std::int64_t b, std::int64_t c);

// The em in pixels for a requested height: above 0 the cell height
// (ascent + descent) scaled to it, below 0 minus the height. 0 for 0.
std::int32_t PixelsPerEm(const FaceUnits& units, std::int32_t height);

// The metrics of the face at an em of ppem pixels.
FontMetrics ScaleFaceMetrics(const FaceUnits& units, std::int32_t ppem, std::uint8_t charSet);

// Writes the 1-bit rectangle [left, left + width) × [0, rows) into a bitmap
// of the given pitch (bits set from the most significant down).
void FillBitmapRect(std::uint8_t* bits, std::uint32_t pitch, std::uint32_t left, std::uint32_t width,
                    std::uint32_t rows);

inline constexpr std::int32_t kLargestEm = kLargestFontHeight;

// The faces the game names, and the installed families (UTF-8) that stand
// in for them.
struct FaceAlias {
    std::u8string_view asked;
    std::u8string_view family;
};
std::span<const FaceAlias> FaceAliases();

// The backends, given the face name in UTF-8 after the alias table.
std::unique_ptr<RasterFont> OpenSystemFont(std::string_view utf8Face, std::int32_t height);
// The installed families, then each name of the alias table whose family is
// installed, measured as that family (a name a family has already is not
// listed twice).
std::vector<FontFamily> ListSystemFamilies();
// Empties every system face's store of drawn glyphs.
void ForgetSystemGlyphs();
// Gives the resident pages of every mapped system font file back.
void ReleaseSystemFontPages();
// Sets up the system faces' registry (fontconfig's configuration and caches).
void PrepareSystemFonts();
// The face's match made and its file opened, kept for the fonts opened later.
void PrepareSystemFace(std::string_view utf8Face);
// Tests: glyphs drawn by loading them again and rendering the glyph slot
// (true) or from the outline kept when they were loaded (false, the default).
void DrawSystemGlyphsThroughSlotsForTesting(bool throughSlots);

std::unique_ptr<RasterFont> OpenSyntheticFont(std::string_view utf8Face, std::int32_t height);
std::vector<FontFamily> ListSyntheticFamilies();

}  // namespace platform::font_detail
