/*
 * Opens and lists fonts through the chosen backend, and holds the bitmap and measuring arithmetic
 * the backends share. A face name is turned into UTF-8 and passed through the alias table before a
 * backend sees it. ReduceGlyphBitmap shrinks a 1-bit glyph to byte coverage by counting set dots
 * per cell. The helpers in font_detail turn font units into pixels, with ScaleRounded doing the
 * rounding for them.
 */
#include "platform/font_service.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/cp932.h"
#include "platform/font_backends.h"

namespace platform {
namespace {

std::atomic<FontBackend> g_backend{FontBackend::System};

// The faces the game names, and the installed faces that stand in for them.
struct FaceAlias {
    std::u8string_view asked;
    std::u8string_view family;
};
constexpr FaceAlias kFaceAliases[] = {
    {u8"ＭＳ ゴシック", u8"IPAGothic"},
    {u8"ＭＳ Ｐゴシック", u8"IPAPGothic"},
    {u8"ＭＳ 明朝", u8"IPAMincho"},
    {u8"ＭＳ Ｐ明朝", u8"IPAPMincho"},
};

std::string_view AsChars(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// An alias has to match the whole name; any other name passes through unchanged but for the
// encoding.
std::string ResolveFaceName(std::string_view cp932Face) {
    const std::string utf8 = Cp932ToUtf8(cp932Face);
    for (const FaceAlias& alias : kFaceAliases)
        if (utf8 == AsChars(alias.asked)) return std::string(AsChars(alias.family));
    return utf8;
}

}  // namespace

// Read at each open and each listing, so a change does not touch fonts already open.
void SetFontBackend(FontBackend backend) { g_backend.store(backend); }
FontBackend GetFontBackend() { return g_backend.load(); }

std::unique_ptr<RasterFont> OpenRasterFont(std::string_view face, std::int32_t height) {
    if (height == 0) return nullptr;
    const std::string utf8Face = ResolveFaceName(face);
    return GetFontBackend() == FontBackend::Synthetic ? font_detail::OpenSyntheticFont(utf8Face, height)
                                                      : font_detail::OpenSystemFont(utf8Face, height);
}

std::vector<FontFamily> ListJapaneseFontFamilies() {
    return GetFontBackend() == FontBackend::Synthetic ? font_detail::ListSyntheticFamilies()
                                                      : font_detail::ListSystemFamilies();
}

namespace {

// The set bits among bits [first, last) of a row (most significant bit
// first); last − first is at most 16, so they lie in at most three bytes.
std::uint32_t CountRowBits(const std::uint8_t* row, std::uint32_t first, std::uint32_t last) {
    // first must be below last, since last − 1 picks the final byte. For bits 6 to 18, bytes 0 to
    // 2 are joined into 24 bits, shifted right by 6 and masked to 12 bits.
    const std::uint32_t firstByte = first >> 3;
    const std::uint32_t lastByte = (last - 1) >> 3;
    std::uint32_t word = 0;
    for (std::uint32_t b = firstByte; b <= lastByte; ++b) word = word << 8 | row[b];
    const std::uint32_t spanBits = (lastByte - firstByte + 1) * 8;
    word >>= spanBits - (last - firstByte * 8);
    word &= (1u << (last - first)) - 1;
    return static_cast<std::uint32_t>(__builtin_popcount(word));
}

}  // namespace

void ReduceGlyphBitmap(const GlyphBitmap& bitmap, std::int32_t ascent, std::int32_t factor, std::uint8_t* coverage,
                       std::int32_t width, std::int32_t height) {
    if (!coverage || width <= 0 || height <= 0) return;
    const std::size_t outputSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Cleared before the bitmap is checked, so a bitmap or factor that is refused leaves a blank
    // cell and not old bytes.
    std::memset(coverage, 0, outputSize);
    if (factor < 1 || factor > 16 || !bitmap.bits || bitmap.width == 0 || bitmap.height == 0) return;
    // A row must hold the whole width, and all rows must lie within the stated size. Both are
    // worked out in 64 bits so that large values cannot wrap.
    if (bitmap.pitch < (static_cast<std::uint64_t>(bitmap.width) + 7) / 8) return;
    if (static_cast<std::uint64_t>(bitmap.pitch) * bitmap.height > bitmap.size) return;

    const std::int64_t f = factor;
    // The weight of one dot. Factor 4 gives 16, so a full cell of 16 dots reaches 256 and is
    // capped at 255 below; factor 3 gives 28 and a full cell 252. Above 16 the weight would be 0.
    const std::uint32_t unit = static_cast<std::uint32_t>(256 / (f * f));
    const std::int64_t blackBoxWidth = bitmap.width;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
        std::fill(counts.begin(), counts.end(), 0u);
        bool inked = false;
        for (std::int64_t sy = 0; sy < f; ++sy) {
            // The bitmap row under this sub-row. With ascent 12, originY 10 and factor 4, cell row
            // 0 starts at row −2, so its first two sub-rows are skipped.
            const std::int64_t r = y * f - ascent + bitmap.originY + sy;
            if (r < 0 || r >= bitmap.height) continue;
            const std::uint8_t* row = bitmap.bits + static_cast<std::size_t>(r) * bitmap.pitch;
            inked = true;
            for (std::int32_t x = 0; x < width; ++x) {
                // Cell column x covers outline columns x × factor − originX
                // and the factor − 1 after it.
                const std::int64_t start = x * f - bitmap.originX;
                // Clipped to the black box: with originX 1 and factor 4, cell column 0 starts at
                // −1 and counts columns 0 to 2.
                const std::int64_t first = std::max<std::int64_t>(start, 0);
                const std::int64_t last = std::min<std::int64_t>(start + f, blackBoxWidth);
                if (first >= last) continue;
                counts[static_cast<std::size_t>(x)] +=
                    CountRowBits(row, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
            }
        }
        if (!inked) continue;
        std::uint8_t* out = coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(std::min(counts[static_cast<std::size_t>(x)] * unit, 255u));
    }
}

namespace font_detail {

std::int32_t ScaleRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) return 0;
    std::int64_t product = a * b;
    if (c < 0) {
        product = -product;
        c = -c;
    }
    // Division cuts toward zero, so half the divisor is added to the magnitude and the sign put
    // back: 5/2 gives 3 and −5/2 gives −3.
    const std::int64_t rounded = product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, INT32_MIN, INT32_MAX));
}

