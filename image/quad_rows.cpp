#include "image/quad_rows.h"

#include "image/blt_rows.h"
#include "image/quad_pixels.h"

#include <algorithm>
#include <atomic>

#include "platform/system/cpu.h"

#if defined(__x86_64__)
#include "pixel/avx2_pixels.h"
#include "pixel/sse2_pixels.h"
#endif

namespace quad {

void MixColourRowPortable(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                          std::uint32_t opacity) {
    for (std::int32_t i = 0; i < count; ++i) destination[i] = MixColour(destination[i], source[i], opacity);
}

#if defined(__x86_64__)
namespace {

// Per lane floor(t / 255) for t = x * y with x, y in 0..255:
// (t + 1 + (t >> 8)) >> 8 is exact there, and stays below 65536.
inline __m128i Div255Lanes(__m128i t) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), _mm_srli_epi16(t, 8)), 8);
}

// mul(w, s) + inv(w, d) per lane; the sum is at most 255.
inline __m128i MixLanes(__m128i d, __m128i s, __m128i w, __m128i rest) {
    return _mm_add_epi16(Div255Lanes(_mm_mullo_epi16(s, w)), Div255Lanes(_mm_mullo_epi16(d, rest)));
}

}  // namespace
#endif

bool MixColourRowSse2(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                      std::uint32_t opacity) {
#if defined(__x86_64__)
    using namespace sse2;
    const __m128i w = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i rest = _mm_set1_epi16(static_cast<short>(255 - opacity));
    const auto mix = [w, rest](__m128i d, __m128i s) {
        const __m128i mixed =
            Narrow(MixLanes(WidenLow(d), WidenLow(s), w, rest), MixLanes(WidenHigh(d), WidenHigh(s), w, rest));
        return Select(AlphaBytes(), d, mixed);
    };
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) Store4(destination + i, mix(Load4(destination + i), Load4(source + i)));
    // The last one to three pixels in the same lanes: short spans (small
    // quads) are mostly tail.
    if (i + 2 <= count) {
        Store2(destination + i, mix(Load2(destination + i), Load2(source + i)));
        i += 2;
    }
    if (i < count) Store1(destination + i, mix(Load1(destination + i), Load1(source + i)));
    return true;
#else
    (void)destination, (void)source, (void)count, (void)opacity;
    return false;
#endif
}

void MixColourRow(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count, std::uint32_t opacity) {
    if (PictureBltUsesSse2() && MixColourRowSse2(destination, source, count, opacity)) return;
    MixColourRowPortable(destination, source, count, opacity);
}

namespace {

// Asked once: the answer does not change while the process runs, and a
// mapping asks for every span.
bool ProcessorRunsAvx2() {
    static const bool avx2 = platform::SupportsAvx2();
    return avx2;
}

inline std::uint32_t LinePixel(const SourceLine& line, std::uint32_t u, std::uint32_t v) {
    return line.pixels[static_cast<std::size_t>(v >> kLineFractionBits) * static_cast<std::size_t>(line.pitch) +
                       (u >> kLineFractionBits)];
}

}  // namespace

void CopyLinePortable(std::uint32_t* destination, const SourceLine& line, std::int32_t count) {
    std::uint32_t u = line.u;
    std::uint32_t v = line.v;
    for (std::int32_t i = 0; i < count; ++i, u -= line.su, v -= line.sv) destination[i] = LinePixel(line, u, v);
}

void MixLinePortable(std::uint32_t* destination, const SourceLine& line, std::int32_t count, std::uint32_t opacity) {
    std::uint32_t u = line.u;
    std::uint32_t v = line.v;
    for (std::int32_t i = 0; i < count; ++i, u -= line.su, v -= line.sv)
        destination[i] = MixColour(destination[i], LinePixel(line, u, v), opacity);
}

void CopyLinesPortable(const LineJob* jobs, std::int32_t count) {
    for (std::int32_t j = 0; j < count; ++j) CopyLinePortable(jobs[j].destination, jobs[j].line, jobs[j].count);
}

