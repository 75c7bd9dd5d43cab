#include "director/transitions/box_blur_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <vector>

#include "kernel/cpu.h"
#include "platform/system/cpu.h"

namespace box_blur11 {

namespace {

constexpr std::int32_t kSide = 2 * kReach + 1;
// 121 samples times 541 / 65536: white (121 x 255) gives 254.
constexpr std::uint32_t kScale = 541;

std::int32_t ContentWidth(const Band& band) { return band.width - kSide; }

bool IsEmpty(const Band& band) { return ContentWidth(band) <= 0 || band.first >= band.last; }

// The rows a band reads. In place, a row about to be overwritten is first
// copied aside while a later row's sums still take it away.
class SourceRows {
public:
    explicit SourceRows(const Band& band) : m_band(band), m_base(band.first - kReach) {
        if (band.keep) m_rows.assign(band.from + m_base, band.from + band.last + kReach);
    }

    const std::uint32_t* operator[](std::int32_t y) const {
        return m_band.keep ? m_rows[static_cast<std::size_t>(y - m_base)] : m_band.from[y];
    }

    // Before row y is written.
    void Keep(std::int32_t y) {
        if (!m_band.keep || y + kReach + 1 >= m_band.last) return;
        const auto width = static_cast<std::size_t>(m_band.width);
        std::uint32_t* slot = m_band.keep + static_cast<std::size_t>(y % kKeptRows) * width;
        const std::uint32_t*& row = m_rows[static_cast<std::size_t>(y - m_base)];
        std::memcpy(slot, row, width * sizeof(std::uint32_t));
        row = slot;
    }

private:
    const Band& m_band;
    std::int32_t m_base;
    std::vector<const std::uint32_t*> m_rows;
};

}  // namespace

void BlurBandPortable(const Band& band) {
    if (IsEmpty(band)) return;
    const auto columns = static_cast<std::size_t>(band.width);
    // Per column and channel (blue, green, red) the sum of the 11 rows
    // around the current row.
    std::vector<std::uint16_t> sums(columns * 3, 0);
    SourceRows rows(band);
    auto addRow = [&](std::int32_t y, int sign) {
        const std::uint32_t* row = rows[y];
        for (std::size_t x = 0; x < columns; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sums[x * 3 + c] = static_cast<std::uint16_t>(sums[x * 3 + c] +
                                                             sign * static_cast<int>((row[x] >> (8 * c)) & 0xFF));
    };
    for (std::int32_t y = band.first - kReach; y <= band.first + kReach; ++y) addRow(y, 1);
    const std::int32_t end = kReach + ContentWidth(band);
    for (std::int32_t y = band.first; y < band.last; ++y) {
        if (y > band.first) {
            addRow(y + kReach, 1);
            addRow(y - kReach - 1, -1);
        }
        rows.Keep(y);
        std::uint32_t box[3] = {0, 0, 0};
        for (std::size_t x = 0; x < static_cast<std::size_t>(kSide); ++x)
            for (std::size_t c = 0; c < 3; ++c) box[c] += sums[x * 3 + c];
        for (std::int32_t x = kReach; x < end; ++x) {
            if (x > kReach) {
                const auto in = static_cast<std::size_t>(x + kReach);
                const auto out = static_cast<std::size_t>(x - kReach - 1);
                for (std::size_t c = 0; c < 3; ++c) box[c] = box[c] + sums[in * 3 + c] - sums[out * 3 + c];
            }
            std::uint32_t pixel = 0;
            for (std::size_t c = 0; c < 3; ++c) pixel |= ((box[c] * kScale) >> 16) << (8 * c);
            band.to[y][x] = pixel;
        }
    }
}

#if defined(__SSE2__)

namespace {

// The column sums hold four 16-bit lanes per pixel (blue, green, red,
// alpha): eleven rows of bytes and the box of 121 never pass 30855.
__m128i LoadPair(const std::uint16_t* sums, std::int32_t x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * static_cast<std::size_t>(x)));
}
__m128i LoadOne(const std::uint16_t* sums, std::int32_t x) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + 4 * static_cast<std::size_t>(x)));
}

// sums += in - out over the row (out may be null), four pixels at a time.
void UpdateColumnSums(std::uint16_t* sums, const std::uint32_t* in, const std::uint32_t* out, std::int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    std::int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(sums + 4 * static_cast<std::size_t>(x));
        const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        __m128i low = _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(add, zero));
        __m128i high = _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(add, zero));
        if (out) {
            const __m128i sub = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            low = _mm_sub_epi16(low, _mm_unpacklo_epi8(sub, zero));
            high = _mm_sub_epi16(high, _mm_unpackhi_epi8(sub, zero));
        }
        _mm_storeu_si128(at, low);
        _mm_storeu_si128(at + 1, high);
    }
    for (; x < width; ++x)
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t lane = 4 * static_cast<std::size_t>(x) + c;
            int value = sums[lane] + static_cast<int>((in[x] >> (8 * c)) & 0xFF);
            if (out) value -= static_cast<int>((out[x] >> (8 * c)) & 0xFF);
            sums[lane] = static_cast<std::uint16_t>(value);
        }
}

