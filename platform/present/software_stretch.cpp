#include "platform/present/software_stretch.h"

#include "platform/system/parallel.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <utility>

namespace platform {

bool ZeroedPixels::Allocate(std::size_t count) {
    Release();
    if (count == 0) return true;
    void* block = mmap(nullptr, count * sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    m_pixels = static_cast<std::uint32_t*>(block);
    m_count = count;
    return true;
}

void ZeroedPixels::Release() {
    if (m_pixels) munmap(m_pixels, m_count * sizeof(std::uint32_t));
    m_pixels = nullptr;
    m_count = 0;
}

std::vector<SoftwareStretch::Tap> SoftwareStretch::Taps(std::int32_t offset, std::int32_t size,
                                                        std::int32_t destination, TextureScale scale) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(destination, 0)));
    if (size <= 0 || destination <= 0) return taps;
    const std::int64_t step = (static_cast<std::int64_t>(size) << 16) / destination;
    if (scale == TextureScale::Nearest) {
        for (std::int32_t i = 0; i < destination; ++i) {
            const auto at = static_cast<std::int32_t>(std::min<std::int64_t>((step / 2 + i * step) >> 16, size - 1));
            taps[static_cast<std::size_t>(i)] = {offset + at, offset + at, 0};
        }
        return taps;
    }
    const std::int64_t start = (step - 0x10000 + 1) >> 1;
    for (std::int32_t i = 0; i < destination; ++i) {
        const std::int64_t position = std::max<std::int64_t>(start + i * step, 0);
        Tap tap;
        tap.first = static_cast<std::int32_t>(position >> 16);
        tap.weight = static_cast<std::int32_t>(position >> 9) & 127;
        tap.second = tap.first + 1;
        if (tap.first >= size - 1) tap.first = tap.second = size - 1;
        tap.first += offset;
        tap.second += offset;
        taps[static_cast<std::size_t>(i)] = tap;
    }
    return taps;
}

void SoftwareStretch::Set(const WindowRect& source, std::int32_t width, std::int32_t height, TextureScale scale) {
    m_source = source;
    m_scale = scale;
    m_columns = Taps(source.left, source.right - source.left, width, scale);
    m_rows = Taps(source.top, source.bottom - source.top, height, scale);
}

bool SoftwareStretch::Matches(const WindowRect& source, std::int32_t width, std::int32_t height,
                              TextureScale scale) const {
    return source.left == m_source.left && source.top == m_source.top && source.right == m_source.right &&
           source.bottom == m_source.bottom && width == Width() && height == Height() && scale == m_scale;
}

void SoftwareStretch::Reach(const std::vector<Tap>& taps, std::int32_t low, std::int32_t high, std::int32_t& first,
                            std::int32_t& last) {
    // Both taps only grow along the destination.
    first = static_cast<std::int32_t>(
        std::partition_point(taps.begin(), taps.end(), [&](const Tap& tap) { return tap.second < low; }) -
        taps.begin());
    last = static_cast<std::int32_t>(
        std::partition_point(taps.begin(), taps.end(), [&](const Tap& tap) { return tap.first < high; }) -
        taps.begin());
}

WindowRect SoftwareStretch::ImageOf(const WindowRect& changed) const {
    if (IsEmptyRect(changed)) return {};
    WindowRect image;
    Reach(m_columns, changed.left, changed.right, image.left, image.right);
    Reach(m_rows, changed.top, changed.bottom, image.top, image.bottom);
    if (IsEmptyRect(image)) return {};
    return image;
}

namespace {

// One source row mixed along x: per destination pixel its blue, green, red
// and a spare channel, each a * (128 - w) + b * w (at most 255 * 128).
void MixRow(const std::uint32_t* line, const SoftwareStretchTap* taps, std::size_t columns, std::uint16_t* into) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = 0; i < columns; ++i) {
        const SoftwareStretchTap& tap = taps[i];
        const std::int16_t right = static_cast<std::int16_t>(tap.weight);
        const std::int16_t left = static_cast<std::int16_t>(128 - tap.weight);
        const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(line[tap.first])),
                                                _mm_cvtsi32_si128(static_cast<int>(line[tap.second])));
        const __m128i wide = _mm_unpacklo_epi8(pair, zero);
        const __m128i weighted = _mm_mullo_epi16(wide, _mm_set_epi16(right, right, right, right, left, left, left, left));
        const __m128i sum = _mm_add_epi16(weighted, _mm_srli_si128(weighted, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(into + i * 4), sum);
    }
#else
    for (std::size_t i = 0; i < columns; ++i) {
        const SoftwareStretchTap& tap = taps[i];
        const std::uint32_t right = static_cast<std::uint32_t>(tap.weight);
        const std::uint32_t left = 128 - right;
        const std::uint32_t a = line[tap.first];
        const std::uint32_t b = line[tap.second];
        for (int channel = 0; channel < 4; ++channel)
            into[i * 4 + static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(
                (a >> (channel * 8) & 0xFFu) * left + (b >> (channel * 8) & 0xFFu) * right);
    }
#endif
}

