// One font face at one pixel size: glyphs of Shift-JIS codes as white
// pictures with the coverage in alpha, or as 8-bit coverage buffers, with
// their metrics. A glyph comes from a picture registered for its code, else
// from a loaded fixed-font file, else from the installed font's outline drawn
// at `factor` times the size and reduced.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKBg;
struct IKBuffer;
struct IKStream;

// The metrics of one glyph in pixels: seven signed 16-bit fields, the same
// fourteen bytes a fixed-font file stores.
struct KLibGlyphInfo {
    std::int16_t advance = 0;     // also the glyph picture's width
    std::int16_t cellHeight = 0;  // the glyph picture's height
    std::int16_t size = 0;        // the pixel size the font was made for
    std::int16_t ascent = 0;
    std::int16_t leftBearing = 0;    // x of the glyph origin
    std::int16_t blackBoxWidth = 0;  // width of the inked part
    std::int16_t internalLeading = 0;
};
static_assert(sizeof(KLibGlyphInfo) == 14);

// The description of the font a KLibFont rasterises with.
struct KLibLogFont {
    std::int32_t height = 1;
    std::int32_t width = 1;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 400;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 128;       // Shift-JIS
    std::uint8_t outPrecision = 7;    // outline fonts only
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 2;         // proof quality
    std::uint8_t pitchAndFamily = 0x31;  // fixed pitch, modern
    char faceName[32] = {};           // CP932, at most 31 bytes
};

// Results are 0 for success and E_FAIL for failure unless said otherwise.
struct IKFont : IUnknown {
    // Clears the font, keeps the face (null: "ＭＳ ゴシック"; at most 31
    // bytes, cut at a character boundary) and makes the font at the size;
    // glyphs are rasterised at the size times the factor (the engine
    // passes 4). A size of 0 or less makes a font without a face: every
    // glyph then fails. 0.
    virtual HRESULT Create(std::int32_t size, const char* face, std::int32_t factor) = 0;
    // The same from a whole description (null: the default one). 0.
    virtual HRESULT CreateIndirect(std::int32_t size, const KLibLogFont* description, std::int32_t factor) = 0;
    // Loads a fixed-font file; the font then draws every glyph from it.
    // After a failure the font is cleared.
    virtual HRESULT LoadStream(IKStream* stream) = 0;
    // The same from a game path; E_FAIL when nothing opens.
    virtual HRESULT Load(const char* path) = 0;
    // Back to the empty font: no face, no file, no registered pictures.
    virtual void Clear() = 0;
    virtual const KLibSize* GetCellSize() = 0;
    // False for a file font; true for a Shift-JIS face; else only up to 0xFF.
    virtual bool CanRasterize(std::uint16_t code) = 0;
    // True while no fixed-font file is loaded.
    virtual bool IsGdiFont() = 0;
    virtual const char* GetFaceName() = 0;
    // Registers a picture for a code (null: removes it). Without info the
    // metrics come from the picture's extent w × h: {w, h, h, h − 2, 1,
    // w − 2, −1}. 0.
    virtual HRESULT SetGlyph(std::uint16_t code, IKBg* picture, const KLibGlyphInfo* info) = 0;
    // Writes the glyphs of a selection (0: every single-byte character and
    // every double-byte code of CP932) as a fixed-font file, replacing the
    // file only once it is whole. 1, or E_FAIL.
    virtual HRESULT SaveFixFontFile(const char* path, std::int32_t selection) = 0;
    // The glyph as a new picture (a registered picture itself, with a
    // reference for the caller) and its metrics; either may be null.
    virtual HRESULT GetChar(std::uint16_t code, IKBg** picture, KLibGlyphInfo* info) = 0;
    // The glyph's coverage bytes, rows of `advance` bytes; either may be null.
    virtual HRESULT GetCharAlpha(std::uint16_t code, IKBuffer** buffer, KLibGlyphInfo* info) = 0;
};
