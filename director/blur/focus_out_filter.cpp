// The disc averages are summed incrementally: along each row of the
// interior a step right takes the column that leaves the disc off each disc
// row's sum and adds the one that enters, and down each column near the left
// and right edges the same happens by rows; only the corner blocks are summed
// whole. The columns and rows are chosen so that no step leaves the picture,
// and the count of pixels summed stays that of the run's first pixel.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "director/blur/bg_filter.h"

namespace {

constexpr std::uint16_t ToneOf(std::int32_t i) {
    const std::int32_t cube = ((i * i * i / 120) / 120) / 120;
    double value = cube + 1.05 * i;
    if (i < 80) {
        value -= ((80 - i) * (80 - i) / 10) / 10;
        if (value < 0.0) value = 0.0;
    } else if (i >= 160) {
        value += ((i - 160) * (i - 160) / 10) / 10;
    }
    return static_cast<std::uint16_t>(value);
}

constexpr std::array<std::uint16_t, 256> kTones = [] {
    std::array<std::uint16_t, 256> tones{};
    for (std::int32_t i = 0; i < 256; ++i) tones[static_cast<std::size_t>(i)] = ToneOf(i);
    return tones;
}();

constexpr std::uint64_t kLargestTone = 366;

// Three channel sums in one word, 21 bits each: enough while a disc holds
// fewer than 2^21 / 366 pixels.
struct Packed {
    static constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << 21) - 1;
    static constexpr std::uint64_t kLimit = (std::uint64_t{1} << 21) / kLargestTone;
    std::uint64_t value = 0;

    static Packed Of(std::uint32_t pixel) {
        return {std::uint64_t{kTones[(pixel >> 16) & 0xFF]} << 42 | std::uint64_t{kTones[(pixel >> 8) & 0xFF]} << 21 |
                std::uint64_t{kTones[pixel & 0xFF]}};
    }
    void operator+=(const Packed& other) { value += other.value; }
    void operator-=(const Packed& other) { value -= other.value; }
    std::uint64_t Red() const { return value >> 42; }
    std::uint64_t Green() const { return (value >> 21) & kFieldMask; }
    std::uint64_t Blue() const { return value & kFieldMask; }
};

// The channel sums apart, for discs too large to pack.
struct Wide {
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;

    static Wide Of(std::uint32_t pixel) {
        return {kTones[(pixel >> 16) & 0xFF], kTones[(pixel >> 8) & 0xFF], kTones[pixel & 0xFF]};
    }
    void operator+=(const Wide& other) {
        red += other.red;
        green += other.green;
        blue += other.blue;
    }
    void operator-=(const Wide& other) {
        red -= other.red;
        green -= other.green;
        blue -= other.blue;
    }
    std::uint64_t Red() const { return red; }
    std::uint64_t Green() const { return green; }
    std::uint64_t Blue() const { return blue; }
};

// Division of sums by a count fixed for a run of pixels: a multiplication
// by a rounded-up reciprocal, exact while count² x 366 < 2^40 (every sum is
// at most 366 x count), else a plain division.
class CountDivider {
public:
    explicit CountDivider(std::uint64_t count)
        : m_count(count), m_fast(count * count * kLargestTone < (std::uint64_t{1} << 40)),
          m_reciprocal(m_fast ? (std::uint64_t{1} << 40) / count + 1 : 0) {}
    std::uint64_t operator()(std::uint64_t sum) const { return m_fast ? (sum * m_reciprocal) >> 40 : sum / m_count; }

private:
    std::uint64_t m_count;
    bool m_fast;
    std::uint64_t m_reciprocal;
};

std::uint32_t Channel(std::uint64_t average) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(average, 255)); }

