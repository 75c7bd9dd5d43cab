#include "pixel/stretch_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel/pixel_helpers.h"

thread_local BilinearRowsAhead g_bilinearRowsAhead;

namespace {

const std::uint32_t* SourceRow(const StretchArea& area, std::int64_t row) {
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(area.srcPixels) +
                                                  static_cast<std::ptrdiff_t>(row) * area.srcPitch);
}

std::uint32_t* NextRow(std::uint32_t* row, std::int32_t pitch) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(row) + pitch);
}

template <typename Kernel, typename... Extra>
void PointRows(Kernel kernel, const StretchArea& area, Extra... extra) {
    std::uint32_t* dstRow = area.dstRow;
    std::int64_t y = area.startY;
    for (std::int32_t row = 0; row < area.height; ++row) {
        kernel(dstRow, area.width, SourceRow(area, y >> 16), area.startX, area.stepX, extra...);
        y += area.stepY;
        dstRow = NextRow(dstRow, area.dstPitch);
    }
}

// Which side of the bound a sample position lies beyond, if any: a sample
// needs its column and the next inside the bound.
enum class Zone { Inside, Left, Right };

struct Limits {
    std::int64_t left = 0;   // bound left x 65536
    std::int64_t right = 0;  // (bound right - 1) x 65536

    Zone Of(std::int64_t position) const {
        if (position < left) return Zone::Left;
        if (position >= right) return Zone::Right;
        return Zone::Inside;
    }
};

// Walks the bilinear rows: the edge pixels at both ends of each row get
// edge(d, E), the rest go to call(first pixel, count, upper, lower, fy, x).
template <typename Edge, typename Call>
void BilinearRows(const BilinearFrame& frame, const StretchArea& area, Edge edge, Call call, bool hintAhead = false) {
    const PixelRect& bound = frame.bound;
    const Limits limits{static_cast<std::int64_t>(bound.left) * 65536,
                        static_cast<std::int64_t>(bound.right) * 65536 - 65536};
    const std::int64_t startX = CentredStart(area.startX, frame.srcWidth, frame.dstWidth, area.stepX);
    std::int64_t y = CentredStart(area.startY, frame.srcHeight, frame.dstHeight, area.stepY);
    const auto clampRow = [&](std::int64_t row) {
        if (row < bound.top) return static_cast<std::int64_t>(bound.top);
        if (row >= bound.bottom) return static_cast<std::int64_t>(bound.bottom) - 1;
        return row;
    };

    std::uint32_t* dstRow = area.dstRow;
    for (std::int32_t row = 0; row < area.height; ++row, y += area.stepY, dstRow = NextRow(dstRow, area.dstPitch)) {
        const auto fy = static_cast<std::uint32_t>(y >> 8) & 255;
        const std::uint32_t* upper = SourceRow(area, clampRow(y >> 16));
        // A row on a whole source row weighs the row below by 0, which every
        // kernel's lerp turns into the upper row's own value: the same row
        // twice leaves that row's memory unread.
        const std::uint32_t* lower = fy == 0 ? upper : SourceRow(area, clampRow((y >> 16) + 1));
        if (hintAhead) {
            const std::int64_t next = y + area.stepY;
            BilinearRowsAhead ahead;
            if (row + 1 < area.height) {
                ahead.upper = SourceRow(area, clampRow(next >> 16));
                ahead.lower = (next >> 8 & 255) == 0 ? ahead.upper : SourceRow(area, clampRow((next >> 16) + 1));
            }
            g_bilinearRowsAhead = ahead;
        }
        const auto edgeColour = [&](Zone zone) {
            const std::int32_t column = zone == Zone::Left ? bound.left : bound.right - 1;
            return LerpPixel(upper[column], lower[column], fy);
        };

        std::int32_t first = 0;
        std::int32_t count = area.width;
        // From the last pixel backward while it stays in the zone where the
        // last pixel lies; then from the first pixel forward likewise.
        std::int64_t last = startX + static_cast<std::int64_t>(count - 1) * area.stepX;
        if (const Zone zone = limits.Of(last); zone != Zone::Inside) {
            const std::uint32_t e = edgeColour(zone);
            for (; count > 0 && limits.Of(last) == zone; --count, last -= area.stepX)
                dstRow[first + count - 1] = edge(dstRow[first + count - 1], e);
        }
        std::int64_t position = startX;
        if (const Zone zone = limits.Of(position); count > 0 && zone != Zone::Inside) {
            const std::uint32_t e = edgeColour(zone);
            for (; count > 0 && limits.Of(position) == zone; --count, ++first, position += area.stepX)
                dstRow[first] = edge(dstRow[first], e);
        }
        if (count > 0) call(dstRow + first, count, upper, lower, static_cast<int>(fy), static_cast<int>(position));
    }
}

}  // namespace

std::int64_t CentredStart(std::int64_t position, std::int64_t s, std::int64_t d, std::int64_t k) {
    if (k >= 0) return position + (s * 65536 - (d - 1) * k - 65536) / 2;
    return position + k - (s * 65536 - 65536 + (d - 1) * k) / 2;
}

void StretchRows(StretchKernel kernel, const StretchArea& area) { PointRows(kernel, area); }

void StretchRowsOpa(StretchOpaKernel kernel, std::int32_t opacity, const StretchArea& area) {
    PointRows(kernel, area, static_cast<int>(opacity));
}

