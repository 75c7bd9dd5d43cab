#include "image/filtered_blt.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "image/blt_kernels.h"
#include "image/blt_pixels.h"
#include "image/blt_rows.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "pixel/avx2_pixels.h"
#include "platform/system/cpu.h"
#endif

using namespace blt;

namespace {

constexpr std::int64_t kOne = 65536;  // one source pixel in 16.16

// a + 2 * floor((b - a) * f / 512), not clamped (it can reach -1).
inline std::int32_t Lerp(std::int32_t a, std::int32_t b, std::int32_t f) { return a + 2 * (((b - a) * f) >> 9); }

inline std::uint32_t Clamp255(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline std::int32_t Byte(std::uint32_t p, int i) { return static_cast<std::int32_t>(ByteOf(p, i)); }

// The bilinear sample of one byte, before clamping.
inline std::int32_t BilinearByte(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, int i,
                                 std::int32_t fx, std::int32_t fy) {
    return Lerp(Lerp(Byte(tl, i), Byte(tr, i), fx), Lerp(Byte(bl, i), Byte(br, i), fx), fy);
}

// flerp on the colour bytes: a + 2 * floor((b - a) * floor(255 f / 512) / 256),
// clamped; byte 3 becomes 0.
inline std::uint32_t FilterLerpPixel(std::uint32_t a, std::uint32_t b, std::int32_t f) {
    const std::int32_t w = (255 * f) >> 9;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int32_t ai = Byte(a, i);
        out |= Clamp255(ai + 2 * (((Byte(b, i) - ai) * w) >> 8)) << (i * 8);
    }
    return out;
}

inline std::uint32_t FilterLerpQuad(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                    std::int32_t fx, std::int32_t fy) {
    return FilterLerpPixel(FilterLerpPixel(tl, tr, fx), FilterLerpPixel(bl, br, fx), fy);
}

struct FilteredXrgbOp {
    std::uint32_t operator()(std::uint32_t, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        std::uint32_t out = 0;
        for (int i = 0; i < 4; ++i) out |= Clamp255(BilinearByte(tl, tr, bl, br, i, fx, fy)) << (i * 8);
        return out;
    }
};

// FilteredOpaPixel: the unclamped sample mixed into d at the opacity.
struct FilteredXrgbOpaOp {
    std::int32_t opacity;
    std::uint32_t operator()(std::uint32_t d, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        std::uint32_t out = 0;
        for (int i = 0; i < 4; ++i)
            out |= Clamp255(Lerp(Byte(d, i), BilinearByte(tl, tr, bl, br, i, fx, fy), opacity)) << (i * 8);
        return out;
    }
};

// FilteredArgbPixel: each sample first laid over d by its own alpha.
struct FilteredArgbOp {
    static std::uint32_t OverDestination(std::uint32_t d, std::uint32_t p) {
        const std::int32_t a = static_cast<std::int32_t>(p >> 24);
        std::uint32_t q = 0;
        for (int i = 0; i < 4; ++i) q |= Clamp255(Lerp(Byte(d, i), Byte(p, i), a)) << (i * 8);
        return q;
    }
    std::uint32_t operator()(std::uint32_t d, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        return FilterLerpQuad(OverDestination(d, tl), OverDestination(d, tr), OverDestination(d, bl),
                              OverDestination(d, br), fx, fy);
    }
};

// FilteredArgbOpaPixel: each sample laid over d with weight mul(P.a, op).
struct FilteredArgbOpaOp {
    std::uint32_t opacity;
    std::uint32_t OverDestination(std::uint32_t d, std::uint32_t p) const {
        const std::uint32_t w = BlendMul(p >> 24, opacity);
        std::uint32_t q = d & 0xFF000000u;
        for (int i = 0; i < 3; ++i) q |= (BlendMul(w, ByteOf(p, i)) + BlendInv(w, ByteOf(d, i))) << (i * 8);
        return q;
    }
    std::uint32_t operator()(std::uint32_t d, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        return FilterLerpQuad(OverDestination(d, tl), OverDestination(d, tr), OverDestination(d, bl),
                              OverDestination(d, br), fx, fy);
    }
};

#if defined(__x86_64__)

// The two opacity-less-alpha kernels' pixels in 16-bit lanes: the left
// samples (upper, lower) and the right samples in one register each, mixed
// by fx at once; then the upper and lower results by fy. The signed high
// product with f * 128 is floor((b - a) * f / 512) exactly.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i f128) {
    const __m128i half = _mm_mulhi_epi16(_mm_sub_epi16(b, a), f128);
    return _mm_add_epi16(a, _mm_add_epi16(half, half));
}

