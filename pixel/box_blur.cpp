#include "pixel/box_blur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "pixel/box_kernels.h"
#include "pixel/kernel_table.h"

namespace {

constexpr std::int64_t kMaxArea = 1 << 24;  // from here 32-bit sums could overflow

// What tells the four passes apart: the width of the sums, how a pixel
// enters them, how the averages become a pixel and which kernels run.
template <typename SumType, bool Weighted>
struct PassKind {
    using Sum = SumType;
    static constexpr bool kWide = sizeof(Sum) == 4;

    static void Channels(std::uint32_t pixel, std::uint32_t out[4]) {
        if constexpr (Weighted)
            box_blur::WeightedChannels(pixel, out);
        else
            box_blur::Channels(pixel, out);
    }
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
    static std::uint32_t Assemble(const std::uint32_t averages[4]) {
        if constexpr (Weighted)
            return box_blur::UnpremultipliedPixel(averages);
        else
            return box_blur::PlainPixel(averages);
    }
    static auto UpdateKernel() {
        if constexpr (kWide)
            return Weighted ? g_pixelKernels.BoxColumnUpdate32DaLine : g_pixelKernels.BoxColumnUpdate32Line;
        else
            return Weighted ? g_pixelKernels.BoxColumnUpdateDaLine : g_pixelKernels.BoxColumnUpdateLine;
    }
    static auto AverageKernel() {
        if constexpr (kWide)
            return Weighted ? g_pixelKernels.BoxAverage32DaLine : g_pixelKernels.BoxAverage32Line;
        else
            return Weighted ? g_pixelKernels.BoxAverageDaLine : g_pixelKernels.BoxAverageLine;
    }
};

template <typename T>
std::unique_ptr<T[]> TryAllocate(std::int64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]());
}

// Adds (sign +1) or subtracts (-1) each pixel of a row to its column's sums.
template <typename Kind>
void AddRowToSums(typename Kind::Sum* sums, const std::uint32_t* row, std::int64_t count, int sign) {
    using Sum = typename Kind::Sum;
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint32_t channels[4];
        Kind::Channels(row[i], channels);
        for (int c = 0; c < 4; ++c) {
            Sum& sum = sums[4 * i + c];
            sum = static_cast<Sum>(sign > 0 ? sum + channels[c] : sum - channels[c]);
        }
    }
}

template <typename Kind>
bool RunPass(const PixelView& view, const PixelRect& t, const PixelRect& b) {
    using Sum = typename Kind::Sum;
    const std::int64_t width = view.width, height = view.height;
    // The columns any window reaches, clipped to the picture; one spare
    // entry after them takes the slide past a row's last pixel.
    const std::int64_t x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(t.left) + b.left);
    const std::int64_t x1 = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(t.right) - 1 + b.right);
    const std::int64_t span = x1 - x0 + 1;
    const std::int64_t targetWidth = static_cast<std::int64_t>(t.right) - t.left;
    const std::int64_t targetRows = static_cast<std::int64_t>(t.bottom) - t.top;
    // Row y waits in slot (y - top) mod D for D = 1 - box top rows; a target
    // with fewer rows never needs more slots than it has rows.
    const std::int64_t ringRows = 1 - static_cast<std::int64_t>(b.top);
    const std::int64_t slots = std::min(ringRows, targetRows);

    // Everything is allocated before the first write.
    std::unique_ptr<Sum[]> sums = TryAllocate<Sum>((span + 1) * 4);
    std::unique_ptr<std::uint32_t[]> ring = TryAllocate<std::uint32_t>(slots * targetWidth);
    if (!sums || !ring) return false;

    const std::int64_t firstRow = std::max<std::int64_t>(0, static_cast<std::int64_t>(t.top) + b.top);
    const std::int64_t lastRow = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(t.top) + b.bottom);
    for (std::int64_t row = firstRow; row <= lastRow; ++row)
        AddRowToSums<Kind>(sums.get(), view.At(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(row)), span,
                           +1);
    std::int64_t rows = lastRow - firstRow + 1;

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

    const auto updateKernel = Kind::UpdateKernel();
    const auto averageKernel = Kind::AverageKernel();
    const auto column = [&](std::int64_t x) { return sums.get() + 4 * (x - x0); };
    const auto slotOf = [&](std::int64_t y) { return ring.get() + ((y - t.top) % ringRows) * targetWidth; };
    const auto writeBack = [&](std::int64_t y) {
        std::memcpy(view.At(t.left, static_cast<std::int32_t>(y)), slotOf(y),
                    static_cast<std::size_t>(targetWidth) * 4);
    };

    for (std::int64_t y = t.top; y < t.bottom; ++y) {
        if (y - t.top >= ringRows) writeBack(y - ringRows);
        std::uint32_t* out = slotOf(y);

        const std::int64_t xe = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(t.left) + b.right);
        std::int64_t cols = xe - x0 + 1;
        Sum window[4] = {};
        for (std::int64_t x = x0; x <= xe; ++x)
            for (int c = 0; c < 4; ++c) window[c] = static_cast<Sum>(window[c] + column(x)[c]);

        std::int64_t x = t.left;
        const auto edgePixel = [&] {
            std::uint32_t averages[4];
            const auto n = static_cast<std::uint32_t>(cols * rows);
            Kind::Averages(window, n, averages);
            *out++ = Kind::Assemble(averages);
            if (x + b.left >= 0) {
                for (int c = 0; c < 4; ++c) window[c] = static_cast<Sum>(window[c] - column(x + b.left)[c]);
                --cols;
            }
            if (x + b.right + 1 < width) {
                for (int c = 0; c < 4; ++c) window[c] = static_cast<Sum>(window[c] + column(x + b.right + 1)[c]);
                ++cols;
            }
            ++x;
        };
        for (std::int64_t i = 0; i < leftCount; ++i) edgePixel();
        if (middle > 0) {
            averageKernel(out, window, column(x + b.right + 1), column(x + b.left), static_cast<int>(cols * rows),
                          static_cast<int>(middle));
            out += middle;
            x += middle;
        }
        while (x < t.right) edgePixel();

        if (y == t.bottom - 1) break;
        const std::int64_t leaving = y + b.top;
        const std::int64_t entering = y + b.bottom + 1;
        const auto rowAt = [&](std::int64_t r) {
            return view.At(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(r));
        };
        if (leaving >= 0 && entering < height) {
            updateKernel(sums.get(), rowAt(entering), rowAt(leaving), static_cast<int>(span));
        } else if (entering < height) {
            AddRowToSums<Kind>(sums.get(), rowAt(entering), span, +1);
            ++rows;
        } else if (leaving >= 0) {
            AddRowToSums<Kind>(sums.get(), rowAt(leaving), span, -1);
            --rows;
        }
    }
    for (std::int64_t y = t.bottom - slots; y < t.bottom; ++y) writeBack(y);
    return true;
}

}  // namespace

bool BoxBlurSmall(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunPass<PassKind<std::uint16_t, false>>(view, *target, *box);
}

bool BoxBlurLarge(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunPass<PassKind<std::uint32_t, false>>(view, *target, *box);
}

bool BoxBlurSmallDa(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunPass<PassKind<std::uint16_t, true>>(view, *target, *box);
}

bool BoxBlurLargeDa(const PixelView& view, const PixelRect* target, const PixelRect* box) {
    return RunPass<PassKind<std::uint32_t, true>>(view, *target, *box);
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
