/*
 * Gives the UI a glyph source that needs no font: metrics and bitmaps are computed from
 * kTextHeight alone, and one shared instance, made on first use, serves the callers.
 */
#include "platform/ui_text.h"

#include "platform/ui_theme.h"

namespace platform {
namespace {

// Stands in until the font service draws the face: every character an
// outline box, half width for single bytes.
class OutlineBoxFace final : public UiGlyphSource {
public:
    std::int32_t Ascent() override { return ui_theme::kTextHeight - 2; }
    std::int32_t LineHeight() override { return ui_theme::kTextHeight + 2; }
    bool Glyph(std::uint16_t code, UiGlyph& glyph) override {
        // With kTextHeight at 12, codes up to 0xFF advance 6 pixels around a 4 x 9 box; larger
        // codes advance 12 around a 10 x 9 box.
        const std::int32_t width = code > 0xFF ? ui_theme::kTextHeight : ui_theme::kTextHeight / 2;
        glyph.advance = width;
        glyph.left = 1;
        glyph.top = Ascent() - 1;
        glyph.width = width - 2;
        glyph.height = ui_theme::kTextHeight - 3;
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
        // A space counts as found and keeps its advance, but its coverage stays all zero.
        if (code == ' ') return true;
        for (std::int32_t y = 0; y < glyph.height; ++y)
            for (std::int32_t x = 0; x < glyph.width; ++x)
                if (x == 0 || y == 0 || x == glyph.width - 1 || y == glyph.height - 1)
                    glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = 16;
        return true;
    }
};

}  // namespace

UiGlyphSource& DefaultUiTextFace() {
    static OutlineBoxFace face;
    return face;
}

}  // namespace platform