void MixLinesPortable(const LineJob* jobs, std::int32_t count, std::uint32_t opacity) {
    for (std::int32_t j = 0; j < count; ++j)
        MixLinePortable(jobs[j].destination, jobs[j].line, jobs[j].count, opacity);
}

#if defined(__x86_64__)
namespace {

// Eight lanes of a line: coordinates of pixels k .. k + 7, stepped eight on
// at a time; the source index of each lane from its row and column.
struct LineLanes {
    __m256i u;
    __m256i v;
    __m256i stepU;
    __m256i stepV;
    __m256i pitch;  // 16-bit pairs: pitch, 1

    PIXEL_AVX2 explicit LineLanes(const SourceLine& line) {
        const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i su = _mm256_set1_epi32(static_cast<int>(line.su));
        const __m256i sv = _mm256_set1_epi32(static_cast<int>(line.sv));
        u = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(line.u)), _mm256_mullo_epi32(k, su));
        v = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(line.v)), _mm256_mullo_epi32(k, sv));
        stepU = _mm256_slli_epi32(su, 3);
        stepV = _mm256_slli_epi32(sv, 3);
        pitch = _mm256_set1_epi32((1 << 16) | (line.pitch & 0xFFFF));  // pairs (pitch, 1)
    }
    // Row and column (each below kSpanSourceLimit, so below 2^15) in the
    // low and high 16 bits of a lane, summed as row x pitch + column x 1 by
    // one multiply-add of 16-bit pairs: half the latency of a 32-bit
    // multiplication. Lanes past a line's end may hold anything; they are
    // never read.
    PIXEL_AVX2 __m256i Index() const {
        const __m256i rowColumn =
            _mm256_or_si256(_mm256_srli_epi32(v, kLineFractionBits),
                            _mm256_and_si256(_mm256_srli_epi32(u, kLineFractionBits - 16),
                                             _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))));
        return _mm256_madd_epi16(rowColumn, pitch);
    }
    PIXEL_AVX2 void Next() {
        u = _mm256_sub_epi32(u, stepU);
        v = _mm256_sub_epi32(v, stepV);
    }
};

PIXEL_AVX2 inline __m256i Gather(const SourceLine& line, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(line.pixels), index, 4);
}

// Lanes below `count` (0 to 8) set.
PIXEL_AVX2 inline __m256i FirstLanes(std::int32_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

PIXEL_AVX2 inline __m256i GatherFirst(const SourceLine& line, __m256i index, __m256i lanes) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(line.pixels), index,
                                       lanes, 4);
}

// Per 16-bit lane floor(t / 255) for t = x * y with x, y in 0..255: the
// high half of t * 0x8081 shifted down 7 more is floor(t / 255) for every
// 16-bit t.
PIXEL_AVX2 inline __m256i Div255Lanes8(__m256i t) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// MixColour on eight pixels: the colour bytes mul(w, s) + inv(w, d), byte 3
// of d kept. The bytes are split into the even ones (blue, red) and the odd
// ones (green, alpha) of each 16-bit lane, worked in place, and put back.
struct Mix8 {
    __m256i w;
    __m256i rest;

    PIXEL_AVX2 explicit Mix8(std::uint32_t opacity)
        : w(_mm256_set1_epi16(static_cast<short>(opacity))),
          rest(_mm256_set1_epi16(static_cast<short>(255 - opacity))) {}
    PIXEL_AVX2 __m256i Lanes(__m256i d, __m256i s) const {
        return _mm256_add_epi16(Div255Lanes8(_mm256_mullo_epi16(s, w)), Div255Lanes8(_mm256_mullo_epi16(d, rest)));
    }
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i low = _mm256_set1_epi16(0x00FF);
        const __m256i even = Lanes(_mm256_and_si256(d, low), _mm256_and_si256(s, low));
        const __m256i odd = Lanes(_mm256_srli_epi16(d, 8), _mm256_srli_epi16(s, 8));
        const __m256i mixed = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
        return avx2::Select(avx2::AlphaBytes(), d, mixed);
    }
};

