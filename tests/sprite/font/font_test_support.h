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
#include "kernel/ref_ptr.h"
#include "platform/font_service.h"
#include "sprite/font/font.h"
#include "sprite/font/take_reference.h"

// Makes sure the process has an interface manager with the font tests'
// classes (one made here lives until the end of the test program).
void EnsureFontTestClasses();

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

bool operator==(const KLibGlyphInfo& a, const KLibGlyphInfo& b);
std::ostream& operator<<(std::ostream& out, const KLibGlyphInfo& info);
