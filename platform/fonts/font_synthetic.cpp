// The synthetic face: boxes with exact metrics, for tests (the shapes are
// listed in font_service.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/cp932.h"
#include "platform/fonts/font_backends.h"

namespace platform::font_detail {
namespace {

constexpr FaceUnits kSyntheticUnits{20, 20, 5, 10, 20};
constexpr std::string_view kLatinPrefix = "Synthetic Latin";

// Where a code's ink lies, at the em, in the terms of GlyphOutlineMetrics.
struct InkBox {
    std::int32_t left = 0;   // origin x
    std::int32_t top = 0;    // origin y: rows above the baseline
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The object holds nothing but the em and the metrics scaled from it, both fixed at construction,
// and each glyph is worked out anew on request. With no store of glyphs it leaves
// SharedGlyphOutline and SharedCoverage at their base versions, so callers measure and reduce for
// themselves.
class SyntheticFont final : public RasterFont {
public:
    SyntheticFont(std::int32_t ppem, bool latin)
        : m_ppem(ppem), m_latin(latin),
          m_metrics(ScaleFaceMetrics(kSyntheticUnits, ppem, latin ? kAnsiCharSet : kShiftJisCharSet)) {}

    const FontMetrics& Metrics() const override { return m_metrics; }

    std::uint32_t GetGlyphOutline(std::uint16_t code, GlyphOutlineMetrics* metrics, void* buffer,
                                  std::uint32_t bufferSize) override {
        if (Cp932CodeToUnicode(code) == 0) return kGlyphError;
        // The Latin face fails double-byte codes even where the conversion maps them.
        if (m_latin && code > 0xFF) return kGlyphError;
        const std::int32_t advance = Advance(code);
        InkBox ink = InkOf(code, advance);
        // Integer division can leave a box without height: at an em of 1, code 0x41 gives 1 × 5 /
        // 8 = 0. Clearing the whole box zeroes the origins too, and the glyph then counts as one
        // without ink, keeping its advance.
        if (ink.width <= 0 || ink.height <= 0) ink = InkBox{};
        GlyphOutlineMetrics glyph;
        glyph.blackBoxX = static_cast<std::uint32_t>(ink.width);
        glyph.blackBoxY = static_cast<std::uint32_t>(ink.height);
        glyph.originX = ink.left;
        glyph.originY = ink.top;
        glyph.cellIncX = static_cast<std::int16_t>(advance);
        if (metrics) *metrics = glyph;
        const std::uint32_t pitch = GlyphBitmapPitch(glyph.blackBoxX);
        const std::uint32_t needed = pitch * glyph.blackBoxY;
        // The metrics are already filled here, so a caller can ask for the size first and come
        // back with a buffer.
        if (needed == 0 || !buffer || bufferSize < needed) return needed;
        auto* bits = static_cast<std::uint8_t*>(buffer);
        std::memset(bits, 0, needed);
        // The bitmap is exactly the ink box, so the fill starts at column 0; where the box lies in
        // the cell is told by the origin alone.
        FillBitmapRect(bits, pitch, 0, glyph.blackBoxX, glyph.blackBoxY);
        return needed;
    }

private:
    std::int32_t Advance(std::uint16_t code) const {
        if (code < 0x20) return 0;
        return code <= 0xFF ? ScaleRounded(m_ppem, 1, 2) : m_ppem;
    }

    InkBox InkOf(std::uint16_t code, std::int32_t advance) const {
        const std::int32_t p = m_ppem;
        if (code < 0x20 || code == 0x20 || code == 0x8140) return {};
        switch (code) {
        case 0x23:
            return {0, m_metrics.ascent, advance, m_metrics.height};
        case 0x2E:
            return {0, 1, 1, 1};
        case 0x7C:
            // At an em of 16 the bar's top is 16 + 4 = 20 and its height 20 + 8 = 28, four rows
            // past the cell at either end, which exercises the cutting in ReduceGlyphBitmap.
            return {0, m_metrics.ascent + p / 4, std::max(p / 8, 1), m_metrics.height + 2 * (p / 4)};
        default: {
            // For 0x41 at an em of 16: 65 % 4 = 1, so the height is 16 × 5 / 8 = 10, the left edge
            // 2 and the width 8 − 4 = 4.
            const std::int32_t height = p * (4 + code % 4) / 8;
            return {p / 8, height, advance - 2 * (p / 8), height};
        }
        }
    }

    std::int32_t m_ppem;
    bool m_latin;
    FontMetrics m_metrics;
};

}  // namespace

std::unique_ptr<RasterFont> OpenSyntheticFont(std::string_view utf8Face, std::int32_t height) {
    const std::int32_t ppem = PixelsPerEm(kSyntheticUnits, height);
    if (ppem < 1 || ppem > kLargestEm) return nullptr;
    // substr stops at the end of a shorter name, so such a name simply compares unequal.
    const bool latin = utf8Face.substr(0, kLatinPrefix.size()) == kLatinPrefix;
    return std::make_unique<SyntheticFont>(ppem, latin);
}

std::vector<FontFamily> ListSyntheticFamilies() {
    const FontMetrics metrics = ScaleFaceMetrics(kSyntheticUnits, 16, kShiftJisCharSet);
    const char8_t* const names[] = {u8"Synthetic Gothic", u8"Synthetic P Gothic", u8"@Synthetic Gothic",
                                    u8"Synthetic/Slash", u8"ソフト"};
    std::vector<FontFamily> families;
    for (const char8_t* name : names) {
        FontFamily family;
        family.name = Utf8ToCp932(reinterpret_cast<const char*>(name));
        // True for the first name alone, because the push comes after it; the order of the names
        // decides which family is fixed pitch.
        family.fixedPitch = families.empty();
        family.metrics = metrics;
        families.push_back(family);
    }
    return families;
}

}  // namespace platform::font_detail
