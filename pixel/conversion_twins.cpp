/*
 * SSE2 versions of some row conversions, which work on groups of pixels and finish what is left
 * over in scalar code or in a shorter last group. The dither rows share one template that differs
 * only in how a pixel is packed into a word. The delta rows share one routine in which running
 * byte sums pass from block to block and then into the scalar tail, so a row must be decoded from
 * its start. The levels row computes pixels in pairs, then decides for each pixel whether that
 * result, a direct table lookup or the untouched input stands.
 */
#include "pixel/conversion_twins.h"

#if defined(__x86_64__)

#include <cstring>

#include "pixel/adjust_kernels.h"
#include "pixel/byte_lanes.h"
#include "pixel/dither_positions.h"
#include "pixel/pixel_tables.h"
#include "pixel/sse2_pixels.h"

using namespace sse2;

namespace {

// The load needs no alignment but reads a full 16 bytes, so callers check first that so many
// remain.
__m128i LoadBytes16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The four 16-bit words of four pixels at the row's dither blocks.
template <typename Word>
void DitherRow(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase, Word word) {
    const std::uint32_t x = static_cast<std::uint32_t>(xPhase), y = static_cast<std::uint32_t>(yPhase);
    const std::uint8_t* blocks[4];
    // The pattern repeats every four columns, so blocks[i & 3] serves pixel i: pixel 5 uses
    // blocks[1], whose column x + 1 has the same low two bits as x + 5.
    for (std::uint32_t j = 0; j < 4; ++j) blocks[j] = Rgb565DitherBlock(x + j, y);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // The arguments run from the highest lane down, so pixel i lands in the lowest word and is
        // stored first; the four zero words are not stored.
        const __m128i words = _mm_set_epi16(0, 0, 0, 0, static_cast<short>(word(blocks[(i + 3) & 3], src[i + 3])),
                                            static_cast<short>(word(blocks[(i + 2) & 3], src[i + 2])),
                                            static_cast<short>(word(blocks[(i + 1) & 3], src[i + 1])),
                                            static_cast<short>(word(blocks[i & 3], src[i])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), words);
    }
    for (; i < count; ++i) dst[i] = word(blocks[i & 3], src[i]);
}

// Per byte, the running sum of the bytes up to each one (a prefix sum
// within the register), plus the carried sums.
__m128i PrefixSum(__m128i x, __m128i carried) {
    // Each step doubles the span already summed. Sixteen bytes of 1 become 1, 2, 2, 2..., then 1,
    // 2, 3, 4, 4..., then 1 to 8 and on with 8, and at last 1 to 16. Sums wrap modulo 256.
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    return _mm_add_epi8(x, carried);
}

