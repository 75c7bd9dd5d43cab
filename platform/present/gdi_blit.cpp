#include "platform/present/gdi_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Weights of one axis sum to this, so that two 8-bit channels packed in one
// 32-bit word never carry into each other.
constexpr std::uint32_t kWeightOne = 256;
constexpr std::uint32_t kRedBlue = 0x00FF00FFu;
constexpr std::uint32_t kRounding = 0x00800080u;

WindowRect Intersect(const WindowRect& a, const WindowRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const WindowRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

WindowRect Bounds(const DrawContext& context) { return {0, 0, context.width, context.height}; }

bool IsUsable(const DrawContext& context) {
    return context.pixels && context.width > 0 && context.height > 0 && context.pitch >= context.width * 4;
}

std::uint32_t* Row(const DrawContext& context, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(context.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * context.pitch);
}

// The source pixels that make one output pixel along an axis.
struct Taps {
    std::int32_t first;  // index of the first source pixel, valid range
    std::int32_t count;
    std::int32_t weights;  // offset into the weight list
};

struct Axis {
    std::vector<Taps> taps;  // one per output pixel
    std::vector<std::uint32_t> weights;
    bool identity = false;  // output pixel i is source pixel i + offset
};

// Adds a tap list whose real-valued weights are turned into integers summing
// to kWeightOne (the remainder goes to the heaviest).
void AddTaps(Axis& axis, std::int32_t first, const std::vector<double>& parts) {
    const auto offset = static_cast<std::int32_t>(axis.weights.size());
    double total = 0.0;
    for (double part : parts) total += part;
    std::uint32_t sum = 0;
    std::size_t heaviest = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto weight = static_cast<std::uint32_t>(parts[i] / total * kWeightOne);
        axis.weights.push_back(weight);
        sum += weight;
        if (parts[i] > parts[heaviest]) heaviest = i;
    }
    axis.weights[static_cast<std::size_t>(offset) + heaviest] += kWeightOne - sum;
    axis.taps.push_back({first, static_cast<std::int32_t>(parts.size()), offset});
}

// Output pixels [outFirst, outLast) of an output span of outSize pixels made
// from a source span of sourceSize pixels starting at sourceStart; only source
// pixels in [validFirst, validLast) are read (the nearest stands in).
Axis BuildAxis(std::int32_t outSize, std::int32_t outFirst, std::int32_t outLast, std::int32_t sourceStart,
               std::int32_t sourceSize, std::int32_t validFirst, std::int32_t validLast) {
    Axis axis;
    auto clampIndex = [&](std::int64_t index) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, validFirst, validLast - 1));
    };
    const double scale = static_cast<double>(sourceSize) / outSize;
    std::vector<double> parts;
    for (std::int32_t i = outFirst; i < outLast; ++i) {
        parts.clear();
        if (outSize == sourceSize) {
            parts.push_back(1.0);
            AddTaps(axis, clampIndex(std::int64_t{sourceStart} + i), parts);
        } else if (outSize < sourceSize) {
            // The part of the source this pixel covers, each source pixel
            // weighted by its share of it.
            const double from = i * scale;
            const double to = (i + 1) * scale;
            const auto first = static_cast<std::int64_t>(std::floor(from));
            const auto last = static_cast<std::int64_t>(std::ceil(to));
            const std::int32_t start = clampIndex(sourceStart + first);
            std::int32_t previous = start;
            for (std::int64_t j = first; j < last; ++j) {
                const double share = std::min<double>(to, j + 1) - std::max<double>(from, j);
                const std::int32_t index = clampIndex(sourceStart + j);
                // Clamped indices repeat at the edges: their shares merge.
                if (j != first && index == previous)
                    parts.back() += share;
                else
                    parts.push_back(share);
                previous = index;
            }
            AddTaps(axis, start, parts);
        } else {
            const double centre = (i + 0.5) * scale - 0.5;
            const auto below = static_cast<std::int64_t>(std::floor(centre));
            const double fraction = centre - static_cast<double>(below);
            const std::int32_t a = clampIndex(sourceStart + below);
            const std::int32_t b = clampIndex(sourceStart + below + 1);
            if (a == b || fraction <= 0.0) {
                parts.push_back(1.0);
            } else {
                parts.push_back(1.0 - fraction);
                parts.push_back(fraction);
            }
            AddTaps(axis, a, parts);
        }
    }
    axis.identity = outSize == sourceSize && !axis.taps.empty() &&
                    axis.taps.back().first - axis.taps.front().first == static_cast<std::int32_t>(axis.taps.size()) - 1;
    return axis;
}

// Weighted sum of packed pixels, channel by channel.
struct Accumulator {
    std::uint32_t redBlue = kRounding;
    std::uint32_t alphaGreen = kRounding;

