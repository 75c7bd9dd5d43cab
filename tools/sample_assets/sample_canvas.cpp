/*
 * Draws into IKBg pictures in two ways: flat fills, gradients and frames go through the picture's
 * own Fill, while shapes and glyphs are blended pixel by pixel through the row pointers of
 * GetLines. A Shape is a closure that answers whether a point lies inside; the factories build
 * them, Union and Intersection nest them, and PaintShape samples the result. PaintWords collects
 * its glyphs before it touches the picture, so a font failure leaves the picture unchanged. The
 * direct writers rely on Clip for their bounds and on Over for the blend. Colours hold alpha in
 * the top byte.
 */
#include "tools/sample_assets/sample_canvas.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "sprite/font/font.h"

namespace sample_assets {

namespace {

// Sample points per pixel along each axis.
constexpr std::int64_t kSamples = 4;

std::uint32_t Channel(std::uint32_t colour, int shift) { return (colour >> shift) & 0xFFu; }

// The subtraction is signed because a channel may fall: from 200 to 100 at step 1 of 3 gives 200 +
// (-100 / 3) = 167. Step 0 gives `from` exactly and step == steps gives `to`; steps must not be 0.
std::uint32_t MixChannel(std::uint32_t from, std::uint32_t to, std::int32_t step, std::int32_t steps) {
    const auto a = static_cast<std::int32_t>(from);
    const auto b = static_cast<std::int32_t>(to);
    return static_cast<std::uint32_t>(a + (b - a) * step / steps);
}

// `colour` at `alpha` (0-255) laid over `under`, straight alpha.
std::uint32_t Over(std::uint32_t under, std::uint32_t colour, std::uint32_t alpha) {
    const std::uint32_t underAlpha = Channel(under, 24);
    const std::uint32_t outAlpha = alpha + underAlpha * (255 - alpha) / 255;
    // Reached only when both alphas are 0; the division by outAlpha below needs this exit.
    if (outAlpha == 0) return 0;
    std::uint32_t result = outAlpha << 24;
    for (int shift : {16, 8, 0}) {
        // The average of the two channels weighted by what each layer contributes to the alpha.
        // Both products carry a factor of 255 to delay rounding, and their sum still fits 32 bits.
        const std::uint32_t value =
            (Channel(colour, shift) * alpha * 255 + Channel(under, shift) * underAlpha * (255 - alpha)) /
            (outAlpha * 255);
        // outAlpha was rounded down, so the quotient can pass 255: white at alpha 128 over white
        // at alpha 128 has outAlpha 191 and a value of 256. Unclamped, that would spill into the
        // neighbouring channel.
        result |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return result;
}

// Cuts the area to the picture, so {-5, 0, 20, 10} on a 16 × 16 picture becomes {0, 0, 16, 10}.
// False means no pixel is left, and `out` must then not be used for drawing.
bool Clip(IKBg& picture, const KLibRect& area, KLibRect& out) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    picture.GetSize(&width, &height);
    out = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width), std::min(area.bottom, height)};
    return out.left < out.right && out.top < out.bottom;
}

// Twice the signed area of the triangle (a, b, p): which side of a→b the
// point lies on.
std::int64_t Side(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t px,
                  std::int64_t py) {
    // Only the sign matters to Triangle, and 0 means the point is on the line. For a = (0, 0), b =
    // (10, 0), p = (5, 3) the result is 10 × 3 - 0 × 5 = 30.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

ref_ptr<IKBg> NewPicture(std::int32_t width, std::int32_t height, bool hasAlpha) {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    // Success alone is not enough: the pointer must also have been filled in before Create is
    // called on it.
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    if (FAILED(picture->Create(width, height, hasAlpha, false))) return {};
    return picture;
}

void FillArea(IKBg& picture, const KLibRect& area, std::uint32_t colour) { picture.Fill(colour, &area); }

void FillVerticalGradient(IKBg& picture, const KLibRect& area, std::uint32_t top, std::uint32_t bottom) {
    // The last row is at step rows - 1, so it gets `bottom` exactly. A single row would make this
    // 0 and divide by zero; with 1 it simply takes `top`.
    const std::int32_t steps = std::max(area.bottom - area.top - 1, 1);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t colour = 0;
        for (int shift : {24, 16, 8, 0})
            colour |= MixChannel(Channel(top, shift), Channel(bottom, shift), y - area.top, steps) << shift;
        const KLibRect row{area.left, y, area.right, y + 1};
        picture.Fill(colour, &row);
    }
}

