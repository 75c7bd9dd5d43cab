#include "platform/present/software_stretch.h"

#include "platform/system/cpu.h"
#include "platform/system/parallel.h"

#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
    m_columnFirsts.resize(m_columns.size());
    m_columnSeconds.resize(m_columns.size());
    m_columnWeights.resize(m_columns.size());
    m_pairedColumns = 0;
    while (m_pairedColumns < m_columns.size() &&
           m_columns[m_pairedColumns].second == m_columns[m_pairedColumns].first + 1)
        ++m_pairedColumns;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const Tap& tap = m_columns[i];
        m_columnFirsts[i] = tap.first;
        m_columnSeconds[i] = tap.second;
        const auto pair = static_cast<std::uint64_t>(128 - tap.weight) | static_cast<std::uint64_t>(tap.weight) << 8;
        m_columnWeights[i] = pair * 0x0001000100010001u;
    }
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

// The columns of the destination's area as MixRow reads them: the taps, and
// the same a field to an array from the area's first column.
struct StretchColumnSpan {
    const SoftwareStretchTap* taps;
    const std::int32_t* firsts;
    const std::int32_t* seconds;
    const std::uint64_t* weights;
    std::size_t columns;
    // The leading columns whose two source pixels are neighbours.
    std::size_t paired;
};

// One source row mixed along x over columns [from, columns): per
// destination pixel its blue, green, red and a spare channel, each
// a * (128 - w) + b * w (at most 255 * 128).
void MixRowOneByOne(const std::uint32_t* line, const SoftwareStretchTap* taps, std::size_t from, std::size_t columns,
                    std::uint16_t* into) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = from; i < columns; ++i) {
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
    for (std::size_t i = from; i < columns; ++i) {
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

#if defined(__x86_64__)
#define SOFTWARE_STRETCH_AVX2 __attribute__((target("avx2")))

// MixRowOneByOne's sums eight columns at a time; returns the columns done.
// The sixteen bytes of two columns' pixels pair each channel of the first
// source pixel with the second's, and one multiply-add of bytes takes each
// pair times (128 - w, w). That multiply wants its pixel bytes signed:
// they are taken 128 less, which takes 128 * 128 off every sum (the
// weights add up to 128), given back after. The sums stay within 16 bits
// (-128 * 128 to 127 * 128) so nothing saturates.
SOFTWARE_STRETCH_AVX2 std::size_t MixRowEightByEight(const std::uint32_t* line, const StretchColumnSpan& span,
                                                     std::uint16_t* into) {
    const __m256i toSigned = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i back = _mm256_set1_epi16(128 * 128);
    const auto* pixels = reinterpret_cast<const int*>(line);
    std::size_t i = 0;
    // Neighbouring pixels load as one pair each; their bytes are put in
    // the order the multiply-add pairs them.
    const __m256i pairChannels = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5,
                                                  2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const auto pairsOf = [&](const std::int32_t* firsts) SOFTWARE_STRETCH_AVX2 {
        const __m128i low = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + firsts[0])),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + firsts[1])));
        const __m128i high = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + firsts[2])),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + firsts[3])));
        const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        return _mm256_xor_si256(_mm256_shuffle_epi8(pairs, pairChannels), toSigned);
    };
    for (; i + 8 <= span.paired; i += 8) {
        const __m256i lowWeights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.weights + i));
        const __m256i highWeights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.weights + i + 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(into + i * 4),
                            _mm256_add_epi16(_mm256_maddubs_epi16(lowWeights, pairsOf(span.firsts + i)), back));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(into + i * 4 + 16),
                            _mm256_add_epi16(_mm256_maddubs_epi16(highWeights, pairsOf(span.firsts + i + 4)), back));
    }
    // Any others are gathered, columns 0, 1, 4, 5 | 2, 3, 6, 7: pairing the
    // low and the high halves of each 128-bit lane then gives columns 0-3
    // and 4-7.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    for (; i + 8 <= span.columns; i += 8) {
        const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.firsts + i));
        const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.seconds + i));
        const __m256i a = _mm256_i32gather_epi32(pixels, _mm256_permutevar8x32_epi32(firsts, order), 4);
        const __m256i b = _mm256_i32gather_epi32(pixels, _mm256_permutevar8x32_epi32(seconds, order), 4);
        const __m256i low = _mm256_xor_si256(_mm256_unpacklo_epi8(a, b), toSigned);
        const __m256i high = _mm256_xor_si256(_mm256_unpackhi_epi8(a, b), toSigned);
        const __m256i lowWeights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.weights + i));
        const __m256i highWeights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.weights + i + 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(into + i * 4),
                            _mm256_add_epi16(_mm256_maddubs_epi16(lowWeights, low), back));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(into + i * 4 + 16),
                            _mm256_add_epi16(_mm256_maddubs_epi16(highWeights, high), back));
    }
    return i;
}

