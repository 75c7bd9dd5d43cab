// The UI's face: "ＭＳ Ｐゴシック" through the font service, its glyphs drawn as
// 1-bit outlines at four times the size and reduced over 4 x 4 blocks into
// 17 coverage levels by the same routine the engine's fonts use.
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/fonts/font_service.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_theme.h"

namespace platform {
namespace {

constexpr char kFaceName[] = "ＭＳ Ｐゴシック";
constexpr std::int32_t kFactor = 4;
// The largest outline a glyph of this size may need; more is a broken face.
constexpr std::uint32_t kLargestOutline = 1u << 20;

// 0, 16, ... 240, 255 become 0 ... 16.
std::uint8_t Level(std::uint8_t coverage) { return static_cast<std::uint8_t>(std::min(16, (coverage + 8) / 16)); }

class FontServiceFace final : public UiGlyphSource {
public:
    explicit FontServiceFace(std::int32_t height) : m_height(height) {}

    std::int32_t Ascent() override {
        Open();
        return m_ascent / kFactor;
    }
    std::int32_t LineHeight() override {
        Open();
        return m_cellHeight;
    }
    bool Glyph(std::uint16_t code, UiGlyph& glyph) override {
        Open();
        const auto known = m_glyphs.find(code);
        if (known != m_glyphs.end()) {
            if (!known->second) return false;
            glyph = *known->second;
            return true;
        }
        std::unique_ptr<UiGlyph> made = Rasterize(code);
        const bool found = made != nullptr;
        if (found) glyph = *made;
        m_glyphs.emplace(code, std::move(made));
        return found;
    }

private:
    // Opens the face for the font service's current backend (tests switch
    // to the synthetic one); glyphs of another backend are forgotten.
    void Open() {
        const FontBackend backend = GetFontBackend();
        if (m_opened && backend == m_backend) return;
        m_opened = true;
        m_backend = backend;
        m_glyphs.clear();
        // A negative height asks for the em: the text is this many pixels high.
        m_font = OpenRasterFont(kFaceName, -m_height * kFactor);
        if (!m_font) {
            m_ascent = m_height * kFactor;
            m_cellHeight = m_height;
            return;
        }
        const FontMetrics& metrics = m_font->Metrics();
        m_ascent = metrics.ascent;
        m_cellHeight = metrics.height / kFactor;
    }

    std::unique_ptr<UiGlyph> Rasterize(std::uint16_t code) {
        if (!m_font) return nullptr;
        GlyphOutlineMetrics outline;
        const std::uint32_t needed = m_font->GetGlyphOutline(code, &outline, nullptr, 0);
        if (needed == kGlyphError || needed > kLargestOutline) return nullptr;
        auto glyph = std::make_unique<UiGlyph>();
        glyph->advance = (kFactor / 2 + outline.cellIncX) / kFactor;
        glyph->left = 0;
        glyph->top = m_ascent / kFactor;
        glyph->width = glyph->advance;
        glyph->height = m_cellHeight;
        if (glyph->width <= 0 || glyph->height <= 0 || needed == 0) {
            glyph->width = 0;
            glyph->height = 0;
            return glyph;
        }
        std::vector<std::uint8_t> bits(needed);
        const std::uint32_t fetched = m_font->GetGlyphOutline(code, &outline, bits.data(), needed);
        if (fetched == kGlyphError || fetched > needed) return nullptr;
        const GlyphBitmap bitmap{bits.data(),      fetched,           GlyphBitmapPitch(outline.blackBoxX),
                                 outline.blackBoxX, outline.blackBoxY, outline.originX,
                                 outline.originY};
        glyph->coverage.assign(static_cast<std::size_t>(glyph->width) * static_cast<std::size_t>(glyph->height), 0);
        ReduceGlyphBitmap(bitmap, m_ascent, kFactor, glyph->coverage.data(), glyph->width, glyph->height);
        for (std::uint8_t& value : glyph->coverage) value = Level(value);
        return glyph;
    }

    std::int32_t m_height;
    bool m_opened = false;
    FontBackend m_backend = FontBackend::System;
    std::unique_ptr<RasterFont> m_font;
    std::int32_t m_ascent = 0;      // at four times the size
    std::int32_t m_cellHeight = 0;  // in pixels
    std::unordered_map<std::uint16_t, std::unique_ptr<UiGlyph>> m_glyphs;
};

}  // namespace

UiGlyphSource& DefaultUiTextFace() {
    // Never destroyed: the font service's own statics may be gone by then.
    static FontServiceFace& face = *new FontServiceFace(ui_theme::kTextHeight);
    return face;
}

UiGlyphSource& DefaultUiTextFace(std::int32_t height) {
    // One face per size, kept like the UI's own; sizes are few (the sheet
    // shrinks a pixel at a time down to the smallest UI size).
    static std::mutex mutex;
    static auto& faces = *new std::map<std::int32_t, FontServiceFace*>;
    std::lock_guard lock(mutex);
    FontServiceFace*& face = faces[height];
    if (!face) face = new FontServiceFace(height);
    return *face;
}

}  // namespace platform
