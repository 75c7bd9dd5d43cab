#include "pixel/box_blur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "pixel/box_kernels.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_tables.h"

namespace {

constexpr std::int64_t kMaxArea = 1 << 24;  // from here 32-bit sums could overflow

// What tells the passes apart: the width of the window's and the columns'
// sums, and whether the colour is weighted by alpha (the kernels that go
// with them are handed to the pass).
template <typename SumType, bool Weighted, typename ColumnSumType = SumType>
struct PassKind {
    using Sum = SumType;              // the window's sums
    using ColumnSum = ColumnSumType;  // the columns' sums: narrower where the box's rows allow
    static constexpr bool kWide = sizeof(Sum) == 4;
    static constexpr bool kWeighted = Weighted;
    // 32-bit windows over 16-bit columns: their average kernel is told the
    // box's width.
    static constexpr bool kNarrowColumns = kWide && sizeof(ColumnSum) == 2;

    static std::uint32_t Average(std::uint32_t sum, std::uint32_t n) {
        if constexpr (kWide)
            return box_blur::Average32(sum, n);
        else
            return box_blur::Average16(sum, n);
    }
    // The four channels' averages over n pixels. The 32-bit quotients share
    // one reciprocal of n: its product is within one of the quotient (which
    // is at most 255), and one step each way makes it exact.
    static void Averages(const Sum window[4], std::uint32_t n, std::uint32_t averages[4]) {
        if constexpr (kWide) {
            const double inverse = 1.0 / n;
            for (int c = 0; c < 4; ++c) {
                const std::int64_t v = std::int64_t{window[c]} + n / 2;
                auto q = static_cast<std::int64_t>(static_cast<double>(v) * inverse);
                if (q * n > v)
                    --q;
                else if ((q + 1) * n <= v)
                    ++q;
                averages[c] = static_cast<std::uint32_t>(q);
            }
        } else {
            for (int c = 0; c < 4; ++c) averages[c] = Average(window[c], n);
        }
    }
};

#if defined(__x86_64__)

// floor(65536 / n) for the 16-bit divisors, n of 2 to 255.
struct Reciprocals16 {
    std::uint16_t of[256] = {};
    constexpr Reciprocals16() {
        for (int n = 2; n < 256; ++n) of[n] = static_cast<std::uint16_t>(65536 / n);
    }
};
constexpr Reciprocals16 kReciprocals16;

// The window sums of the pixels at a row's edges, where the divisor changes
// from pixel to pixel, the four channels in one register. The quotients are
// the exact ones of the portable kernels.
template <typename Kind>
struct EdgeWindow {
    using Sum = typename Kind::Sum;
    using ColumnSum = typename Kind::ColumnSum;
    __m128i sums = _mm_setzero_si128();