inline __m128i BilinearLanes(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, std::int32_t fx,
                             std::int32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(bl), static_cast<int>(tl)), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(br), static_cast<int>(tr)), zero);
    const __m128i rows = LerpLanes(left, right, _mm_set1_epi16(static_cast<short>(fx * 128)));
    return LerpLanes(rows, _mm_srli_si128(rows, 8), _mm_set1_epi16(static_cast<short>(fy * 128)));
}

struct FilteredXrgbSse2Op {
    std::uint32_t operator()(std::uint32_t, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        const __m128i sample = BilinearLanes(tl, tr, bl, br, fx, fy);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sample, sample)));
    }
};

struct FilteredXrgbOpaSse2Op {
    std::int32_t opacity;
    std::uint32_t operator()(std::uint32_t d, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                             std::int32_t fx, std::int32_t fy) const {
        const __m128i sample = BilinearLanes(tl, tr, bl, br, fx, fy);
        const __m128i dest = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d)), _mm_setzero_si128());
        const __m128i mixed = LerpLanes(dest, sample, _mm_set1_epi16(static_cast<short>(opacity * 128)));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
    }
};

#endif

// How many pixels of a forward row, from the first, may read the column to
// their right: all when the step has no fraction (the weight of that column
// is then 0), else those whose column stays left of the source's last one.
std::int32_t RightNeighbourCount(const FilteredAxis& ax, std::int32_t sourceWidth) {
    if (ax.remainder == 0) return ax.count;
    const std::int64_t room = (static_cast<std::int64_t>(sourceWidth) - 2 - ax.first) * kOne - ax.error;
    const std::int64_t perPixel = static_cast<std::int64_t>(ax.step) * kOne + ax.remainder;
    return static_cast<std::int32_t>(std::min<std::int64_t>(ax.count, room / perPixel));
}

// One 16.16 step's fraction along an axis: the index moves on by one when
// the error carries.
inline void AddStepFraction(const FilteredAxis& axis, std::int32_t& index, std::int32_t& error) {
    error += axis.remainder;
    if (error >= 0) {
        ++index;
        error -= static_cast<std::int32_t>(kOne);
    }
}

// Calls visit(k, left, right, fx) for each destination pixel k of a row:
// the source columns it mixes and the weight of the right one.
template <bool Mirrored, class Visit>
void ForEachFilteredColumn(const FilteredAxis& ax, std::int32_t neighbours, std::int32_t lastColumn,
                           const Visit& visit) {
    std::int32_t column = ax.first;
    std::int32_t error = ax.error;
    for (std::int32_t k = 0; k < ax.count; ++k) {
        AddStepFraction(ax, column, error);
        const std::int32_t fx = (error >> 8) & 255;
        std::int32_t left;
        std::int32_t right;
        if constexpr (Mirrored) {
            left = std::max(ax.mirrorBase - column, 0);
            right = std::max(left - 1, 0);
        } else {
            left = std::min(column, lastColumn);
            right = k < neighbours ? std::min(column + 1, lastColumn) : left;
        }
        visit(k, left, right, fx);
        column += ax.step;
    }
}

// The walk down a forward axis of rows, one destination row a step. The
// last source row is never an upper row: the row used before stands in for
// it and for the row below it.
struct FilteredRowWalk {
    std::int32_t row;
    std::int32_t error;
    std::int32_t previousUpper;

    explicit FilteredRowWalk(const FilteredAxis& ay) : row(ay.first), error(ay.error), previousUpper(ay.previousUpper) {}

    void Next(const FilteredAxis& ay, std::int32_t lastRow, std::int32_t& upper, std::int32_t& lower) {
        AddStepFraction(ay, row, error);
        upper = row;
        lower = row + 1;
        if (upper >= lastRow) upper = lower = previousUpper;
        previousUpper = upper;
        row = upper + ay.step;
    }
};

