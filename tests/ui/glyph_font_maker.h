// A font maker for the widget tests: every set answers every code with a
// blank glyph of 10 pixels (5 for a single-byte code) by 10, and the sets
// asked for are recorded. Published under the identifier the text sprites
// look the font maker up by.
#pragma once

#include <cstdint>
#include <vector>

#include "image/bg_helpers.h"
#include "kernel/guid.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"

// Serves character pictures with fixed metrics, so that a test can work out text widths by hand.
// RenderChar and GetFont both end in the static Answer, which fills whichever outputs the caller
// passed; GetFont first notes the set in `sets`, which WasAskedFor searches. SetGlyphFontMaker
// owns an instance of this class and forwards glyph requests to it, so its records lie in that
// inner object. The two differ in GetFontSet, which fails here and succeeds there. Text finds a
// maker only after Publish has registered it.
class GlyphFontMaker final : public KLibCounted<IKFontMaker> {
public:
    static constexpr std::int16_t kWide = 10;
    static constexpr std::int16_t kNarrow = 5;

    HRESULT SetFontSet(const GUID*, IKFont*, const FontStyle*) override { return S_OK; }
    HRESULT RemoveFontSet(const GUID*) override { return S_OK; }
    HRESULT GetFontSet(const GUID*, IKFont**, FontStyle*) override { return E_FAIL; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t code, IKFont*, const FontStyle*, IKBg** picture, KLibRect* rect,
                       KLibGlyphInfo* info) override {
        return Answer(code, picture, rect, info);
    }
    HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                    KLibGlyphInfo* info) override {
        // The set is copied through the pointer, so it must not be null here. Repeated requests
        // are kept, one entry per call, in call order.
        sets.push_back(*set);
        return Answer(code, picture, rect, info);
    }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

    bool WasAskedFor(const GUID& set) const {
        // Searches only what GetFont recorded; RenderChar gets no set and leaves no trace here.
        for (const GUID& asked : sets) {
            if (asked == set) return true;
        }
        return false;
    }

    // Takes the interface rather than this class, so that SetGlyphFontMaker can be published the
    // same way.
    static void Publish(IKFontMaker* maker) { GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, maker); }

    std::vector<GUID> sets;

private:
    static HRESULT Answer(std::uint16_t code, IKBg** picture, KLibRect* rect, KLibGlyphInfo* info) {
        // 0xFF is still narrow with 5 pixels; 0x100 is the first wide code with 10.
        const std::int16_t width = code < 0x100 ? kNarrow : kWide;
        if (picture) {
            ref_ptr<IKBg> glyph;
            // The picture is made before the other outputs are written, so a failed creation
            // leaves rect and info untouched. A caller that only measures passes no picture, and
            // none is created.
            if (FAILED(CreateBg(glyph, width, 10, true, false))) return E_FAIL;
            glyph.CopyTo(picture);
        }
        if (rect) *rect = KLibRect{0, 0, width, 10};
        if (info) {
            *info = KLibGlyphInfo{};
            info->advance = width;
            info->cellHeight = 10;
            info->size = 10;
            // Of the 10 rows, 8 lie above the baseline and 2 below it.
            info->ascent = 8;
            info->blackBoxWidth = width;
        }
        return S_OK;
    }
};

// The widget tests' glyphs, with every font set known (without a font of its
// own), so that a text with a size override can be drawn.
class SetGlyphFontMaker final : public KLibCounted<IKFontMaker> {
public:
    HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) override {
        return glyphs->SetFontSet(set, font, style);
    }
    HRESULT RemoveFontSet(const GUID* set) override { return glyphs->RemoveFontSet(set); }
    HRESULT GetFontSet(const GUID*, IKFont** font, FontStyle*) override {
        // Success with a null font means a known set without its own font; the style stays as the
        // caller had it.
        if (font) *font = nullptr;
        return S_OK;
    }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture, KLibRect* rect,
                       KLibGlyphInfo* info) override {
        return glyphs->RenderChar(code, font, style, picture, rect, info);
    }
    HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                    KLibGlyphInfo* info) override {
        return glyphs->GetFont(code, set, picture, rect, info);
    }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

    // Public, so that a test can ask glyphs->WasAskedFor about requests that came through this
    // maker.
    ref_ptr<GlyphFontMaker> glyphs = ref_ptr<GlyphFontMaker>::New();
};