    template <typename T>
    static __m128i LoadSums(const T* p) {
        if constexpr (sizeof(T) == 4)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        else
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    // A column's sums in the window's lanes (16-bit columns of a 32-bit
    // window widened).
    static __m128i Column(const ColumnSum* column) {
        const __m128i v = LoadSums(column);
        if constexpr (Kind::kWide && sizeof(ColumnSum) == 2) return _mm_unpacklo_epi16(v, _mm_setzero_si128());
        return v;
    }
    void Add(const ColumnSum* column) {
        sums = Kind::kWide ? _mm_add_epi32(sums, Column(column)) : _mm_add_epi16(sums, Column(column));
    }
    // Adds count columns from `first` on: two 16-bit columns or one 32-bit
    // column a load, in two sums that do not wait on each other. 16-bit
    // columns of a 32-bit window (each below 2^15) are added two loads at a
    // time before they are widened: two columns' sums stay below 2^16.
    void AddColumns(const ColumnSum* first, std::int64_t count) {
        std::int64_t i = 0;
        if constexpr (sizeof(ColumnSum) == 2) {
            __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
            if constexpr (Kind::kWide)
                for (; i + 4 <= count; i += 4) {
                    const __m128i pairs =
                        _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4 * i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4 * i + 8)));
                    low = _mm_add_epi32(low, _mm_unpacklo_epi16(pairs, _mm_setzero_si128()));
                    high = _mm_add_epi32(high, _mm_unpackhi_epi16(pairs, _mm_setzero_si128()));
                }
            for (; i + 2 <= count; i += 2) {
                const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4 * i));
                if constexpr (Kind::kWide) {
                    low = _mm_add_epi32(low, _mm_unpacklo_epi16(pair, _mm_setzero_si128()));
                    high = _mm_add_epi32(high, _mm_unpackhi_epi16(pair, _mm_setzero_si128()));
                } else {
                    low = _mm_add_epi16(low, pair);
                }
            }
            if constexpr (Kind::kWide)
                sums = _mm_add_epi32(sums, _mm_add_epi32(low, high));
            else
                sums = _mm_add_epi16(sums, _mm_add_epi16(low, _mm_srli_si128(low, 8)));
        } else {
            __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
            for (; i + 2 <= count; i += 2) {
                even = _mm_add_epi32(even, LoadSums(first + 4 * i));
                odd = _mm_add_epi32(odd, LoadSums(first + 4 * i + 4));
            }
            sums = _mm_add_epi32(sums, _mm_add_epi32(even, odd));
        }
        if (i < count) Add(first + 4 * i);
    }
    void Subtract(const ColumnSum* column) {
        sums = Kind::kWide ? _mm_sub_epi32(sums, Column(column)) : _mm_sub_epi16(sums, Column(column));
    }
    void Store(Sum* out) const {
        if constexpr (Kind::kWide)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sums);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), sums);
    }
    void Load(const Sum* in) { sums = LoadSums(in); }

    // The averaged bytes over n pixels.
    std::uint32_t Averaged(std::uint32_t n) const {
        __m128i q = sums;
        if constexpr (Kind::kWide) {
            if (n <= 4096) {
                // (s + h) / n in float lanes: s + h stays below 2^20, exact,
                // and its product with the rounded 1 / n within 2^-14 of
                // the quotient (below 256). A margin of 2^-13 lifts a whole
                // quotient computed a hair low, while one that is not whole
                // lies at least 1 / n (2^-12) below the next whole number.
                const __m128 inverse = _mm_set1_ps(1.0f / static_cast<float>(n));
                const __m128 v = _mm_cvtepi32_ps(_mm_add_epi32(sums, _mm_set1_epi32(static_cast<int>(n / 2))));
                q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, inverse), _mm_set1_ps(1.0f / 8192)));
                q = _mm_packs_epi32(q, q);
                return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
            }
            // Larger divisors in double lanes: s + h stays below 2^33 and the
            // quotient below 256, so the rounded quotient never reaches the
            // next whole number and truncation gives the floor.
            const __m128d divisor = _mm_set1_pd(static_cast<double>(n));
            const __m128d bias = _mm_set1_pd(2147483648.0 + static_cast<double>(n / 2));
            const __m128i flipped = _mm_xor_si128(sums, _mm_set1_epi32(static_cast<int>(0x80000000u)));
            const __m128d low = _mm_add_pd(_mm_cvtepi32_pd(flipped), bias);
            const __m128d high = _mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(flipped, 8)), bias);
            q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(low, divisor)),
                                   _mm_cvttpd_epi32(_mm_div_pd(high, divisor)));
            q = _mm_packs_epi32(q, q);
        } else if (n > 1) {
            q = _mm_mulhi_epu16(_mm_add_epi16(q, _mm_set1_epi16(static_cast<short>(n / 2))),
                                _mm_set1_epi16(static_cast<short>(kReciprocals16.of[n])));
        }
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    }

    // The averaged bytes of a 32-bit window over n pixels, n up to 4096,
    // given four times over as its float inverse (box_blur::EdgeInverse)
    // and as n / 2: box_blur::EdgeQuotient, the exact quotient.
    std::uint32_t AveragedBy(const float* inverse, const std::int32_t* half) const {
        const __m128 v = _mm_cvtepi32_ps(_mm_add_epi32(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(half))));
        __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_loadu_ps(inverse)), _mm_set1_ps(1.0f / 8192)));
        q = _mm_packs_epi32(q, q);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    }

    // The averaged bytes of `count` windows, window i's sums at sums[i] over
    // n[i] pixels (n padded to a multiple of four with counts above 0). The
    // float quotients of 32-bit windows take four reciprocals in one
    // division, each the one Averaged makes.
    static void AveragedRun(std::uint32_t* out, const Sum (*sums)[4], const std::uint32_t* n, int count,
                            std::uint32_t largest) {
        if (Kind::kWide && largest <= 4096) {
            for (int i = 0; i < count; i += 4) {
                const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
                const __m128 inverses = _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(counts));
                const __m128i halves = _mm_srli_epi32(counts, 1);
                const auto one = [&](auto lane) {
                    constexpr int kSpread = decltype(lane)::value * 0x55;
                    const __m128i biased = _mm_add_epi32(LoadSums(sums[i + decltype(lane)::value]),
                                                         _mm_shuffle_epi32(halves, kSpread));
                    const __m128 v = _mm_cvtepi32_ps(biased);
                    __m128i q = _mm_cvttps_epi32(_mm_add_ps(
                        _mm_mul_ps(v, _mm_shuffle_ps(inverses, inverses, kSpread)), _mm_set1_ps(1.0f / 8192)));
                    q = _mm_packs_epi32(q, q);
                    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
                };
                const int left = count - i;
                out[i] = one(std::integral_constant<int, 0>{});
                if (left > 1) out[i + 1] = one(std::integral_constant<int, 1>{});
                if (left > 2) out[i + 2] = one(std::integral_constant<int, 2>{});
                if (left > 3) out[i + 3] = one(std::integral_constant<int, 3>{});
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            EdgeWindow window;
            window.Load(sums[i]);
            out[i] = window.Averaged(n[i]);
        }
    }
};

#else

template <typename Kind>
struct EdgeWindow {
    using Sum = typename Kind::Sum;
    using ColumnSum = typename Kind::ColumnSum;
    Sum sums[4] = {};