// Calls visit(j, upper, lower, fy) for each destination row j: the source
// rows it mixes and the weight of the lower one.
template <class Visit>
void ForEachFilteredRow(const FilteredAxis& ay, std::int32_t lastRow, const Visit& visit) {
    if (ay.mirrored) {
        std::int32_t row = ay.first;
        std::int32_t error = ay.error;
        for (std::int32_t j = 0; j < ay.count; ++j) {
            AddStepFraction(ay, row, error);
            const std::int32_t upper = std::max(ay.mirrorBase - row, 0);
            visit(j, upper, std::max(upper - 1, 0), (error >> 8) & 255);
            row += ay.step;
        }
        return;
    }
    FilteredRowWalk walk(ay);
    for (std::int32_t j = 0; j < ay.count; ++j) {
        std::int32_t upper;
        std::int32_t lower;
        walk.Next(ay, lastRow, upper, lower);
        visit(j, upper, lower, (walk.error >> 8) & 255);
    }
}

// A clip only chooses which rows are written: a forward axis of rows that
// starts below `fromTop` (the same blit from the destination's first row it
// reaches) takes over the state that walk has at its first row. The walk
// leaves the plain 16.16 stepping only from the first row that meets the
// source's last row on, so an axis starting before that row is already in
// that state.
void FollowRowsFromTop(FilteredAxis& ay, const FilteredAxis& fromTop, std::int32_t lastRow) {
    if (ay.mirrored || ay.destStart <= fromTop.destStart) return;
    const std::int32_t firstReached = ay.first + (ay.error + ay.remainder >= 0 ? 1 : 0);
    if (firstReached < lastRow) return;
    FilteredRowWalk walk(fromTop);
    std::int32_t upper;
    std::int32_t lower;
    for (std::int32_t j = fromTop.destStart; j < ay.destStart; ++j) walk.Next(fromTop, lastRow, upper, lower);
    ay.first = walk.row;
    ay.error = walk.error;
    ay.previousUpper = walk.previousUpper;
}

// One destination row from the rows `upper` and `lower` (vertical weight fy).
template <bool Mirrored, class PixelOp>
void FilterRow(std::uint32_t* d, const std::uint32_t* upper, const std::uint32_t* lower, std::int32_t fy,
               const FilteredAxis& ax, std::int32_t neighbours, std::int32_t lastColumn, const PixelOp& op) {
    ForEachFilteredColumn<Mirrored>(ax, neighbours, lastColumn,
                                    [&](std::int32_t k, std::int32_t left, std::int32_t right, std::int32_t fx) {
                                        d[k] = op(d[k], upper[left], upper[right], lower[left], lower[right], fx, fy);
                                    });
}

std::int32_t NeighbourCount(const FilteredAxis& ax, std::int32_t sourceWidth) {
    return ax.mirrored ? ax.count : RightNeighbourCount(ax, sourceWidth);
}

template <class PixelOp>
void DrawFiltered(const SurfaceBase& dst, const SurfaceBase& src, const FilteredAxis& ax, const FilteredAxis& ay,
                  const PixelOp& op) {
    const std::int32_t lastColumn = src.Width() - 1;
    const std::int32_t neighbours = NeighbourCount(ax, src.Width());
    ForEachFilteredRow(ay, src.Height() - 1, [&](std::int32_t j, std::int32_t upper, std::int32_t lower, std::int32_t fy) {
        std::uint32_t* d = dst.Row(ay.destStart + j) + ax.destStart;
        if (ax.mirrored) {
            FilterRow<true>(d, src.Row(upper), src.Row(lower), fy, ax, neighbours, lastColumn, op);
        } else {
            FilterRow<false>(d, src.Row(upper), src.Row(lower), fy, ax, neighbours, lastColumn, op);
        }
    });
}

#if defined(__x86_64__)

// The bilinear filter is separable and exact in 16-bit lanes: each row's
// horizontal mix (its byte lanes, -1..255) depends only on the source row
// and the column, so a source row is mixed across once and kept while the
// destination rows below it use it, and each destination row is only the
// vertical mix of two such rows. The lanes and rounding are the SSE2 ops'.

bool FilteredRowsRunAvx2() {
    static const bool avx2 = platform::SupportsAvx2();
    return avx2;
}

constexpr std::int32_t kFilterGroup = 8;  // destination pixels to a register pair

// Each destination column's two source columns and the right one's weight
// (fx * 128 in both 16-bit halves), the same for every row; padded to whole
// groups with copies of the last column. A group whose columns all lie in
// eight pixels of the row from windowStart (not past its end) reads those
// eight at once and picks its pixels from them, its columns then counted
// from that start; any other group (windowStart -1) gathers its columns.
struct FilterTaps {
    std::vector<std::int32_t> left;
    std::vector<std::int32_t> right;
    std::vector<std::uint32_t> weight;
    std::vector<std::int32_t> windowStart;  // per group
};