template <class Sum>
class FocusOut {
public:
    // Reads the source whole: the destination may be the same picture.
    FocusOut(IKBg& source, std::int32_t radius)
        : m_width(source.GetExtent()->width), m_height(source.GetExtent()->height), m_radius(radius),
          m_toned(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)),
          m_reach(static_cast<std::size_t>(2 * radius - 1)) {
        const std::uint32_t* pixels = source.GetPixels();
        const std::size_t pitch = static_cast<std::size_t>(source.GetPitch()) / 4;
        for (std::int32_t y = 0; y < m_height; ++y)
            for (std::int32_t x = 0; x < m_width; ++x)
                m_toned[Index(x, y)] = Sum::Of(pixels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)]);
        // The disc's half-width in each of its rows.
        const std::int64_t square = static_cast<std::int64_t>(radius) * radius;
        for (std::int32_t d = -(radius - 1); d <= radius - 1; ++d) {
            std::int32_t half = radius - 1;
            while (static_cast<std::int64_t>(half) * half + static_cast<std::int64_t>(d) * d >= square) --half;
            m_reach[static_cast<std::size_t>(d + radius - 1)] = half;
        }
    }

    // The picture the averages go to, of the source's size.
    void SetDestination(IKBg& destination) {
        m_out = destination.GetPixels();
        m_outPitch = static_cast<std::size_t>(destination.GetPitch()) / 4;
    }

    // Every pixel by a sum over its whole disc.
    void RunDirect() {
        for (std::int32_t y = 0; y < m_height; ++y)
            for (std::int32_t x = 0; x < m_width; ++x) {
                std::uint64_t count = 0;
                const Sum sum = FullSum(x, y, count);
                Write(x, y, sum, CountDivider(count));
            }
    }

    void RunIncremental() {
        const std::int32_t r = m_radius;
        for (std::int32_t y = 0; y < m_height; ++y) SlideAlongRow(y, r + 1, m_width - 2 - r);
        const std::int32_t rightStart = std::max(m_width - 1 - r, r + 1);
        for (std::int32_t x = 0; x < m_width; ++x) {
            if (x > r && x < rightStart) continue;
            for (std::int32_t y = 0; y < m_height; ++y) {
                if (y > r && y < m_height - 1 - r) continue;
                std::uint64_t count = 0;
                const Sum sum = FullSum(x, y, count);
                Write(x, y, sum, CountDivider(count));
            }
            SlideDownColumn(x, r + 1, m_height - 2 - r);
        }
    }

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    std::int32_t Reach(std::int32_t d) const { return m_reach[static_cast<std::size_t>(d + m_radius - 1)]; }

    Sum FullSum(std::int32_t x, std::int32_t y, std::uint64_t& count) const {
        Sum sum;
        const std::int32_t top = std::max(-(m_radius - 1), -y);
        const std::int32_t bottom = std::min(m_radius - 1, m_height - 1 - y);
        for (std::int32_t dy = top; dy <= bottom; ++dy) {
            const std::int32_t half = Reach(dy);
            const std::int32_t left = std::max(x - half, 0);
            const std::int32_t right = std::min(x + half, m_width - 1);
            if (left > right) continue;
            const Sum* row = &m_toned[Index(0, y + dy)];
            for (std::int32_t xx = left; xx <= right; ++xx) sum += row[xx];
            count += static_cast<std::uint64_t>(right - left + 1);
        }
        return sum;
    }

    // Columns first to last of row y, which every disc row reaches inside
    // the picture horizontally.
    void SlideAlongRow(std::int32_t y, std::int32_t first, std::int32_t last) {
        if (first > last) return;
        std::uint64_t count = 0;
        Sum sum = FullSum(first, y, count);
        const CountDivider divide(count);
        Write(first, y, sum, divide);
        const std::int32_t top = std::max(-(m_radius - 1), -y);
        const std::int32_t bottom = std::min(m_radius - 1, m_height - 1 - y);
        for (std::int32_t x = first + 1; x <= last; ++x) {
            for (std::int32_t dy = top; dy <= bottom; ++dy) {
                const std::int32_t half = Reach(dy);
                const Sum* row = &m_toned[Index(0, y + dy)];
                sum -= row[x - half - 1];
                sum += row[x + half];
            }
            Write(x, y, sum, divide);
        }
    }

    // Rows first to last of column x, which every disc column reaches inside
    // the picture vertically.
    void SlideDownColumn(std::int32_t x, std::int32_t first, std::int32_t last) {
        if (first > last) return;
        std::uint64_t count = 0;
        Sum sum = FullSum(x, first, count);
        const CountDivider divide(count);
        Write(x, first, sum, divide);
        const std::int32_t left = std::max(-(m_radius - 1), -x);
        const std::int32_t right = std::min(m_radius - 1, m_width - 1 - x);
        for (std::int32_t y = first + 1; y <= last; ++y) {
            for (std::int32_t dx = left; dx <= right; ++dx) {
                const std::int32_t half = Reach(dx);
                sum -= m_toned[Index(x + dx, y - half - 1)];
                sum += m_toned[Index(x + dx, y + half)];
            }
            Write(x, y, sum, divide);
        }
    }

    void Write(std::int32_t x, std::int32_t y, const Sum& sum, const CountDivider& divide) {
        m_out[static_cast<std::size_t>(y) * m_outPitch + static_cast<std::size_t>(x)] =
            Channel(divide(sum.Red())) << 16 | Channel(divide(sum.Green())) << 8 | Channel(divide(sum.Blue()));
    }

    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_radius;
    std::vector<Sum> m_toned;
    std::vector<std::int32_t> m_reach;
    std::uint32_t* m_out = nullptr;
    std::size_t m_outPitch = 0;
};