    void Add(const ColumnSum* column) {
        for (int c = 0; c < 4; ++c) sums[c] = static_cast<Sum>(sums[c] + column[c]);
    }
    void AddColumns(const ColumnSum* first, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) Add(first + 4 * i);
    }
    void Subtract(const ColumnSum* column) {
        for (int c = 0; c < 4; ++c) sums[c] = static_cast<Sum>(sums[c] - column[c]);
    }
    void Store(Sum* out) const { std::copy_n(sums, 4, out); }
    void Load(const Sum* in) { std::copy_n(in, 4, sums); }
    std::uint32_t Averaged(std::uint32_t n) const {
        std::uint32_t averages[4];
        Kind::Averages(sums, n, averages);
        return box_blur::PlainPixel(averages);
    }
    static void AveragedRun(std::uint32_t* out, const Sum (*sums)[4], const std::uint32_t* n, int count,
                            std::uint32_t) {
        for (int i = 0; i < count; ++i) {
            EdgeWindow window;
            window.Load(sums[i]);
            out[i] = window.Averaged(n[i]);
        }
    }
};

#endif

// Working memory of a pass. Passes over small pictures (a glyph's strip)
// reuse one block per thread instead of asking the allocator each call;
// larger ones have a block of their own, freed at the end.
class PassMemory {
public:
    static constexpr std::size_t kKeptBytes = 128 * 1024;  // a glyph strip's ring of 64 rows of 256 pixels

    // False when the memory cannot be had. The block starts on a cache
    // line, so rows and sums laid out in whole lines load without splits.
    bool Reserve(std::size_t bytes) {
        if (bytes <= kKeptBytes) {
            thread_local std::unique_ptr<unsigned char[]> kept;
            if (!kept) kept.reset(new (std::nothrow) unsigned char[kKeptBytes + kLine - 1]);
            m_block = OnLine(kept.get());
        } else {
            m_own.reset(new (std::nothrow) unsigned char[bytes + kLine - 1]);
            m_block = OnLine(m_own.get());
        }
        return m_block != nullptr;
    }
    unsigned char* Block() const { return m_block; }

private:
    static constexpr std::size_t kLine = 64;
    static unsigned char* OnLine(unsigned char* p) {
        if (!p) return nullptr;
        return p + (kLine - reinterpret_cast<std::uintptr_t>(p) % kLine) % kLine;
    }

    std::unique_ptr<unsigned char[]> m_own;
    unsigned char* m_block = nullptr;
};

constexpr std::size_t RoundUp(std::size_t bytes) { return (bytes + 63) & ~std::size_t{63}; }

template <typename Kind>
using UpdateKernelOf = void (*)(typename Kind::ColumnSum* sums, const std::uint32_t* entering,
                                const std::uint32_t* leaving, int count);
template <typename Kind>
using AverageKernelOf = std::conditional_t<
    Kind::kNarrowColumns,
    void (*)(std::uint32_t* dst, typename Kind::Sum* window, const typename Kind::ColumnSum* entering,
             const typename Kind::ColumnSum* leaving, int n, int count, int width),
    void (*)(std::uint32_t* dst, typename Kind::Sum* window, const typename Kind::ColumnSum* entering,
             const typename Kind::ColumnSum* leaving, int n, int count)>;

// The kernels a pass is handed: the column update of rows as the picture
// holds them (weighted as they enter and leave, in a weighted pass), the one
// of rows kept as they entered the sums, and, where a tier has it, that
// update keeping the entering row in the same walk (null: the pass keeps the
// row first and updates from the kept copy).
template <typename Kind>
struct PassKernels {
    UpdateKernelOf<Kind> update;
    UpdateKernelOf<Kind> keptUpdate;
    void (*keeping)(typename Kind::ColumnSum* sums, const std::uint32_t* entering, const std::uint32_t* leaving,
                    std::uint32_t* kept, int count);
    AverageKernelOf<Kind> average;
    // Where a tier has it, the edge pixels' averages of a pass whose edges
    // are tabled (below), their divisors made in the walk from the columns'
    // entries and the row count; null: the pass's own walk over the table of
    // divisors.
    void (*edges)(std::uint32_t* dst, typename Kind::Sum* window, const typename Kind::ColumnSum* entering,
                  const typename Kind::ColumnSum* leaving, const float* oddHalfInverses,
                  const float* columnInverses, float rowInverse, float rowTerm, int count) = nullptr;
    // With the edge kernel, the sums of a row's first window; null: the
    // pass's own walk.
    void (*columnsSum)(const typename Kind::ColumnSum* first, int count, typename Kind::Sum* out) = nullptr;
    // Where a tier has it, the update of a kept row leaving with none
    // entering (the sums less its pixels); null: keptUpdate against the
    // row of zeros.
    void (*keptLeaving)(typename Kind::ColumnSum* sums, const std::uint32_t* leaving, int count) = nullptr;
    // Where a tier has it, target rows entering one after another with none
    // leaving, each kept (the rows that fill the sums before the first);
    // null: each row through `keeping` or keptUpdate.
    void (*enterKeptRows)(typename Kind::ColumnSum* sums, const std::uint32_t* first, std::ptrdiff_t pitch,
                          std::uint32_t* kept, std::ptrdiff_t keptStride, int rows, int count) = nullptr;
    // Where a tier has it, the average kernel of a 16-bit pass told the
    // box's width (the middle's windows lie inside the picture, so each is
    // that many columns from its leaving one); null: `average`.
    void (*averageKnownWidth)(std::uint32_t* dst, typename Kind::Sum* window, const typename Kind::ColumnSum* entering,
                              const typename Kind::ColumnSum* leaving, int n, int count, int width) = nullptr;
};