PIXEL_AVX2 void CopyLineAvx2Body(std::uint32_t* destination, const SourceLine& line, std::int32_t count) {
    LineLanes lanes(line);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8, lanes.Next()) avx2::Store8(destination + i, Gather(line, lanes.Index()));
    if (i < count) {
        const __m256i first = FirstLanes(count - i);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(destination + i), first,
                               GatherFirst(line, lanes.Index(), first));
    }
}

PIXEL_AVX2 void MixLineAvx2Body(std::uint32_t* destination, const SourceLine& line, std::int32_t count,
                                std::uint32_t opacity) {
    LineLanes lanes(line);
    const Mix8 mix(opacity);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8, lanes.Next())
        avx2::Store8(destination + i, mix(avx2::Load8(destination + i), Gather(line, lanes.Index())));
    if (i < count) {
        const __m256i first = FirstLanes(count - i);
        int* at = reinterpret_cast<int*>(destination + i);
        const __m256i d = _mm256_maskload_epi32(at, first);
        _mm256_maskstore_epi32(at, first, mix(d, GatherFirst(line, lanes.Index(), first)));
    }
}

// A line of at most 16 pixels in one masked step, or two when it is longer
// than eight: a gather costs the same however few of its lanes are set, and
// most lines of a small turned quad fit one step.
PIXEL_AVX2 inline void CopyShortLine(const LineJob& job) {
    LineLanes lanes(job.line);
    const __m256i first = FirstLanes(job.count);
    int* at = reinterpret_cast<int*>(job.destination);
    _mm256_maskstore_epi32(at, first, GatherFirst(job.line, lanes.Index(), first));
    if (job.count <= 8) return;
    lanes.Next();
    const __m256i second = FirstLanes(job.count - 8);
    _mm256_maskstore_epi32(at + 8, second, GatherFirst(job.line, lanes.Index(), second));
}

PIXEL_AVX2 inline void MixShortLine(const LineJob& job, const Mix8& mix) {
    LineLanes lanes(job.line);
    const __m256i first = FirstLanes(job.count);
    int* at = reinterpret_cast<int*>(job.destination);
    const __m256i low = GatherFirst(job.line, lanes.Index(), first);
    _mm256_maskstore_epi32(at, first, mix(_mm256_maskload_epi32(at, first), low));
    if (job.count <= 8) return;
    lanes.Next();
    const __m256i second = FirstLanes(job.count - 8);
    const __m256i high = GatherFirst(job.line, lanes.Index(), second);
    _mm256_maskstore_epi32(at + 8, second, mix(_mm256_maskload_epi32(at + 8, second), high));
}

constexpr std::int32_t kShortLine = 16;

PIXEL_AVX2 void CopyLinesAvx2Body(const LineJob* jobs, std::int32_t count) {
    for (std::int32_t j = 0; j < count; ++j) {
        if (jobs[j].count <= kShortLine)
            CopyShortLine(jobs[j]);
        else
            CopyLineAvx2Body(jobs[j].destination, jobs[j].line, jobs[j].count);
    }
}

PIXEL_AVX2 void MixLinesAvx2Body(const LineJob* jobs, std::int32_t count, std::uint32_t opacity) {
    const Mix8 mix(opacity);
    for (std::int32_t j = 0; j < count; ++j) {
        if (jobs[j].count <= kShortLine)
            MixShortLine(jobs[j], mix);
        else
            MixLineAvx2Body(jobs[j].destination, jobs[j].line, jobs[j].count, opacity);
    }
}

}  // namespace
#endif

bool CopyLinesAvx2(const LineJob* jobs, std::int32_t count) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx2()) return false;
    CopyLinesAvx2Body(jobs, count);
    return true;
#else
    (void)jobs, (void)count;
    return false;
#endif
}

bool MixLinesAvx2(const LineJob* jobs, std::int32_t count, std::uint32_t opacity) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx2()) return false;
    MixLinesAvx2Body(jobs, count, opacity);
    return true;
#else
    (void)jobs, (void)count, (void)opacity;
    return false;
#endif
}

bool CopyLineAvx2(std::uint32_t* destination, const SourceLine& line, std::int32_t count) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx2()) return false;
    CopyLineAvx2Body(destination, line, count);
    return true;
#else
    (void)destination, (void)line, (void)count;
    return false;
#endif
}

