// Drawing a frame's rows in bands side by side on the workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "director/transitions/sf_cross_fade.h"
#include "kernel/cpu.h"
#include "kernel/rect.h"
#include "platform/system/parallel.h"

namespace row_bands {

// The rows of `area` cut into bands (as the cross-fade cuts its frame:
// several a worker, none shorter than leastRows), each the whole width of
// `area`, top to bottom; one band on one thread or for an area too low to
// cut; none for an empty area.
inline std::vector<KLibRect> BandsOf(const KLibRect& area, std::int32_t leastRows) {
    std::vector<KLibRect> bands;
    const std::int32_t rows = area.bottom - area.top;
    if (rows <= 0 || area.right <= area.left) return bands;
    const std::uint32_t count = SfCrossFade::BandCount(GetCPU().GetThreadNum(), rows, leastRows);
    for (const auto& [first, height] : SfCrossFade::SplitBands(area.top, area.bottom, count))
        bands.push_back(KLibRect{area.left, first, area.right, first + height});
    return bands;
}

// Runs draw(i) for every band i of `bands`, side by side on the workers (on
// the calling thread alone for one band). Each band must touch only the
// pixels of its own rows.
template <class Draw>
void DrawEachBand(const std::vector<KLibRect>& bands, const Draw& draw) {
    if (bands.size() == 1) {
        draw(std::size_t{0});
        return;
    }
    platform::ParallelFor(bands.size(), [&draw](std::size_t index) { draw(index); });
}

// Runs draw(band) for every band of BandsOf(area, leastRows).
template <class Draw>
void DrawInBands(const KLibRect& area, std::int32_t leastRows, const Draw& draw) {
    const std::vector<KLibRect> bands = BandsOf(area, leastRows);
    DrawEachBand(bands, [&](std::size_t index) { draw(bands[index]); });
}

}  // namespace row_bands
