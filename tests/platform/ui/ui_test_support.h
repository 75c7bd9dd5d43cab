// A UI text face of fixed metrics for the UI's tests: every character a
// filled block (half width for single bytes), so layouts have exact sizes.
#pragma once

#include "platform/ui/ui_text.h"

namespace ui_test {

class BlockFace final : public platform::UiGlyphSource {
public:
    static constexpr std::int32_t kAscent = 10;
    static constexpr std::int32_t kLineHeight = 14;
    static constexpr std::int32_t kNarrow = 6;
    static constexpr std::int32_t kWide = 12;

    std::int32_t Ascent() override { return kAscent; }
    std::int32_t LineHeight() override { return kLineHeight; }
    bool Glyph(std::uint16_t code, platform::UiGlyph& glyph) override {
        if (code == 0x7F) return false;  // a code the face has no glyph for
        glyph.advance = code > 0xFF ? kWide : kNarrow;
        glyph.left = 0;
        glyph.top = kAscent;
        glyph.width = glyph.advance - 1;
        glyph.height = code == ' ' ? 0 : kAscent;
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 16);
        return true;
    }
};

}  // namespace ui_test