bool MixLineAvx2(std::uint32_t* destination, const SourceLine& line, std::int32_t count, std::uint32_t opacity) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx2()) return false;
    MixLineAvx2Body(destination, line, count, opacity);
    return true;
#else
    (void)destination, (void)line, (void)count, (void)opacity;
    return false;
#endif
}

#if defined(__x86_64__)
namespace {

#define QUAD_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq")))

// GCC's own AVX-512 shifts start from an undefined register, which it then
// warns of as uninitialized.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Asked once, as ProcessorRunsAvx2: a block transition asks for every quad.
bool ProcessorRunsAvx512() {
    static const bool avx512 = ProcessorRunsAvx2() && platform::SupportsAvx512();
    return avx512;
}

// A tile's texels packed row after row (row r from r x width), index
// 0 to 127, in eight registers of sixteen.
struct TileTexels {
    __m512i part[8];

    QUAD_AVX512 TileTexels(const SourceLine& line, const TileBox& box) {
        // Each row stored whole over the next one's start, then overwritten
        // by it: the last row ends at most kTileWidth - width past
        // kTilePixels. What lies past the box's texels is never picked by
        // a pixel that is written; past the last row's end it is read as 0.
        alignas(64) std::uint32_t packed[kTilePixels + kTileWidth];
        const std::uint32_t* row = line.pixels + static_cast<std::size_t>(box.top) * static_cast<std::size_t>(line.pitch) +
                                   static_cast<std::size_t>(box.left);
        // Sixteen pixels read whole where they lie in the row (a masked read
        // costs more), else only the box's columns.
        if (box.left + kTileWidth <= line.pitch) {
            for (std::int32_t r = 0; r < box.height; ++r, row += line.pitch)
                _mm512_storeu_si512(packed + r * box.width, _mm512_loadu_si512(row));
        } else {
            const auto columns = static_cast<__mmask16>((1u << box.width) - 1);
            for (std::int32_t r = 0; r < box.height; ++r, row += line.pitch)
                _mm512_storeu_si512(packed + r * box.width, _mm512_maskz_loadu_epi32(columns, row));
        }
        const std::int32_t written = (box.height - 1) * box.width + kTileWidth;
        for (std::int32_t i = 0; i < 8; ++i) {
            const std::int32_t filled = std::clamp(written - 16 * i, 0, 16);
            part[i] = _mm512_maskz_load_epi32(static_cast<__mmask16>((1u << filled) - 1), packed + 16 * i);
        }
    }

    // The texel at each lane's index (only its low seven bits count): one
    // pick among 32 from each pair of parts, then the pair by bits 5 and 6.
    QUAD_AVX512 __m512i Pick(__m512i index) const {
        const __m512i first = _mm512_permutex2var_epi32(part[0], index, part[1]);
        const __m512i second = _mm512_permutex2var_epi32(part[2], index, part[3]);
        const __m512i third = _mm512_permutex2var_epi32(part[4], index, part[5]);
        const __m512i fourth = _mm512_permutex2var_epi32(part[6], index, part[7]);
        const __mmask16 odd = _mm512_test_epi32_mask(index, _mm512_set1_epi32(32));
        const __mmask16 high = _mm512_test_epi32_mask(index, _mm512_set1_epi32(64));
        return _mm512_mask_blend_epi32(high, _mm512_mask_blend_epi32(odd, first, second),
                                       _mm512_mask_blend_epi32(odd, third, fourth));
    }
};

// Sixteen lanes of a line, as LineLanes, with the coordinates counted from
// the tile's corner and the index row x width + column.
struct TileLanes {
    __m512i u;
    __m512i v;
    __m512i stepU;
    __m512i stepV;
    __m512i pitch;

