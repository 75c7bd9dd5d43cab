#include "platform/fonts/font_service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/text/cp932.h"
#include "platform/fonts/font_backends.h"

namespace platform {
namespace {

std::atomic<FontBackend> g_backend{FontBackend::System};

using font_detail::FaceAlias;

constexpr FaceAlias kFaceAliases[] = {
    {u8"ＭＳ ゴシック", u8"IPAGothic"},
    {u8"ＭＳ Ｐゴシック", u8"IPAPGothic"},
    {u8"ＭＳ 明朝", u8"IPAMincho"},
    {u8"ＭＳ Ｐ明朝", u8"IPAPMincho"},
};

std::string_view AsChars(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string ResolveFaceName(std::string_view cp932Face) {
    const std::string utf8 = Cp932ToUtf8(cp932Face);
    for (const FaceAlias& alias : kFaceAliases)
        if (utf8 == AsChars(alias.asked)) return std::string(AsChars(alias.family));
    return utf8;
}

}  // namespace

std::span<const font_detail::FaceAlias> font_detail::FaceAliases() { return kFaceAliases; }

void SetFontBackend(FontBackend backend) { g_backend.store(backend); }
FontBackend GetFontBackend() { return g_backend.load(); }

std::unique_ptr<RasterFont> OpenRasterFont(std::string_view face, std::int32_t height) {
    if (height == 0) return nullptr;
    const std::string utf8Face = ResolveFaceName(face);
    return GetFontBackend() == FontBackend::Synthetic ? font_detail::OpenSyntheticFont(utf8Face, height)
                                                      : font_detail::OpenSystemFont(utf8Face, height);
}

void ForgetDrawnGlyphs() { font_detail::ForgetSystemGlyphs(); }
void ReleaseFontFilePages() { font_detail::ReleaseSystemFontPages(); }

void PrepareSystemFonts() { font_detail::PrepareSystemFonts(); }

void PrepareSystemFace(std::string_view face) {
    font_detail::PrepareSystemFonts();
    if (GetFontBackend() == FontBackend::System) font_detail::PrepareSystemFace(ResolveFaceName(face));
}

namespace {

// The system families listed ahead, until the next listing takes them.
class PreparedFamilies {
public:
    static PreparedFamilies& Get() {
        static PreparedFamilies prepared;
        return prepared;
    }

    // False when a list is already being made or waits to be taken.
    bool StartMaking() {
        std::lock_guard lock(m_mutex);
        if (m_state != State::None) return false;
        m_state = State::Making;
        return true;
    }

    void Finish(std::vector<FontFamily> families) { End(State::Ready, std::move(families)); }
    // The list was not made: the next listing lists for itself.
    void Abandon() { End(State::None, {}); }

    // The list made ahead, once it is made; nothing when none was started.
    std::optional<std::vector<FontFamily>> Take() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_state != State::Making; });
        if (m_state != State::Ready) return std::nullopt;
        m_state = State::None;
        return std::exchange(m_families, {});
    }

private:
    enum class State { None, Making, Ready };

    void End(State state, std::vector<FontFamily> families) {
        {
            std::lock_guard lock(m_mutex);
            m_families = std::move(families);
            m_state = state;
        }
        m_ready.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    State m_state = State::None;
    std::vector<FontFamily> m_families;
};

}  // namespace

std::vector<FontFamily> ListJapaneseFontFamilies() {
    if (GetFontBackend() == FontBackend::Synthetic) return font_detail::ListSyntheticFamilies();
    if (std::optional<std::vector<FontFamily>> prepared = PreparedFamilies::Get().Take()) return *std::move(prepared);
    return font_detail::ListSystemFamilies();
}

void PrepareJapaneseFontFamilies() {
    PreparedFamilies& prepared = PreparedFamilies::Get();
    if (GetFontBackend() != FontBackend::System || !prepared.StartMaking()) return;
    try {
        prepared.Finish(font_detail::ListSystemFamilies());
    } catch (...) {
        prepared.Abandon();
        throw;
    }
}