template <typename Kind>
bool RunPass(const PixelView& view, const PixelRect t, const PixelRect b, const PassKernels<Kind>& kernels) {
    // The rectangles are copies: the pixels written through `out` could
    // otherwise be the rectangles' own words, read again after every store.
    using Sum = typename Kind::Sum;
    using ColumnSum = typename Kind::ColumnSum;
    const std::int64_t width = view.width, height = view.height;
    // The columns any window reaches, clipped to the picture.
    const std::int64_t x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(t.left) + b.left);
    const std::int64_t x1 = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(t.right) - 1 + b.right);
    const std::int64_t span = x1 - x0 + 1;
    const std::int64_t targetWidth = static_cast<std::int64_t>(t.right) - t.left;
    const std::int64_t targetRows = static_cast<std::int64_t>(t.bottom) - t.top;
    // Target rows are overwritten while later rows still need them in the
    // sums: each is kept, as it entered them, from then until it leaves.
    // Target row r waits in slot (r - top) mod D for D the box's rows, so a
    // row entering takes the slot of the row leaving as it leaves; a target
    // with fewer rows never needs more slots than it has rows. Rows above
    // the target leave from the picture, never written.
    const std::int64_t boxRows = static_cast<std::int64_t>(b.bottom) - b.top + 1;
    const std::int64_t slots = std::min(boxRows, targetRows);

    // Each row: pixels whose window reaches past the left edge, those whose
    // window lies inside across (one kernel call), then the rest.
    std::int64_t leftCount = std::max<std::int64_t>(0, -(static_cast<std::int64_t>(t.left) + b.left));
    const std::int64_t rightCount =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(t.right) + b.right - width + 1);
    std::int64_t middle = targetWidth - leftCount - rightCount;
    if (middle < 0) {
        middle = 0;
        leftCount = targetWidth;
    }
    const std::int64_t edgeCount = targetWidth - middle;
#if defined(__x86_64__)
    // The edge pixels of 32-bit windows that never pass 4096 pixels take
    // their counts' 1 / n and n / 2 from their columns' entries and the row
    // count (the edge kernel in its walk; else a table made again only when
    // the window's row count changes, near the top and bottom), and slide
    // over columns of zeros past the picture's sides, so their walk has no
    // division and no test.
    const bool tabledEdges = Kind::kWide && (static_cast<std::int64_t>(b.right) - b.left + 1) *
                                                    (static_cast<std::int64_t>(b.bottom) - b.top + 1) <=
                                                4096;
#else
    constexpr bool tabledEdges = false;