// The last byte of a register in every byte.
__m128i LastByteEverywhere(__m128i x) {
    // SSE2 has no general byte shuffle, so byte 15 is doubled into a word, the word spread over
    // the upper half, and its dword over the register.
    const __m128i high = _mm_unpackhi_epi8(x, x);                       // byte 15 at words 7
    const __m128i word = _mm_shufflehi_epi16(high, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shuffle_epi32(word, _MM_SHUFFLE(3, 3, 3, 3));
}

// Planes 0 to 3 hold the blue, green, red and alpha deltas; blue and red are stored less the green
// delta, which is added back before summing. Each output pixel is the prev pixel plus all deltas
// of the row so far, modulo 256 per byte. Without alpha, planes[3] is not read and may be absent
// from the array.
void DeltaPlanesTwin(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count,
                     bool withAlpha) {
    __m128i sumB = _mm_setzero_si128(), sumG = sumB, sumR = sumB, sumA = sumB;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i g = LoadBytes16(planes[1] + i);
        // LastByteEverywhere must see the previous block's sums, so it is evaluated before sumB is
        // replaced.
        sumB = PrefixSum(_mm_add_epi8(LoadBytes16(planes[0] + i), g), LastByteEverywhere(sumB));
        sumG = PrefixSum(g, LastByteEverywhere(sumG));
        sumR = PrefixSum(_mm_add_epi8(LoadBytes16(planes[2] + i), g), LastByteEverywhere(sumR));
        sumA = withAlpha ? PrefixSum(LoadBytes16(planes[3] + i), LastByteEverywhere(sumA)) : _mm_setzero_si128();
        // Interleaving B with G and R with A, then the word pairs, gives B, G, R, A in memory,
        // which is 0xAARRGGBB per pixel.
        const __m128i bgLow = _mm_unpacklo_epi8(sumB, sumG), bgHigh = _mm_unpackhi_epi8(sumB, sumG);
        const __m128i raLow = _mm_unpacklo_epi8(sumR, sumA), raHigh = _mm_unpackhi_epi8(sumR, sumA);
        const __m128i sums[4] = {_mm_unpacklo_epi16(bgLow, raLow), _mm_unpackhi_epi16(bgLow, raLow),
                                 _mm_unpacklo_epi16(bgHigh, raHigh), _mm_unpackhi_epi16(bgHigh, raHigh)};
        for (int j = 0; j < 4; ++j) {
            __m128i pixels = _mm_add_epi8(Load4(prev + i + 4 * j), sums[j]);
            // Without this the alpha of prev would come through, as sumA is zero.
            if (!withAlpha) pixels = _mm_or_si128(pixels, AlphaBytes());
            Store4(dst + i + 4 * j, pixels);
        }
    }
    // The rest one pixel at a time from the carried sums.
    const auto lastByte = [](__m128i x) { return static_cast<std::uint32_t>(_mm_extract_epi16(x, 7)) >> 8; };
    // The four carried sums become one word, so a single AddBytes advances all channels. It is 0
    // when the row had fewer than 16 pixels.
    std::uint32_t sums = lastByte(sumB) | lastByte(sumG) << 8 | lastByte(sumR) << 16 | lastByte(sumA) << 24;
    for (; i < count; ++i) {
        const std::uint32_t green = planes[1][i];
        // AddBytes on two single bytes stays within the low byte, so nothing spills into the next
        // channel: 200 and 100 give 44.
        std::uint32_t deltas = AddBytes(planes[0][i], green) | green << 8 | AddBytes(planes[2][i], green) << 16;
        if (withAlpha) deltas |= static_cast<std::uint32_t>(planes[3][i]) << 24;
        sums = AddBytes(sums, deltas);
        const std::uint32_t pixel = AddBytes(prev[i], sums);
        dst[i] = withAlpha ? pixel : pixel | 0xff000000u;
    }
}

// The colour lanes (blue, green, red) of two pixels of alpha a0 and a1 (not
// 0x00000000 or opaque), through the maps with the premultiplication undone
// and redone: c <= a takes floor(M[min(255, floor(c r / 256))] a' / 256), c > a
// takes floor(M[255] a' / 256) + c - a.
__m128i LevelsPmPair(__m128i pixels, std::uint32_t a0, std::uint32_t a1, const std::uint8_t* table) {
    const auto lanes = [](std::uint32_t first, std::uint32_t second) {
        return _mm_set_epi16(0, static_cast<short>(second), static_cast<short>(second), static_cast<short>(second), 0,
                             static_cast<short>(first), static_cast<short>(first), static_cast<short>(first));
    };
    const __m128i c = WidenLow(pixels);
    const __m128i a = lanes(a0, a1);
    // a' is a + a / 128, which makes up for dividing by 256 rather than 255: a mapped value of 128
    // at alpha 128 gives 128 * 129 >> 8 = 64.
    const __m128i widened = lanes(a0 + a0 / 128, a1 + a1 / 128);
    const __m128i r = lanes(Reciprocal15Table[a0], Reciprocal15Table[a1]);
    // floor(c r / 256) as the high half of (c << 8) r, capped at 255.
    const __m128i straight = _mm_min_epi16(_mm_mulhi_epu16(_mm_slli_epi16(c, 8), r), _mm_set1_epi16(255));
    // The lanes go through memory because SSE2 cannot look up a table; the aligned store requires
    // the alignas.
    alignas(16) std::uint16_t s[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), straight);
    // The table is three maps of 256 bytes, for blue, green and red in that order. Lanes 3 and 7
    // belong to alpha and stay 0.
    const __m128i mapped = _mm_set_epi16(0, table[512 + s[6]], table[256 + s[5]], table[s[4]], 0, table[512 + s[2]],
                                         table[256 + s[1]], table[s[0]]);
    const __m128i top = _mm_set_epi16(0, table[767], table[511], table[255], 0, table[767], table[511], table[255]);
    const __m128i below = _mm_srli_epi16(_mm_mullo_epi16(mapped, widened), 8);
    // With alpha 100, c = 120 and M[255] = 200 this is (200 * 100 >> 8) + 20 = 98. Where c <= a
    // the lane is not selected.
    const __m128i above = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(top, widened), 8), _mm_sub_epi16(c, a));
    const __m128i over = _mm_cmpgt_epi16(c, a);
    return Narrow(Select(over, above, below), _mm_setzero_si128());
}

