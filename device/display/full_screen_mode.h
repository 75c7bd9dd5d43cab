// Which display mode an exclusive full-screen switch takes: the listed mode
// at least as large as the frame whose depth suits the request best, with as
// little excess area as possible.
#pragma once

#include <cstdint>
#include <vector>

struct FullScreenModeCandidate {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// How well a mode's depth suits the requested depth: 3 best, 1 worst, 0 for
// a request of an unknown depth (every mode alike), -1 for a mode depth that
// does not serve the request at all.
std::int32_t FullScreenDepthScore(std::int32_t requestedBits, std::int32_t modeBits);

// The index of the mode taken, or -1 when none is large enough. Modes are
// weighed in listing order: the first candidate is taken; a later one
// replaces the one taken when its excess area is not greater and its depth
// scores higher than the one taken.
std::int32_t ChooseFullScreenMode(const std::vector<FullScreenModeCandidate>& modes, std::int32_t width,
                                  std::int32_t height, std::int32_t bitsPerPixel);