// Pixels inside the disc; at most its bounding square.
std::uint64_t DiscPixels(std::int32_t radius) {
    std::uint64_t count = 0;
    const std::int64_t square = static_cast<std::int64_t>(radius) * radius;
    for (std::int64_t dy = -(radius - 1); dy <= radius - 1; ++dy)
        for (std::int64_t dx = -(radius - 1); dx <= radius - 1; ++dx)
            if (dx * dx + dy * dy < square) ++count;
    return count;
}

template <class Sum>
void Blur(IKBg& source, IKBg& destination, std::int32_t radius) {
    const KLibSize extent = *source.GetExtent();
    FocusOut<Sum> pass(source, radius);
    if (FAILED(destination.Create(extent.width, extent.height, false, false)) || !destination.GetPixels()) return;
    pass.SetDestination(destination);
    if (extent.width < radius + 1 || extent.height < radius + 1)
        pass.RunDirect();
    else
        pass.RunIncremental();
}

}  // namespace

BgFocusOutFilter::BgFocusOutFilter(IKBg* source, std::int32_t level) : BgFilter(source), m_level(level) {}

std::uint16_t BgFocusOutFilter::Tone(std::uint8_t value) { return kTones[value]; }

void BgFocusOutFilter::Apply(IKBg* destination) {
    IKBg* source = m_source.Get();
    if (!destination || !source || !source->GetPixels()) return;
    const KLibSize extent = *source->GetExtent();
    if (extent.width <= 0 || extent.height <= 0) return;
    if (m_level == 0) {
        if (destination == source) return;
        if (FAILED(destination->Create(extent.width, extent.height, false, false))) return;
        destination->Blt(source, 0, 0, 255, nullptr, nullptr, nullptr, kBltNormal);
        return;
    }
    // The disc's reach past the picture adds nothing: beyond the picture's
    // diagonal every offset that lands inside is in the disc already.
    const std::int64_t level = std::llabs(static_cast<std::int64_t>(m_level));
    const auto radius =
        static_cast<std::int32_t>(std::min<std::int64_t>(level, std::int64_t{extent.width} + extent.height));
    constexpr std::int32_t kPackedRadius = 64;
    if (radius <= kPackedRadius && DiscPixels(radius) <= Packed::kLimit)
        Blur<Packed>(*source, *destination, radius);
    else
        Blur<Wide>(*source, *destination, radius);
}