    void Add(std::uint32_t pixel, std::uint32_t weight) {
        redBlue += (pixel & kRedBlue) * weight;
        alphaGreen += ((pixel >> 8) & kRedBlue) * weight;
    }
    std::uint32_t Result() const { return ((redBlue >> 8) & kRedBlue) | ((alphaGreen & ~kRedBlue)); }
};

// The four channels of a pixel in 16-bit lanes, and back.
inline std::uint64_t Spread(std::uint32_t pixel) {
    const std::uint64_t wide = pixel;
    return (wide | (wide << 24)) & 0x00FF00FF00FF00FFull;
}
inline std::uint32_t Gather(std::uint64_t lanes) {
    lanes = (lanes >> 8) & 0x00FF00FF00FF00FFull;
    return static_cast<std::uint32_t>(lanes | (lanes >> 24));
}
constexpr std::uint64_t kWideRounding = 0x0080008000800080ull;

#if defined(__SSE2__)
// The same sums four pixels at a time, each channel in a 16-bit lane: the
// weights of a tap list add up to 256, so no lane's sum passes 255 * 256 +
// 128 and the lanes give exactly what the packed words give.
void BlendRowsSse2(const std::uint32_t* const* lines, const std::uint32_t* weights, std::int32_t count,
                   std::size_t width, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi16(0x80);
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128i low = rounding;
        __m128i high = rounding;
        for (std::int32_t k = 0; k < count; ++k) {
            const __m128i weight = _mm_set1_epi16(static_cast<short>(weights[k]));
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + x));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), weight));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), weight));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
    }
    for (; x < width; ++x) {
        std::uint64_t sum = kWideRounding;
        for (std::int32_t k = 0; k < count; ++k) sum += Spread(lines[k][x]) * weights[k];
        out[x] = Gather(sum);
    }
}
#endif

// Rows of the source blended vertically into `out` (columns [first, last)),
// column by column: each output pixel is written once.
void BlendRows(const DrawContext& source, const Axis& rows, std::size_t tap, std::int32_t first, std::int32_t last,
               std::uint32_t* out) {
    const Taps& taps = rows.taps[tap];
    const std::uint32_t* weights = &rows.weights[static_cast<std::size_t>(taps.weights)];
    const auto width = static_cast<std::size_t>(last - first);
    std::vector<const std::uint32_t*> lines(static_cast<std::size_t>(taps.count));
    for (std::int32_t k = 0; k < taps.count; ++k) lines[static_cast<std::size_t>(k)] = Row(source, taps.first + k) + first;
#if defined(__SSE2__)
    BlendRowsSse2(lines.data(), weights, taps.count, width, out);
#else
    for (std::size_t x = 0; x < width; ++x) {
        std::uint64_t sum = kWideRounding;
        for (std::int32_t k = 0; k < taps.count; ++k) sum += Spread(lines[static_cast<std::size_t>(k)][x]) * weights[k];
        out[x] = Gather(sum);
    }
#endif
}

// One output pixel of a row from its column taps.
inline std::uint32_t BlendColumns(const std::uint32_t* pixels, const std::uint32_t* weights, std::int32_t count) {
    switch (count) {
        case 1:
            return pixels[0];
        case 2:
            return Gather(kWideRounding + Spread(pixels[0]) * weights[0] + Spread(pixels[1]) * weights[1]);
        default: {
            Accumulator sum;
            for (std::int32_t k = 0; k < count; ++k) sum.Add(pixels[k], weights[k]);
            return sum.Result();
        }
    }
}

}  // namespace

void FillRect(const DrawContext& target, const WindowRect& rect, std::uint32_t colour) {
    if (!IsUsable(target)) return;
    const WindowRect area = Intersect(rect, Bounds(target));
    if (IsEmpty(area)) return;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = Row(target, y);
        std::fill(row + area.left, row + area.right, colour);
    }
}

void BitBlt(const DrawContext& target, std::int32_t x, std::int32_t y, const DrawContext& source,
            const WindowRect& sourceRect) {
    if (!IsUsable(target) || !IsUsable(source)) return;
    // The source part inside the source, then inside the target once moved.
    WindowRect from = Intersect(sourceRect, Bounds(source));
    const std::int32_t dx = x - sourceRect.left;
    const std::int32_t dy = y - sourceRect.top;
    const WindowRect to = Intersect({from.left + dx, from.top + dy, from.right + dx, from.bottom + dy}, Bounds(target));
    if (IsEmpty(to)) return;
    from = {to.left - dx, to.top - dy, to.right - dx, to.bottom - dy};
    const auto bytes = static_cast<std::size_t>(to.right - to.left) * sizeof(std::uint32_t);
    // Rows of one picture may overlap; rows of two never do.
    const bool samePixels = target.pixels == source.pixels;
    for (std::int32_t row = 0; row < to.bottom - to.top; ++row) {
        std::uint32_t* out = Row(target, to.top + row) + to.left;
        const std::uint32_t* in = Row(source, from.top + row) + from.left;
        if (samePixels)
            std::memmove(out, in, bytes);
        else
            std::memcpy(out, in, bytes);
    }
}