#endif
    // The columns of zeros before and after the sums: with the table, as
    // far as any window's slide reaches, and six more, which the edge
    // kernel may read past a run; else one spare entry after them, which
    // takes the slide past a row's last pixel.
    // Before them, as many more as take the first column's sums to a cache
    // line's start.
    constexpr std::int64_t kColumnsPerLine = 64 / (4 * sizeof(ColumnSum));
    const std::int64_t padReach = tabledEdges ? x0 - (static_cast<std::int64_t>(t.left) + b.left) : 0;
    const std::int64_t padBefore = (padReach + kColumnsPerLine - 1) / kColumnsPerLine * kColumnsPerLine;
    const std::int64_t padAfter = tabledEdges ? static_cast<std::int64_t>(t.right) + b.right - x1 + 6 : 1;
    // Per edge pixel (the left ones, then the right; the tables run on by
    // seven pixels, which the edge kernel may read past a run, to a
    // multiple of four), four times over (once per channel, so a register
    // of two pixels loads in one instruction): its window's 1 / columns and,
    // for the edge kernel, the pixel's part of the lift
    // (box_blur::EdgeOddHalfInverse), else half the columns, which stay for
    // the pass; and, without the edge kernel, n / 2 and 1 / n for the row
    // count `tableRows`. 1 / n is the float product of 1 / columns and
    // 1 / rows (box_blur::EdgeInverse), so a row count that changes (every
    // row of a short picture) needs no division.
    const auto tabledPixels = static_cast<std::size_t>((edgeCount + 10) & ~std::int64_t{3});
    const std::size_t tableBytes = tabledEdges ? RoundUp(tabledPixels * 16) : 0;
    const std::size_t divisorBytes = kernels.edges ? 0 : tableBytes;  // n / 2 and 1 / n, without the edge kernel

    // Everything is had before the first write: the column sums, a row of
    // transparent black pixels (a row entering or leaving alone goes through
    // the column update against it), the edge pixels' tables and the ring.
    const std::size_t sumBytes =
        RoundUp(static_cast<std::size_t>(padBefore + span + padAfter) * 4 * sizeof(ColumnSum));
    const std::size_t zeroBytes = RoundUp(static_cast<std::size_t>(span) * 4);
    const std::size_t ringBytes = static_cast<std::size_t>(slots * span) * 4;
    PassMemory memory;
    if (!memory.Reserve(sumBytes + zeroBytes + 2 * divisorBytes + 2 * tableBytes + ringBytes)) return false;
    unsigned char* const block = memory.Block();
    auto* const sums = reinterpret_cast<ColumnSum*>(block) + 4 * padBefore;
    auto* const zeroRow = reinterpret_cast<std::uint32_t*>(block + sumBytes);
    unsigned char* const tables = block + sumBytes + zeroBytes;
    [[maybe_unused]] auto* const edgeHalves = reinterpret_cast<std::int32_t*>(tables);
    [[maybe_unused]] auto* const edgeInverses = reinterpret_cast<float*>(tables + divisorBytes);
    // Half the columns, or, for the edge kernel, the pixels' parts of the lift.
    auto* const edgeHalfColumns = reinterpret_cast<float*>(tables + 2 * divisorBytes);
    [[maybe_unused]] const float* const edgeOddHalfInverses = edgeHalfColumns;
    auto* const edgeColumnInverses = reinterpret_cast<float*>(tables + 2 * divisorBytes + tableBytes);
    auto* const ring = reinterpret_cast<std::uint32_t*>(tables + 2 * divisorBytes + 2 * tableBytes);
    std::memset(block, 0, sumBytes + zeroBytes);
    [[maybe_unused]] std::int64_t tableRows = 0;
    if (tabledEdges) {
        for (std::size_t k = 0; k < tabledPixels; ++k) {
            const auto i = static_cast<std::int64_t>(k);
            const std::int64_t x = t.left + (i < leftCount ? i : i + middle);
            const std::int64_t columns =
                i < edgeCount ? std::min(width - 1, x + b.right) - std::max<std::int64_t>(0, x + b.left) + 1 : 1;
            const float columnInverse = 1.0f / static_cast<float>(columns);
            const auto count = static_cast<std::uint32_t>(columns);
            std::fill_n(edgeHalfColumns + 4 * k, 4,
                        kernels.edges ? box_blur::EdgeOddHalfInverse(count, columnInverse)
                                      : 0.5f * static_cast<float>(columns));
            std::fill_n(edgeColumnInverses + 4 * k, 4, columnInverse);
        }
    }

    const int spanCount = static_cast<int>(span);
    const auto rowAt = [&](std::int64_t r) {
        return view.At(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(r));
    };
    const auto isKept = [&](std::int64_t r) { return r >= t.top && r < t.bottom; };
    const auto keptRow = [&](std::int64_t r) { return ring + ((r - t.top) % slots) * span; };
    // A kept row leaves the sums with none entering.
    const auto leaveKept = [&](const std::uint32_t* kept) {
        if (kernels.keptLeaving)
            kernels.keptLeaving(sums, kept, spanCount);
        else
            kernels.keptUpdate(sums, zeroRow, kept, spanCount);
    };
    // Row r enters the sums, kept in its slot, while `leaving` (a kept row or
    // the zero row) leaves them.
    const auto enterKept = [&](std::int64_t r, const std::uint32_t* leaving) {
        std::uint32_t* const kept = keptRow(r);
        if (kernels.keeping) {
            kernels.keeping(sums, rowAt(r), leaving == zeroRow ? nullptr : leaving, kept, spanCount);
            return;
        }
        if (leaving == kept) {
            // The row leaving goes before its slot is taken.
            leaveKept(leaving);
            leaving = zeroRow;
        }
        const std::uint32_t* const pixels = rowAt(r);
        for (std::int64_t i = 0; i < span; ++i)
            kept[i] = Kind::kWeighted ? box_blur::WeightedPixel(pixels[i]) : pixels[i];
        kernels.keptUpdate(sums, kept, leaving, spanCount);
    };

    const std::int64_t firstRow = std::max<std::int64_t>(0, static_cast<std::int64_t>(t.top) + b.top);
    const std::int64_t lastRow = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(t.top) + b.bottom);
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        if (isKept(row) && kernels.enterKeptRows) {
            // The target rows among them, in slots one after another.
            const std::int64_t last = std::min<std::int64_t>(lastRow, t.bottom - 1);
            kernels.enterKeptRows(sums, rowAt(row), view.pitch, keptRow(row), span,
                                  static_cast<int>(last - row + 1), spanCount);
            row = last;
        } else if (isKept(row)) {
            enterKept(row, zeroRow);
        } else {
            kernels.update(sums, rowAt(row), zeroRow, spanCount);
        }
    }
    std::int64_t rows = lastRow - firstRow + 1;

    const auto column = [&](std::int64_t x) { return sums + 4 * (x - x0); };
    const std::int64_t xe = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(t.left) + b.right);
    // The columns of the window of pixel x.
    const auto columnsAt = [&](std::int64_t x) {
        return std::min(width - 1, x + b.right) - std::max<std::int64_t>(0, x + b.left) + 1;
    };

    // With the edge kernel, a row's three runs (left edge, middle, right
    // edge) read the same columns and tables every row: they are set once,
    // and the window passes from kernel to kernel in one place.
    struct Run {
        std::int64_t first = 0, count = 0;
        const ColumnSum* entering = nullptr;  // null: only columns of zeros enter
        const ColumnSum* leaving = nullptr;   // null: only columns of zeros leave
    };
    const bool rowKernels = tabledEdges && kernels.edges != nullptr;
    [[maybe_unused]] Run leftRun, rightRun;
    if (rowKernels) {
        const auto edgeRun = [&](std::int64_t first, std::int64_t count) {
            Run run{first, count};
            if (count <= 0) return run;
            // A run whose columns all leave from, or enter from, past the
            // picture's sides reads only the other side's.
            const bool noneLeave = first + count - 1 + b.left < 0;
            const bool noneEnter = first + b.right + 1 >= width;
            if (!noneEnter || noneLeave) run.entering = column(first + b.right + 1);
            if (!noneLeave) run.leaving = column(first + b.left);
            return run;
        };
        leftRun = edgeRun(t.left, leftCount);
        rightRun = edgeRun(t.left + leftCount + middle, targetWidth - leftCount - middle);
    }
    [[maybe_unused]] const std::int64_t middleFirst = t.left + leftCount;
    [[maybe_unused]] const std::int64_t middleColumns = middle > 0 ? columnsAt(middleFirst) : 0;
    [[maybe_unused]] const std::int64_t boxWidth = static_cast<std::int64_t>(b.right) - b.left + 1;

    for (std::int64_t y = t.top; y < t.bottom; ++y) {
        // Every later read of row y comes from its kept copy.
        std::uint32_t* out = view.At(t.left, static_cast<std::int32_t>(y));

        std::int64_t cols = xe - x0 + 1;
        EdgeWindow<Kind> window;
        if (!rowKernels || !kernels.columnsSum) window.AddColumns(column(x0), cols);

        bool rowWritten = false;
#if defined(__x86_64__)
        const auto edgeRows = static_cast<float>(rows);
        const float edgeRowInverse = 1.0f / edgeRows;
        if constexpr (Kind::kNarrowColumns) {
            if (rowKernels) {
                alignas(16) Sum rowWindow[4];
                if (kernels.columnsSum)
                    kernels.columnsSum(column(x0), static_cast<int>(cols), rowWindow);
                else
                    window.Store(rowWindow);
                const float rowTerm = box_blur::EdgeRowTerm(static_cast<std::uint32_t>(rows), edgeRowInverse);
                if (leftRun.count > 0)
                    kernels.edges(out, rowWindow, leftRun.entering, leftRun.leaving, edgeOddHalfInverses,
                                  edgeColumnInverses, edgeRowInverse, rowTerm, static_cast<int>(leftRun.count));
                if (middle > 0)
                    kernels.average(out + leftCount, rowWindow, column(middleFirst + b.right + 1),
                                    column(middleFirst + b.left), static_cast<int>(middleColumns * rows),
                                    static_cast<int>(middle), static_cast<int>(boxWidth));
                if (rightRun.count > 0)
                    kernels.edges(out + (rightRun.first - t.left), rowWindow, rightRun.entering, rightRun.leaving,
                                  edgeOddHalfInverses + 4 * leftCount, edgeColumnInverses + 4 * leftCount,
                                  edgeRowInverse, rowTerm, static_cast<int>(rightRun.count));
                rowWritten = true;
            }
        }
#endif
        if (!rowWritten) {
            std::int64_t x = t.left;
#if defined(__x86_64__)
            if (tabledEdges && !kernels.edges && rows != tableRows) {
                // n / 2 = columns / 2 x rows is exact in float (below 2^23, a
                // multiple of 1 / 2), so truncated it is floor(n / 2).
                for (std::size_t k = 0; k < 4 * tabledPixels; k += 4) {
                    const __m128 halfN = _mm_mul_ps(_mm_loadu_ps(edgeHalfColumns + k), _mm_set1_ps(edgeRows));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(edgeHalves + k), _mm_cvttps_epi32(halfN));
                    _mm_storeu_ps(edgeInverses + k,
                                  _mm_mul_ps(_mm_loadu_ps(edgeColumnInverses + k), _mm_set1_ps(edgeRowInverse)));
                }
                tableRows = rows;
            }
#else
            (void)edgeHalfColumns;
            (void)edgeColumnInverses;
#endif
            // Pixels at the edges, where the count changes from pixel to pixel:
            // with the table (and no edge kernel, above), each pixel's quotient
            // as its window passes; else a batch's windows slid first, their
            // quotients after.
            const auto edgePixels = [&](std::int64_t count, std::int64_t firstEdge) {
#if defined(__x86_64__)
                if (tabledEdges) {
                    if (count <= 0) return;
                    const ColumnSum* const entering = column(x + b.right + 1);
                    const ColumnSum* const leaving = column(x + b.left);
                    const std::int32_t* const halves = edgeHalves + 4 * firstEdge;
                    const float* const inverses = edgeInverses + 4 * firstEdge;
                    EdgeWindow<Kind> slide = window;
                    for (std::int64_t i = 0; i < count; ++i) {
                        const std::uint32_t averaged = slide.AveragedBy(inverses + 4 * i, halves + 4 * i);
                        out[i] = Kind::kWeighted ? box_blur::UnpremultipliedBytes(averaged) : averaged;
                        slide.Add(entering + 4 * i);
                        slide.Subtract(leaving + 4 * i);
                    }
                    window = slide;
                    out += count;
                    x += count;
                    cols = columnsAt(x);
                    return;
                }
#else
                (void)firstEdge;
#endif
                constexpr int kBatch = 16;
                alignas(16) Sum windows[kBatch][4];
                alignas(16) std::uint32_t counts[kBatch];
                // The walk's state in locals: the stores of the windows could
                // otherwise be any of the words it reads, read again after each.
                const std::int64_t reachLeft = b.left, reachRight = static_cast<std::int64_t>(b.right) + 1;
                const std::int64_t rowCount = rows, pictureWidth = width;
                ColumnSum* const origin = sums;
                const std::int64_t first = x0;
                EdgeWindow<Kind> slide = window;
                std::int64_t slideCols = cols, slideX = x;
                while (count > 0) {
                    const int batch = static_cast<int>(std::min<std::int64_t>(count, kBatch));
                    std::uint32_t largest = 0;
                    for (int i = 0; i < batch; ++i) {
                        slide.Store(windows[i]);
                        counts[i] = static_cast<std::uint32_t>(slideCols * rowCount);
                        largest = std::max(largest, counts[i]);
                        if (slideX + reachLeft >= 0) {
                            slide.Subtract(origin + 4 * (slideX + reachLeft - first));
                            --slideCols;
                        }
                        if (slideX + reachRight < pictureWidth) {
                            slide.Add(origin + 4 * (slideX + reachRight - first));
                            ++slideCols;
                        }
                        ++slideX;
                    }
                    for (int i = batch; i % 4; ++i) counts[i] = 1;
                    EdgeWindow<Kind>::AveragedRun(out, windows, counts, batch, largest);
                    if constexpr (Kind::kWeighted)
                        for (int i = 0; i < batch; ++i) out[i] = box_blur::UnpremultipliedBytes(out[i]);
                    out += batch;
                    count -= batch;
                }
                window = slide;
                cols = slideCols;
                x = slideX;
            };
            edgePixels(leftCount, 0);
            if (middle > 0) {
                alignas(16) Sum middleWindow[4];
                window.Store(middleWindow);
                if constexpr (Kind::kNarrowColumns)
                    kernels.average(out, middleWindow, column(x + b.right + 1), column(x + b.left),
                                    static_cast<int>(cols * rows), static_cast<int>(middle),
                                    static_cast<int>(boxWidth));
                else if (kernels.averageKnownWidth)
                    kernels.averageKnownWidth(out, middleWindow, column(x + b.right + 1), column(x + b.left),
                                              static_cast<int>(cols * rows), static_cast<int>(middle),
                                              static_cast<int>(boxWidth));
                else
                    kernels.average(out, middleWindow, column(x + b.right + 1), column(x + b.left),
                                    static_cast<int>(cols * rows), static_cast<int>(middle));
                window.Load(middleWindow);
                out += middle;
                x += middle;
            }
            edgePixels(t.right - x, leftCount);
        }

        if (y == t.bottom - 1) break;
        const std::int64_t leaving = y + b.top;
        const std::int64_t entering = y + b.bottom + 1;
        const bool enters = entering < height, leaves = leaving >= 0;
        const bool leavesKept = leaves && isKept(leaving);
        // A row above the target leaves as the picture holds it.
        const bool leavesAsIs = leaves && !leavesKept;
        if (enters && isKept(entering)) {
            enterKept(entering, leavesKept ? keptRow(leaving) : zeroRow);
            if (leavesAsIs) kernels.update(sums, zeroRow, rowAt(leaving), spanCount);
        } else if (enters) {
            kernels.update(sums, rowAt(entering), leavesAsIs ? rowAt(leaving) : zeroRow, spanCount);
            if (leavesKept) leaveKept(keptRow(leaving));
        } else if (leavesKept) {
            leaveKept(keptRow(leaving));
        } else if (leavesAsIs) {
            kernels.update(sums, zeroRow, rowAt(leaving), spanCount);
        }
        if (enters && !leaves) ++rows;
        if (leaves && !enters) --rows;
    }
    return true;
}

}  // namespace

