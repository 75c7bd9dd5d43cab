/*
 * Scales a rectangle of 32-bit pixels to another size in software, by nearest pixel or by bilinear
 * mixing. Set works out, for each destination column and row, which two source indices it draws on
 * and how much the second one weighs; Draw then only follows these tables. ImageOf reads the same
 * tables backwards, to find the destination area that a change in the source touches. ZeroedPixels
 * is a separate owner of pixel memory taken straight from the system.
 */
#include "platform/software_stretch.h"

#include <sys/mman.h>

#include <algorithm>

namespace platform {

bool ZeroedPixels::Allocate(std::size_t count) {
    Release();
    // mmap refuses a length of zero, so an empty buffer counts as success and keeps a null
    // pointer.
    if (count == 0) return true;
    // Anonymous mappings read as zero, so no clearing pass is needed.
    void* block = mmap(nullptr, count * sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    m_pixels = static_cast<std::uint32_t*>(block);
    m_count = count;
    return true;
}

void ZeroedPixels::Release() {
    // munmap needs the length that was mapped; m_count is set only after a mapping succeeded, so
    // the two agree.
    if (m_pixels) munmap(m_pixels, m_count * sizeof(std::uint32_t));
    m_pixels = nullptr;
    m_count = 0;
}

// Builds the table for one axis. Indices come out in the coordinates of the whole source image,
// since offset is added to them; weight is the share of second in 128ths. A destination of zero or
// less gives an empty table.
std::vector<SoftwareStretch::Tap> SoftwareStretch::Taps(std::int32_t offset, std::int32_t size,
                                                        std::int32_t destination, TextureScale scale) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(destination, 0)));
    if (size <= 0 || destination <= 0) return taps;
    // Source pixels per destination pixel in 16.16 fixed point, widened first because the shift
    // could leave 32 bits.
    const std::int64_t step = (static_cast<std::int64_t>(size) << 16) / destination;
    if (scale == TextureScale::Nearest) {
        for (std::int32_t i = 0; i < destination; ++i) {
            // Samples at the middle of each destination pixel: 4 pixels shrunk to 2 give a step of
            // 0x20000 and the source pixels 1 and 3. Weight 0 makes Draw use the first tap alone.
            const auto at = static_cast<std::int32_t>(std::min<std::int64_t>((step / 2 + i * step) >> 16, size - 1));
            taps[static_cast<std::size_t>(i)] = {offset + at, offset + at, 0};
        }
        return taps;
    }
    // Lines up pixel centres, not edges. Enlarging 2 pixels to 4 gives step 0x8000 and start
    // -0x4000, a quarter pixel before the first centre; the positions are then 0 (clamped), 0.25,
    // 0.75 and 1.25.
    const std::int64_t start = (step - 0x10000 + 1) >> 1;
    for (std::int32_t i = 0; i < destination; ++i) {
        const std::int64_t position = std::max<std::int64_t>(start + i * step, 0);
        Tap tap;
        tap.first = static_cast<std::int32_t>(position >> 16);
        // The top seven bits of the fraction, 0 to 127: position 0.25 is 0x4000, which gives 32.
        tap.weight = static_cast<std::int32_t>(position >> 9) & 127;
        tap.second = tap.first + 1;
        // The last source pixel has no right neighbour; with both taps on it the weight no longer
        // matters and nothing past the edge is read.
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

// Finds the half-open range of destination indices whose taps touch the source range from low up
// to, but not including, high. With 2 pixels enlarged to 4, the taps are 0-1, 0-1, 0-1 and 1-1, so
// a change to source pixel 0 gives the range 0 to 3.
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

// Takes source coordinates and returns destination ones. A second tap counts even when its weight
// is 0, so the result may be slightly larger than needed but does not miss a pixel. A change
// wholly outside the source gives an empty rectangle.
WindowRect SoftwareStretch::ImageOf(const WindowRect& changed) const {
    if (IsEmptyRect(changed)) return {};
    WindowRect image;
    Reach(m_columns, changed.left, changed.right, image.left, image.right);
    Reach(m_rows, changed.top, changed.bottom, image.top, image.bottom);
    if (IsEmptyRect(image)) return {};
    return image;
}

namespace {

// A pixel's blue and red in the two 32-bit halves of a word, its green
// alone: a weighted sum of two of them times 128 still fits each half.
std::uint64_t BlueRed(std::uint32_t pixel) {
    return (pixel & 0xFFu) | (static_cast<std::uint64_t>(pixel & 0xFF0000u) << 16);
}

}  // namespace

// Both pitches are in bytes, and out points at the pixel for the top left corner of area as passed
// in, before clipping.
void SoftwareStretch::Draw(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                           std::uint32_t* out, std::int32_t outPitch) const {
    const WindowRect clipped = IntersectRects(area, {0, 0, Width(), Height()});
    if (IsEmptyRect(clipped)) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    const auto row = [&](std::int32_t y) {
        return reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * sourcePitch);
    };
    // A part the size of the destination maps every pixel onto itself.
    const bool identity = m_source.right - m_source.left == Width() && m_source.bottom - m_source.top == Height();
    // The two weights of a tap sum to 128, and the mix of the four pixels
    // is exact before its one truncation: mixing each source row along x
    // first (at most 255 * 128 a channel) and then the two rows gives the
    // same sums as the four products.
    std::vector<std::uint64_t> upperBlueRed;
    std::vector<std::uint64_t> lowerBlueRed;
    std::vector<std::uint32_t> upperGreen;
    std::vector<std::uint32_t> lowerGreen;
    const auto columns = static_cast<std::size_t>(clipped.right - clipped.left);
    if (!identity) {
        upperBlueRed.resize(columns);
        lowerBlueRed.resize(columns);
        upperGreen.resize(columns);
        lowerGreen.resize(columns);
    }
    const auto mixRow = [&](const std::uint32_t* line, std::uint64_t* blueRed, std::uint32_t* green) {
        for (std::int32_t x = clipped.left; x < clipped.right; ++x) {
            const Tap& column = m_columns[static_cast<std::size_t>(x)];
            const std::uint32_t right = static_cast<std::uint32_t>(column.weight);
            const std::uint32_t left = 128 - right;
            const std::uint32_t a = line[column.first];
            const std::uint32_t b = line[column.second];
            const auto i = static_cast<std::size_t>(x - clipped.left);
            blueRed[i] = BlueRed(a) * left + BlueRed(b) * right;
            green[i] = (a >> 8 & 0xFFu) * left + (b >> 8 & 0xFFu) * right;
        }
    };
    // -1 marks a buffer that holds no mixed row yet.
    std::int32_t upperRow = -1;
    std::int32_t lowerRow = -1;
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const Tap& tap = m_rows[static_cast<std::size_t>(y)];
        // Shifted back by area.left so that target can be indexed with destination x. The row
        // counts from area.top, not clipped.top, because out belongs to the unclipped area.
        auto* target = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                                        static_cast<std::ptrdiff_t>(y - area.top) * outPitch) -
                       area.left;
        if (identity) {
            // Columns follow one another here, so only the first needs the table.
            const std::uint32_t* line = row(tap.first) + m_columns[static_cast<std::size_t>(clipped.left)].first;
            for (std::int32_t x = clipped.left; x < clipped.right; ++x)
                target[x] = line[x - clipped.left] | 0xFF000000u;
            continue;
        }
        // Rows mixed along x for the last output row are used again.
        if (tap.first == lowerRow && tap.first != upperRow) {
            // When enlarging, the lower source row of one output row often becomes the upper row
            // of the next; swapping saves mixing it again. The other buffer then holds an outdated
            // row and is marked empty.
            upperBlueRed.swap(lowerBlueRed);
            upperGreen.swap(lowerGreen);
            upperRow = lowerRow;
            lowerRow = -1;
        }
        if (tap.first != upperRow) {
            mixRow(row(tap.first), upperBlueRed.data(), upperGreen.data());
            upperRow = tap.first;
        }
        const std::uint64_t lowerWeight = static_cast<std::uint64_t>(tap.weight);
        const std::uint64_t upperWeight = 128 - lowerWeight;
        // The second row adds nothing, so it is neither read nor mixed. Nearest scaling takes this
        // path for its rows.
        if (lowerWeight == 0) {
            for (std::size_t i = 0; i < columns; ++i) {
                const std::uint64_t blueRed = upperBlueRed[i] * upperWeight;
                const std::uint32_t green = upperGreen[i] * static_cast<std::uint32_t>(upperWeight);
                target[clipped.left + static_cast<std::int32_t>(i)] =
                    0xFF000000u | static_cast<std::uint32_t>(blueRed >> 14 & 0xFFu) |
                    static_cast<std::uint32_t>(blueRed >> 46 & 0xFFu) << 16 | (green >> 14) << 8;
            }
            continue;
        }
        if (tap.second != lowerRow) {
            mixRow(row(tap.second), lowerBlueRed.data(), lowerGreen.data());
            lowerRow = tap.second;
        }
        for (std::size_t i = 0; i < columns; ++i) {
            // Both passes scale by 128, so the sums are shifted by 14, and by 46 for red, which
            // starts at bit 32. Blues 200 and 100 at column weight 32 mix to 200 * 96 + 100 * 32 =
            // 22400; if both rows agree, 22400 * 128 >> 14 gives 175.
            const std::uint64_t blueRed = upperBlueRed[i] * upperWeight + lowerBlueRed[i] * lowerWeight;
            const std::uint32_t green = upperGreen[i] * static_cast<std::uint32_t>(upperWeight) +
                                        lowerGreen[i] * static_cast<std::uint32_t>(lowerWeight);
            target[clipped.left + static_cast<std::int32_t>(i)] =
                0xFF000000u | static_cast<std::uint32_t>(blueRed >> 14 & 0xFFu) |
                static_cast<std::uint32_t>(blueRed >> 46 & 0xFFu) << 16 | (green >> 14) << 8;
        }
    }
}

}  // namespace platform