void OutlineArea(IKBg& picture, const KLibRect& area, std::int32_t thickness, std::uint32_t colour) {
    // The strips overlap at the corners, which does no harm because Fill sets pixels instead of
    // blending them, even with a translucent colour.
    const KLibRect sides[4] = {{area.left, area.top, area.right, area.top + thickness},
                               {area.left, area.bottom - thickness, area.right, area.bottom},
                               {area.left, area.top, area.left + thickness, area.bottom},
                               {area.right - thickness, area.top, area.right, area.bottom}};
    for (const KLibRect& side : sides) picture.Fill(colour, &side);
}

// Compares squared distances, so no root is taken and points exactly on the edge count as inside.
// The centre and radius are captured by value because the closure outlives this call.
Shape Disc(std::int64_t cx, std::int64_t cy, std::int64_t radius) {
    return [=](std::int64_t x, std::int64_t y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

// With the inner edge excluded, a Disc of the inner radius about the same centre shares no point
// with the ring and fits it without a gap.
Shape Ring(std::int64_t cx, std::int64_t cy, std::int64_t inner, std::int64_t outer) {
    return [=](std::int64_t x, std::int64_t y) {
        const std::int64_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d > inner * inner && d <= outer * outer;
    };
}

// Right and bottom are excluded, so boxes that share an edge do not overlap.
Shape Box(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return [=](std::int64_t x, std::int64_t y) { return x >= left && x < right && y >= top && y < bottom; };
}

Shape Bar(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t radius) {
    return [=](std::int64_t x, std::int64_t y) {
        const std::int64_t dx = x1 - x0;
        const std::int64_t dy = y1 - y0;
        const std::int64_t length2 = dx * dx + dy * dy;
        // The projection onto the segment, scaled by length2: 0 is the first end and length2 the
        // second. Outside that range the distance to an end decides, which rounds the bar's ends.
        const std::int64_t along = (x - x0) * dx + (y - y0) * dy;
        // The nearest point of the segment is an end, or the foot of the
        // perpendicular; compared squared, scaled by the length to stay exact.
        if (length2 == 0 || along <= 0) return (x - x0) * (x - x0) + (y - y0) * (y - y0) <= radius * radius;
        if (along >= length2) return (x - x1) * (x - x1) + (y - y1) * (y - y1) <= radius * radius;
        const std::int64_t cross = (x - x0) * dy - (y - y0) * dx;
        // |cross| is the distance times the length. On the segment (0, 0) to (10, 0), the point
        // (5, 2) gives cross = -20, and 400 <= 4 × 100 puts it just inside for radius 2.
        return cross * cross <= radius * radius * length2;
    };
}

Shape Triangle(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return [=](std::int64_t x, std::int64_t y) {
        const std::int64_t a = Side(x0, y0, x1, y1, x, y);
        const std::int64_t b = Side(x1, y1, x2, y2, x, y);
        const std::int64_t c = Side(x2, y2, x0, y0, x, y);
        // Accepting all signs either way is what lets the corners run in either direction; a 0 is
        // a point on an edge and fits both.
        return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
    };
}

// An overlap of members counts once, so a translucent union keeps an even tone where separate
// PaintShape calls would blend twice. An empty list covers nothing.
Shape Union(std::vector<Shape> shapes) {
    return [shapes = std::move(shapes)](std::int64_t x, std::int64_t y) {
        return std::any_of(shapes.begin(), shapes.end(), [&](const Shape& shape) { return shape(x, y); });
    };
}

// `b` is asked only for points that `a` accepts.
Shape Intersection(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](std::int64_t x, std::int64_t y) { return a(x, y) && b(x, y); };
}

void PaintShape(IKBg& picture, const KLibRect& area, std::int64_t designWidth, std::int64_t designHeight,
                const Shape& shape, std::uint32_t colour) {
    KLibRect clipped;
    if (!Clip(picture, area, clipped)) return;
    // Size and origin come from the full area, not the clipped one, so a shape partly off the
    // picture keeps its place and scale. Clip's success also guarantees both are above 0 for the
    // divisions below.
    const std::int64_t width = area.right - area.left;
    const std::int64_t height = area.bottom - area.top;
    // Sample point s of a pixel lies at (s + 1/2) / kSamples of it: in
    // design units, (2 (pixel × kSamples + s) + 1) × design / (2 kSamples × size).
    auto designX = [&](std::int64_t sample) { return (2 * sample + 1) * designWidth / (2 * kSamples * width); };
    // With 288 units over 36 pixels, samples 0 to 3 land at 1, 3, 5 and 7, evenly inside the first
    // pixel's 8 units.
    auto designY = [&](std::int64_t sample) { return (2 * sample + 1) * designHeight / (2 * kSamples * height); };
    std::uint32_t** lines = picture.GetLines();
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y) {
        for (std::int32_t x = clipped.left; x < clipped.right; ++x) {
            std::uint32_t inside = 0;
            for (std::int64_t sy = 0; sy < kSamples; ++sy)
                for (std::int64_t sx = 0; sx < kSamples; ++sx)
                    if (shape(designX((x - area.left) * kSamples + sx), designY((y - area.top) * kSamples + sy)))
                        ++inside;
            if (inside == 0) continue;
            // Scales the colour's own alpha by the share of samples hit: alpha 255 with 8 of 16
            // inside gives 127.
            const std::uint32_t alpha = Channel(colour, 24) * inside / (kSamples * kSamples);
            std::uint32_t& pixel = lines[y][x];
            pixel = Over(pixel, colour, alpha);
        }
    }
}