    QUAD_AVX512 TileLanes(const SourceLine& line, const TileBox& box)
        : TileLanes(line.u - (static_cast<std::uint32_t>(box.left) << kLineFractionBits),
                    line.v - (static_cast<std::uint32_t>(box.top) << kLineFractionBits), line.su, line.sv,
                    PitchOf(box)) {}
    // From coordinates already counted from the tile's corner and the
    // tile's PitchOf.
    QUAD_AVX512 TileLanes(std::uint32_t u0, std::uint32_t v0, std::uint32_t su, std::uint32_t sv, __m512i tilePitch) {
        const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        stepU = _mm512_set1_epi32(static_cast<int>(su));
        stepV = _mm512_set1_epi32(static_cast<int>(sv));
        u = _mm512_sub_epi32(_mm512_set1_epi32(static_cast<int>(u0)), _mm512_mullo_epi32(k, stepU));
        v = _mm512_sub_epi32(_mm512_set1_epi32(static_cast<int>(v0)), _mm512_mullo_epi32(k, stepV));
        pitch = tilePitch;
    }
    // The 16-bit pairs (width, 1) that Index multiplies row and column by.
    QUAD_AVX512 static __m512i PitchOf(const TileBox& box) { return _mm512_set1_epi32((1 << 16) | box.width); }
    // Lanes past a line's end may hold anything: their index still picks
    // some texel, and they are never written.
    QUAD_AVX512 __m512i Index() const {
        const __m512i rowColumn =
            _mm512_or_si512(_mm512_srli_epi32(v, kLineFractionBits),
                            _mm512_and_si512(_mm512_srli_epi32(u, kLineFractionBits - 16),
                                             _mm512_set1_epi32(static_cast<int>(0xFFFF0000u))));
        return _mm512_madd_epi16(rowColumn, pitch);
    }
    // Sixteen pixels on: the steps are one pixel's, so a line of sixteen
    // pixels or fewer never shifts them.
    QUAD_AVX512 void Next() {
        u = _mm512_sub_epi32(u, _mm512_slli_epi32(stepU, 4));
        v = _mm512_sub_epi32(v, _mm512_slli_epi32(stepV, 4));
    }
};

// Mix8 on sixteen pixels.
struct Mix16 {
    __m512i w;
    __m512i rest;

    QUAD_AVX512 explicit Mix16(std::uint32_t opacity)
        : w(_mm512_set1_epi16(static_cast<short>(opacity))),
          rest(_mm512_set1_epi16(static_cast<short>(255 - opacity))) {}
    QUAD_AVX512 static __m512i Div255(__m512i t) {
        return _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
    }
    QUAD_AVX512 __m512i Lanes(__m512i d, __m512i s) const {
        return _mm512_add_epi16(Div255(_mm512_mullo_epi16(s, w)), Div255(_mm512_mullo_epi16(d, rest)));
    }
    QUAD_AVX512 __m512i operator()(__m512i d, __m512i s) const {
        const __m512i low = _mm512_set1_epi16(0x00FF);
        const __m512i even = Lanes(_mm512_and_si512(d, low), _mm512_and_si512(s, low));
        const __m512i odd = Lanes(_mm512_srli_epi16(d, 8), _mm512_srli_epi16(s, 8));
        const __m512i mixed = _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
        constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
        return _mm512_mask_blend_epi8(kAlphaBytes, mixed, d);
    }
};

// Mix16 in one product per byte, for opacities 1 to 254: mul(w, x) is
// floor(x M / 2^16) with M = ceil(w 2^16 / 255) for every byte x. M / 2^16
// overshoots w / 255 by less than 2^-16, which over x <= 255 adds less than
// 1 / 255 to a quotient whose fraction is a multiple of 1 / 255 below 1, so
// the floor never moves. A weight of 255 would need a 17-bit M: opacities 0
// and 255 take Mix16.
struct ScaledMix16 {
    __m512i sourceScale;
    __m512i destinationScale;

    static bool Takes(std::uint32_t opacity) { return opacity >= 1 && opacity <= 254; }
    static short ScaleOf(std::uint32_t weight) { return static_cast<short>((weight * 65536 + 254) / 255); }