namespace {

// The horizontal lerps of the last two source rows asked for. Every
// destination row walks the same columns, so a source row's lerps serve
// every destination row that reads it. A kept row holds one pixel more,
// its last repeated: the pixel right of the last one a kernel reads.
//
// A destination row asks for its two rows together: a row kept stays, and
// a row not kept takes the place of the one the destination row does not
// read, so in either direction of the walk each source row is lerped once.
// Each one's lerps are made with the row walked after it named ahead (both
// rows of g_bilinearRowsAhead), for a kernel to ask for while it reads this
// one.
class HorizontalRows {
public:
    HorizontalRows(BilinearKernel kernel, const StretchArea& area)
        : m_kernel(kernel), m_step(area.stepX), m_rowAfter(area.stepY < 0 ? -area.srcPitch : area.srcPitch) {}

    struct Pair {
        const std::uint32_t* upper;
        const std::uint32_t* lower;
    };

    Pair Of(const std::uint32_t* upper, const std::uint32_t* lower, int count, int x) {
        Kept* keptUpper = Find(upper);
        if (!keptUpper) keptUpper = &Make(upper, Find(lower), count, x);
        Kept* keptLower = Find(lower);
        if (!keptLower) keptLower = &Make(lower, keptUpper, count, x);
        return {keptUpper->lerps.data(), keptLower->lerps.data()};
    }

private:
    struct Kept {
        const std::uint32_t* source = nullptr;
        std::vector<std::uint32_t> lerps;
    };

    Kept* Find(const std::uint32_t* source) {
        for (Kept& kept : m_kept)
            if (kept.source == source) return &kept;
        return nullptr;
    }

    // Lerps `source` into the place not holding `spare`.
    Kept& Make(const std::uint32_t* source, const Kept* spare, int count, int x) {
        Kept& kept = spare == &m_kept[0] ? m_kept[1] : m_kept[0];
        kept.lerps.resize(static_cast<std::size_t>(count) + 1);
        const auto* after = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(source) +
                                                                   m_rowAfter);
        g_bilinearRowsAhead = {after, after};
        // The same row above and below: the vertical lerp gives its
        // horizontal lerps back unchanged.
        m_kernel(kept.lerps.data(), count, source, source, 0, x, m_step);
        g_bilinearRowsAhead = {};
        kept.lerps[static_cast<std::size_t>(count)] = kept.lerps[static_cast<std::size_t>(count) - 1];
        kept.source = source;
        return kept;
    }

    BilinearKernel m_kernel;
    int m_step;
    std::ptrdiff_t m_rowAfter;  // bytes from a source row to the next one walked
    Kept m_kept[2];
};

// Destination rows share source rows while a step is below two rows.
bool SharesRows(const StretchArea& area) { return area.stepY < 2 * 65536 && area.stepY > -2 * 65536; }

}  // namespace

void StretchRowsBilinearCopy(BilinearKernel kernel, const BilinearFrame& frame, const StretchArea& area) {
    const auto copyEdge = [](std::uint32_t, std::uint32_t e) { return e; };
    if (!SharesRows(area)) {
        BilinearRows(
            frame, area, copyEdge,
            [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x) {
                kernel(dst, count, upper, lower, fy, x, area.stepX);
            },
            true);
        return;
    }
    HorizontalRows rows(kernel, area);
    BilinearRows(frame, area, copyEdge,
                 [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                     int x) {
                     const HorizontalRows::Pair kept = rows.Of(upper, lower, count, x);
                     kernel(dst, count, kept.upper, kept.lower, fy, 0, 65536);
                 });
}

void StretchRowsBilinearCopyOpa(BilinearOpaKernel kernel, std::int32_t opacity, const BilinearFrame& frame,
                                const StretchArea& area) {
    const auto k = static_cast<std::uint32_t>(opacity);
    BilinearRows(
        frame, area, [k](std::uint32_t d, std::uint32_t e) { return LerpPixel(d, e, k); },
        [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x) {
            kernel(dst, count, upper, lower, fy, x, area.stepX, opacity);
        });
}

void StretchRowsBilinearPremulAlpha(BilinearKernel kernel, BilinearKernel sample, const BilinearFrame& frame,
                                    const StretchArea& area) {
    const auto overEdge = [](std::uint32_t d, std::uint32_t e) { return PremulAlphaPixel(d, e); };
    if (!SharesRows(area)) {
        BilinearRows(
            frame, area, overEdge,
            [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x) {
                kernel(dst, count, upper, lower, fy, x, area.stepX);
            },
            true);
        return;
    }
    HorizontalRows rows(sample, area);
    BilinearRows(frame, area, overEdge,
                 [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                     int x) {
                     const HorizontalRows::Pair kept = rows.Of(upper, lower, count, x);
                     kernel(dst, count, kept.upper, kept.lower, fy, 0, 65536);
                 });
}

void StretchRowsBilinearPremulAlphaOpa(BilinearOpaKernel kernel, std::int32_t opacity, const BilinearFrame& frame,
                                       const StretchArea& area) {
    const auto k = static_cast<std::uint32_t>(opacity);
    BilinearRows(
        frame, area, [k](std::uint32_t d, std::uint32_t e) { return PremulAlphaOpaPixel(d, e, k); },
        [&](std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x) {
            kernel(dst, count, upper, lower, fy, x, area.stepX, opacity);
        });
}
