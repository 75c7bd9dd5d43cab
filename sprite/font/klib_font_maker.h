// KLibFontMaker: the process-wide font service (IKFontMaker). Font sets live
// in a hash map keyed by the whole class id; styled glyphs of font sets are
// kept in a least-recently-used cache of 1000 entries shared by all sets,
// keyed by the set's serial number (low 16 bits) and the character code.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "data/cdb_node.h"
#include "kernel/guid.h"
#include "kernel/if_cash.h"
#include "kernel/ref_ptr.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"

// One cached glyph: the styled picture, where the glyph sits in it, and the
// glyph's metrics.
struct IKFontMakerCashData : IUnknown {
    virtual void Set(IKBg* picture, const KLibRect* rect, const KLibGlyphInfo* info) = 0;
    // Hands out the picture (with a reference) when asked, and both records.
    virtual void Get(IKBg** picture, KLibRect* rect, KLibGlyphInfo* info) = 0;
};

class KLibFontMakerCashData final : public KLibCounted<IKFontMakerCashData> {
public:
    void Set(IKBg* picture, const KLibRect* rect, const KLibGlyphInfo* info) override;
    void Get(IKBg** picture, KLibRect* rect, KLibGlyphInfo* info) override;

private:
    ref_ptr<IKBg> m_picture;
    KLibRect m_rect;
    KLibGlyphInfo m_info;
};

class KLibFontMaker final : public KLibCounted<IKFontMaker>, public IKFontMakerBatch {
public:
    static constexpr std::uint32_t kCacheLimit = 1000;
    static constexpr std::uint32_t kCacheCost = 1;
    static constexpr std::uint32_t kCacheTag = 5;

    KLibFontMaker();
    ~KLibFontMaker() override;

    HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) override;
    HRESULT RemoveFontSet(const GUID* set) override;
    HRESULT GetFontSet(const GUID* set, IKFont** font, FontStyle* style) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheLimit(std::uint32_t limit) override;
    std::uint32_t GetCacheLimit() override;
    HRESULT RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture, KLibRect* rect,
                       KLibGlyphInfo* info) override;
    HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                    KLibGlyphInfo* info) override;
    HRESULT DrawChar(IKBg* glyph, const FontStyle* style, IKBg** picture, KLibRect* rect) override;
    // The installed families, listed at the first call: only the
    // configuration's font choice reads them, long after the start.
    IKCDBNode* GetFontList() override;
    HRESULT GetCharRect(const KLibSize* glyphSize, const FontStyle* style, KLibRect* rect) override;
    // Each glyph is fetched and styled on the workers (fonts other than the
    // engine's own give theirs first, one after another, on the calling
    // thread); the cache takes the new glyphs in order.
    void GetFonts(KLibGlyphOrder* orders, std::size_t count) override;

    // For tests: the serial the next SetFontSet hands out, and the set's own.
    std::uint16_t NextSerialForTesting() const { return m_serial; }
    bool SerialOfForTesting(const GUID& set, std::uint16_t& serial) const;
    IKIfCash2* CacheForTesting() const { return m_cache.Get(); }

private:
    struct FontSetEntry {
        std::uint16_t serial = 0;
        FontStyle style;
        ref_ptr<IKFont> font;
    };
    struct GuidHasher {
        std::size_t operator()(const GUID& guid) const { return GuidHash(guid); }
    };

    // DrawChar of a glyph given as a picture or as its coverage bytes alone
    // (drawn as the coverage picture would be); the size is the coverage's.
    struct GlyphSource {
        IKBg* picture = nullptr;
        const std::uint8_t* coverage = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    HRESULT DrawStyled(const GlyphSource& glyph, const FontStyle* style, IKBg** picture, KLibRect* rect);

    void BuildFontList();
    std::uint16_t NextSerial();
    HRESULT ClearGlyphCache();

    ref_ptr<IKIfCash2> m_cache;
    std::uint16_t m_serial = 0;
    bool m_serialsUsedUp = false;  // the serial has wrapped to 0
    std::unordered_map<GUID, FontSetEntry, GuidHasher> m_sets;
    ref_ptr<IKCDBNode> m_fontList;
    bool m_fontListMade = false;
};
