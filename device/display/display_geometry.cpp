/*
 * Computes where the frame, the window and a dragged border go, purely from the arguments and with
 * no state kept between calls. MapView fits the mode's aspect ratio into the client area.
 * ComputeWindowRect first picks a monitor, then corrects the rectangle against it step by step,
 * each step working on the result of the one before. SnapSizingRect derives one client dimension
 * from the other through the Snap helpers, then limits the position. Both window functions add the
 * non-client size only after the client size is settled.
 */
#include "device/display/display_geometry.h"

#include <algorithm>

namespace display_geometry {
namespace {

// The share of a monitor an oversized window is shrunk to.
constexpr double kMonitorShare = 0.85;
// Pixels of the window's width that stay on its monitor.
constexpr std::int32_t kKeepWidth = 200;
// Pixels between the window's top and its monitor's bottom, at least.
constexpr std::int32_t kKeepHeight = 100;
// Where a dragged window may go on the virtual screen.
constexpr std::int32_t kVirtualRightMargin = 20;
constexpr std::int32_t kVirtualTopMargin = 5;
constexpr std::int32_t kVirtualBottomMargin = 20;

std::int32_t Width(const KLibRect& rect) { return rect.right - rect.left; }
std::int32_t Height(const KLibRect& rect) { return rect.bottom - rect.top; }

void MoveBy(KLibRect& rect, std::int32_t dx, std::int32_t dy) {
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

void MoveTo(KLibRect& rect, std::int32_t x, std::int32_t y) { MoveBy(rect, x - rect.left, y - rect.top); }

// Widened to 64 bits before subtracting and multiplying, so large coordinates cannot overflow.
// Rectangles that only touch give 0.
std::int64_t OverlapArea(const KLibRect& a, const KLibRect& b) {
    const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The monitor the rectangle overlaps most, or -1.
std::int32_t MostOverlapped(const KLibRect& rect, const std::vector<KLibRect>& monitors) {
    std::int32_t best = -1;
    std::int64_t bestArea = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::int64_t area = OverlapArea(rect, monitors[i]);
        // Strictly greater: on a tie the earlier monitor stays, and a rectangle without overlap
        // leaves -1.
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

// The client of cw x ch shrunk to the share of the monitor, ratio kept.
void ShrinkClient(std::int32_t& cw, std::int32_t& ch, const KLibRect& monitor) {
    // Both sizes are divisors below, so an empty client is left as it is.
    if (cw <= 0 || ch <= 0) return;
    const auto mw = static_cast<std::int64_t>(Width(monitor) * kMonitorShare);
    const auto mh = static_cast<std::int64_t>(Height(monitor) * kMonitorShare);
    const std::int64_t w1 = mh * cw / ch;
    const std::int64_t h1 = mw * ch / cw;
    // The height limits when the width it gives still fits. On a 1920 x 1080 monitor the limits
    // are 1632 x 918; a 1600 x 1200 client gives w1 = 1224 and becomes 1224 x 918.
    if (w1 <= mw) {
        cw = static_cast<std::int32_t>(w1);
        ch = static_cast<std::int32_t>(mh);
    } else {
        cw = static_cast<std::int32_t>(mw);
        ch = static_cast<std::int32_t>(h1);
    }
}

// The client width lowered until the height derived from it is exact.
void SnapFromWidth(std::int32_t& cw, std::int32_t& ch, std::int32_t modeWidth, std::int32_t modeHeight) {
    cw = std::max(cw, 0);
    const float ratio = static_cast<float>(modeHeight) / static_cast<float>(modeWidth);
    // Ends at width 0 at the latest, where both sides are 0. With a 640 x 480 mode, 639 gives
    // 479.25, 638 gives 478.5 and 637 gives 477.75, so the result is 636 x 477.
    for (;;) {
        ch = static_cast<std::int32_t>(ratio * static_cast<float>(cw));
        if (static_cast<double>(cw) * modeHeight / modeWidth == ch) return;
        --cw;
    }
}

// The same search with the height leading: it is the height that is lowered until the width is
// whole.
void SnapFromHeight(std::int32_t& cw, std::int32_t& ch, std::int32_t modeWidth, std::int32_t modeHeight) {
    ch = std::max(ch, 0);
    const float ratio = static_cast<float>(modeWidth) / static_cast<float>(modeHeight);
    for (;;) {
        cw = static_cast<std::int32_t>(ratio * static_cast<float>(ch));
        if (static_cast<double>(ch) * modeWidth / modeHeight == cw) return;
        --ch;
    }
}

}  // namespace

ViewMapping MapView(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t menuHeight,
                    std::int32_t modeWidth, std::int32_t modeHeight) {
    ViewMapping mapping;
    if (modeWidth <= 0 || modeHeight <= 0) return mapping;
    std::int32_t m = menuHeight;
    const std::int64_t cw = clientWidth;
    const std::int64_t fullHeight = std::int64_t{clientHeight} + m;
    const std::int64_t fitWidth = modeWidth * fullHeight / modeHeight;
    const std::int64_t fitHeight = modeHeight * cw / modeWidth;
    std::int64_t width = cw;
    std::int64_t height = fitHeight;
    // A client wider than the ratio leaves its borders at the sides. The picture fills the full
    // height, so there is no room to move down and the bar's whole height stays cut.
    if (cw > fitWidth) {
        width = fitWidth;
        height = fullHeight;
    } else {
        // The border below takes up part of the bar. Mode 640 x 480, client 1280 x 960, bar 20:
        // the full height is 980, the picture 960, the border 10, so the cut drops from 20 to 10
        // and the destination is (0, 10, 1280, 960).
        m = static_cast<std::int32_t>(std::max<std::int64_t>(0, m - (fullHeight - fitHeight) / 2));
    }
    const std::int64_t left = (cw - width) / 2;
    const std::int64_t top = (fullHeight - height) / 2;
    mapping.destination = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                           static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top - m + height)};
    mapping.cut = m;
    return mapping;
}

KLibRect ComputeWindowRect(std::int32_t nonClientWidth, std::int32_t nonClientHeight, std::int32_t clientWidth,
                           std::int32_t clientHeight, std::int32_t x, std::int32_t y, const Monitors& monitors) {
    KLibRect out{x, y, x + clientWidth + nonClientWidth, y + clientHeight + nonClientHeight};
    KLibRect monitor;
    const std::int32_t overlapped = MostOverlapped(out, monitors.rects);
    if (overlapped >= 0) {
        monitor = monitors.rects[static_cast<std::size_t>(overlapped)];
    } else if (monitors.primary >= 0 && monitors.primary < static_cast<std::int32_t>(monitors.rects.size())) {
        monitor = monitors.rects[static_cast<std::size_t>(monitors.primary)];
        MoveTo(out, monitor.left, monitor.top);
    } else {
        // With no overlap and no valid primary index, the window goes to the origin and is
        // measured against the first monitor or, when none is listed, the virtual screen.
        MoveTo(out, 0, 0);
        monitor = monitors.rects.empty() ? monitors.virtualScreen : monitors.rects.front();
    }

    // Only a top above the monitor is corrected here; one too far down is handled last.
    if (out.top < monitor.top) MoveBy(out, 0, monitor.top - out.top);

    if (Width(out) > Width(monitor) || Height(out) > Height(monitor)) {
        std::int32_t cw = clientWidth;
        std::int32_t ch = clientHeight;
        // The share limits the client alone; the non-client size is added on top, and the top-left
        // corner stays put.
        ShrinkClient(cw, ch, monitor);
        out.right = out.left + cw + nonClientWidth;
        out.bottom = out.top + ch + nonClientHeight;
    }

    // Runs after the shrink because it depends on the final right edge. On a monitor starting at
    // 0, a window whose right edge is at 50 moves right by 150.
    if (out.right < monitor.left + kKeepWidth)
        MoveBy(out, monitor.left + kKeepWidth - out.right, 0);
    else if (monitor.right - out.left < kKeepWidth)
        MoveBy(out, monitor.right - kKeepWidth - out.left, 0);

    if (monitor.bottom - out.top < kKeepHeight) MoveBy(out, 0, monitor.bottom - kKeepHeight - out.top);
    return out;
}

KLibRect SnapSizingRect(std::int32_t edge, const KLibRect& proposed, std::int32_t nonClientWidth,
                        std::int32_t nonClientHeight, std::int32_t modeWidth, std::int32_t modeHeight,
                        const KLibRect& virtualScreen) {
    KLibRect rect = proposed;
    if (modeWidth > 0 && modeHeight > 0) {
        std::int32_t cw = Width(rect) - nonClientWidth;
        std::int32_t ch = Height(rect) - nonClientHeight;
        // A top or bottom drag changes only the height, so the height leads there. Side and corner
        // drags follow the width.
        const bool byHeight = edge == kSizingTop || edge == kSizingBottom;
        const bool known = edge >= kSizingLeft && edge <= kSizingBottomRight;
        // An unknown edge code skips the snap, but the position limits below still apply.
        if (known) {
            if (byHeight)
                SnapFromHeight(cw, ch, modeWidth, modeHeight);
            else
                SnapFromWidth(cw, ch, modeWidth, modeHeight);
            // The dragged edges take the snapped size; the opposite ones stay.
            const bool dragsLeft = edge == kSizingLeft || edge == kSizingTopLeft || edge == kSizingBottomLeft;
            const bool dragsTop = edge == kSizingTop || edge == kSizingTopLeft || edge == kSizingTopRight;
            const std::int32_t outerWidth = cw + nonClientWidth;
            const std::int32_t outerHeight = ch + nonClientHeight;
            if (dragsLeft)
                rect.left = rect.right - outerWidth;
            else
                rect.right = rect.left + outerWidth;
            // A side drag also changes the height, which is taken up at the bottom edge; likewise
            // a top or bottom drag moves the right edge.
            if (dragsTop)
                rect.top = rect.bottom - outerHeight;
            else
                rect.bottom = rect.top + outerHeight;
        }
    }

    const std::int32_t minLeft = virtualScreen.left;
    const std::int32_t maxLeft = virtualScreen.right - kVirtualRightMargin;
    const std::int32_t minTop = virtualScreen.top + kVirtualTopMargin;
    const std::int32_t maxTop = virtualScreen.bottom - kVirtualBottomMargin;
    // The whole rectangle is moved, so the snapped size survives. With the virtual screen's right
    // at 1920, a left of 1910 becomes 1900.
    if (rect.left < minLeft)
        MoveBy(rect, minLeft - rect.left, 0);
    else if (rect.left > maxLeft)
        MoveBy(rect, maxLeft - rect.left, 0);
    if (rect.top < minTop)
        MoveBy(rect, 0, minTop - rect.top);
    else if (rect.top > maxTop)
        MoveBy(rect, 0, maxTop - rect.top);
    return rect;
}

}  // namespace display_geometry