void WindowGroups(FilterTaps& taps, std::int32_t sourceWidth) {
    const std::size_t groups = taps.left.size() / kFilterGroup;
    taps.windowStart.assign(groups, -1);
    for (std::size_t g = 0; g < groups; ++g) {
        const auto first = taps.left.begin() + static_cast<std::ptrdiff_t>(g * kFilterGroup);
        const auto firstRight = taps.right.begin() + static_cast<std::ptrdiff_t>(g * kFilterGroup);
        const std::int32_t low = std::min(*std::min_element(first, first + kFilterGroup),
                                          *std::min_element(firstRight, firstRight + kFilterGroup));
        const std::int32_t high = std::max(*std::max_element(first, first + kFilterGroup),
                                           *std::max_element(firstRight, firstRight + kFilterGroup));
        if (high - low >= kFilterGroup || low + kFilterGroup > sourceWidth) continue;
        taps.windowStart[g] = low;
        for (std::int32_t i = 0; i < kFilterGroup; ++i) {
            first[i] -= low;
            firstRight[i] -= low;
        }
    }
}

template <bool Mirrored>
void TapColumns(FilterTaps& taps, const FilteredAxis& ax, std::int32_t neighbours, std::int32_t sourceWidth) {
    const std::size_t padded = static_cast<std::size_t>((ax.count + kFilterGroup - 1) / kFilterGroup * kFilterGroup);
    taps.left.assign(padded, 0);
    taps.right.assign(padded, 0);
    taps.weight.assign(padded, 0);
    ForEachFilteredColumn<Mirrored>(ax, neighbours, sourceWidth - 1,
                                    [&](std::int32_t k, std::int32_t left, std::int32_t right, std::int32_t fx) {
                                        const auto i = static_cast<std::size_t>(k);
                                        taps.left[i] = left;
                                        taps.right[i] = right;
                                        taps.weight[i] = static_cast<std::uint32_t>(fx * 128) * 0x00010001u;
                                    });
    for (std::size_t i = static_cast<std::size_t>(ax.count); i < padded; ++i) {
        taps.left[i] = taps.left[i - 1];
        taps.right[i] = taps.right[i - 1];
    }
    WindowGroups(taps, sourceWidth);
}

PIXEL_AVX2 inline __m256i LerpLanes8(__m256i a, __m256i b, __m256i f128) {
    const __m256i half = _mm256_mulhi_epi16(_mm256_sub_epi16(b, a), f128);
    return _mm256_add_epi16(a, _mm256_add_epi16(half, half));
}

// One source row mixed across: per group of eight columns, two registers of
// 16-bit lanes (each 128-bit half's first two pixels, then its last two), so
// that packing the pair gives the group's pixels in order.
PIXEL_AVX2 void FilterAcross(std::int16_t* out, const std::uint32_t* row, const FilterTaps& taps) {
    const int* base = reinterpret_cast<const int*>(row);
    auto* lanes = reinterpret_cast<__m256i*>(out);
    const std::size_t groups = taps.windowStart.size();
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t at = g * kFilterGroup;
        const __m256i leftTaps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&taps.left[at]));
        const __m256i rightTaps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&taps.right[at]));
        __m256i left;
        __m256i right;
        if (const std::int32_t start = taps.windowStart[g]; start >= 0) {
            const __m256i window = avx2::Load8(row + start);
            left = _mm256_permutevar8x32_epi32(window, leftTaps);
            right = _mm256_permutevar8x32_epi32(window, rightTaps);
        } else {
            left = _mm256_i32gather_epi32(base, leftTaps, 4);
            right = _mm256_i32gather_epi32(base, rightTaps, 4);
        }
        const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&taps.weight[at]));
        _mm256_storeu_si256(lanes + 2 * g, LerpLanes8(avx2::WidenLow(left), avx2::WidenLow(right),
                                                      _mm256_unpacklo_epi32(weight, weight)));
        _mm256_storeu_si256(lanes + 2 * g + 1, LerpLanes8(avx2::WidenHigh(left), avx2::WidenHigh(right),
                                                          _mm256_unpackhi_epi32(weight, weight)));
    }
}

