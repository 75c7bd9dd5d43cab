// The font service: raster fonts opened by face name and pixel height, their
// 1-bit glyph outlines, the list of installed Japanese font families, and the
// one routine that turns a 1-bit outline drawn at a multiple of the wanted
// size into coverage levels. The engine's fonts and the platform's own UI
// text both draw through it.
//
// Two backends: the system's fonts (FreeType, faces found through
// fontconfig) and a synthetic face with exact, documented shapes and metrics
// that tests select. Neither needs a display. Fonts are opened and listed on
// the main thread; a raster font once open is used by one thread at a time,
// while several open fonts may draw at once on different threads (the system
// faces draw under one lock; the reduction to coverage touches only its
// arguments).
//
// Names and codes are CP932: face names are Shift-JIS bytes, character codes
// are Shift-JIS values (a double-byte character is lead × 256 + trail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The character set a face reports: Shift-JIS when it supports Japanese.
inline constexpr std::uint8_t kShiftJisCharSet = 128;
inline constexpr std::uint8_t kAnsiCharSet = 0;

// A font's measures in pixels, as the engine's fonts read them.
struct FontMetrics {
    std::int32_t height = 0;           // ascent + descent: the cell height
    std::int32_t ascent = 0;           // baseline to the cell top
    std::int32_t descent = 0;          // baseline to the cell bottom
    std::int32_t internalLeading = 0;  // height − the em
    std::int32_t aveCharWidth = 0;
    std::int32_t maxCharWidth = 0;
    std::uint8_t charSet = kAnsiCharSet;
};

// Where a glyph's 1-bit outline lies. The bitmap's rows run top down, each
// padded to a multiple of 32 bits, most significant bit first.
struct GlyphOutlineMetrics {
    std::uint32_t blackBoxX = 0;  // bitmap width in pixels
    std::uint32_t blackBoxY = 0;  // bitmap rows
    std::int32_t originX = 0;     // the bitmap's left edge right of the pen
    std::int32_t originY = 0;     // the bitmap's top row above the baseline
    std::int16_t cellIncX = 0;    // the advance, rounded to whole pixels
    std::int16_t cellIncY = 0;
};

// GetGlyphOutline's failure: no such character, or no glyph for it.
inline constexpr std::uint32_t kGlyphError = 0xFFFFFFFFu;

// Bytes of one bitmap row of the given width: 32-bit aligned.
constexpr std::uint32_t GlyphBitmapPitch(std::uint32_t width) { return ((width + 31) / 32) * 4; }

// One face at one pixel size.
class RasterFont {
public:
    virtual ~RasterFont() = default;

    virtual const FontMetrics& Metrics() const = 0;

    // The 1-bit outline of a Shift-JIS code. Returns the bytes the bitmap
    // needs (pitch × rows; 0 for a glyph without ink) and fills the metrics;
    // with a buffer of at least that size the bitmap is written into it too
    // (nothing is written into a smaller one). kGlyphError when the code has
    // no Unicode character or the face no glyph for it, and when the bitmap
    // is asked for and cannot be drawn (a face may measure a glyph without
    // drawing it, and draw it when its bitmap is first asked for).
    virtual std::uint32_t GetGlyphOutline(std::uint16_t code, GlyphOutlineMetrics* metrics, void* buffer,
                                          std::uint32_t bufferSize) = 0;

    // What GetGlyphOutline gives without a buffer (the bytes, or
    // kGlyphError, and the metrics), measured from the face's store of
    // glyphs: safe on any thread while other calls of this font run under
    // their caller's lock, so threads drawing a page of glyphs do not queue
    // for each other's loading. nullopt where the font keeps no such store
    // (the synthetic face): the caller measures under its lock.
    virtual std::optional<std::uint32_t> SharedGlyphOutline(std::uint16_t code, GlyphOutlineMetrics* metrics) {
        (void)code, (void)metrics;
        return std::nullopt;
    }

    // The code's outline reduced by ReduceGlyphBitmap (ascent, factor and a
    // width × height output as given), kept beside the face's drawn glyph so
    // that every font of one face and size reduces a glyph once. Safe on any
    // thread while other calls of this font run under their caller's lock.
    // Null where the font keeps no drawn glyphs (the synthetic face) or the
    // code has none: the caller reduces the outline itself.
    virtual std::shared_ptr<const std::vector<std::uint8_t>> SharedCoverage(std::uint16_t code, std::int32_t ascent,
                                                                             std::int32_t factor, std::int32_t width,
                                                                             std::int32_t height) {
        (void)code, (void)ascent, (void)factor, (void)width, (void)height;
        return nullptr;
    }
};

// The largest height, cell or em, in pixels that a font opens at (glyph
// records hold 16-bit values).
inline constexpr std::int32_t kLargestFontHeight = 0x7FFF;

