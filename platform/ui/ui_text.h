// Text of the platform's own UI: CP932 strings laid out and drawn with the
// UI's face as 17-level coverage. "\n" breaks a line; a long line wraps at a
// character boundary (a double-byte character is never split); "&x" marks a
// mnemonic, drawn underlined, and "&&" shows "&"; a tab starts a column that
// is right-aligned at the block's right edge. Bytes that are not valid CP932
// show as "?": text is only ever shown, never interpreted further.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/native_window.h"

namespace platform {

class UiCanvas;

// A glyph as the UI draws it: coverage 0..16 in a box placed from the pen
// position on the baseline.
struct UiGlyph {
    std::int32_t advance = 0;
    std::int32_t left = 0;  // box left, right of the pen
    std::int32_t top = 0;   // box top, above the baseline
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> coverage;  // rows of width values
};

class UiGlyphSource {
public:
    virtual ~UiGlyphSource() = default;
    // From the top of a line to its baseline.
    virtual std::int32_t Ascent() = 0;
    // From one line's top to the next one's.
    virtual std::int32_t LineHeight() = 0;
    // The glyph of a character code (a byte, or lead byte x 256 + trail
    // byte); false when the face has none.
    virtual bool Glyph(std::uint16_t code, UiGlyph& glyph) = 0;
};

// The UI's face at the current text size; tests may put another in its
// place (null restores it).
UiGlyphSource& UiTextFace();
// The face that "ＭＳ Ｐゴシック" resolves to, ui_theme::kTextHeight pixels
// high (or the given height), from the font service.
UiGlyphSource& DefaultUiTextFace();
UiGlyphSource& DefaultUiTextFace(std::int32_t height);
void SetUiTextFaceForTesting(std::shared_ptr<UiGlyphSource> face);
// Tests: the faces of other text sizes (null: the test face at every size).
void SetUiTextFaceMakerForTesting(std::function<std::shared_ptr<UiGlyphSource>(std::int32_t height)> maker);

// While it lives, UiTextFace() on this thread is the face of the given text
// height (0 or ui_theme::kTextHeight: the UI's own): what shrinks to fit
// lays its text out and draws it inside one.
class UiTextSizeScope {
public:
    explicit UiTextSizeScope(std::int32_t height);
    ~UiTextSizeScope();
    UiTextSizeScope(const UiTextSizeScope&) = delete;
    UiTextSizeScope& operator=(const UiTextSizeScope&) = delete;

private:
    std::int32_t m_before;
};

struct UiTextGlyph {
    std::uint16_t code = 0;
    std::int32_t x = 0;        // from the block's left edge
    std::int32_t advance = 0;
    bool mnemonic = false;     // underlined
};

struct UiTextLine {
    std::vector<UiTextGlyph> glyphs;
    std::int32_t width = 0;
};

struct UiTextBlock {
    std::vector<UiTextLine> lines;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t lineHeight = 0;
    std::int32_t ascent = 0;
    // The lower-case letter a mnemonic names; 0 for none.
    char mnemonic = 0;
};

// Lays the text out; lines wrap at maxWidth pixels (0: no wrapping).
UiTextBlock LayoutUiText(std::string_view text, std::int32_t maxWidth);

// The text with every "&" doubled, so that it lays out as written, with no
// mnemonic (captions, tooltips, list rows, page titles).
std::string PlainUiText(std::string_view text);
// Draws the block with its top-left at the point.
void DrawUiText(UiCanvas& canvas, const UiTextBlock& block, WindowPoint topLeft, std::uint32_t colour);

}  // namespace platform
