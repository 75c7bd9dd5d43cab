// The font tests run on the synthetic face of the platform's font service
// (exact shapes and metrics), with an interface manager that makes the
// classes the fonts use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/take_reference.h"

// Makes sure the process has an interface manager with the font tests'
// classes (one made here lives until the end of the test program).
void EnsureFontTestClasses();

// While it lives, the process-wide interface manager makes nothing of one
// class: a stand-in that hands every other call to the manager.
class WithoutClass {
public:
    explicit WithoutClass(const CLSID& missing);
    ~WithoutClass();
    WithoutClass(const WithoutClass&) = delete;
    WithoutClass& operator=(const WithoutClass&) = delete;

private:
    IKInterfaceMng* m_original;
    ref_ptr<IKInterfaceMng> m_standIn;
};

class SyntheticFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureFontTestClasses();
        platform::SetFontBackend(platform::FontBackend::Synthetic);
    }
    void TearDown() override { platform::SetFontBackend(platform::FontBackend::System); }
};

// A font made through the interface manager and created at the size.
ref_ptr<IKFont> MakeFont(std::int32_t size, const char* face = "Synthetic Gothic", std::int32_t factor = 4);

// The glyph as a picture / as coverage bytes; empty when it fails.
ref_ptr<IKBg> GlyphPicture(IKFont* font, std::uint16_t code, KLibGlyphInfo* info = nullptr);
std::vector<std::uint8_t> GlyphCoverage(IKFont* font, std::uint16_t code, KLibGlyphInfo* info = nullptr);

// The alpha bytes of a picture, rows in order.
std::vector<std::uint8_t> AlphaOf(IKBg* picture);

// A width × height picture with alpha, every pixel the value.
ref_ptr<IKBg> SolidPicture(std::int32_t width, std::int32_t height, std::uint32_t pixel);

// The font maker RegisterFontSet reaches: published once for the test
// program, it only keeps what is stored in it.
class StoringFontMaker final : public KLibCounted<IKFontMaker> {
public:
    struct Set {
        ref_ptr<IKFont> font;
        FontStyle style;
    };
    HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) override;
    HRESULT RemoveFontSet(const GUID*) override { return E_FAIL; }
    HRESULT GetFontSet(const GUID* set, IKFont** font, FontStyle* style) override;
    HRESULT ClearCache() override { return E_FAIL; }
    HRESULT SetCacheLimit(std::uint32_t) override { return E_FAIL; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t, IKFont*, const FontStyle*, IKBg**, KLibRect*, KLibGlyphInfo*) override {
        return E_FAIL;
    }
    HRESULT GetFont(std::uint16_t, const GUID*, IKBg**, KLibRect*, KLibGlyphInfo*) override { return E_FAIL; }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

    std::vector<std::pair<GUID, Set>> sets;  // in the order stored
};

// The published maker, emptied.
StoringFontMaker& PublishedFontMaker();

bool operator==(const FontStyle& a, const FontStyle& b);
std::ostream& operator<<(std::ostream& out, const FontStyle& style);

bool operator==(const KLibGlyphInfo& a, const KLibGlyphInfo& b);
std::ostream& operator<<(std::ostream& out, const KLibGlyphInfo& info);