// MixRows' pixels eight at a time; returns the columns done.
SOFTWARE_STRETCH_AVX2 std::size_t MixRowsEightByEight(const std::uint16_t* upper, const std::uint16_t* lower,
                                                      std::uint32_t down, std::size_t columns, std::uint32_t* target) {
    const __m256i weights = _mm256_set1_epi32(static_cast<int>((128 - down) | down << 16));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= columns; i += 8) {
        // Each 128-bit lane holds two columns: 0-1 | 2-3 and 4-5 | 6-7.
        const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i * 4));
        const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i * 4 + 16));
        const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i * 4));
        const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i * 4 + 16));
        const __m256i s0 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u0, l0), weights), 14);
        const __m256i s1 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u0, l0), weights), 14);
        const __m256i s2 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u1, l1), weights), 14);
        const __m256i s3 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u1, l1), weights), 14);
        // Columns 0, 1, 4, 5 | 2, 3, 6, 7 packed; put back in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i),
                            _mm256_or_si256(_mm256_permute4x64_epi64(bytes, 0xD8), opaque));
    }
    return i;
}
#endif

void MixRow(const std::uint32_t* line, const StretchColumnSpan& span, bool wide, std::uint16_t* into) {
    std::size_t done = 0;
#if defined(__x86_64__)
    if (wide) done = MixRowEightByEight(line, span, into);
#else
    (void)wide;
#endif
    MixRowOneByOne(line, span.taps, done, span.columns, into);
}

// Two mixed rows mixed along y into opaque pixels: (u * (128 - w) + l * w)
// >> 14 a channel.
void MixRows(const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t down, std::size_t columns,
             bool wide, std::uint32_t* target) {
    const std::uint32_t up = 128 - down;
    std::size_t i = 0;
#if defined(__x86_64__)
    if (wide) i = MixRowsEightByEight(upper, lower, down, columns, target);
#else
    (void)wide;
#endif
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
    const bool wide = SupportsAvx2();
    // Each destination row depends only on its own taps, so bands of rows
    // drawn side by side give the pixels one pass gives. A large area (the
    // whole frame after a scene change, the first frame) is split among the
    // workers; a small one is not worth waking them.
    const std::int64_t rows = clipped.bottom - clipped.top;
    const std::int64_t pixels = rows * (clipped.right - clipped.left);
    const std::int64_t bands = pixels < kPixelsToShare ? 1 : std::min<std::int64_t>(kMostBands, rows / kRowsPerBand);
    if (bands <= 1) {
        DrawRows(source, sourcePitch, area, clipped, out, outPitch, wide);
        return;
    }
    ParallelFor(static_cast<std::size_t>(bands), [&](std::size_t band) {
        WindowRect part = clipped;
        part.top = clipped.top + static_cast<std::int32_t>(rows * static_cast<std::int64_t>(band) / bands);
        part.bottom = clipped.top + static_cast<std::int32_t>(rows * static_cast<std::int64_t>(band + 1) / bands);
        DrawRows(source, sourcePitch, area, part, out, outPitch, wide);
    });
}

void SoftwareStretch::DrawRows(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                               const WindowRect& clipped, std::uint32_t* out, std::int32_t outPitch,
                               bool wide) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    const auto row = [&](std::int32_t y) {
        return reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * sourcePitch);
    };
    // A part the size of the destination maps every pixel onto itself.
    const bool identity = m_source.right - m_source.left == Width() && m_source.bottom - m_source.top == Height();
    const auto columns = static_cast<std::size_t>(clipped.right - clipped.left);
    const auto left = static_cast<std::size_t>(clipped.left);
    const Tap* taps = m_columns.data() + left;
    const StretchColumnSpan span{taps, m_columnFirsts.data() + left, m_columnSeconds.data() + left,
                                 m_columnWeights.data() + left, columns,
                                 std::min(columns, m_pairedColumns - std::min(m_pairedColumns, left))};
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
            MixRow(row(tap.first), span, wide, upper);
            upperRow = tap.first;
        }
        const auto down = static_cast<std::uint32_t>(tap.weight);
        if (down != 0 && tap.second != lowerRow) {
            MixRow(row(tap.second), span, wide, lower);
            lowerRow = tap.second;
        }
        // A weight of 0 for the lower row: any row gives the same sum.
        MixRows(upper, down != 0 ? lower : upper, down, columns, wide, target);
    }
}

}  // namespace platform
