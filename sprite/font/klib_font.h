// KLibFont: one face at one pixel size (IKFont). A font draws every glyph
// anew (the font maker keeps styled results); only the records of glyphs
// measured without pixels are remembered, since a text measures each
// character it appends. The face is opened when the font is first measured
// or drawn, not when it is made: the fonts the game makes at its start would
// otherwise wait there for the system's font configuration.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/fix_font_file.h"
#include "sprite/font/font.h"

struct IKBg;
struct IKBuffer;

class KLibFont final : public KLibCounted<IKFont> {
public:
    KLibFont();
    ~KLibFont() override;

    HRESULT Create(std::int32_t size, const char* face, std::int32_t factor) override;
    HRESULT CreateIndirect(std::int32_t size, const KLibLogFont* description, std::int32_t factor) override;
    HRESULT LoadStream(IKStream* stream) override;
    HRESULT Load(const char* path) override;
    void Clear() override;
    const KLibSize* GetCellSize() override;
    bool CanRasterize(std::uint16_t code) override;
    bool IsGdiFont() override { return !m_fileLoaded; }
    const char* GetFaceName() override { return m_description.faceName; }
    HRESULT SetGlyph(std::uint16_t code, IKBg* picture, const KLibGlyphInfo* info) override;
    HRESULT SaveFixFontFile(const char* path, std::int32_t selection) override;
    // GetChar and GetCharAlpha may run on several threads at once (the font
    // maker draws a page's glyphs side by side) while nothing changes the
    // font; the raster font is asked under a lock of the font's own.
    HRESULT GetChar(std::uint16_t code, IKBg** picture, KLibGlyphInfo* info) override;
    HRESULT GetCharAlpha(std::uint16_t code, IKBuffer** buffer, KLibGlyphInfo* info) override;

    // The coverage of an outline glyph (width × height bytes, the bytes the
    // glyph picture's alpha would hold) as its face keeps it, with the glyph
    // record; may run beside GetChar. False where the glyph is no outline
    // the face keeps (a registered or file glyph, no ink, the synthetic
    // face): GetChar gives it then.
    bool SharedCoverage(std::uint16_t code, std::shared_ptr<const std::vector<std::uint8_t>>& coverage,
                        KLibSize& size, KLibGlyphInfo* info);

    // The outline buffer never grows past this.
    static constexpr std::uint32_t kLargestOutline = 16u << 20;

private:
    struct RegisteredGlyph {
        KLibGlyphInfo info;
        ref_ptr<IKBg> picture;
    };
    // Where a glyph's outputs go; each may be null.
    struct GlyphRequest {
        IKBuffer** buffer = nullptr;
        IKBg** picture = nullptr;
        KLibGlyphInfo* info = nullptr;
        bool WantsPixels() const { return buffer || picture; }
    };

    HRESULT InnerGetChar(std::uint16_t code, const GlyphRequest& request);
    HRESULT RegisteredGlyphOf(const RegisteredGlyph& glyph, const GlyphRequest& request);
    HRESULT FileGlyph(std::uint16_t code, const GlyphRequest& request);
    HRESULT OutlineGlyph(std::uint16_t code, const GlyphRequest& request);
    // Hands out width × cell height coverage bytes as the request wants them.
    HRESULT DeliverCoverage(const std::uint8_t* coverage, std::int32_t width, std::int32_t height,
                            const GlyphRequest& request);
    // The glyph record of an outline's metrics into the request. S_OK.
    HRESULT FinishOutlineInfo(const platform::GlyphOutlineMetrics& outline, const GlyphRequest& request);
    bool OpenRasterFont(std::int32_t height);
    // Opens the face the font was made for, once, on whichever thread
    // needs it first.
    void SettleFace();
    void OpenFace();
    void ReleaseFace();

    // A remembered measure of an outline glyph: direct-mapped by code, read
    // and written under the raster lock, emptied with the face.
    struct MeasuredGlyph {
        std::uint16_t code = 0;
        bool known = false;
        KLibGlyphInfo info;
    };
    static constexpr std::size_t kMeasuredSlots = 512;
    // The slot of the code: the last measure while the font has measured
    // one code only (a font made for one character makes no table), then
    // the table's.
    MeasuredGlyph& MeasuredSlotOf(std::uint16_t code);

    bool m_fileLoaded = false;
    std::int32_t m_size = 0;
    KLibSize m_cellSize;
    std::map<std::uint16_t, RegisteredGlyph> m_registered;
    KLibLogFont m_description;
    std::unique_ptr<platform::RasterFont> m_rasterFont;
    std::mutex m_rasterMutex;  // m_rasterFont remembers what it fetched last
    std::int32_t m_ascent = 0;
    std::int32_t m_internalLeading = 0;
    platform::FontMetrics m_textMetrics;
    FixFontGlyphs m_fileGlyphs;
    std::int32_t m_factor = 4;
    // The face waiting to be opened: the size asked for and the height it
    // opens at; settled once opened (or when none is wanted).
    std::int32_t m_wantedSize = 0;
    std::int32_t m_wantedHeight = 0;
    std::atomic<bool> m_faceSettled{true};
    std::mutex m_faceMutex;
    MeasuredGlyph m_lastMeasured;
    std::unique_ptr<MeasuredGlyph[]> m_measured;  // made when a second code is measured
};

// A new font made through the interface manager; empty when it makes none.
ref_ptr<IKFont> NewFont();