namespace {

// Set bits of each byte value (no popcount instruction in the baseline
// instruction set).
constexpr std::array<std::uint8_t, 256> kBitCounts = [] {
    std::array<std::uint8_t, 256> counts{};
    for (int i = 0; i < 256; ++i) counts[i] = static_cast<std::uint8_t>((i & 1) + counts[i / 2]);
    return counts;
}();

// The set bits among bits [first, last) of a row (most significant bit
// first); last − first is at most 16, so they lie in at most three bytes.
std::uint32_t CountRowBits(const std::uint8_t* row, std::uint32_t first, std::uint32_t last) {
    const std::uint32_t firstByte = first >> 3;
    const std::uint32_t lastByte = (last - 1) >> 3;
    std::uint32_t word = 0;
    for (std::uint32_t b = firstByte; b <= lastByte; ++b) word = word << 8 | row[b];
    const std::uint32_t spanBits = (lastByte - firstByte + 1) * 8;
    word >>= spanBits - (last - firstByte * 8);
    word &= (1u << (last - first)) - 1;
    return kBitCounts[word & 0xFF] + kBitCounts[word >> 8];
}

// How the bits of one outline byte fall into cells when the factor divides
// 8: the byte's bits split into runs of whole cells, the same for every byte
// of the outline, given where the first bit lies within its cell.
struct ByteSplit {
    std::int32_t parts = 0;
    std::uint8_t masks[8] = {};  // the bits of each cell, first cell first
};

ByteSplit SplitBytes(std::int64_t factor, std::int64_t offset) {
    ByteSplit split;
    for (std::int64_t bit = 0; bit < 8; ++bit) {
        const auto part = static_cast<std::int32_t>((offset + bit) / factor);
        split.masks[part] |= static_cast<std::uint8_t>(0x80u >> bit);
        split.parts = part + 1;
    }
    return split;
}

std::int64_t FloorDivide(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Adds the set bits of one outline row to the counts of the cells they lie
// in. Outline column c lies in cell column floor((c + originX) / factor).
// `split` is SplitBytes of the outline when the factor divides 8.
void CountRow(const std::uint8_t* row, const GlyphBitmap& bitmap, std::int64_t factor, const ByteSplit& split,
              std::uint32_t* counts, std::int32_t width) {
    const std::uint32_t rowBytes = (bitmap.width + 7) / 8;
    // Bits past the black box in its last byte never count.
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (bitmap.width - (rowBytes - 1) * 8));
    if (8 % factor == 0) {
        // Byte b's first bit lies in cell floor((8b + originX) / factor),
        // which is the first byte's cell plus b × 8 / factor.
        const std::int64_t cellsPerByte = 8 / factor;
        std::int64_t firstCell = FloorDivide(bitmap.originX, factor) - cellsPerByte;
        for (std::uint32_t b = 0; b < rowBytes; ++b) {
            firstCell += cellsPerByte;
            const std::uint8_t byte = b + 1 == rowBytes ? row[b] & lastMask : row[b];
            if (byte == 0) continue;
            for (std::int32_t part = 0; part < split.parts; ++part) {
                const std::int64_t cell = firstCell + part;
                if (cell >= 0 && cell < width) counts[cell] += kBitCounts[byte & split.masks[part]];
            }
        }
        return;
    }
    for (std::int32_t x = 0; x < width; ++x) {
        const std::int64_t start = x * factor - bitmap.originX;
        const std::int64_t first = std::max<std::int64_t>(start, 0);
        const std::int64_t last = std::min<std::int64_t>(start + factor, bitmap.width);
        if (first < last)
            counts[x] += CountRowBits(row, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
    }
}

// Factor 4, every engine font's, for origins within this many columns.
constexpr std::int64_t kFarthestFourOrigin = 4096;

std::uint64_t BigEndian64(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | bytes[i];
    return word;
}

// Each outline row realigned to the cells: aligned bit p is outline column
// p − originX (nothing outside the black box), so cell x holds aligned bits
// 4x … 4x + 3. Eight aligned bytes (sixteen cells) go as one 64-bit word,
// its most significant byte first; the set bits of every half byte are
// counted side by side, and the four rows of a cell row summed per byte (at
// most 16 each).
void ReduceByFours(const GlyphBitmap& bitmap, std::int32_t ascent, std::uint8_t* coverage, std::int32_t width,
                   std::int32_t height) {
    constexpr std::uint64_t kOnes = 0x5555555555555555ull;
    constexpr std::uint64_t kPairs = 0x3333333333333333ull;
    constexpr std::uint64_t kHalves = 0x0F0F0F0F0F0F0F0Full;
    const std::uint32_t rowBytes = (bitmap.width + 7) / 8;
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (bitmap.width - (rowBytes - 1) * 8));
    const std::int64_t alignedBytes = (static_cast<std::int64_t>(width) + 1) / 2;
    const std::int64_t words = (alignedBytes + 7) / 8;
    // The row sits `lead` bytes into a zeroed scratch row, where aligned bit
    // p is scratch bit startBit + p, never below 0.
    const std::int64_t lead = bitmap.originX > 0 ? (static_cast<std::int64_t>(bitmap.originX) + 7) / 8 : 0;
    const std::int64_t startBit = 8 * lead - bitmap.originX;
    const auto scratchSize = static_cast<std::size_t>(
        std::max<std::int64_t>(lead + rowBytes, (startBit + 64 * words) / 8 + 2) + 8);
    std::vector<std::uint8_t> scratch(scratchSize);
    std::vector<std::uint64_t> high(static_cast<std::size_t>(words));
    std::vector<std::uint64_t> low(static_cast<std::size_t>(words));
    for (std::int32_t y = 0; y < height; ++y) {
        std::fill(high.begin(), high.end(), 0u);
        std::fill(low.begin(), low.end(), 0u);
        bool inked = false;
        for (std::int64_t sy = 0; sy < 4; ++sy) {
            const std::int64_t r = static_cast<std::int64_t>(y) * 4 - ascent + bitmap.originY + sy;
            if (r < 0 || r >= bitmap.height) continue;
            inked = true;
            std::uint8_t* copied = scratch.data() + lead;
            std::memcpy(copied, bitmap.bits + static_cast<std::size_t>(r) * bitmap.pitch, rowBytes);
            copied[rowBytes - 1] &= lastMask;
            for (std::int64_t j = 0; j < words; ++j) {
                const std::int64_t bit = startBit + 64 * j;
                const std::uint8_t* at = scratch.data() + (bit >> 3);
                const auto shift = static_cast<std::uint32_t>(bit & 7);
                std::uint64_t word = BigEndian64(at);
                if (shift != 0) word = word << shift | at[8] >> (8 - shift);
                if (word == 0) continue;
                std::uint64_t counts = word - ((word >> 1) & kOnes);
                counts = (counts & kPairs) + ((counts >> 2) & kPairs);
                high[static_cast<std::size_t>(j)] += (counts >> 4) & kHalves;
                low[static_cast<std::size_t>(j)] += counts & kHalves;
            }
        }
        if (!inked) continue;
        std::uint8_t* out = coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int64_t k = 0; k < alignedBytes; ++k) {
            const auto j = static_cast<std::size_t>(k >> 3);
            const auto shift = static_cast<std::uint32_t>(56 - 8 * (k & 7));
            const auto first = static_cast<std::uint32_t>((high[j] >> shift) & 0xFF);
            const auto second = static_cast<std::uint32_t>((low[j] >> shift) & 0xFF);
            out[2 * k] = static_cast<std::uint8_t>(std::min(first * 16, 255u));
            if (2 * k + 1 < width) out[2 * k + 1] = static_cast<std::uint8_t>(std::min(second * 16, 255u));
        }
    }
}

}  // namespace

