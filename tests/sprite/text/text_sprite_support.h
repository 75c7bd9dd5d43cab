// The text sprite tests run on the synthetic face (exact advances), with a
// frame clock they set, the real font maker published for text sprites with
// the two default font sets, and a root job to run frames in. A scripted font
// maker stands in where a test looks at what the text sprite asks of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/counter.h"
#include "kernel/root_job.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "sprite/text/text_sprite_container.h"
#include "tests/fixtures/null_font.h"
#include "tests/sprite/font/font_test_support.h"

// The default sets: "Synthetic Gothic" at these sizes, white text.
inline constexpr std::int32_t kTextSize = 24;
inline constexpr std::int32_t kRubySize = 12;
// Another set of the tests, and one never registered.
inline constexpr GUID kOtherSet = {0x7E570001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
inline constexpr GUID kMissingSet = {0x7E570002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

FontStyle WhiteTextStyle();

class TextSpriteTest : public SyntheticFontTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes the maker text sprites find (null withdraws it).
    static void PublishMaker(IKFontMaker* maker);
    void SetTime(std::uint32_t milliseconds) { clock->SetTime(milliseconds); }
    // A text sprite of the size; hung under the root job when asked.
    ref_ptr<KLibTextSprite> NewText(std::int32_t width = 400, std::int32_t height = 200, bool inTree = true);
    void RunFrames(int count = 1);
    // The children of a job in the order they run (key order).
    static std::vector<KLibJob*> ChildrenOf(KLibJob* job);
    // The codes of the records, line breaks as 1.
    static std::vector<std::uint32_t> CodesOf(const KLibTextSprite& text);
    static std::vector<std::uint32_t> FlagsOf(const KLibTextSprite& text);
    // The glyph info the synthetic default set gives a code.
    KLibGlyphInfo GlyphOf(std::uint16_t code);

    ref_ptr<KLibCounter> clock;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<KLibRootJob> root;
};

// A font that only answers what the text sprite asks of a set's font.
class StubFont final : public NullFont {
public:
    StubFont(bool gdi, const char* face) : NullFont(KLibSize{0, 0}, gdi, face) {}
    HRESULT Create(std::int32_t, const char*, std::int32_t) override { return E_FAIL; }
    HRESULT CreateIndirect(std::int32_t, const KLibLogFont*, std::int32_t) override { return E_FAIL; }
    HRESULT SetGlyph(std::uint16_t, IKBg*, const KLibGlyphInfo*) override { return E_FAIL; }
};

// Answers every glyph with a 10 × 10 picture and advance 10 and records the
// calls; font sets are what the test stores.
class ScriptedFontMaker final : public KLibCounted<IKFontMaker> {
public:
    struct Rendered {
        std::uint16_t code;
        ref_ptr<IKFont> font;
        FontStyle style;
    };
    struct Cached {
        std::uint16_t code;
        GUID set;
    };

    HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) override;
    HRESULT RemoveFontSet(const GUID*) override { return E_FAIL; }
    HRESULT GetFontSet(const GUID* set, IKFont** font, FontStyle* style) override;
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture, KLibRect* rect,
                       KLibGlyphInfo* info) override;
    HRESULT GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                    KLibGlyphInfo* info) override;
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

    struct Set {
        ref_ptr<IKFont> font;
        FontStyle style;
    };
    std::vector<std::pair<GUID, Set>> sets;
    std::vector<Rendered> rendered;
    std::vector<Cached> cached;
    // Codes GetFont and RenderChar fail for.
    std::vector<std::uint16_t> failing;

private:
    HRESULT Answer(std::uint16_t code, IKBg** picture, KLibRect* rect, KLibGlyphInfo* info);
};

bool operator==(const KLibRect& a, const KLibRect& b);
std::ostream& operator<<(std::ostream& out, const KLibRect& rect);