namespace {

struct Glyph {
    ref_ptr<IKBg> picture;  // white, the coverage in alpha
    KLibGlyphInfo info;
};

// The glyphs of the words in the engine's default face at the size; empty
// when a character has none.
std::vector<Glyph> GlyphsOf(const std::string& words, std::int32_t size) {
    ref_ptr<IKFont> font;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress())) || !font.IsValid()) return {};
    // Drawn at four times the size and reduced, as the game draws its text.
    if (FAILED(font->Create(size, nullptr, 4))) return {};
    std::vector<Glyph> glyphs;
    for (std::size_t pos = 0; pos < words.size();) {
        const std::size_t length = platform::CharacterLength(words, pos);
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char
        // is signed.
        std::uint16_t code = static_cast<unsigned char>(words[pos]);
        // The lead byte goes on top: 0x82 followed by 0xA0 becomes 0x82A0.
        if (length == 2) code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(words[pos + 1]));
        pos += length;
        Glyph glyph;
        IKBg* picture = nullptr;
        // One missing character discards the glyphs gathered so far, so a caller never draws half
        // of the words.
        if (FAILED(font->GetChar(code, &picture, &glyph.info)) || !picture) return {};
        glyph.picture.ResetCom(picture);
        picture->Release();
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

}  // namespace

bool PaintWords(IKBg& picture, const KLibRect& area, const std::string& words, std::int32_t size,
                std::uint32_t colour) {
    const std::vector<Glyph> glyphs = GlyphsOf(words, size);
    // No glyphs is a success only if there were no words; otherwise the font failed.
    if (glyphs.empty()) return words.empty();
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (const Glyph& glyph : glyphs) {
        width += glyph.info.advance;
        height = std::max<std::int32_t>(height, glyph.info.cellHeight);
    }
    KLibRect clipped;
    // Words wholly outside the picture still count as drawn, since false is kept for font
    // failures.
    if (!Clip(picture, area, clipped)) return true;
    // The text may be wider than the area: 130 pixels in 100 starts 15 to the left, and the
    // overhang is clipped on both sides.
    std::int32_t x = area.left + (area.right - area.left - width) / 2;
    const std::int32_t top = area.top + (area.bottom - area.top - height) / 2;
    std::uint32_t** lines = picture.GetLines();
    for (const Glyph& glyph : glyphs) {
        std::int32_t glyphWidth = 0;
        std::int32_t glyphHeight = 0;
        glyph.picture->GetSize(&glyphWidth, &glyphHeight);
        std::uint32_t** rows = glyph.picture->GetLines();
        for (std::int32_t gy = 0; gy < glyphHeight; ++gy) {
            const std::int32_t y = top + gy;
            if (y < clipped.top || y >= clipped.bottom) continue;
            for (std::int32_t gx = 0; gx < glyphWidth; ++gx) {
                const std::int32_t px = x + gx;
                if (px < clipped.left || px >= clipped.right) continue;
                const std::uint32_t coverage = Channel(rows[gy][gx], 24);
                if (coverage == 0) continue;
                // Only the glyph's alpha is used, multiplied with the colour's: alpha 128 at
                // coverage 128 gives 64.
                lines[y][px] = Over(lines[y][px], colour, Channel(colour, 24) * coverage / 255);
            }
        }
        // The pen moves by the advance, not the glyph picture's width, matching the sum that
        // centred the line.
        x += glyph.info.advance;
    }
    return true;
}

bool PaintLabel(IKBg& picture, const KLibRect& area, const std::string& words, std::int32_t size,
                std::uint32_t colour) {
    // Shifting all four edges keeps the size, so the centring rounds alike and the offset is
    // exactly two pixels.
    const KLibRect shadow{area.left + 2, area.top + 2, area.right + 2, area.bottom + 2};
    // The shadow must come first to lie beneath the words. If the font fails there, the second
    // pass is skipped.
    return PaintWords(picture, shadow, words, size, 0x80000000u) && PaintWords(picture, area, words, size, colour);
}

}  // namespace sample_assets
