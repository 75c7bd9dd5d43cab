#include "platform/software_stretch.h"

#include <sys/mman.h>

#include <algorithm>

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

void SoftwareStretch::Draw(const std::uint32_t* source, std::int32_t sourcePitch, const WindowRect& area,
                           std::uint32_t* out, std::int32_t outPitch) const {
    const WindowRect clipped = IntersectRects(area, {0, 0, Width(), Height()});
    if (IsEmptyRect(clipped)) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const Tap& row = m_rows[static_cast<std::size_t>(y)];
        const auto* upper = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row.first) *
                                                                               sourcePitch);
        const auto* lower = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row.second) *
                                                                               sourcePitch);
        auto* target = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                                        static_cast<std::ptrdiff_t>(y - area.top) * outPitch) -
                       area.left;
        const std::uint32_t wy = static_cast<std::uint32_t>(row.weight);
        for (std::int32_t x = clipped.left; x < clipped.right; ++x) {
            const Tap& column = m_columns[static_cast<std::size_t>(x)];
            const std::uint32_t wx = static_cast<std::uint32_t>(column.weight);
            const std::uint32_t w00 = (128 - wx) * (128 - wy);
            const std::uint32_t w01 = wx * (128 - wy);
            const std::uint32_t w10 = (128 - wx) * wy;
            const std::uint32_t w11 = wx * wy;
            const std::uint32_t p00 = upper[column.first];
            const std::uint32_t p01 = upper[column.second];
            const std::uint32_t p10 = lower[column.first];
            const std::uint32_t p11 = lower[column.second];
            std::uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t sum = (p00 >> shift & 0xFFu) * w00 + (p01 >> shift & 0xFFu) * w01 +
                                          (p10 >> shift & 0xFFu) * w10 + (p11 >> shift & 0xFFu) * w11;
                pixel |= (sum >> 14) << shift;
            }
            target[x] = pixel;
        }
    }
}

}  // namespace platform