// For opaque pixels the stored colour is already the straight one, so the maps apply without any
// rescaling.
std::uint32_t MapDirectly(std::uint32_t p, const std::uint8_t* table) {
    return (p & 0xff000000u) | static_cast<std::uint32_t>(table[512 + ((p >> 16) & 0xff)]) << 16 |
           static_cast<std::uint32_t>(table[256 + ((p >> 8) & 0xff)]) << 8 | table[p & 0xff];
}

}  // namespace

void Rgb24ToArgb32LineMmx(std::uint32_t* dst, const std::uint8_t* src, int count) {
    int i = 0;
    // Four pixels from twelve bytes, loaded sixteen at a time while sixteen remain.
    for (; i + 6 <= count; i += 4) {
        const __m128i v = LoadBytes16(src + 3 * i);
        // Shifting by 3 bytes puts the next pixel at the bottom of the register. The top byte of
        // each dword is still the following pixel's blue until the alpha bits cover it.
        const __m128i first = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
        const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
        Store4(dst + i, _mm_or_si128(_mm_unpacklo_epi64(first, second), AlphaBytes()));
    }
    for (; i < count; ++i) {
        const std::uint8_t* p = src + 3 * i;
        dst[i] = 0xff000000u | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
}

void Argb32ToRgb565DitherLineMmx(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase) {
    DitherRow(dst, src, count, xPhase, yPhase, Rgb565At);
}

void Argb32ToRgb555DitherLineMmx(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase) {
    DitherRow(dst, src, count, xPhase, yPhase, Rgb555At);
}

void DeltaPlanes3LineMmx(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes,
                         int count) {
    DeltaPlanesTwin(dst, prev, planes, count, false);
}

void DeltaPlanes4LineMmx(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes,
                         int count) {
    DeltaPlanesTwin(dst, prev, planes, count, true);
}

void LevelsPmLineMmx(std::uint32_t* row, int count, const std::uint8_t* table) {
    for (int i = 0; i < count; i += 2) {
        const int n = count - i >= 2 ? 2 : 1;
        const std::uint32_t p0 = row[i], p1 = n == 2 ? row[i + 1] : 0;
        const std::uint32_t a0 = p0 >> 24, a1 = p1 >> 24;
        // An odd last pixel is loaded alone, so nothing past the row is read; its partner counts
        // as 0.
        const __m128i pixels = n == 2 ? Load2(row + i) : Load1(row + i);
        std::uint32_t out[2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_and_si128(LevelsPmPair(pixels, a0, a1, table), ColourBytes()),
                                      _mm_and_si128(pixels, AlphaBytes())));
        const std::uint32_t in[2] = {p0, p1};
        for (int j = 0; j < n; ++j) {
            // The pair result does not hold for opaque pixels, which are mapped afresh from the
            // saved input; pixels equal to 0 are left unwritten.
            if (in[j] >> 24 == 255)
                row[i + j] = MapDirectly(in[j], table);
            else if (in[j] != 0)
                row[i + j] = out[j];
        }
    }
}

#endif
