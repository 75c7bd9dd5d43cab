/*
 * Shows a history entry's frame from a set of stretched pictures that is built once per frame
 * height and then shared. SetSize compares the wanted size with pattern cell 0 and keeps the plain
 * cells when they match. Otherwise it reads borders and tile from the source picture, rounds the
 * size to whole tiles and asks the process-wide cache for that height. On a miss it builds a
 * picture per state cell, sets them and hands the set to the cache.
 */
#include "screens/history_page_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/rect.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"

namespace {

constexpr std::int32_t kStatePictures = 6;

std::int32_t RectWidth(const KLibRect& r) { return r.right - r.left; }
std::int32_t RectHeight(const KLibRect& r) { return r.bottom - r.top; }

}  // namespace

AvgHistoryPageFrameCache& AvgHistoryPageFrameCache::Instance() {
    static AvgHistoryPageFrameCache cache;
    return cache;
}

const AvgHistoryPageFrameCache::Pictures* AvgHistoryPageFrameCache::Find(std::int32_t height) const {
    const auto found = m_entries.find(height);
    return found == m_entries.end() ? nullptr : &found->second;
}

void AvgHistoryPageFrameCache::Add(std::int32_t height, Pictures pictures) {
    m_entries.emplace(height, std::move(pictures));
}

AVGHistoryPageWindow::AVGHistoryPageWindow(IKBg* picture, std::int32_t type, bool fireOnRelease)
    : AVGZoomButton(picture, type, fireOnRelease) {}

// Divides, rounds up and multiplies back: 50 with a tile of 16 is 3.125 tiles, becomes 4 and
// returns 64, while -50 returns -48.
std::int32_t AVGHistoryPageWindow::RoundToTiles(std::int32_t length, std::int32_t tile) {
    if (tile <= 0) return length;
    const double rounded = std::ceil(static_cast<double>(length) / tile) * tile;
    const double low = std::numeric_limits<std::int32_t>::min();
    const double high = std::numeric_limits<std::int32_t>::max();
    // The clamp must come before the cast, as converting a double outside the 32-bit range is
    // undefined.
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

void AVGHistoryPageWindow::SetSize(std::int32_t width, std::int32_t height) {
    // The sprite's own size, without the zoom button's rebuilding.
    AVGPtButton::SetSize(width, height);
    const ref_ptr<IKBg> source = GetSourceBg();
    KLibBgInfo info(source.Get());
    KLibRect cell{};
    info.GetPatternRect(0, &cell);
    if (width == RectWidth(cell) && height == RectHeight(cell)) {
        SetResized(false);
        return;
    }
    SetResized(true);

    // Borders from "%zoom" on cell 0; a picture without one has none, so the
    // whole cell is stretched or tiled to the size.
    KLibRect zoom{0, 0, RectWidth(cell), RectHeight(cell)};
    if (info.GetLayerCount("%zoom") > 0) info.GetLayerRect("%zoom", 0, &zoom);
    const std::int32_t left = zoom.left;
    const std::int32_t top = zoom.top;
    // Right and bottom are measured from the cell's far edges: a cell 100 wide with zoom.right at
    // 90 has a right border of 10.
    const std::int32_t right = RectWidth(cell) - zoom.right;
    const std::int32_t bottom = RectHeight(cell) - zoom.bottom;
    const ZoomFlags flags = ReadZoomFlags(info.GetLayerOption("%zoom", 0));

    std::int32_t frameWidth = width;
    std::int32_t frameHeight = height;
    KLibRect tile{};
    if (info.GetLayerCount("%tile") > 0 && SUCCEEDED(info.GetLayerRect("%tile", 0, &tile))) {
        frameWidth = RoundToTiles(width, RectWidth(tile));
        frameHeight = RoundToTiles(height, RectHeight(tile));
    }

    AvgHistoryPageFrameCache& cache = AvgHistoryPageFrameCache::Instance();
    // The key is the height after rounding, so with a tile 16 high the heights 50 and 60 both look
    // up 64.
    if (const AvgHistoryPageFrameCache::Pictures* shared = cache.Find(frameHeight)) {
        const auto count = std::min<std::size_t>(kStatePictures, shared->size());
        for (std::size_t k = 0; k < count; ++k) SetStateBg(static_cast<std::int32_t>(k), (*shared)[k].Get());
        return;
    }
    const std::int32_t count = std::min(kStatePictures, info.GetPatternCount());
    // A negative count must not reach the size_t conversion, where it would become a huge vector
    // size.
    AvgHistoryPageFrameCache::Pictures built(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t k = 0; k < count; ++k) {
        // The cells lie side by side in one row.
        const std::int32_t step = k * RectWidth(cell);
        const KLibRect part{cell.left + step, cell.top, cell.right + step, cell.bottom};
        if (frameWidth > 0 && frameHeight > 0)
            CreateFrameBg(built[static_cast<std::size_t>(k)], source.Get(), &part, frameWidth, frameHeight, left,
                          top, right, bottom, flags.first, flags.second);
        SetStateBg(k, built[static_cast<std::size_t>(k)].Get());
    }
    cache.Add(frameHeight, std::move(built));
}