namespace {

// The keeping update of the fastest tier this processor runs for the
// 16-bit update `kept`; null where there is none.
BoxColumnUpdateKeepingKernel KeepingUpdateOf(BoxColumnUpdateKernel kept, bool weighted) {
    if (const BoxColumnUpdateKeepingKernel wide = BoxColumnUpdateKeepingAvx512TwinOf(kept, weighted)) return wide;
    return BoxColumnUpdateKeepingTwinOf(kept, weighted);
}

// The 16-bit average told the box's width of the fastest tier this
// processor runs; null where there is none.
BoxAverageKnownWidthKernel KnownWidthAverageOf(BoxAverageKernel average) {
    if (const BoxAverageKnownWidthKernel wide = BoxAverageKnownWidthAvx512TwinOf(average)) return wide;
    return BoxAverageKnownWidthTwinOf(average);
}

}  // namespace

bool BoxBlurSmall(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    using Kind = PassKind<std::uint16_t, false>;
    const BoxColumnUpdateKernel update = g_pixelKernels.BoxColumnUpdateLine;
    PassKernels<Kind> kernels{update, update, KeepingUpdateOf(update, false),
                              g_pixelKernels.BoxAverageLine};
    kernels.keptLeaving = BoxColumnSubtractTwinOf(update);
    kernels.enterKeptRows = BoxColumnEnterKeptRowsTwinOf(update, false);
    kernels.averageKnownWidth = KnownWidthAverageOf(kernels.average);
    return RunPass<Kind>(view, *target, *box, kernels);
}

