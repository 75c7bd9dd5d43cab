// The font service: named font sets (a font with a text style), styled
// glyphs with a shared cache of the most recently used ones, and the list of
// installed Japanese fonts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/rect.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKBg;
struct IKCDBNode;
struct IKFont;
struct KLibGlyphInfo;

// How a text is drawn: sixteen 32-bit words, zero after construction.
// Colours are four bytes red, green, blue, alpha in memory order: as a word,
// red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
struct FontStyle {
    std::uint32_t flags = 0;
    std::uint32_t textColor = 0;   // at the glyph's top row
    std::uint32_t textColor2 = 0;  // at its bottom row, with the gradient bit
    std::int32_t shadowX = 0;
    std::int32_t shadowY = 0;
    std::uint32_t shadowColor = 0;
    std::uint32_t shadowColor2 = 0;
    std::int32_t shadow2X = 0;
    std::int32_t shadow2Y = 0;
    std::uint32_t shadow2Color = 0;
    std::uint32_t shadow2Color2 = 0;
    std::int32_t edgeSize = 0;  // outline thickness, with the edge bit
    std::uint32_t edgeColor = 0;
    std::uint32_t edgeColor2 = 0;
    std::int32_t blurX = 0;
    std::int32_t blurY = 0;
};
static_assert(sizeof(FontStyle) == 16 * 4);

// FontStyle::flags. A gradient bit counts only with its layer's bit.
inline constexpr std::uint32_t kFontText = 0x1;
inline constexpr std::uint32_t kFontTextGradient = 0x2;
inline constexpr std::uint32_t kFontShadow = 0x10;
inline constexpr std::uint32_t kFontShadowGradient = 0x20;
inline constexpr std::uint32_t kFontShadow2 = 0x100;
inline constexpr std::uint32_t kFontShadow2Gradient = 0x200;
inline constexpr std::uint32_t kFontEdge = 0x1000;
inline constexpr std::uint32_t kFontEdgeGradient = 0x2000;
inline constexpr std::uint32_t kFontBlur = 0x10000;
inline constexpr std::uint32_t kFontPicture = 0x10000000;  // the glyph picture's own colours, under the text

// Results are 0 for success and E_FAIL for failure unless said otherwise.
// Rectangles place the glyph's own box inside the styled picture.
struct IKFontMaker : IUnknown {
    // Stores (or replaces) the set: a reference to the font and a copy of the
    // style, under a new serial number, so glyphs cached for an earlier
    // style of the set are never found again. 0.
    virtual HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) = 0;
    virtual HRESULT RemoveFontSet(const GUID* set) = 0;
    // The set's style and font (with a reference for the caller); either may
    // be null. E_FAIL for an unknown set.
    virtual HRESULT GetFontSet(const GUID* set, IKFont** font, FontStyle* style) = 0;
    // Empties the glyph cache; its limit stays.
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheLimit(std::uint32_t limit) = 0;
    virtual std::uint32_t GetCacheLimit() = 0;
    // A styled glyph of a font, not cached. Without a picture wanted only
    // the placement and the metrics are worked out.
    virtual HRESULT RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture,
                               KLibRect* rect, KLibGlyphInfo* info) = 0;
    // A styled glyph of a font set, through the cache: the picture is the
    // cached object itself, shared by every caller; callers never change it.
    virtual HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                            KLibGlyphInfo* info) = 0;
    // Composes the styled picture of a glyph picture. 0.
    virtual HRESULT DrawChar(IKBg* glyph, const FontStyle* style, IKBg** picture, KLibRect* rect) = 0;
    // The root of the font list: "fontlist/<name>" with "isfixed", "height",
    // "width_ave" and "width_max" for every installed Japanese family.
    // Borrowed.
    virtual IKCDBNode* GetFontList() = 0;
    // Where DrawChar would place a glyph of this size, without drawing. 0.
    virtual HRESULT GetCharRect(const KLibSize* glyphSize, const FontStyle* style, KLibRect* rect) = 0;
};

// One glyph of a batch handed to IKFontMakerBatch::GetFonts: what to draw,
// and what came of it.
struct KLibGlyphOrder {
    std::uint16_t code = 0;
    // Through the cache, as GetFont does; when null, the glyph is drawn anew
    // with the font and style, as RenderChar does (both borrowed for the
    // call).
    const GUID* set = nullptr;
    IKFont* font = nullptr;
    const FontStyle* style = nullptr;
    // The answers: the result, the picture (with a reference for the caller,
    // null on failure) and where the glyph sits in it.
    HRESULT result = E_FAIL;
    IKBg* picture = nullptr;
    KLibRect rect;
};

// Many glyphs at once, for a page of text: a maker that can draw them side by
// side on the worker threads offers this beside IKFontMaker.
struct IKFontMakerBatch {
    // Answers every order as GetFont or RenderChar one after another would,
    // pixel for pixel; orders of one set and code share one picture. Called
    // from one thread at a time, like the rest of the maker.
    virtual void GetFonts(KLibGlyphOrder* orders, std::size_t count) = 0;

protected:
    ~IKFontMakerBatch() = default;
};