// Opens the face named (CP932) at a height in pixels: above 0 the cell
// height (ascent + descent), below 0 minus the em. "ＭＳ ゴシック",
// "ＭＳ Ｐゴシック", "ＭＳ 明朝" and "ＭＳ Ｐ明朝" are the IPA faces; any other
// name is looked up as it is, and a name no face has still gives a Japanese
// face. Null for height 0 or when no face can be opened.
std::unique_ptr<RasterFont> OpenRasterFont(std::string_view face, std::int32_t height);

// The system faces keep the glyphs they drew (8 MB at most, the least
// recently used dropped first), so a glyph is drawn once per face and size
// whichever font asks. This forgets them all, for figures that want every
// glyph drawn anew; what a font shows is the same either way.
void ForgetDrawnGlyphs();

// The system fonts' files are mapped into memory, and the pages glyphs were
// read from stay resident. This gives them back (they are read again from
// the file when a glyph needs them), for a moment that is about to take much
// memory for a while. What a font draws is the same either way.
void ReleaseFontFilePages();

// Reads the system fonts' configuration ahead of the first font, for a
// caller with other work meanwhile: the game's start runs it on a worker
// while it opens its window. Any thread, any number of times; a font opened
// while it runs waits for it.
void PrepareSystemFonts();
// PrepareSystemFonts, then the face's match and its file opened ahead, as the
// first font at that face (CP932 name, as OpenRasterFont takes it) would: the
// font opened later takes that face and only sets its size. Nothing for the
// synthetic faces.
void PrepareSystemFace(std::string_view face);

// One installed font family that supports Japanese.
struct FontFamily {
    std::string name;  // CP932: the Japanese family name where there is one
    bool fixedPitch = false;
    FontMetrics metrics;  // of its regular face at an em of 16 pixels
};

// The installed families that support Japanese, one entry each; names that
// cannot be written in CP932 are left out.
std::vector<FontFamily> ListJapaneseFontFamilies();

// Lists the system's families ahead, for a caller with other work meanwhile:
// the game's start lists them on the worker that reads the font
// configuration, so that its main thread neither waits for the
// configuration's lock nor lists them itself. The next ListJapaneseFontFamilies
// on the system fonts takes this list (waiting for it while it is being
// made); later ones list afresh. Any thread; nothing for the synthetic faces.
void PrepareJapaneseFontFamilies();

// Which fonts the service opens. System by default.
//
// The synthetic face (upem 20; ascent 20 and descent 5 units, so an em of
// p pixels has ascent p, descent round(p / 4) and internal leading
// round(p / 4); average width round(p / 2), maximum width p; Shift-JIS
// character set, except for face names beginning with "Synthetic Latin",
// which report character set 0 and have no double-byte glyphs). Codes the
// CP932 conversion does not map fail as on the system fonts. At an em of p:
//   - codes below 0x20: no ink, advance 0;
//   - 0x20 and 0x8140 (spaces): no ink;
//   - 0x23 "#": ink over the whole cell, x 0 … advance, rows from the ascent
//     down to the descent;
//   - 0x2E ".": one pixel, column 0, the row just above the baseline;
//   - 0x7C "|": a bar one eighth of the em wide (at least one pixel) from
//     p / 4 above the cell top to p / 4 below the cell bottom;
//   - any other code: a box from x = p / 8 to advance − p / 8 (integer
//     divisions), standing on the baseline, p × (4 + code % 4) / 8 high;
// the advance is round(p / 2) for codes up to 0xFF and p above.
// The synthetic family list holds "Synthetic Gothic" (fixed pitch),
// "Synthetic P Gothic", "@Synthetic Gothic", "Synthetic/Slash" and "ソフト".
enum class FontBackend { System, Synthetic };
void SetFontBackend(FontBackend backend);
FontBackend GetFontBackend();

// A 1-bit outline and where it lies (see GlyphOutlineMetrics).
struct GlyphBitmap {
    const std::uint8_t* bits = nullptr;
    std::size_t size = 0;  // bytes readable at bits
    std::uint32_t pitch = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
};

// Reduces an outline drawn at `factor` times the wanted size to coverage:
// each of the width × height output bytes (rows of `width` bytes) is the sum,
// over its factor × factor block, of 256 / factor² for every set bit, clamped
// to 255 (with factor 4 the 17 levels 0, 16, … 240, 255). Output row y and
// column x cover outline rows y × factor − ascent + originY … and columns
// x × factor − originX …; bits outside the bitmap count nothing, so ink above
// or below the cell is cut off. An outline whose pitch cannot hold its width,
// or whose pitch × height passes its size, counts as blank. A factor below 1
// gives all zeros.
void ReduceGlyphBitmap(const GlyphBitmap& bitmap, std::int32_t ascent, std::int32_t factor, std::uint8_t* coverage,
                       std::int32_t width, std::int32_t height);

}  // namespace platform