std::int32_t PixelsPerEm(const FaceUnits& units, std::int32_t height) {
    // Widened before negating, as INT32_MIN has no positive counterpart in 32 bits.
    if (height < 0) return -static_cast<std::int64_t>(height) > INT32_MAX ? INT32_MAX : -height;
    const std::int64_t cell = static_cast<std::int64_t>(units.ascent) + units.descent;
    // Without a usable cell height the request is taken as the em itself. Otherwise ascent 1800,
    // descent 600 and 2000 units per em turn height 24 into an em of 20.
    if (cell <= 0) return height;
    return ScaleRounded(height, units.unitsPerEm, cell);
}

FontMetrics ScaleFaceMetrics(const FaceUnits& units, std::int32_t ppem, std::uint8_t charSet) {
    FontMetrics metrics;
    const std::int32_t em = units.unitsPerEm;
    metrics.ascent = ScaleRounded(units.ascent, ppem, em);
    metrics.descent = ScaleRounded(units.descent, ppem, em);
    // Summed from the rounded parts, so ascent and descent always fill the height exactly. In the
    // example of PixelsPerEm they are 18 and 6, height 24, leaving an internal leading of 4.
    metrics.height = metrics.ascent + metrics.descent;
    metrics.internalLeading = metrics.height - ppem;
    metrics.aveCharWidth = ScaleRounded(units.averageWidth, ppem, em);
    metrics.maxCharWidth = ScaleRounded(units.maxAdvance, ppem, em);
    metrics.charSet = charSet;
    return metrics;
}

void FillBitmapRect(std::uint8_t* bits, std::uint32_t pitch, std::uint32_t left, std::uint32_t width,
                    std::uint32_t rows) {
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = bits + static_cast<std::size_t>(r) * pitch;
        // Bits are added to what the row holds, so the caller supplies a cleared buffer wide
        // enough for left + width. Column 10 sets 0x20 in byte 1.
        for (std::uint32_t c = left; c < left + width; ++c) row[c / 8] |= static_cast<std::uint8_t>(0x80u >> (c % 8));
    }
}

}  // namespace font_detail
}  // namespace platform