    QUAD_AVX512 explicit ScaledMix16(std::uint32_t opacity)
        : sourceScale(_mm512_set1_epi16(ScaleOf(opacity))), destinationScale(_mm512_set1_epi16(ScaleOf(255 - opacity))) {}
    QUAD_AVX512 __m512i Lanes(__m512i d, __m512i s) const {
        return _mm512_add_epi16(_mm512_mulhi_epu16(s, sourceScale), _mm512_mulhi_epu16(d, destinationScale));
    }
    QUAD_AVX512 __m512i operator()(__m512i d, __m512i s) const {
        const __m512i low = _mm512_set1_epi16(0x00FF);
        const __m512i even = Lanes(_mm512_and_si512(d, low), _mm512_and_si512(s, low));
        const __m512i odd = Lanes(_mm512_srli_epi16(d, 8), _mm512_srli_epi16(s, 8));
        const __m512i mixed = _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
        constexpr __mmask64 kAlphaBytes = 0x8888888888888888ull;
        return _mm512_mask_blend_epi8(kAlphaBytes, mixed, d);
    }
};

// Lanes below `count` set (none for 0 or less), without a branch.
QUAD_AVX512 inline __mmask16 FirstOfSixteen(std::int32_t count) {
    return static_cast<__mmask16>(0xFFFFu >> (16 - std::clamp(count, 0, 16)));
}

// Up to sixteen pixels (the lanes `on`) picked from the tile, copied
// (kCopy) or mixed into the destination.
template <bool kCopy, class Mix>
QUAD_AVX512 inline void DrawTileSixteen(std::uint32_t* at, __mmask16 on, const TileLanes& lanes,
                                        const TileTexels& texels, const Mix& mix) {
    const __m512i picked = texels.Pick(lanes.Index());
    if constexpr (kCopy) {
        _mm512_mask_storeu_epi32(at, on, picked);
    } else {
        _mm512_mask_storeu_epi32(at, on, mix(_mm512_maskz_loadu_epi32(on, at), picked));
    }
}

// One line's `count` pixels picked from the tile, copied (kCopy) or mixed
// into the destination. The first sixteen before any loop: a small quad's
// lines are all that long or shorter.
template <bool kCopy, class Mix>
QUAD_AVX512 inline void DrawTileLine(std::uint32_t* at, std::int32_t count, TileLanes lanes, const TileTexels& texels,
                                     const Mix& mix) {
    DrawTileSixteen<kCopy>(at, FirstOfSixteen(count), lanes, texels, mix);
    for (std::int32_t i = 16; i < count; i += 16) {
        lanes.Next();
        DrawTileSixteen<kCopy>(at + i, FirstOfSixteen(count - i), lanes, texels, mix);
    }
}

template <bool kCopy>
QUAD_AVX512 void TileLinesBody(const LineJob* jobs, std::int32_t count, std::uint32_t opacity, const TileBox& box) {
    const TileTexels texels(jobs[0].line, box);
    const Mix16 mix(opacity);
    for (std::int32_t j = 0; j < count; ++j)
        DrawTileLine<kCopy>(jobs[j].destination, jobs[j].count, TileLanes(jobs[j].line, box), texels, mix);
}

// Divide<true>(n, d) per lane, for |n| < 2^43 and d >= 1, by a division
// in double precision: both convert exactly, and the correctly rounded
// quotient is within |n / d| x 2^-53 of the exact one, less than the 1 / d
// that lies between a quotient that is not whole and the next whole number,
// so truncating it truncates the exact quotient. Two divisions of eight
// lanes cost less than gathering the divisors' reciprocals.
QUAD_AVX512 inline __m512i DivideLanes(__m512i n, __m512d divisor) {
    return _mm512_cvttpd_epi64(_mm512_div_pd(_mm512_cvtepi64_pd(n), divisor));
}

// The spans of eight rows of a piece, from its row `first` on: start column,
// pixel count (0 or less: nothing to draw), texture start (counted from the
// tile's corner) and steps, as RasterizeWith<true> gives them (a one-pixel
// span's steps are never used, so they are left as they come).
struct EightSpans {
    alignas(64) std::int64_t x[8];
    alignas(64) std::int64_t count[8];
    alignas(64) std::int64_t u[8];
    alignas(64) std::int64_t v[8];
    alignas(64) std::int64_t su[8];
    alignas(64) std::int64_t sv[8];

