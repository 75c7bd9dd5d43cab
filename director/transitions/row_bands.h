// Drawing a frame's rows in bands side by side on the workers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "director/transitions/sf_cross_fade.h"
#include "kernel/cpu.h"
#include "kernel/rect.h"
#include "platform/system/parallel.h"

namespace row_bands {

// Runs draw(band) for the rows of `area` cut into bands (as the cross-fade
// cuts its frame: several a worker, none shorter than leastRows), each band
// the whole width of `area`, side by side on the workers; on one thread, or
// for an area too low to cut, once over the whole area. Each band must touch
// only the pixels of its own rows.
template <class Draw>
void DrawInBands(const KLibRect& area, std::int32_t leastRows, const Draw& draw) {
    const std::int32_t rows = area.bottom - area.top;
    if (rows <= 0 || area.right <= area.left) return;
    const auto bands =
        SfCrossFade::SplitBands(area.top, area.bottom, SfCrossFade::BandCount(GetCPU().GetThreadNum(), rows, leastRows));
    if (bands.size() < 2) {
        draw(area);
        return;
    }
    platform::ParallelFor(bands.size(), [&](std::size_t index) {
        draw(KLibRect{area.left, bands[index].first, area.right, bands[index].first + bands[index].second});
    });
}

}  // namespace row_bands