// Eight destination pixels from their groups' rows mixed across: the
// vertical mix, then (when Mixed) that sample laid over d at the opacity.
template <bool Mixed>
PIXEL_AVX2 inline __m256i FilterDownGroup(const __m256i* upper, const __m256i* lower, __m256i fy128, __m256i d,
                                          __m256i opacity128) {
    __m256i low = LerpLanes8(_mm256_loadu_si256(upper), _mm256_loadu_si256(lower), fy128);
    __m256i high = LerpLanes8(_mm256_loadu_si256(upper + 1), _mm256_loadu_si256(lower + 1), fy128);
    if constexpr (Mixed) {
        low = LerpLanes8(avx2::WidenLow(d), low, opacity128);
        high = LerpLanes8(avx2::WidenHigh(d), high, opacity128);
    }
    return avx2::Narrow(low, high);
}

template <bool Mixed>
PIXEL_AVX2 void FilterDown(std::uint32_t* d, const std::int16_t* upper, const std::int16_t* lower, std::int32_t fy,
                           std::int32_t count, std::int32_t opacity) {
    const __m256i fy128 = _mm256_set1_epi16(static_cast<short>(fy * 128));
    const __m256i opacity128 = _mm256_set1_epi16(static_cast<short>(opacity * 128));
    const auto* up = reinterpret_cast<const __m256i*>(upper);
    const auto* down = reinterpret_cast<const __m256i*>(lower);
    std::int32_t k = 0;
    for (; k + kFilterGroup <= count; k += kFilterGroup, up += 2, down += 2) {
        const __m256i dest = Mixed ? avx2::Load8(d + k) : _mm256_setzero_si256();
        avx2::Store8(d + k, FilterDownGroup<Mixed>(up, down, fy128, dest, opacity128));
    }
    if (k == count) return;
    std::uint32_t tail[kFilterGroup] = {};
    const auto rest = static_cast<std::size_t>(count - k) * sizeof(std::uint32_t);
    std::memcpy(tail, d + k, rest);
    avx2::Store8(tail, FilterDownGroup<Mixed>(up, down, fy128, avx2::Load8(tail), opacity128));
    std::memcpy(d + k, tail, rest);
}

// Two source rows mixed across, kept by row index; a row asked for again
// is not mixed again.
class AcrossRowCache {
public:
    AcrossRowCache(const SurfaceBase& src, const FilterTaps& taps)
        : m_src(src), m_taps(taps), m_lanes(2 * taps.left.size() * 4) {}

    // The row mixed across, filling the slot that does not hold `keep`.
    PIXEL_AVX2 const std::int16_t* Row(std::int32_t row, std::int32_t keep) {
        for (int slot = 0; slot < 2; ++slot)
            if (m_rowOf[slot] == row) return SlotLanes(slot);
        const int slot = m_rowOf[0] == keep ? 1 : 0;
        m_rowOf[slot] = row;
        FilterAcross(SlotLanes(slot), m_src.Row(row), m_taps);
        return SlotLanes(slot);
    }

private:
    std::int16_t* SlotLanes(int slot) { return m_lanes.data() + static_cast<std::size_t>(slot) * m_taps.left.size() * 4; }

    const SurfaceBase& m_src;
    const FilterTaps& m_taps;
    std::vector<std::int16_t> m_lanes;
    std::int32_t m_rowOf[2] = {-1, -1};
};

template <bool Mixed>
void DrawFilteredSeparable(const SurfaceBase& dst, const SurfaceBase& src, const FilteredAxis& ax,
                           const FilteredAxis& ay, std::int32_t opacity) {
    FilterTaps taps;
    const std::int32_t neighbours = NeighbourCount(ax, src.Width());
    if (ax.mirrored)
        TapColumns<true>(taps, ax, neighbours, src.Width());
    else
        TapColumns<false>(taps, ax, neighbours, src.Width());
    AcrossRowCache across(src, taps);
    ForEachFilteredRow(ay, src.Height() - 1, [&](std::int32_t j, std::int32_t upper, std::int32_t lower, std::int32_t fy) {
        const std::int16_t* upperLanes = across.Row(upper, lower);
        const std::int16_t* lowerLanes = across.Row(lower, upper);
        FilterDown<Mixed>(dst.Row(ay.destStart + j) + ax.destStart, upperLanes, lowerLanes, fy, ax.count, opacity);
    });
}

#endif

}  // namespace

