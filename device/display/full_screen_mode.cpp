#include "device/display/full_screen_mode.h"

std::int32_t FullScreenDepthScore(std::int32_t requestedBits, std::int32_t modeBits) {
    // Each row: the depths that serve the request, best first.
    struct Row {
        std::int32_t requested;
        std::int32_t ranked[3];
    };
    constexpr Row kRows[] = {{16, {16, 32, 24}}, {24, {24, 32, 16}}, {32, {32, 24, 16}}};
    for (const Row& row : kRows) {
        if (row.requested != requestedBits) continue;
        for (std::int32_t i = 0; i < 3; ++i)
            if (row.ranked[i] == modeBits) return 3 - i;
        return -1;
    }
    return 0;
}

std::int32_t ChooseFullScreenMode(const std::vector<FullScreenModeCandidate>& modes, std::int32_t width,
                                  std::int32_t height, std::int32_t bitsPerPixel) {
    std::int32_t taken = -1;
    std::int32_t takenScore = 0;
    std::int64_t takenExcess = 0;
    const std::int64_t wanted = std::int64_t{width} * height;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const FullScreenModeCandidate& mode = modes[i];
        if (mode.bitsPerPixel <= 8 || mode.width < width || mode.height < height) continue;
        const std::int32_t score = FullScreenDepthScore(bitsPerPixel, mode.bitsPerPixel);
        if (score < 0) continue;
        const std::int64_t excess = std::int64_t{mode.width} * mode.height - wanted;
        // Weighed against the mode taken now, not the first one taken: a
        // 24-bit mode listed after a 32-bit one must not replace it for a
        // 32-bit request.
        if (taken < 0 || (excess <= takenExcess && score > takenScore)) {
            taken = static_cast<std::int32_t>(i);
            takenScore = score;
            takenExcess = excess;
        }
    }
    return taken;
}
