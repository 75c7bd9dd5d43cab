/*
 * Measures loudness over the start of a block of samples for a status record. For each reported
 * channel one pass serves all three spans: the sum and the peak run on from the first span into
 * the longer ones, so no frame is read twice for them.
 */
#include "device/sound/pcm_levels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kMostFrames = 100;
// Must stay in rising order, because the pass never goes back, and end at kMostFrames.
constexpr std::size_t kSpans[3] = {10, 50, 100};

std::int32_t SampleAt(const std::uint8_t* at, std::uint32_t width) {
    switch (width) {
        case 1:
            return (static_cast<std::int32_t>(at[0]) - 128) * 256;
        case 2:
            return static_cast<std::int16_t>(at[0] | (at[1] << 8));
        default:
            // Wider samples by their two most significant bytes.
            return static_cast<std::int16_t>(at[width - 2] | (at[width - 1] << 8));
    }
}

}  // namespace

void FillPcmLevels(KLibPcmStatus& status, const std::uint8_t* bytes, std::size_t size, std::uint32_t width,
                   std::uint32_t channels) {
    if (width < 1 || width > 4 || channels == 0) return;
    const std::size_t frameBytes = static_cast<std::size_t>(width) * channels;
    // A null pointer counts as no frames: wanted averages and peaks become 0, while the current
    // samples keep what the record held.
    const std::size_t frames = bytes ? std::min(size / frameBytes, kMostFrames) : 0;
    const std::uint32_t reported = std::min<std::uint32_t>(channels, KLibPcmStatus::kMaxChannels);
    auto sample = [&](std::size_t frame, std::uint32_t channel) {
        return SampleAt(bytes + frame * frameBytes + static_cast<std::size_t>(channel) * width, width);
    };

    if ((status.flags & KLibPcmStatus::kCurrent) && frames > 0) {
        for (std::uint32_t c = 0; c < reported; ++c) status.current[c] = sample(0, c);
    }
    std::int32_t* averages[3] = {status.average10, status.average50, status.average100};
    std::int32_t* peaks[3] = {status.peak10, status.peak50, status.peak100};
    const bool wantAverages = (status.flags & KLibPcmStatus::kAverage) != 0;
    const bool wantPeaks = (status.flags & KLibPcmStatus::kPeak) != 0;
    for (int span = 0; span < 3; ++span) {
        // The size of the first array serves all three, so they must stay equally long.
        if (wantAverages) std::memset(averages[span], 0, sizeof(status.average10));
        if (wantPeaks) std::memset(peaks[span], 0, sizeof(status.peak10));
    }
    if (!wantAverages && !wantPeaks) return;
    for (std::uint32_t c = 0; c < reported; ++c) {
        std::int64_t sum = 0;
        std::int32_t peak = 0;
        std::size_t frame = 0;
        for (int span = 0; span < 3; ++span) {
            // With just 20 frames of magnitude 1000 the averages are 1000, 20000 / 50 = 400 and
            // 200.
            for (; frame < std::min(kSpans[span], frames); ++frame) {
                const std::int32_t magnitude = std::abs(sample(frame, c));
                sum += magnitude;
                peak = std::max(peak, magnitude);
            }
            if (wantAverages)
                averages[span][c] = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(kSpans[span]));
            if (wantPeaks) peaks[span][c] = peak;
        }
    }
}