    QUAD_AVX512 EightSpans(const BandRows& band, std::int64_t first, const KLibRect& clip, bool openEnd,
                           const TileBox& box) {
        const __m512i steps = _mm512_add_epi64(_mm512_set1_epi64(first + 1), _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7));
        const auto stepped = [steps](std::int64_t start, std::int64_t down) QUAD_AVX512 {
            return _mm512_sub_epi64(_mm512_set1_epi64(start), _mm512_mullo_epi64(steps, _mm512_set1_epi64(down)));
        };
        const __m512i leftX = stepped(band.left.x, band.left.dx);
        const __m512i leftU = stepped(band.left.u, band.left.du);
        const __m512i leftV = stepped(band.left.v, band.left.dv);
        const __m512i rightX = stepped(band.right.x, band.right.dx);
        const __m512i rightU = stepped(band.right.u, band.right.du);
        const __m512i rightV = stepped(band.right.v, band.right.dv);
        const __m512i x0 = _mm512_srai_epi64(leftX, kFractionBits);
        const __m512i width = _mm512_sub_epi64(_mm512_srai_epi64(rightX, kFractionBits), x0);
        // Divisors of at least 1 for rows that draw one pixel or none (and
        // lanes past the piece), whose steps are never used.
        const __m512d divisor = _mm512_cvtepi64_pd(_mm512_max_epi64(
            openEnd ? width : _mm512_sub_epi64(width, _mm512_set1_epi64(1)), _mm512_set1_epi64(1)));
        const __m512i stepU = DivideLanes(_mm512_sub_epi64(leftU, rightU), divisor);
        const __m512i stepV = DivideLanes(_mm512_sub_epi64(leftV, rightV), divisor);
        // The right clip, then the columns left of the clip passed over.
        const __m512i clipped = _mm512_min_epi64(width, _mm512_sub_epi64(_mm512_set1_epi64(clip.right), x0));
        const __m512i skipped = _mm512_max_epi64(
            _mm512_min_epi64(clipped, _mm512_sub_epi64(_mm512_set1_epi64(clip.left), x0)), _mm512_setzero_si512());
        _mm512_store_si512(x, _mm512_add_epi64(x0, skipped));
        _mm512_store_si512(count, _mm512_sub_epi64(clipped, skipped));
        const __m512i corner = _mm512_set1_epi64(std::int64_t{box.left} << kFractionBits);
        const __m512i top = _mm512_set1_epi64(std::int64_t{box.top} << kFractionBits);
        _mm512_store_si512(u, _mm512_sub_epi64(_mm512_sub_epi64(leftU, _mm512_mullo_epi64(skipped, stepU)), corner));
        _mm512_store_si512(v, _mm512_sub_epi64(_mm512_sub_epi64(leftV, _mm512_mullo_epi64(skipped, stepV)), top));
        _mm512_store_si512(su, stepU);
        _mm512_store_si512(sv, stepV);
    }
};

// Mix: Mix16 or ScaledMix16 (built from the opacity), unused for kCopy.
template <bool kCopy, class Mix>
QUAD_AVX512 void DrawTileQuadBody(const TileQuad& quad, const SourceLine& source, const TileBox& box,
                                  std::uint32_t opacity) {
    const TileTexels texels(source, box);
    const Mix mix(opacity);
    const __m512i pitch = TileLanes::PitchOf(box);
    for (std::int32_t b = 0; b < quad.bandCount; ++b) {
        const BandRows& band = quad.bands[b];
        for (std::int64_t first = 0; first < band.count; first += 8) {
            const EightSpans spans(band, first, quad.clip, quad.openEnd, box);
            const std::int64_t rows = std::min<std::int64_t>(8, band.count - first);
            for (std::int64_t k = 0; k < rows; ++k) {
                const auto count = static_cast<std::int32_t>(spans.count[k]);
                if (count < 1) continue;
                // Inside the source every coordinate lies in [0, 2^32): its
                // low 32 bits, stepped by the steps' low 32 bits, are the
                // coordinate.
                const TileLanes lanes(static_cast<std::uint32_t>(spans.u[k]), static_cast<std::uint32_t>(spans.v[k]),
                                      static_cast<std::uint32_t>(spans.su[k]),
                                      static_cast<std::uint32_t>(spans.sv[k]), pitch);
                std::uint32_t* at = quad.rows[band.y + first + k] + spans.x[k];
                DrawTileLine<kCopy>(at, count, lanes, texels, mix);
            }
        }
    }
}