bool SetupFilteredAxis(FilteredAxis& axis, std::int64_t sourceStart, std::int64_t sourceEnd, std::int64_t position,
                       std::int64_t size, std::int64_t clipStart, std::int64_t clipEnd, std::int32_t sourceLimit) {
    std::int64_t span = sourceEnd - sourceStart;
    if (span == 0 || size == 0) return false;
    bool forward = true;
    std::int64_t destStart = position;
    std::int64_t destEnd = position + size;
    if (size < 0) {
        forward = false;
        size = -size;
        std::swap(destStart, destEnd);
    }
    if (span < 0) {
        forward = !forward;
        span = -span;
        std::swap(sourceStart, sourceEnd);
    }
    if (sourceStart < 0 || sourceEnd > sourceLimit) return false;
    const std::int64_t step = span * kOne / size;
    const std::int64_t start = std::max(destStart, clipStart);
    const std::int64_t count = std::min(destEnd, clipEnd) - start;
    if (count <= 0) return false;
    // A mirrored axis walks the mirrored source forward: its index i reads
    // source pixel sourceStart + sourceEnd - 1 - i.
    const std::int64_t position16 = sourceStart * kOne + (start - destStart) * step;
    axis.destStart = static_cast<std::int32_t>(start);
    axis.count = static_cast<std::int32_t>(count);
    axis.first = static_cast<std::int32_t>(position16 >> 16);
    axis.step = static_cast<std::int32_t>(step >> 16);
    axis.remainder = static_cast<std::int32_t>(step & 0xFFFF);
    axis.error = static_cast<std::int32_t>((position16 & 0xFFFF) - kOne);
    axis.mirrored = !forward;
    axis.mirrorBase = static_cast<std::int32_t>(sourceStart + sourceEnd - 1);
    axis.previousUpper = axis.first;
    return true;
}

void FilteredBlt(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
                 std::int32_t x, std::int32_t y, const KLibRect* sourceRect, const KLibSize* size,
                 const KLibRect* clip) {
    const KLibRect c = clip ? *clip : *dst.GetRect();
    const KLibRect s = sourceRect ? *sourceRect : *src.GetRect();
    const std::int64_t dw = size ? size->width : dst.Width();
    const std::int64_t dh = size ? size->height : dst.Height();
    const std::int64_t sw = static_cast<std::int64_t>(s.right) - s.left;
    const std::int64_t sh = static_cast<std::int64_t>(s.bottom) - s.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
    if (dw == sw && dh == sh) {
        // Nothing to filter: mode 0 with the same arguments.
        BltGeometry g;
        if (dst.SetupGeometry(g, src, x, y, sourceRect, size, clip)) BltNormal(dst, src, sourceHasAlpha, opacity, g);
        return;
    }
    // Unlike the nearest-neighbour geometry's, this clip is cut to the
    // destination by the blit itself.
    const std::int64_t clipLeft = std::max(c.left, 0);
    const std::int64_t clipTop = std::max(c.top, 0);
    const std::int64_t clipRight = std::min(c.right, dst.Width());
    const std::int64_t clipBottom = std::min(c.bottom, dst.Height());
    FilteredAxis ax;
    FilteredAxis ay;
    if (!SetupFilteredAxis(ax, s.left, s.right, x, dw, clipLeft, clipRight, src.Width())) return;
    if (!SetupFilteredAxis(ay, s.top, s.bottom, y, dh, clipTop, clipBottom, src.Height())) return;
    FilteredAxis fromTop;
    if (clipTop > 0 && SetupFilteredAxis(fromTop, s.top, s.bottom, y, dh, 0, clipBottom, src.Height()))
        FollowRowsFromTop(ay, fromTop, src.Height() - 1);
    if (sourceHasAlpha) {
        if (opacity == 255) return DrawFiltered(dst, src, ax, ay, FilteredArgbOp{});
        return DrawFiltered(dst, src, ax, ay, FilteredArgbOpaOp{opacity});
    }
#if defined(__x86_64__)
    if (PictureBltUsesSse2() && FilteredRowsRunAvx2()) {
        if (opacity == 255) return DrawFilteredSeparable<false>(dst, src, ax, ay, 255);
        return DrawFilteredSeparable<true>(dst, src, ax, ay, static_cast<std::int32_t>(opacity));
    }
    if (PictureBltUsesSse2()) {
        if (opacity == 255) return DrawFiltered(dst, src, ax, ay, FilteredXrgbSse2Op{});
        return DrawFiltered(dst, src, ax, ay, FilteredXrgbOpaSse2Op{static_cast<std::int32_t>(opacity)});
    }
#endif
    if (opacity == 255) return DrawFiltered(dst, src, ax, ay, FilteredXrgbOp{});
    DrawFiltered(dst, src, ax, ay, FilteredXrgbOpaOp{static_cast<std::int32_t>(opacity)});
}