// Two mixed rows mixed along y into opaque pixels: (u * (128 - w) + l * w)
// >> 14 a channel.
void MixRows(const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t down, std::size_t columns,
             std::uint32_t* target) {
    const std::uint32_t up = 128 - down;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi32(static_cast<int>(up | down << 16));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= columns; i += 4) {
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i * 4));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i * 4 + 8));
        const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i * 4));
        const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i * 4 + 8));
        // (u, l) pairs per channel, times (up, down): exact 32-bit sums.
        const __m128i s0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u0, l0), weights), 14);
        const __m128i s1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u0, l0), weights), 14);
        const __m128i s2 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u1, l1), weights), 14);
        const __m128i s3 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u1, l1), weights), 14);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_or_si128(bytes, opaque));
    }
#endif
    for (; i < columns; ++i) {
        std::uint32_t pixel = 0xFF000000u;
        for (int channel = 0; channel < 3; ++channel) {
            const std::size_t at = i * 4 + static_cast<std::size_t>(channel);
            pixel |= ((upper[at] * up + lower[at] * down) >> 14) << (channel * 8);
        }
        target[i] = pixel;
    }
}

}  // namespace

void SoftwareStretch::Draw(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                           std::uint32_t* out, std::int32_t outPitch) const {
    const WindowRect clipped = IntersectRects(area, {0, 0, Width(), Height()});
    if (IsEmptyRect(clipped)) return;
    // Each destination row depends only on its own taps, so bands of rows
    // drawn side by side give the pixels one pass gives. A large area (the
    // whole frame after a scene change, the first frame) is split among the
    // workers; a small one is not worth waking them.
    const std::int64_t rows = clipped.bottom - clipped.top;
    const std::int64_t pixels = rows * (clipped.right - clipped.left);
    const std::int64_t bands = pixels < kPixelsToShare ? 1 : std::min<std::int64_t>(kMostBands, rows / kRowsPerBand);
    if (bands <= 1) {
        DrawRows(source, sourcePitch, area, clipped, out, outPitch);
        return;
    }
    ParallelFor(static_cast<std::size_t>(bands), [&](std::size_t band) {
        WindowRect part = clipped;
        part.top = clipped.top + static_cast<std::int32_t>(rows * static_cast<std::int64_t>(band) / bands);
        part.bottom = clipped.top + static_cast<std::int32_t>(rows * static_cast<std::int64_t>(band + 1) / bands);
        DrawRows(source, sourcePitch, area, part, out, outPitch);
    });
}

void SoftwareStretch::DrawRows(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                               const WindowRect& clipped, std::uint32_t* out, std::int32_t outPitch) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    const auto row = [&](std::int32_t y) {
        return reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * sourcePitch);
    };
    // A part the size of the destination maps every pixel onto itself.
    const bool identity = m_source.right - m_source.left == Width() && m_source.bottom - m_source.top == Height();
    const auto columns = static_cast<std::size_t>(clipped.right - clipped.left);
    const Tap* taps = m_columns.data() + clipped.left;
    // The two weights of a tap sum to 128, and the mix of the four pixels
    // is exact before its one truncation: mixing each source row along x
    // first (at most 255 * 128 a channel, in 16 bits) and then the two rows
    // gives the same sums as the four products.
    std::vector<std::uint16_t> mixed(identity ? 0 : columns * 8);
    std::uint16_t* upper = mixed.data();
    std::uint16_t* lower = mixed.data() + columns * 4;
    std::int32_t upperRow = -1;
    std::int32_t lowerRow = -1;
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const Tap& tap = m_rows[static_cast<std::size_t>(y)];
        std::uint32_t* target = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                                                 static_cast<std::ptrdiff_t>(y - area.top) * outPitch) +
                                (clipped.left - area.left);
        if (identity) {
            const std::uint32_t* line = row(tap.first) + taps[0].first;
            for (std::size_t i = 0; i < columns; ++i) target[i] = line[i] | 0xFF000000u;
            continue;
        }
        // Rows mixed along x for the last output row are used again.
        if (tap.first == lowerRow && tap.first != upperRow) {
            std::swap(upper, lower);
            upperRow = lowerRow;
            lowerRow = -1;
        }
        if (tap.first != upperRow) {
            MixRow(row(tap.first), taps, columns, upper);
            upperRow = tap.first;
        }
        const auto down = static_cast<std::uint32_t>(tap.weight);
        if (down != 0 && tap.second != lowerRow) {
            MixRow(row(tap.second), taps, columns, lower);
            lowerRow = tap.second;
        }
        // A weight of 0 for the lower row: any row gives the same sum.
        MixRows(upper, down != 0 ? lower : upper, down, columns, target);
    }
}

}  // namespace platform
