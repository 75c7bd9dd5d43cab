// The gradient layers of a styled glyph, laid with the image effector's
// kernels.
#include <vector>

#include "image/bg.h"
#include "image/gradient_kernels.h"
#include "sprite/font/glyph_styling.h"

namespace {

// Neither coordinate is checked; y indexes the line table directly, so the position must lie
// inside the picture.
std::uint32_t* PixelAt(IKBg* picture, std::int32_t x, std::int32_t y) {
    return picture->GetLines()[y] + x;
}

}  // namespace

void LayMaskGradient(IKBg* picture, std::int32_t x, std::int32_t y, const std::uint8_t* mask, std::int32_t width,
                     std::int32_t height, std::uint32_t top, std::uint32_t bottom) {
    // This test must come before PixelAt, which reads the line table. The kernel gets only a
    // pointer, a pitch and a size, so the caller must keep the whole box inside the picture.
    if (width <= 0 || height <= 0 || !picture->GetPixels()) return;
    BlendMaskGradient8(PixelAt(picture, x, y), picture->GetPitch(), mask, width, height, top, bottom);
}

void LayGlyphGradient(IKBg* picture, std::int32_t x, std::int32_t y, IKBg* glyph, std::uint32_t top,
                      std::uint32_t bottom) {
    const std::int32_t width = glyph->GetExtent()->width;
    const std::int32_t height = glyph->GetExtent()->height;
    if (width <= 0 || height <= 0 || !picture->GetPixels()) return;
    std::uint32_t* destination = PixelAt(picture, x, y);
    // A glyph without alpha or pixels counts as solid: its whole box gets the gradient.
    if (!glyph->HasAlpha() || !glyph->GetPixels()) {
        BlendGradient(destination, picture->GetPitch(), width, height, top, bottom);
        return;
    }
    // The kernel reads the glyph's rows one after another.
    const std::uint32_t* source = glyph->GetPixels();
    // Declared out here because source may point into it until the kernel has run.
    std::vector<std::uint32_t> packed;
    // The pitch is in bytes: a glyph 10 pixels wide with a pitch of 48 has two spare pixels per
    // row, which would shift every later row if read as one run.
    if (glyph->GetPitch() != width * 4) {
        packed.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::int32_t row = 0; row < height; ++row)
            packed.insert(packed.end(), glyph->GetLines()[row], glyph->GetLines()[row] + width);
        source = packed.data();
    }
    BlendMaskGradient32(destination, picture->GetPitch(), source, width, height, top, bottom);
}

// Takes one byte per pixel as LayMaskGradient does, under the same limits, but blends with the
// coverage kernel.
void LayCoverageGradient(IKBg* picture, std::int32_t x, std::int32_t y, const std::uint8_t* coverage,
                         std::int32_t width, std::int32_t height, std::uint32_t top, std::uint32_t bottom) {
    if (width <= 0 || height <= 0 || !picture->GetPixels()) return;
    BlendCoverageGradient8(PixelAt(picture, x, y), picture->GetPitch(), coverage, width, height, top, bottom);
}