// Vertex i's x in lane 2i of a corner array's register, its y in 2i + 1;
// the sides run from vertices 0, 0, 1, 2 to 1, 2, 3, 3.
QUAD_AVX512 void SideStepsBody(const Corners& c, SideSteps& sides) {
    static_assert(sizeof(c.destination) == 64 && sizeof(c.texture) == 64 && sizeof(SideSteps) == 96);
    const __m512i destination = _mm512_loadu_si512(c.destination.data());
    const __m512i texture = _mm512_loadu_si512(c.texture.data());
    const __m512i upperY = _mm512_setr_epi64(1, 1, 3, 5, 1, 1, 3, 5);
    const __m512i lowerY = _mm512_setr_epi64(3, 5, 7, 7, 3, 5, 7, 7);
    // Lanes 0 to 3 the sides' x differences, 4 to 7 their u differences.
    const __m512i xu = _mm512_sub_epi64(
        _mm512_permutex2var_epi64(destination, _mm512_setr_epi64(0, 0, 2, 4, 8, 8, 10, 12), texture),
        _mm512_permutex2var_epi64(destination, _mm512_setr_epi64(2, 4, 6, 6, 10, 12, 14, 14), texture));
    const __m512i v =
        _mm512_sub_epi64(_mm512_permutexvar_epi64(upperY, texture), _mm512_permutexvar_epi64(lowerY, texture));
    const __m512i height = _mm512_sub_epi64(_mm512_permutexvar_epi64(lowerY, destination),
                                            _mm512_permutexvar_epi64(upperY, destination));
    // A side of height 0 is never taken; its divisor is only kept from 0.
    const __mmask8 flat = _mm512_cmpeq_epi64_mask(height, _mm512_setzero_si512());
    const __m512d divisor = _mm512_cvtepi64_pd(_mm512_mask_mov_epi64(height, flat, _mm512_set1_epi64(1)));
    _mm512_storeu_si512(&sides, DivideLanes(_mm512_slli_epi64(xu, kFractionBits), divisor));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sides.dv),
                        _mm512_castsi512_si256(DivideLanes(_mm512_slli_epi64(v, kFractionBits), divisor)));
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
#endif

bool SideStepsAvx512(const Corners& c, SideSteps& sides) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx512()) return false;
    SideStepsBody(c, sides);
    return true;
#else
    (void)c, (void)sides;
    return false;
#endif
}

bool CopyTileLinesAvx512(const LineJob* jobs, std::int32_t count, const TileBox& box) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx512() || !FitsTile(box)) return false;
    if (count > 0) TileLinesBody<true>(jobs, count, 256, box);
    return true;
#else
    (void)jobs, (void)count, (void)box;
    return false;
#endif
}

bool MixTileLinesAvx512(const LineJob* jobs, std::int32_t count, std::uint32_t opacity, const TileBox& box) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx512() || !FitsTile(box)) return false;
    if (count > 0) TileLinesBody<false>(jobs, count, opacity, box);
    return true;
#else
    (void)jobs, (void)count, (void)opacity, (void)box;
    return false;
#endif
}

bool DrawTileQuadAvx512(const TileQuad& quad, const SourceLine& line, const TileBox& box, std::uint32_t opacity) {
#if defined(__x86_64__)
    if (!ProcessorRunsAvx512() || !FitsTile(box)) return false;
    if (opacity >= 256)
        DrawTileQuadBody<true, Mix16>(quad, line, box, opacity);
    else if (ScaledMix16::Takes(opacity))
        DrawTileQuadBody<false, ScaledMix16>(quad, line, box, opacity);
    else
        DrawTileQuadBody<false, Mix16>(quad, line, box, opacity);
    return true;
#else
    (void)quad, (void)line, (void)box, (void)opacity;
    return false;
#endif
}

bool QuadLinesUseAvx2() { return ProcessorRunsAvx2() && PictureBltUsesSse2(); }

}  // namespace quad