void StretchBltHalftone(const DrawContext& target, const WindowRect& destination, const DrawContext& source,
                        const WindowRect& sourceRect) {
    if (!IsUsable(target) || !IsUsable(source) || IsEmpty(destination) || IsEmpty(sourceRect)) return;
    const std::int32_t outWidth = destination.right - destination.left;
    const std::int32_t outHeight = destination.bottom - destination.top;
    const std::int32_t inWidth = sourceRect.right - sourceRect.left;
    const std::int32_t inHeight = sourceRect.bottom - sourceRect.top;
    if (outWidth == inWidth && outHeight == inHeight) {
        BitBlt(target, destination.left, destination.top, source, sourceRect);
        return;
    }
    const WindowRect valid = Intersect(sourceRect, Bounds(source));
    const WindowRect drawn = Intersect(destination, Bounds(target));
    if (IsEmpty(valid) || IsEmpty(drawn)) return;

    const Axis columns = BuildAxis(outWidth, drawn.left - destination.left, drawn.right - destination.left,
                                   sourceRect.left, inWidth, valid.left, valid.right);
    const Axis rows = BuildAxis(outHeight, drawn.top - destination.top, drawn.bottom - destination.top,
                                sourceRect.top, inHeight, valid.top, valid.bottom);
    // The source columns the output reads.
    const std::int32_t first = columns.taps.front().first;
    const Taps& lastTaps = columns.taps.back();
    const std::int32_t last = lastTaps.first + lastTaps.count;
    std::vector<std::uint32_t> blended(static_cast<std::size_t>(last - first));
#if defined(__SSE2__)
    // Per output pixel of two column taps, its two weights each over a
    // pixel's four lanes (all zero for any other count).
    struct TwoTaps {
        std::int16_t lanes[8];
    };
    std::vector<TwoTaps> twoTapWeights(columns.taps.size(), TwoTaps{});
    for (std::size_t c = 0; c < columns.taps.size(); ++c) {
        const Taps& taps = columns.taps[c];
        if (taps.count != 2) continue;
        const std::uint32_t* weights = &columns.weights[static_cast<std::size_t>(taps.weights)];
        for (int lane = 0; lane < 4; ++lane) {
            twoTapWeights[c].lanes[lane] = static_cast<std::int16_t>(weights[0]);
            twoTapWeights[c].lanes[lane + 4] = static_cast<std::int16_t>(weights[1]);
        }
    }
#endif

    for (std::size_t r = 0; r < rows.taps.size(); ++r) {
        const std::uint32_t* line = nullptr;
        if (rows.taps[r].count == 1) {
            line = Row(source, rows.taps[r].first) + first;
        } else {
            BlendRows(source, rows, r, first, last, blended.data());
            line = blended.data();
        }
        std::uint32_t* out = Row(target, drawn.top + static_cast<std::int32_t>(r)) + drawn.left;
        if (columns.identity) {
            std::memcpy(out, line + (columns.taps.front().first - first), columns.taps.size() * sizeof(std::uint32_t));
            continue;
        }
        std::size_t c = 0;
#if defined(__SSE2__)
        // Two output pixels of two taps each at a time: their four source
        // pixels in 16-bit lanes, each times its weight, each pixel's two
        // products added.
        const std::size_t count = columns.taps.size();
        for (; c + 2 <= count; c += 2) {
            if (columns.taps[c].count != 2 || columns.taps[c + 1].count != 2) {
                for (std::size_t k = c; k < c + 2; ++k) {
                    const Taps& taps = columns.taps[k];
                    out[k] = BlendColumns(line + (taps.first - first),
                                          &columns.weights[static_cast<std::size_t>(taps.weights)], taps.count);
                }
                continue;
            }
            const __m128i zero = _mm_setzero_si128();
            const __m128i pairs = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + (columns.taps[c].first - first))),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + (columns.taps[c + 1].first - first))));
            const __m128i one = _mm_mullo_epi16(_mm_unpacklo_epi8(pairs, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(twoTapWeights[c].lanes)));
            const __m128i two = _mm_mullo_epi16(_mm_unpackhi_epi8(pairs, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(twoTapWeights[c + 1].lanes)));
            const __m128i sums = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(one, two), _mm_unpackhi_epi64(one, two)),
                                               _mm_set1_epi16(0x80));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c),
                             _mm_packus_epi16(_mm_srli_epi16(sums, 8), zero));
        }
#endif
        for (; c < columns.taps.size(); ++c) {
            const Taps& taps = columns.taps[c];
            out[c] = BlendColumns(line + (taps.first - first), &columns.weights[static_cast<std::size_t>(taps.weights)],
                                  taps.count);
        }
    }
}

}  // namespace platform