// The blurred pixels of two boxes (one per 64-bit half), alpha cleared.
__m128i Scale(__m128i boxes) {
    const __m128i scale = _mm_set1_epi16(static_cast<short>(kScale));
    const __m128i colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    return _mm_and_si128(_mm_mulhi_epu16(boxes, scale), colours);
}

// The box of column x alone, in both 64-bit halves.
__m128i BoxAt(const std::uint16_t* sums, std::int32_t x) {
    __m128i box = _mm_setzero_si128();
    for (std::int32_t k = -kReach; k <= kReach; ++k) box = _mm_add_epi16(box, LoadOne(sums, x + k));
    return _mm_unpacklo_epi64(box, box);
}

// The blurred pixel of a box held in the low half.
std::uint32_t PixelOf(__m128i box) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(Scale(box), box)));
}

// The four blurred pixels from x on, `carry` holding the box of x - 1 in
// both halves and then that of x + 3: the box slides right by adding the
// column entering it and taking away the one leaving it; a pair of pixels
// takes both differences at once and carries the second box on.
__m128i StepFour(const std::uint16_t* sums, std::int32_t x, __m128i& carry) {
    __m128i first = _mm_sub_epi16(LoadPair(sums, x + kReach), LoadPair(sums, x - kReach - 1));
    first = _mm_add_epi16(_mm_add_epi16(first, _mm_slli_si128(first, 8)), carry);
    carry = _mm_unpackhi_epi64(first, first);
    __m128i second = _mm_sub_epi16(LoadPair(sums, x + 2 + kReach), LoadPair(sums, x + 1 - kReach));
    second = _mm_add_epi16(_mm_add_epi16(second, _mm_slli_si128(second, 8)), carry);
    carry = _mm_unpackhi_epi64(second, second);
    return _mm_packus_epi16(Scale(first), Scale(second));
}

void StepOne(const std::uint16_t* sums, std::uint32_t* to, std::int32_t x, __m128i& carry) {
    carry = _mm_add_epi16(carry, _mm_sub_epi16(LoadOne(sums, x + kReach), LoadOne(sums, x - kReach - 1)));
    carry = _mm_unpacklo_epi64(carry, carry);
    to[x] = PixelOf(carry);
}

// One running box over the pixels from `from` to `end` - 1.
struct Run {
    std::int32_t x;
    std::int32_t end;
    __m128i carry;

    Run(const std::uint16_t* sums, std::uint32_t* to, std::int32_t from, std::int32_t last)
        : x(from + 1), end(last), carry(BoxAt(sums, from)) {
        to[from] = PixelOf(carry);
    }
    bool HasFour() const { return x + 4 <= end; }
    void Four(const std::uint16_t* sums, std::uint32_t* to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), StepFour(sums, x, carry));
        x += 4;
    }
    void Finish(const std::uint16_t* sums, std::uint32_t* to) {
        while (HasFour()) Four(sums, to);
        for (; x < end; ++x) StepOne(sums, to, x, carry);
    }
};

// Rows at least this wide run as two halves.
constexpr std::int32_t kTwoRunsWidth = 32;

// One row from the column sums. Each box depends on the one before it, so
// the row runs as two halves side by side: one half's adds fill the other's
// waits.
void BlurRow(const std::uint16_t* sums, std::uint32_t* to, std::int32_t contentWidth) {
    const std::int32_t end = kReach + contentWidth;
    if (contentWidth < kTwoRunsWidth) {
        Run(sums, to, kReach, end).Finish(sums, to);
        return;
    }
    const std::int32_t middle = kReach + contentWidth / 2;
    Run left(sums, to, kReach, middle);
    Run right(sums, to, middle, end);
    while (left.HasFour() && right.HasFour()) {
        left.Four(sums, to);
        right.Four(sums, to);
    }
    left.Finish(sums, to);
    right.Finish(sums, to);
}

}  // namespace

bool BlurBandSse2(const Band& band) {
    if (IsEmpty(band)) return true;
    std::vector<std::uint16_t> sums(4 * static_cast<std::size_t>(band.width), 0);
    SourceRows rows(band);
    // Eight pixels a step where the processor has AVX2; the rest of a row,
    // or all of it without, four at a time.
    const bool avx2 = platform::SupportsAvx2();
    auto update = [&](const std::uint32_t* in, const std::uint32_t* out) {
        const std::int32_t done = avx2 ? UpdateColumnSumsAvx2(sums.data(), in, out, band.width) : 0;
        UpdateColumnSums(sums.data() + 4 * static_cast<std::size_t>(done), in + done, out ? out + done : nullptr,
                         band.width - done);
    };
    for (std::int32_t y = band.first - kReach; y <= band.first + kReach; ++y) update(rows[y], nullptr);
    for (std::int32_t y = band.first; y < band.last; ++y) {
        if (y > band.first) update(rows[y + kReach], rows[y - kReach - 1]);
        rows.Keep(y);
        BlurRow(sums.data(), band.to[y], ContentWidth(band));
    }
    return true;
}

#else

bool BlurBandSse2(const Band&) { return false; }

#endif

void BlurBand(const Band& band) {
    if (GetCPU().IsSseEnabled() && BlurBandSse2(band)) return;
    BlurBandPortable(band);
}

}  // namespace box_blur11