void ReduceGlyphBitmap(const GlyphBitmap& bitmap, std::int32_t ascent, std::int32_t factor, std::uint8_t* coverage,
                       std::int32_t width, std::int32_t height) {
    if (!coverage || width <= 0 || height <= 0) return;
    const std::size_t outputSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::memset(coverage, 0, outputSize);
    if (factor < 1 || factor > 16 || !bitmap.bits || bitmap.width == 0 || bitmap.height == 0) return;
    if (bitmap.pitch < (static_cast<std::uint64_t>(bitmap.width) + 7) / 8) return;
    if (static_cast<std::uint64_t>(bitmap.pitch) * bitmap.height > bitmap.size) return;

    if (factor == 4 && bitmap.originX >= -kFarthestFourOrigin && bitmap.originX <= kFarthestFourOrigin) {
        ReduceByFours(bitmap, ascent, coverage, width, height);
        return;
    }
    const std::int64_t f = factor;
    const std::uint32_t unit = static_cast<std::uint32_t>(256 / (f * f));
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(width));
    const ByteSplit split = 8 % f == 0 ? SplitBytes(f, ((bitmap.originX % f) + f) % f) : ByteSplit{};
    for (std::int32_t y = 0; y < height; ++y) {
        std::fill(counts.begin(), counts.end(), 0u);
        bool inked = false;
        for (std::int64_t sy = 0; sy < f; ++sy) {
            // Cell row y covers outline rows y × factor − ascent + originY
            // and the factor − 1 after it.
            const std::int64_t r = y * f - ascent + bitmap.originY + sy;
            if (r < 0 || r >= bitmap.height) continue;
            CountRow(bitmap.bits + static_cast<std::size_t>(r) * bitmap.pitch, bitmap, f, split, counts.data(), width);
            inked = true;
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
    const std::int64_t rounded = product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, INT32_MIN, INT32_MAX));
}

std::int32_t PixelsPerEm(const FaceUnits& units, std::int32_t height) {
    if (height < 0) return -static_cast<std::int64_t>(height) > INT32_MAX ? INT32_MAX : -height;
    const std::int64_t cell = static_cast<std::int64_t>(units.ascent) + units.descent;
    if (cell <= 0) return height;
    return ScaleRounded(height, units.unitsPerEm, cell);
}

FontMetrics ScaleFaceMetrics(const FaceUnits& units, std::int32_t ppem, std::uint8_t charSet) {
    FontMetrics metrics;
    const std::int32_t em = units.unitsPerEm;
    metrics.ascent = ScaleRounded(units.ascent, ppem, em);
    metrics.descent = ScaleRounded(units.descent, ppem, em);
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
        for (std::uint32_t c = left; c < left + width; ++c) row[c / 8] |= static_cast<std::uint8_t>(0x80u >> (c % 8));
    }
}

}  // namespace font_detail
}  // namespace platform