bool BoxBlurSmallDa(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    using Kind = PassKind<std::uint16_t, true>;
    const BoxColumnUpdateKernel kept = g_pixelKernels.BoxColumnUpdateLine;
    PassKernels<Kind> kernels{g_pixelKernels.BoxColumnUpdateDaLine, kept, KeepingUpdateOf(kept, true),
                              g_pixelKernels.BoxAverageDaLine};
    // Kept rows hold their pixels as they entered the sums, so they leave
    // through the plain update's subtracting twin.
    kernels.keptLeaving = BoxColumnSubtractTwinOf(kept);
    kernels.enterKeptRows = BoxColumnEnterKeptRowsTwinOf(kept, true);
    kernels.averageKnownWidth = KnownWidthAverageOf(kernels.average);
    return RunPass<Kind>(view, *target, *box, kernels);
}

namespace {

#if defined(__x86_64__)
// The average over 16-bit columns of the fastest tier this processor runs;
// null where there is none.
BoxAverageNarrowColumnsKernel NarrowColumnsAverageOf(BoxAverage32Kernel average) {
    if (const BoxAverageNarrowColumnsKernel wide = BoxAverageNarrowColumnsAvx512TwinOf(average)) return wide;
    return BoxAverageNarrowColumnsTwinOf(average);
}
#endif

// The 32-bit passes. While the box is at most 128 rows tall and the
// average kernel has a twin reading 16-bit column sums, the columns are
// kept in 16 bits and updated by the 16-bit passes' kernel: the same window
// sums and pixels, with half the memory traffic of 32-bit columns.
template <bool Weighted>
bool RunLargePass(const PixelView& view, const PixelRect& target, const PixelRect& box,
                  BoxColumnUpdateKernel narrowUpdate, BoxColumnUpdate32Kernel update, BoxAverage32Kernel average) {
#if defined(__x86_64__)
    if (static_cast<std::int64_t>(box.bottom) - box.top < 128)
        if (const BoxAverageNarrowColumnsKernel narrow = NarrowColumnsAverageOf(average)) {
            using Kind = PassKind<std::uint32_t, Weighted, std::uint16_t>;
            const BoxColumnUpdateKernel kept = g_pixelKernels.BoxColumnUpdateLine;
            PassKernels<Kind> kernels{narrowUpdate, kept, KeepingUpdateOf(kept, Weighted), narrow,
                                      BoxEdgeAveragesTwinOf(average)};
            kernels.columnsSum = BoxColumnsSumTwinOf(average);
            kernels.keptLeaving = BoxColumnSubtractTwinOf(kept);
            kernels.enterKeptRows = BoxColumnEnterKeptRowsTwinOf(kept, Weighted);
            return RunPass<Kind>(view, target, box, kernels);
        }
#else
    (void)narrowUpdate;
#endif
    using Kind = PassKind<std::uint32_t, Weighted>;
    return RunPass<Kind>(view, target, box,
                         PassKernels<Kind>{update, g_pixelKernels.BoxColumnUpdate32Line, nullptr, average});
}

}  // namespace

