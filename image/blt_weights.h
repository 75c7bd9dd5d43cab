// The weight tables of BltArgbOpa and BltArgbAdd: the source and destination
// weights by source alpha for one opacity, rebuilt only when the opacity
// changes (a fade draws many pictures at one opacity). Each drawing thread
// keeps its own pair, so the picture load manager's worker and the main
// thread never share one.
#pragma once

#include <cstdint>

struct WeightCache {
    std::uint32_t key[2];  // the opacity the tables were built for, as the pair of weight words
    std::uint16_t source[256];
    std::uint16_t dest[256];
};

// source[a] = floor(a * op / 256), op for a = 255; dest[a] = 255 - source[a].
const WeightCache& NormalWeights(std::uint32_t opacity);
// source as above; dest 255 throughout.
const WeightCache& AdditiveWeights(std::uint32_t opacity);