bool BoxBlurLarge(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunLargePass<false>(view, *target, *box, g_pixelKernels.BoxColumnUpdateLine,
                               g_pixelKernels.BoxColumnUpdate32Line, g_pixelKernels.BoxAverage32Line);
}

bool BoxBlurLargeDa(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunLargePass<true>(view, *target, *box, g_pixelKernels.BoxColumnUpdateDaLine,
                              g_pixelKernels.BoxColumnUpdate32DaLine, g_pixelKernels.BoxAverage32DaLine);
}

bool BoxBlurDriver(const PixelView& view, PixelRect target, PixelRect box, std::int32_t kernelSet) {
    target.left = std::max(target.left, 0);
    target.top = std::max(target.top, 0);
    target.right = std::min(target.right, view.width);
    target.bottom = std::min(target.bottom, view.height);
    if (target.right <= target.left || target.bottom <= target.top) return false;

    if (box.right < box.left) std::swap(box.left, box.right);
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    // A box must hold its centre: an edge on the wrong side of it reaches
    // nothing on that side.
    box.left = std::min(box.left, 0);
    box.top = std::min(box.top, 0);
    box.right = std::max(box.right, 0);
    box.bottom = std::max(box.bottom, 0);
    if (box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0) return false;

    const std::int64_t boxWidth = static_cast<std::int64_t>(box.right) - box.left + 1;
    const std::int64_t boxHeight = static_cast<std::int64_t>(box.bottom) - box.top + 1;
    if (boxWidth >= kMaxArea || boxHeight >= kMaxArea || boxWidth * boxHeight >= kMaxArea) return true;

    const bool small = boxWidth * boxHeight < 256;
    if (kernelSet == kBoxAlphaWeighted)
        return small ? BoxBlurSmallDa(view, &target, &box) : BoxBlurLargeDa(view, &target, &box);
    return small ? BoxBlurSmall(view, &target, &box) : BoxBlurLarge(view, &target, &box);
}

bool PixelView::BoxBlur(const PixelRect* target, const PixelRect* box) const {
    return BoxBlurDriver(*this, *target, *box, kBoxPlain);
}

bool PixelView::BoxBlurDa(const PixelRect* target, const PixelRect* box) const {
    return BoxBlurDriver(*this, *target, *box, kBoxAlphaWeighted);
}
